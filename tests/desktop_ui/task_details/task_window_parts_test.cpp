// The parts the task window and its neighbours open: the reaction strip, the colour and cover
// sheet, the attachment picker (over real files), link taps and the opening of a notification's
// board, card or project over a real database file.
#include "../../data/services/boards/boards_fixture.h"
#include "../../screens/support/kit_window.h"

#include "core/config/app_config.h"
#include "core/helpers/link_policy.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "desktop_ui/pickers/attachment_picker.h"
#include "desktop_ui/pickers/color_cover_sheet.h"
#include "desktop_ui/task_details/emoji_picker.h"
#include "desktop_ui/task_details/open_from_notification.h"
#include "desktop_ui/task_details/task_link_taps.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/widgets/overlays/web_link_copy.h"
#include "core/helpers/clipboard_text.h"
#include "support/fake_sync_service.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::test;
using namespace vel::pickers;
using namespace vel::task_details;

namespace task_window_parts_test {

// ---- the reaction strip ----------------------------------------------------------------------

TEST(EmojiPicker, TheStripOffersSevenAndUnfoldsOnceToAllEightyWithJoinedSequencesWhole) {
    // The indices used below depend on this count: after unfolding, the buttons are expected to
    // match these 80 entries one for one.
    ASSERT_EQ(reactionEmojis().size(), 80);
    QStringList chosen;
    // Every call is appended, so comparing the whole list with a single true proves that the
    // unfold callback ran once and reported the unfolded state.
    QList<bool> unfolds;
    EmojiPicker picker([&](const QString &e) { chosen << e; }, [&](bool u) { unfolds << u; });
    picker.show();
    EXPECT_EQ(picker.size(), QSize(296, 44));
    ASSERT_EQ(picker.emojiButtons().size(), 7);
    // The same button is clicked twice on purpose. Two equal entries in the list show that a
    // repeated choice is passed on and not swallowed as a duplicate or treated as a toggle.
    picker.emojiButtons()[0]->click();
    picker.emojiButtons()[0]->click();
    EXPECT_EQ(chosen, (QStringList{QString::fromUcs4(U"\U0001F91D"), QString::fromUcs4(U"\U0001F91D")}))
            << "each click hands it over; the picker stays as it is";
    picker.unfoldButton()->click();
    EXPECT_EQ(unfolds, QList<bool>{true});
    EXPECT_EQ(picker.size(), QSize(296, 296));
    // The buttons must be fetched again after unfolding. The folded strip gave seven, so index 26
    // used below (3 * 8 + 2, with eight to a row) exists only in the unfolded grid.
    const auto all = picker.emojiButtons();
    ASSERT_EQ(all.size(), 80);
    all[3 * 8 + 2]->click(); // row 4, third: heart on fire, four code points
    // The sequence is four code points but five UTF-16 units, because U+1F525 takes a surrogate
    // pair. Comparing the full string catches a picker that cuts an emoji at a QChar or at the
    // joiner U+200D.
    EXPECT_EQ(chosen.last(), QString::fromUcs4(U"\u2764\uFE0F\u200D\U0001F525"));
}

// ---- the colour and cover sheet --------------------------------------------------------------

class ColorCoverSheetTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the language is set before the window
    // exists and is restored after the window has gone. Swapping the two would build the window in
    // whatever language was active before.
    ScopedLanguage en{QStringLiteral("en")};
    KitWindow window;
};

// Three sheets with different starting points show that the answer depends on the difference
// between what was there and what is chosen now. In the setup the second value is the colour, the
// third the cover path, and the fourth limits the sheet to colours.
TEST_F(ColorCoverSheetTest, SaveFollowsWhatIsChosenAndWhatWasThere) {
    ASSERT_EQ(presetBackgroundColors().size(), 80);
    {
        // Nothing before, nothing now: Save waits; a swatch chosen answers its colour.
        ColorCoverSheet sheet(ColorCoverSetup{{}, {}, {}, true, 0}, window.page);
        // With no earlier colour or cover and nothing picked there is no change to report, so Save
        // is off and the answer is empty. This differs from the second block, where ending with
        // nothing means removal.
        EXPECT_FALSE(sheet.saveEnabled());
        EXPECT_FALSE(sheet.answer());
        // The click goes through the view's own hit testing at the centre of the swatch's
        // rectangle. Index 9 counts from zero, so this is the tenth colour, #EA3323.
        QTest::mouseClick(sheet.colorView(), Qt::LeftButton, Qt::NoModifier, sheet.colorView()->swatchRect(9).center());
        EXPECT_TRUE(sheet.saveEnabled());
        ASSERT_TRUE(sheet.answer() && sheet.answer()->color);
        // QColor::name gives lower-case hex digits, hence the conversion before comparing with the
        // upper-case text.
        EXPECT_EQ(sheet.answer()->color->name(QColor::HexRgb).toUpper(), QStringLiteral("#EA3323"));
        EXPECT_FALSE(sheet.findChild<QLabel *>(QStringLiteral("ColorCoverTitle"))->text().isEmpty());
    }
    {
        // Opened with a colour: choosing a stock cover and deselecting it leaves nothing: "delete".
        ColorCoverSheet sheet(ColorCoverSetup{{}, QStringLiteral("#EA3323"), {}, false, 0}, window.page);
        EXPECT_EQ(sheet.currentTab(), 0);
        // Choosing a stock cover replaces the colour the sheet was opened with. The answer then
        // carries both the number of the cover and the path of a real, non-empty file named after
        // it, here 4 and 4.jpg.
        sheet.coverView()->clickStock(4);
        ASSERT_TRUE(sheet.answer() && sheet.answer()->coverFile);
        EXPECT_EQ(sheet.answer()->stockCover, 4);
        EXPECT_TRUE(QFileInfo(*sheet.answer()->coverFile).fileName() == QStringLiteral("4.jpg"));
        EXPECT_GT(QFileInfo(*sheet.answer()->coverFile).size(), 0);
        EXPECT_NE(QFileInfo(*sheet.answer()->coverFile).absolutePath(), QDir::tempPath())
                << "a folder of its own, never a fixed name in the shared temporary folder";
        EXPECT_TRUE(sheet.colorView()->current().isEmpty()) << "a cover clears the colour";
        // A second click on the selected tile deselects it. The opening colour was already cleared
        // by the first click and does not come back, so the sheet ends empty although it began
        // with a colour, and that is answered as remove.
        sheet.coverView()->clickStock(4);
        ASSERT_TRUE(sheet.answer());
        EXPECT_EQ(sheet.answer()->action, ColorCoverAction::remove);
    }
    {
        // A stock cover by its file name; the sheet still opens on the colours. Lower-case text
        // ticks no swatch (exact comparison).
        ColorCoverSheet sheet(ColorCoverSetup{{}, QStringLiteral("#ea3323"), QStringLiteral("/x/7.jpg"), false, 0},
                              window.page);
        EXPECT_EQ(sheet.currentTab(), 0);
        // The selection is derived from the file name alone: /x/7.jpg gives stock cover 7, with no
        // picture needed at that path.
        EXPECT_EQ(sheet.coverView()->selectedStock(), 7);
        EXPECT_NE(sheet.colorView()->current(), presetBackgroundColors()[9]);
    }
}

// Both variants of the sheet are shown through the real dialog route, each in a fresh window 800
// wide, because the scroll areas being checked are ancestors added around the sheet and not part
// of the sheet itself.
TEST(ColorCoverSheetDialog, AtEightHundredWideTheSheetFitsWithoutASidewaysScrollbar) {
    ScopedLanguage en{QStringLiteral("en")};
    for (const bool colorsOnly : {true, false}) {
        SCOPED_TRACE(colorsOnly ? "colours only" : "colours and covers");
        KitWindow window(QSize(800, 860));
        ColorCoverSetup setup;
        setup.colorsOnly = colorsOnly;
        // The task is kept, since it finishes only when the route closes. Waiting for it here
        // would block before anything could be measured.
        auto shown = showColorCoverSheet(window.page, setup);
        ColorCoverSheet *sheet = nullptr;
        // The dialog appears some time after the call, so the search is repeated until a sheet
        // exists and is visible. The pointer is assigned inside the condition and is valid for the
        // lines below once the wait succeeds.
        ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<ColorCoverSheet *>()) && sheet->isVisible(); }));
        pump(20);
        int scrolls = 0;
        // Climbs from the sheet's parent to the top and checks each scroll area on the way. The
        // counter guards against a vacuous pass: if no scroll area were found, none of the checks
        // inside the loop would have run.
        for (QWidget *w = sheet->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                ++scrolls;
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
                // A hidden scrollbar is not enough, as a scrollbar policy can hide it while the
                // content is still cut off. Comparing the content's width with the viewport's
                // covers that case.
                EXPECT_LE(area->widget()->width(), area->viewport()->width());
            }
        EXPECT_GT(scrolls, 0);
        // The sheet's own coordinates start at zero, so its corner is mapped to the window before
        // testing that the whole rectangle lies inside.
        const QRect onWindow(sheet->mapTo(&window, QPoint(0, 0)), sheet->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(onWindow));
        // Closing the route lets the task finish, and the wait after it keeps the window alive
        // until then. The window is destroyed at the end of this pass of the loop.
        kit::closeRoute(sheet);
        (void)vel::test::waitFor(std::move(shown));
    }
}

TEST_F(ColorCoverSheetTest, TheCheckMarkFadesInAndTheCustomTileCrossFades) {
    QStringList picked;
    ColorView colors(QString(), [&](const QString &c) { picked << c; });
    colors.show();
    QTest::mouseClick(&colors, Qt::LeftButton, Qt::NoModifier, colors.swatchRect(9).center());
    EXPECT_EQ(picked.size(), 1);
    // This must be read right after the click. Pumping events first could let the fade finish and
    // make the check fail.
    EXPECT_LT(colors.markOpacity(), 1.0) << "the mark is not there at once";
    EXPECT_TRUE(waitUntil([&] { return colors.markOpacity() == 1.0; }, 1000));
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("mine.png"));
    QImage img(60, 30, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(own));
    CoverView covers(own, 0, [](std::optional<QString>, int) {});
    covers.resize(340, 400);
    covers.show();
    EXPECT_EQ(covers.customCover(), own);
    // Removing the custom cover starts a cross-fade of its tile. The path is checked once the fade
    // is over, when it must be empty.
    covers.removeCustom();
    EXPECT_LT(covers.tileFade(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return covers.tileFade() == 1.0; }, 2000));
    EXPECT_TRUE(covers.customCover().isEmpty());
}

// Three kinds of input are covered: a still picture returns its own path, an animated one returns
// the path of a new PNG whose name starts with cover_, and a path with no file behind it comes
// back unchanged instead of empty.
TEST_F(ColorCoverSheetTest, AnAnimatedPictureBecomesAPngOfItsFirstFrameAndAJpegStaysItself) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(jpeg));
    EXPECT_EQ(ensureStaticImage(jpeg), jpeg);
    // A two-frame GIF written by hand (the toolkit reads GIFs but does not write them).
    const QByteArray gif = QByteArray::fromBase64(
            "R0lGODlhAQABAIAAAP8AAAAAACH5BAAKAAAALAAAAAABAAEAAAICRAEAIfkEAAoAAAAsAAAAAAEAAQAAAgJEAQA7");
    const QString animated = dir.filePath(QStringLiteral("moving.gif"));
    QFile f(animated);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gif);
    // Closing flushes the bytes to disk. The file is opened again by name below, and unflushed
    // data could make it look truncated.
    f.close();
    // Confirms that the image reader really sees two frames. Without this, a file read as a single
    // picture would make the conversion check below meaningless.
    ASSERT_EQ(QImageReader(animated).imageCount(), 2);
    const QString still = ensureStaticImage(animated);
    EXPECT_TRUE(still.endsWith(QStringLiteral(".png"))) << still.toStdString();
    EXPECT_TRUE(QFileInfo(still).fileName().startsWith(QStringLiteral("cover_")));
    EXPECT_FALSE(QImage(still).isNull());
    EXPECT_EQ(ensureStaticImage(dir.filePath(QStringLiteral("missing.gif"))), dir.filePath("missing.gif"));
}

// ---- the attachment picker -------------------------------------------------------------------

class StubDialogs : public FileDialogs {
public:
    // Prepared replies, used from the front, one for each opened dialog.
    QList<QStringList> answers;
    // The requests received, in order, so a test can inspect the title or the multiple flag of the
    // latest one.
    QList<OpenFileRequest> asked;
    // Stands in for the system dialog. The request is recorded first, then the next prepared reply
    // is taken; with none left it returns an empty list, which is how a cancelled dialog looks to
    // the picker.
    QCoro::Task<QStringList> openFiles(OpenFileRequest r) override {
        asked << r;
        co_return answers.isEmpty() ? QStringList() : answers.takeFirst();
    }
};

class AttachmentPickerTest : public ::testing::Test {
protected:
    // The dialogs in use are shared by the whole process, so the stub is installed before each
    // test and taken out in TearDown. The fixture keeps its own pointer to add replies and read
    // requests.
    void SetUp() override {
        dialogs = std::make_shared<StubDialogs>();
        FileDialogs::setCurrent(dialogs);
    }
    void TearDown() override { FileDialogs::setCurrent(nullptr); }
    // Creates a file of an exact size by resizing an empty one. Its content does not matter to
    // these tests, and no buffer of the size of the limit has to be written.
    QString file(const QString &name, qint64 size) {
        const QString path = source.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    ScopedLanguage en{QStringLiteral("en")};
    // Originals and copies live in separate folders, so the number of folders under root counts
    // the prepared attachments and nothing else.
    QTemporaryDir source, root;
    std::shared_ptr<StubDialogs> dialogs;
};

TEST_F(AttachmentPickerTest, TheLimitIsFiftyMebibytesAndOnlyRegularFilesAreTaken) {
    using O = PreparedAttachment::Outcome;
    const QString exact = file(QStringLiteral("exact.bin"), kAttachmentLimit);
    const QString over = file(QStringLiteral("over.bin"), kAttachmentLimit + 1);
    const QString link = source.filePath(QStringLiteral("link.bin"));
    // On Unix this makes a symbolic link. The table expects it to be accepted because it leads to
    // a regular file, while the directory further down is refused.
    ASSERT_TRUE(QFile::link(exact, link));
    // The limit is inclusive: a file of exactly the limit is ready and one byte more is too large.
    // It is given per row because the /proc entry needs a small one, 16 bytes, to be exceeded.
    const struct {
        QString path;
        qint64 limit;
        O outcome;
    } cases[] = {{exact, kAttachmentLimit, O::ready},
                 {over, kAttachmentLimit, O::tooLarge},
                 {link, kAttachmentLimit, O::ready}, // followed to its regular file
                 {source.path(), kAttachmentLimit, O::failed},
                 // Says size 0: the copy stops at limit + 1 bytes, which is too large.
                 {QStringLiteral("/proc/self/status"), 16, O::tooLarge},
                 {source.filePath(QStringLiteral("gone.bin")), kAttachmentLimit, O::failed}};
    for (const auto &c : cases) {
        const PreparedAttachment p = prepareAttachment(c.path, root.path(), QStringLiteral("me@x.ru"), c.limit);
        EXPECT_EQ(p.outcome, c.outcome) << c.path.toStdString();
        if (p.outcome != O::ready) continue;
        // Both rows that reach this point hold the same content, exact.bin itself and the link to
        // it, so one expected size serves both. For the link this also shows that the size is that
        // of its target.
        EXPECT_EQ(p.message.fileSize.value_or(0), kAttachmentLimit);
        // The layout on disk is root, then a folder named by the file's uid, then the original
        // file name. The name comes from the path that was given, so the copy made through the
        // link is called link.bin and not exact.bin.
        EXPECT_EQ(*p.message.path, root.path() + u'/' + *p.message.fileUid + u'/' + *p.message.fileName);
        EXPECT_EQ(*p.message.fileName, QFileInfo(c.path).fileName());
        EXPECT_EQ(p.message.uid, p.message.uid.toUpper());
        EXPECT_EQ(p.message.emailCreator, QStringLiteral("me@x.ru"));
    }
    // A source that grows past the limit while copied stops at limit + 1 bytes and is refused.
    const PreparedAttachment small = prepareAttachment(file("grows.bin", 10), root.path(), "me@x.ru", 4);
    EXPECT_EQ(small.outcome, O::tooLarge);
    // A copy told to stop ends without a folder.
    const auto stop = std::make_shared<std::atomic<bool>>(true);
    // The flag is already true when the call starts, so even a file of acceptable size ends as
    // failed and not as ready. It is shared and atomic, which lets a caller on another thread set
    // it during a copy.
    EXPECT_EQ(prepareAttachment(exact, root.path(), "me@x.ru", kAttachmentLimit, stop).outcome, O::failed);
    // Refused files leave no folder behind; two files of one name go to two folders.
    const QString a = file(QStringLiteral("same.txt"), 3);
    const auto first = prepareAttachment(a, root.path(), "me@x.ru"),
               second = prepareAttachment(a, root.path(), "me@x.ru");
    EXPECT_NE(*first.message.fileUid, *second.message.fileUid);
    // Four folders are expected: two from the table, for exact.bin and link.bin, and two from
    // preparing same.txt twice. A folder left by any refused or stopped copy would raise the
    // number.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(AttachmentPickerTest, ThreePhotosOneTooLargeAnswerTwoAfterTheNoticeAndACancelledDialogKeepsThePickerOpen) {
    KitWindow window;
    // The outer optional tells whether the dialog has answered at all, the inner one whether that
    // answer holds attachments. A single level could not tell a picker that is still open from one
    // closed without a choice.
    std::optional<std::optional<QList<MessageElement>>> result;
    // The coroutine uses the captures stored in this closure after it is suspended, so the lambda
    // must stay alive as long as the job does. Calling a temporary lambda here would leave it with
    // dangling references.
    auto run = [&]() -> QCoro::Task<> {
        auto show = showSimpleFilePickerDialog(window.page, AttachmentPickerSetup{"me@x.ru", root.path()});
        result = co_await std::move(show);
    };
    auto job = run();
    auto *view = window.findChild<AttachmentPickerView *>();
    ASSERT_TRUE(waitUntil([&] { return (view = window.findChild<AttachmentPickerView *>()); }));
    // Cancelled system dialog: nothing, and the picker stays.
    vel::test::waitFor(view->pick(AttachmentPickerView::Source::document));
    // No reply was prepared, so the stub returned an empty list. The outer optional is still
    // unset, which shows that the route did not close.
    EXPECT_FALSE(result);
    EXPECT_EQ(dialogs->asked.last().title, QStringLiteral("Select File"));
    dialogs->answers << QStringList{file("a.jpg", 10), file("b.jpg", kAttachmentLimit + 1), file("c.jpg", 20)};
    // Started but not waited for: a notice has to be confirmed first, and the click that does so
    // comes further down.
    auto picking = view->pick(AttachmentPickerView::Source::photo);
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = window.findChild<QPushButton *>(QStringLiteral("AttachmentSizeOk"))); }));
    EXPECT_TRUE(dialogs->asked.last().multiple);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("AttachmentSizeText"))->text(),
              QStringLiteral("File size exceeds 50 MB.\nPlease select a smaller file."));
    EXPECT_FALSE(result) << "the answer waits for the notice";
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    // Of the three files, a.jpg with 10 bytes and c.jpg with 20 pass, while b.jpg is one byte over
    // the limit and is dropped without spoiling the rest. The second entry is therefore c.jpg.
    ASSERT_EQ((*result)->size(), 2);
    EXPECT_EQ(*(*result)->at(0).fileName, QStringLiteral("a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(*(*result)->at(1).path)) << "the copies belong to the receiver now";
}

TEST_F(AttachmentPickerTest, APickerThatGoesWhileCopyingLeavesNoCopiesAndAnswersNothing) {
    KitWindow window;
    std::optional<std::optional<QList<MessageElement>>> result;
    auto run = [&]() -> QCoro::Task<> {
        auto show = showSimpleFilePickerDialog(window.page, AttachmentPickerSetup{"me@x.ru", root.path()});
        result = co_await std::move(show);
    };
    auto job = run();
    AttachmentPickerView *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = window.findChild<AttachmentPickerView *>()); }));
    QStringList many;
    // Each file is 8 << 20 bytes, that is 8 MiB, so none is refused for its size. Six of them, 48
    // MiB together, make it likely that copying is still going on when the route is popped.
    for (int i = 0; i < 6; ++i) many << file(QStringLiteral("f%1.bin").arg(i), 8 << 20);
    dialogs->answers << many;
    auto picking = view->pick(AttachmentPickerView::Source::document);
    // Popped without waiting for the pick, so the view goes away while its work is unfinished.
    window.navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The dialog has answered, as the outer optional is set, but the inner one is empty: files
    // copied so far are not handed over.
    EXPECT_FALSE(*result);
    // The copy under way stops at its next chunk and takes its folder with it.
    vel::test::waitFor(std::move(picking));
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Nobody signed in: nothing is prepared and the picker stays.
    auto again = [&]() -> QCoro::Task<> {
        auto show = showSimpleFilePickerDialog(window.page, AttachmentPickerSetup{QString(), root.path()});
        co_await std::move(show);
    };
    auto job2 = again();
    view = nullptr;
    // The picker popped earlier may still be among the window's children, so a plain search could
    // return the wrong one. The loop accepts only a view whose route is active.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *v : window.findChildren<AttachmentPickerView *>())
            if (kit::Route::of(v) && kit::Route::of(v)->isActive()) view = v;
        return view && kit::Route::of(view) && kit::Route::of(view)->isActive();
    }));
    dialogs->answers << QStringList{file("x.txt", 3)};
    vel::test::waitFor(view->pick(AttachmentPickerView::Source::document));
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(window.findChild<AttachmentPickerView *>());
}

// ---- link taps ---------------------------------------------------------------------------------

TEST(LinkTaps, OutsideLinksOpenAsWrittenAndOnlyForAllowedSchemes) {
    QList<QUrl> opened;
    QStringList boards, projects;
    // The targets are process-wide, so they are replaced by recorders here and cleared at the end
    // of the test. In order they receive outside links, board links with an optional card, and
    // projects.
    setLinkTapTargets({[&](const QUrl &u) { opened << u; },
                       [&](const QString &b, const QString &c) { boards << b + u'|' + c; },
                       [&](const QString &p) { projects << p; }});
    const struct {
        const char *link;
        bool opens;
    } cases[] = {{"https://example.com/a%20b", true},
                 {"mailto:ann@example.com", true},
                 {"tel:+79990001122", true},
                 {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false}};
    for (const auto &c : cases) {
        opened.clear();
        // No context widget is passed, and the allowed outside links must open all the same. Links
        // of the vel scheme behave differently: further down, the same null context makes one of
        // them do nothing.
        vel::test::waitFor(handleLinkTap(nullptr, QString::fromLatin1(c.link)));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
        if (c.opens && !opened.isEmpty()) {
            // Compared in fully encoded form, so %20 must still be %20. A link that had been
            // decoded on the way would show up as different text.
            EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QString::fromLatin1(c.link));
        }
    }
    // "%40" never moves the host: the link is not opened in its decoded form.
    opened.clear();
    vel::test::waitFor(handleLinkTap(nullptr, QStringLiteral("https://evil.example%40good.example/")));
    for (const QUrl &u : opened) EXPECT_NE(u.host(), QStringLiteral("good.example"));
    QWidget context;
    vel::test::waitFor(handleLinkTap(&context, QStringLiteral("vel://project?{0B8C7D1E-5555-4A2B-9C3D-000000000001}")));
    // The uid arrives without the braces that surround it in the link.
    EXPECT_EQ(projects, QStringList{QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-000000000001")});
    // A view that has gone opens nothing.
    vel::test::waitFor(handleLinkTap(nullptr, QStringLiteral("vel://project?{0B8C7D1E-5555-4A2B-9C3D-000000000002}")));
    EXPECT_EQ(projects.size(), 1);
    // A card uid from a link must be uid-shaped before any lookup.
    vel::test::waitFor(handleLinkTap(nullptr, QStringLiteral("vel://card?{../../x}")));
    EXPECT_TRUE(boards.isEmpty());
    setLinkTapTargets({});
}

// ---- a notification's board, card or project -----------------------------------------------

class NotificationTargetsTest : public BoardsTest {
protected:
    // The base set-up comes first because the services are built from its users and svc. The
    // locator is emptied before registering, so nothing from another test stays in place of these
    // objects.
    void SetUp() override {
        BoardsTest::SetUp();
        boardsService = std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, svc), svc);
        cardsService = std::make_shared<CardPropertiesServiceImpl>(svc);
        auto &l = locator();
        l.resetForTests();
        l.registerSingleton<BoardsService>(boardsService);
        l.registerSingleton<CardPropertiesService>(cardsService);
        l.registerSingleton<SyncService>(sync);
        l.registerSingleton<UserStorage>(users);
    }
    // The order matters: pages close first, pumping lets the code waiting on them resume, and only
    // then are the helper's remaining waits released and the services removed. Resetting the
    // locator earlier could make resumed code look up services that are gone. Closers that a test
    // already completed are completed a second time here.
    void TearDown() override {
        // The pages the recorder "pushed" close as a route does when it goes: without a result.
        for (auto &closer : closers) closer.complete(QVariant());
        pump();
        OpenFromNotificationHelper::releaseAll();
        locator().resetForTests();
        BoardsTest::TearDown();
    }
    // Replaces real navigation. Each push is noted as route|board|card, with a missing argument
    // left as empty text, and the returned completer stands for the open page. The stored copy
    // shares its state with the returned one, so completing it from a test acts as closing that
    // page.
    OpenFromNotificationHelper::Push recorder() {
        return [this](const QString &route, const QVariantMap &args) {
            pushed << route + u'|' + args.value(QStringLiteral("board")).toString() + u'|' +
                            args.value(QStringLiteral("card")).toString();
            closers.push_back(Completer<QVariant>());
            return closers.back();
        };
    }
    QWidget context;
    std::shared_ptr<FakeSyncService> sync = std::make_shared<FakeSyncService>();
    std::shared_ptr<BoardsServiceImpl> boardsService;
    std::shared_ptr<CardPropertiesServiceImpl> cardsService;
    QStringList pushed;
    std::vector<Completer<QVariant>> closers;
};

TEST_F(NotificationTargetsTest, ABoardOpensOnceAndOneNotSyncedYetOpensAfterTheSyncThatBringsIt) {
    const QString b1 = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000B1");
    board(b1);
    auto first = OpenFromNotificationHelper::openBoardByNotification(&context, b1, recorder());
    auto second = OpenFromNotificationHelper::openBoardByNotification(&context, b1, recorder());
    ASSERT_TRUE(waitUntil([&] { return !pushed.isEmpty(); }));
    // Time for a second push to turn up. Checking as soon as the first one arrives would miss a
    // duplicate that comes slightly later.
    pump(600);
    EXPECT_EQ(pushed, QStringList{QStringLiteral("/kanban_screen|") + b1 + u'|'});
    // Closing the page is what ends the guard on this uid. Until then, further taps on the same
    // board are ignored.
    closers.back().complete(QVariant());
    ASSERT_TRUE(waitUntil([&] { return !OpenFromNotificationHelper::isGuarded(b1); }));

    // Not here yet: a sync that brings other data opens nothing, the one that brings it opens it.
    const QString b2 = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000B2");
    pushed.clear();
    // The call returns although the board is not stored. It leaves a wait behind, counted below,
    // and does not hold up the caller until a sync.
    vel::test::waitFor(OpenFromNotificationHelper::openBoardByNotification(&context, b2, recorder()));
    EXPECT_EQ(OpenFromNotificationHelper::waitingCount(), 1);
    sync->publish(UpdateStateMessageEvent{});
    pump(50);
    EXPECT_TRUE(pushed.isEmpty());
    board(b2);
    sync->publish(UpdateStateMessageEvent{});
    ASSERT_TRUE(waitUntil([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(OpenFromNotificationHelper::waitingCount(), 0) << "the wait ends when its board opens";

    // Signed out: the wait goes with the account.
    const QString b3 = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000B3");
    vel::test::waitFor(OpenFromNotificationHelper::openBoardByNotification(&context, b3, recorder()));
    EXPECT_EQ(OpenFromNotificationHelper::waitingCount(), 1);
    // The account changes before the board is stored and the sync published. The board is
    // therefore available, and its absence cannot be the reason the wait ends. An opened board
    // would stay guarded until its page closed, so the missing guard shows that it was not opened.
    users->login = QStringLiteral("other@x.com");
    board(b3);
    sync->publish(UpdateStateMessageEvent{});
    pump(50);
    EXPECT_EQ(OpenFromNotificationHelper::waitingCount(), 0);
    EXPECT_FALSE(OpenFromNotificationHelper::isGuarded(b3));
}

TEST_F(NotificationTargetsTest, ACardOpensOverItsBoardAndTwoTapsOpenOneWindow) {
    const QString b = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000B1");
    const QString c = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000C1");
    board(b);
    stage(QStringLiteral("S1"), b, 0);
    card(c, b, QStringLiteral("S1"), 0);
    // The two taps spell the uid in different letter case but must count as the same card. A guard
    // that compared the raw text would let both through.
    auto first = OpenFromNotificationHelper::openCardFromNotification(&context, c.toLower(), recorder());
    auto second = OpenFromNotificationHelper::openCardFromNotification(&context, c, recorder());
    ASSERT_TRUE(waitUntil([&] { return pushed.size() == 2; }, 3000));
    EXPECT_EQ(pushed,
              (QStringList{QStringLiteral("/card_details|") + b + u'|' + c,
                           QStringLiteral("/kanban_screen|") + b + u'|'}));
    EXPECT_TRUE(OpenFromNotificationHelper::isGuarded(c));
    // The first recorded push is the card page, so this closes the card alone. The board's
    // completer stays open until TearDown, which shows that the card's guard does not depend on
    // the board page.
    closers.front().complete(QVariant());
    ASSERT_TRUE(waitUntil([&] { return !OpenFromNotificationHelper::isGuarded(c); }));
}

// Links to boards, cards and the web version, against the stored boards and cards.
TEST_F(NotificationTargetsTest, LinkTapsOpenStoredBoardsCardsAndWebLinksAndSayWhatIsMissing) {
    using namespace Qt::StringLiterals;
    const QString b = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000B1");
    const QString c = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000C1");
    const QString missing = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000FF");
    board(b);
    stage(QStringLiteral("S1"), b, 0);
    card(c, b, QStringLiteral("S1"), 0);
    AppConfig config = AppConfig::current();
    // The configuration is shared by the process, so the original is kept aside and put back at
    // the end of the test.
    const AppConfig saved = config;
    // These hosts decide how the https links in the table are sorted: example.com and
    // beta.example.ru follow from the two domains, and boards.example.com is the board host. The
    // origin app.example.com is used when a link is copied.
    config.webApiOrigin = QStringLiteral("https://app.example.com");
    config.webDomainRussian = QStringLiteral("example.ru");
    config.webDomainInternational = QStringLiteral("example.com");
    config.betaBoardHost = QStringLiteral("boards.example.com");
    AppConfig::setCurrent(config);
    QStringList boards, cards, outside;
    setLinkTapTargets({[&](const QUrl &u) { outside << u.toString(); },
                       [&](const QString &board, const QString &) { boards << board; },
                       {},
                       [&](const CardElement &card) { cards << card.uid + u'|' + card.name; }});
    KitWindow window;
    QWidget *page = window.page;
    auto snackbars = [&window] {
        QStringList titles;
        for (auto *s : window.findChildren<kit::CustomOverlaySnackbar *>()) titles << s->config().title;
        return titles;
    };
    ScopedLanguage english(QStringLiteral("en"));
    // Each row lists the expected result for all four outlets, so a link that opens the right
    // thing and also triggers another outlet fails as well. Uids written in lower case in a link
    // must come out in upper case, as they are stored.
    const struct {
        QString link;
        QStringList boards, cards, outside, messages;
    } cases[] = {
            {u"vel://board?%7B"_s + b + u"%7D"_s, {b}, {}, {}, {}},
            {u"vel://board?{"_s + missing + u"}"_s, {}, {}, {}, {u"Board not found or unavailable"_s}},
            {u"https://boards.example.com/board/"_s + b.toLower(), {b}, {}, {}, {}},
            {u"vel://card?{"_s + c + u"}"_s, {}, {c + u"|Card "_s + c}, {}, {}},
            // A card that is not stored yet opens as a placeholder of its uid.
            {u"vel://card?{"_s + missing + u"}"_s, {}, {missing + u'|'}, {}, {}},
            {u"https://beta.example.ru/board/"_s + b + u'/' + c.toLower(), {}, {c + u"|Card "_s + c}, {}, {}},
            {u"https://example.com/web/board/"_s + b + u"/x/"_s + c, {}, {c + u"|Card "_s + c}, {}, {}},
            // The three-segment path on the domain itself is no card link of the web version.
            {u"https://example.com/board/"_s + b + u'/' + c,
             {},
             {},
             {u"https://example.com/board/"_s + b + u'/' + c},
             {}},
            {u"https://elsewhere.org/web/board/"_s + b + u"/x/"_s + c,
             {},
             {},
             {u"https://elsewhere.org/web/board/"_s + b + u"/x/"_s + c},
             {}},
    };
    for (const auto &k : cases) {
        boards.clear();
        cards.clear();
        outside.clear();
        // Deleted at once and not with deleteLater, which would leave the old message in the
        // window to be counted for the next link. Deleting in the loop is sound because
        // findChildren returns a separate list.
        for (auto *s : window.findChildren<kit::CustomOverlaySnackbar *>()) delete s;
        vel::test::waitFor(handleLinkTap(page, k.link));
        EXPECT_EQ(boards, k.boards) << k.link.toStdString();
        EXPECT_EQ(cards, k.cards) << k.link.toStdString();
        EXPECT_EQ(outside, k.outside) << k.link.toStdString();
        EXPECT_EQ(snackbars(), k.messages) << k.link.toStdString();
    }
    // Two quick taps on one board link open it once.
    boards.clear();
    // Both taps are started before either is waited for, so they overlap. Waiting for the first
    // one here would test two taps in a row instead.
    auto first = handleLinkTap(page, u"vel://board?{"_s + b + u'}');
    auto second = handleLinkTap(page, u"vel://board?{"_s + b + u'}');
    vel::test::waitFor(std::move(first));
    vel::test::waitFor(std::move(second));
    EXPECT_EQ(boards, QStringList{b});
    setLinkTapTargets({});

    // Copying a board's web link: the uid in lower case, confirmed in the interface language.
    QString clipboard;
    // Copied text goes into a local string, so the system clipboard is not touched and the result
    // can be compared directly. The writer refers to that local and must be removed before the
    // test returns.
    ClipboardText::setWriter([&](const QString &t) { clipboard = t; });
    for (auto *s : window.findChildren<kit::CustomOverlaySnackbar *>()) delete s;
    EXPECT_TRUE(kit::copyWebLink(page, WebLinkEntityType::board, b));
    EXPECT_EQ(clipboard, u"https://app.example.com/web/board/"_s + b.toLower());
    EXPECT_EQ(snackbars(), QStringList{u"The link to the board has been copied."_s});
    ClipboardText::setWriter(nullptr);
    AppConfig::setCurrent(saved);
}

// ---- pictures ---------------------------------------------------------------------------------

} // namespace task_window_parts_test

#include "core/theme/theme_manager.h"
#include "support/render.h"

namespace task_window_parts_test {

// The reaction strip (folded and unfolded), the colour and cover sheet on both tabs, the
// attachment picker; light and dark, English and Russian.
TEST(Screens, TaskWindowParts) {
    // Two themes and two languages give four looks, and six pictures are taken in each, 24 files
    // in all. A name is made of the subject and the look, for example
    // task_window_emoji_strip_dark_en.png.
    for (bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Captured by value because the provider stays installed after this pass of the loop.
            // It is set before any widget is built, so colours read during construction already
            // belong to the right theme.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            const QString look = (dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + lang;
            auto shoot = [&](QWidget &content, const QString &name) {
                QWidget frame;
                // The style sheet selects by this name, so the background applies to the frame and
                // does not cascade into the widgets being pictured.
                frame.setObjectName(QStringLiteral("PictureFrame"));
                frame.setAttribute(Qt::WA_StyledBackground);
                frame.setStyleSheet(QStringLiteral("#PictureFrame { background: %1; }")
                                            .arg(kit::surfaceColor().name(QColor::HexArgb)));
                auto *l = new QVBoxLayout(&frame);
                l->setContentsMargins(16, 16, 16, 16);
                content.setParent(&frame);
                l->addWidget(&content, 0, Qt::AlignTop | Qt::AlignLeft);
                l->addStretch(1);
                frame.adjustSize();
                // Small widgets get a minimum canvas. A strip of 296 by 44 with margins of 16
                // comes to about 328 by 76, so its height is raised to 100 while its width stays.
                const QSize size = frame.sizeHint().expandedTo(QSize(200, 100));
                frame.resize(size);
                frame.show();
                // Deferred deletions are delivered explicitly, since processEvents alone may leave
                // them waiting. Children already replaced by the widget could otherwise still
                // appear in the picture.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                // A new QImage holds uninitialised pixels, so it is cleared before the frame is
                // drawn onto it.
                image.fill(Qt::transparent);
                frame.render(&image);
                const QString path = kitScreensDir() + QStringLiteral("/task_window_%1_%2.png").arg(name, look);
                EXPECT_TRUE(image.save(path)) << path.toStdString();
                // The content is a local object of the caller. It must leave the frame before the
                // frame is destroyed, because a parent deletes its children and this one was not
                // created with new.
                content.setParent(nullptr);
            };
            {
                EmojiPicker folded({}, {});
                shoot(folded, QStringLiteral("emoji_strip"));
                EmojiPicker open({}, {});
                // Unfolded before the picture is taken, so the frame is measured around the full
                // grid.
                open.unfoldButton()->click();
                shoot(open, QStringLiteral("emoji_grid"));
            }
            {
                ColorCoverSheet colours(ColorCoverSetup{{}, QStringLiteral("#EA3323"), {}, false, 0});
                shoot(colours, QStringLiteral("color_sheet"));
                ColorCoverSheet covers(ColorCoverSetup{{}, {}, QStringLiteral("/x/5.jpg"), false, 0});
                covers.showTab(1);
                // Switching to the covers can change the preferred size, so the sheet is resized
                // to the new hint before it is placed in the frame.
                covers.resize(covers.sizeHint());
                shoot(covers, QStringLiteral("cover_sheet"));
                ColorCoverSheet only(ColorCoverSetup{{}, {}, {}, true, 0});
                shoot(only, QStringLiteral("color_only_sheet"));
            }
            {
                AttachmentPickerView picker(AttachmentPickerSetup{QStringLiteral("me@x.ru"), {}});
                shoot(picker, QStringLiteral("attachment_picker"));
            }
        }
    // The last pass installed a provider that answers dark, which would otherwise remain in force
    // for tests that run later in the same process.
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace task_window_parts_test
