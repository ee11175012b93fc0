// The discussion's views driven on the offscreen platform: texts and kinds, the comment input's
// keys, the message menu per kind of message, the voice players, the thread's rows, and opening
// and saving received files.
#include "core/helpers/chat_clipboard.h"
#include "core/l10n/app_localizations.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "core/utils/queues/chat_download_queue.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/discussion/message_audio.h"
#include "screens/discussion/message_menu.h"
#include "screens/discussion/message_widget.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"
#include "discussion_fakes.h"

#include <QSignalSpy>
#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::discussion;

namespace discussion_views_test {

using namespace vel::discussion_fakes;
// Named here: other test files of this executable bring a kMe of their own.
using vel::discussion_fakes::kAnn;
using vel::discussion_fakes::kMe;

// Gives each test the same signed-in user and an empty files folder of its own. The environment is
// global, so what a test sets in it, such as hooks or services, is undone by the copy that
// TearDown puts back.
class DiscussionViews : public ::testing::Test {
protected:
    void SetUp() override {
        saved = env();
        env().login = kMe;
        env().userName = QStringLiteral("Me");
        env().filesRoot = root.path();
        env().settings = nullptr;
        // No sync and no settings: a test that needs a service puts it into env() itself.
        env().sync = nullptr;
    }
    void TearDown() override { env() = saved; }
    DiscussionEnv saved;
    QTemporaryDir root;
};

TEST_F(DiscussionViews, SizesTimesAndKinds) {
    // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
    // megabyte, so it stays in KB, where 1023.999 rounds to "1024.0 KB"; one byte more gives "1.0
    // MB".
    const std::pair<qint64, const char *> sizes[] = {{0, "0 B"},       {1023, "1023 B"},       {1024, "1.0 KB"},
                                                     {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
    for (const auto &[n, want] : sizes) EXPECT_EQ(fileSizeText(n), QLatin1String(want)) << n;
    // An unknown size reads the same as an empty file.
    EXPECT_EQ(fileSizeText(std::nullopt), QStringLiteral("0 B"));
    EXPECT_EQ(clockText(QDateTime(QDate(2024, 1, 1), QTime(9, 5))), QStringLiteral("09:05"));
    // 3,723,000 ms is one hour, two minutes and three seconds; only the minutes and seconds
    // appear.
    EXPECT_EQ(durationText((3600 + 2 * 60 + 3) * 1000), QStringLiteral("02:03")) << "the hour is not shown";
    EXPECT_EQ(durationText(7000), QStringLiteral("00:07"));
    // Capitals in the extension matter here: JPEG in capitals is still a picture, while PNG, OGG
    // and MP4 in capitals become plain files.
    const std::pair<const char *, MessageType> kinds[] = {
            {"photo.JPEG", MessageType::image}, {"photo.PNG", MessageType::file},    {"a.png", MessageType::image},
            {"voice.OGG", MessageType::file},   {"record.flac", MessageType::voice}, {"CLIP.MP4", MessageType::file},
            {"clip.mov", MessageType::video},   {"report.pdf", MessageType::file}};
    for (const auto &[name, kind] : kinds) EXPECT_EQ(messageType(file("F", kMe, QLatin1String(name))), kind) << name;
    EXPECT_EQ(messageType(text("T", kMe, QString())), MessageType::text);
    EXPECT_FALSE(isThreadAudio(file("F", kMe, QStringLiteral("a.MP3"))));
    // The gallery's check is wider than messageType(): a.MP4 belongs to the gallery although its
    // kind above is a plain file.
    EXPECT_TRUE(isGalleryMedia(file("F", kMe, QStringLiteral("a.MP4"), QStringLiteral("/x/a.MP4"))));
    // The author line: the stored name, else "You" for the user's own message, else the address.
    MessageElement named = text("N", kAnn, QString());
    named.creatorName = QStringLiteral("Ann");
    EXPECT_EQ(authorName(named, kMe), QStringLiteral("Ann"));
    EXPECT_EQ(authorName(text("O", kAnn, QString()), kMe), kAnn);
    // With no login the line is empty even for a message that has a stored name.
    EXPECT_EQ(authorName(named, QString()), QString()) << "nobody is signed in";
    const std::pair<const char *, const char *> you[] = {{"en", "You"}, {"es", "Usted"}, {"pt", "Você"}, {"ru", "Вы"}};
    for (const auto &[lang, word] : you) {
        ScopedLanguage language(QString::fromLatin1(lang));
        EXPECT_EQ(authorName(text("M", kMe, QString()), kMe), QString::fromUtf8(word)) << lang;
    }
    // Reactions: grouped by emoji in the order of first use, the user's own marked.
    EmojiData d;
    // Three reactions make two groups: the thumb with a count of 2, marked as the user's because
    // the second is theirs, and the heart with a count of 1.
    d.emoticons = {{QStringLiteral("👍"), kAnn},
                   {QStringLiteral("❤️"), QStringLiteral("c@x.ru")},
                   {QStringLiteral("👍"), kMe}};
    const auto groups = groupReactions(d, kMe);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_TRUE(groups[0].mine);
    EXPECT_EQ(groups[1].firstAuthor, QStringLiteral("c@x.ru"));
}

TEST_F(DiscussionViews, ReactionGroupsAmongManyDistinctEmojisKeepTheOrderOfFirstUse) {
    // Each emoji once in a shuffled order, then each again in reverse, the user's own every
    // third: the groups follow the first use, whatever comes later.
    constexpr int kDistinct = 5000;
    // 7919 is prime and shares no factor with 5000, so i * 7919 modulo 5000 hits every number from
    // 0 to 4999 exactly once: 0, 2919, 838 and so on.
    std::vector<int> firstUse(kDistinct);
    for (int i = 0; i < kDistinct; ++i) firstUse[size_t(i)] = (i * 7919) % kDistinct;
    const auto emoji = [](int i) { return QStringLiteral("e%1").arg(i); };
    EmojiData d;
    for (int i : firstUse) d.emoticons.push_back({emoji(i), kAnn});
    // The second round runs backwards, so grouping by last use or by sorted emoji would give
    // another order than the first round did.
    for (auto it = firstUse.rbegin(); it != firstUse.rend(); ++it)
        d.emoticons.push_back({emoji(*it), *it % 3 == 0 ? kMe : QStringLiteral("c@x.ru")});
    const auto groups = groupReactions(d, kMe);
    ASSERT_EQ(groups.size(), kDistinct);
    for (int k = 0; k < kDistinct; ++k) {
        const int i = firstUse[size_t(k)];
        ASSERT_EQ(groups[k].emoji, emoji(i)) << k;
        EXPECT_EQ(groups[k].count, 2);
        // The user reacted only in the second round and only to numbers divisible by 3, so a group
        // must be marked as theirs even when someone else opened it.
        EXPECT_EQ(groups[k].mine, i % 3 == 0);
        // Ann made every first use, and the later reaction must not replace her.
        EXPECT_EQ(groups[k].firstAuthor, kAnn);
    }
}

TEST_F(DiscussionViews, PasteNamesAndTheSizeLimitKeepPicturesIn) {
    // Each forbidden character becomes an underscore, and folders in front of the name are cut
    // off. A name that cannot be kept, such as a Windows device name, one ending in a dot or an
    // empty one, is replaced by "clipboard" with the extension passed in.
    const std::pair<const char *, const char *> names[] = {
            {"re<port>.pdf", "re_port_.pdf"}, {"CON.txt", "clipboard.pdf"}, {"lpt3", "clipboard.pdf"},
            {"report.", "clipboard.pdf"},     {"", "clipboard.pdf"},        {"C:\\docs\\a|b.pdf", "a_b.pdf"}};
    for (const auto &[given, want] : names)
        EXPECT_EQ(ChatClipboard::fileNameFor(QString::fromUtf8(given), QStringLiteral("pdf")), QLatin1String(want))
                << given;
    EXPECT_EQ(ChatClipboard::extensionFor(QStringLiteral("application/octet-stream")), QStringLiteral("bin"));

    // One byte over the limit. The same bytes are offered twice, as a PDF and as a PNG, so only
    // the type can explain the different outcomes.
    const QByteArray big(ChatClipboard::kSizeLimit + 1, 'x');
    QMimeData pdf;
    pdf.setData(QStringLiteral("application/pdf"), big);
    auto a = ChatClipboard::fromMimeData(pdf);
    EXPECT_TRUE(a->prepareFiles().isEmpty());
    // The dropped file leaves a mark behind, so the caller can tell "too big" from "nothing to
    // paste".
    EXPECT_TRUE(a->hasOversizedFiles());
    QMimeData png;
    png.setData(QStringLiteral("image/png"), big);
    auto b = ChatClipboard::fromMimeData(png);
    // A picture over the limit is still written out, under a name made from its type.
    const QStringList files = b->prepareFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("/clipboard.png")));
    const QString folder = b->folder();
    EXPECT_TRUE(folder.contains(QStringLiteral("/vel-chat-paste-")));
    // Pasted content may be private, so neither the group nor others may read the folder.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The prepared files live until dispose(), which removes the whole folder; the path was copied
    // before so that it can still be checked.
    b->dispose();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// What a copied text brings along (HTML, a browser's context, a desktop's private formats) is
// no file; RTF is a file only without a plain text beside it.
TEST_F(DiscussionViews, APastedTextBringsNoFileAndRtfAloneIsOne) {
    // Each case lists the formats on the clipboard, whether plain text lies beside them, and how
    // many files should come out. RTF appears twice to show that the plain text alone decides: 0
    // files with it, 1 without it.
    const struct {
        QStringList formats;
        bool withText;
        int files;
    } cases[] = {
            {{"text/html", "text/_moz_htmlcontext", "text/x-moz-url-priv", "chromium/x-source-url"}, true, 0},
            {{"application/x-kde-cutselection", "application/x-qt-image", "application/xhtml+xml"}, true, 0},
            {{"text/rtf"}, true, 0},
            {{"text/rtf"}, false, 1},
            {{"application/pdf"}, true, 1},
            {{"image/jpeg"}, false, 1},
    };
    for (const auto &c : cases) {
        QMimeData data;
        if (c.withText) data.setText(QStringLiteral("copied"));
        // A single byte is enough, since the cases differ only in their formats and the text
        // beside them.
        for (const QString &f : c.formats) data.setData(f, "x");
        auto clipboard = ChatClipboard::fromMimeData(data);
        EXPECT_EQ(clipboard->prepareFiles().size(), c.files) << c.formats.join(u' ').toStdString();
        EXPECT_EQ(clipboard->text(), c.withText ? QStringLiteral("copied") : QString());
        clipboard->dispose();
    }
}

// ---- the input ----

class RecordingTarget final : public ChatInputTarget {
public:
    QList<MessageElement> sent, edited;
    // The answer sendText() gives. Set to false, the message is still recorded in sent but the
    // input is told that storing it failed.
    bool store = true;
    bool mayWrite = true;
    bool isCard() const override { return false; }
    QString ownerUid() const override { return QStringLiteral("T1"); }
    bool maySend() const override { return mayWrite; }
    QCoro::Task<bool> sendText(MessageElement m) override {
        sent << m;
        co_return store;
    }
    void updateText(MessageElement m) override { edited << m; }
    QCoro::Task<bool> sendVoice(MessageElement) override { co_return false; }
    QCoro::Task<UploadOutcome> attach(QStringList) override { co_return UploadOutcome{}; }
};

// Puts one comment input into a window, on top of a cubit that has no recorder. Tests type through
// type() and key(), which send key events to the field, and read the outcome from target.
class InputViews : public DiscussionViews {
protected:
    void SetUp() override {
        DiscussionViews::SetUp();
        user.signIn(kMe);
        // The cubit comes before the widget, which takes a reference to it, and after the sign-in,
        // so that the user is already known when it is built.
        input = std::make_unique<TaskInputCubit>(
                TaskInputServices{target, *prefs, user, nullptr, nullptr, root.path(), {}});
        widget = new ChatInputWidget(*input, ChatInputWidget::Options{}, w.page);
        widget->setGeometry(100, 500, 500, 80);
        widget->show();
        widget->focusField();
        // Gives the event loop a turn, so the focus and the first layout have settled before any
        // keys arrive.
        QTest::qWait(1);
    }
    void TearDown() override {
        // The widget goes first, while its cubit is still alive. The cubit is then closed and
        // waited for, and the environment is put back last.
        delete widget;
        vel::test::waitFor(input->close());
        DiscussionViews::TearDown();
    }
    void type(const QString &s) { QTest::keyClicks(widget->field(), s); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(widget->field(), k, m); }
    test::KitWindow w;
    // Declared before input, which refers to it: members are destroyed in reverse order, so the
    // cubit goes before the target, the preferences and the user.
    RecordingTarget target;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    test::FakeUserStorage user;
    std::unique_ptr<TaskInputCubit> input;
    ChatInputWidget *widget = nullptr;
};

TEST_F(InputViews, EnterSendsTheTrimmedTextShiftEnterBreaksTheLineAndCompositionPasses) {
    // Enter on a blank field does nothing at all (no line break).
    key(Qt::Key_Return);
    EXPECT_TRUE(widget->field()->toPlainText().isEmpty());
    type(QStringLiteral("first"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("second "));
    EXPECT_EQ(widget->field()->toPlainText(), QStringLiteral("first\nsecond "));
    // An input method composing: Enter is the method's, not a send.
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(widget->field(), &compose);
    key(Qt::Key_Return);
    EXPECT_TRUE(target.sent.isEmpty());
    QInputMethodEvent commit;
    // Committing an empty string ends the composition without adding a character, so the text is
    // still "first", a line break and "second " when Enter is pressed again.
    commit.setCommitString(QString());
    QApplication::sendEvent(widget->field(), &commit);
    key(Qt::Key_Return);
    vel::test::waitUntil([&] { return !target.sent.isEmpty(); });
    ASSERT_EQ(target.sent.size(), 1);
    // The blank at the end is trimmed, while the line break inside the text is kept.
    EXPECT_EQ(target.sent[0].msg, QStringLiteral("first\nsecond"));
    EXPECT_TRUE(widget->field()->toPlainText().isEmpty());
    // A comment never starts with blanks.
    type(QStringLiteral("  "));
    EXPECT_TRUE(widget->field()->toPlainText().isEmpty());
}

TEST_F(InputViews, AFailedSendPutsTheTextBackAndEditingFillsTheField) {
    // The target now refuses to store, so the text typed next has to come back to the field.
    target.store = false;
    type(QStringLiteral("keep me"));
    key(Qt::Key_Return);
    vel::test::waitUntil([&] { return !widget->field()->toPlainText().isEmpty(); });
    EXPECT_EQ(widget->field()->toPlainText(), QStringLiteral("keep me"));
    // The text is also kept as a draft, under a key that ends in the uid of the discussion's
    // owner, here T1.
    EXPECT_EQ(prefs->getString(QStringLiteral("chat_draft_T1")), QStringLiteral("keep me"));

    // Emptied first, so that what the field shows next can only come from the message being
    // edited.
    widget->field()->clear();
    // The first argument would be a message to reply to, the second is the one to edit.
    widget->setSelection(std::nullopt, text(QStringLiteral("M1"), kMe, QStringLiteral("old text")));
    ASSERT_TRUE(widget->banner());
    EXPECT_EQ(widget->banner()->header(), QStringLiteral("Editing"));
    EXPECT_EQ(widget->field()->toPlainText(), QStringLiteral("old text"));
    // The caret stands behind the loaded text, so the typed mark ends up at its end.
    type(QStringLiteral("!"));
    key(Qt::Key_Return);
    vel::test::waitUntil([&] { return !target.edited.isEmpty(); });
    ASSERT_EQ(target.edited.size(), 1);
    // The changed text arrives through updateText().
    EXPECT_EQ(target.edited[0].msg, QStringLiteral("old text!"));
}

// A recorder that records nothing: the input's sessions without a microphone.
class SilentRecorder final : public VoiceRecorder {
public:
    // One start and one stop are expected per session; the tests compare the totals to see that no
    // session was left running.
    int starts = 0, stops = 0;
    // The answer of permitted(), which a test can switch while the input is alive.
    bool allowed = true;
    bool permitted() const override { return allowed; }
    QCoro::Task<> start() override {
        ++starts;
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override {
        ++stops;
        co_return std::nullopt;
    }
    QCoro::Task<double> levelDb() override { co_return -20.0; }
    void discard(const QString &) override {}
};

// The same input with a recorder behind it, driven by presses on the record button. Taking the
// widget down and closing the cubit is left to the inherited TearDown.
class RecordButtonViews : public InputViews {
protected:
    void SetUp() override {
        // Calls the setup of DiscussionViews and skips that of InputViews, which would build a
        // first cubit and widget without a recorder.
        DiscussionViews::SetUp();
        user.signIn(kMe);
        input = std::make_unique<TaskInputCubit>(
                TaskInputServices{target, *prefs, user, &recorder, nullptr, root.path(), {}});
        widget = new ChatInputWidget(*input, ChatInputWidget::Options{}, w.page);
        widget->setGeometry(100, 500, 500, 80);
        widget->show();
        QTest::qWait(1);
    }
    QWidget *button() const { return widget->recorder()->button(); }
    // Holds the mouse on the button for the given time while the event loop keeps running, so
    // timers started by the press can fire before the release.
    void pressFor(int ms) {
        QTest::mousePress(button(), Qt::LeftButton, Qt::NoModifier, button()->rect().center());
        QTest::qWait(ms);
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, button()->rect().center());
    }
    // A member of the derived class is destroyed before the inherited cubit that uses it. That is
    // in order because TearDown has closed the cubit by then.
    SilentRecorder recorder;
};

TEST_F(RecordButtonViews, AShortPressLocksAHoldRecordsUntilReleaseAndLeavingTheWindowStops) {
    // Released before 200 ms: a click, which starts a hands-free recording with its Cancel.
    pressFor(60);
    vel::test::waitUntil([&] { return input->state().isStartRecord; });
    EXPECT_TRUE(input->state().isLocked);
    EXPECT_TRUE(vel::test::waitUntil([&] { return widget->recorder()->cancelButton()->isVisible(); }));
    QTest::mouseClick(static_cast<QPushButton *>(widget->recorder()->cancelButton()), Qt::LeftButton);
    vel::test::waitUntil([&] { return !input->state().isStartRecord; });
    EXPECT_EQ(recorder.starts, 1);

    // Held past 200 ms: records while held, unlocked; the release ends it (too short: dropped).
    QTest::mousePress(button(), Qt::LeftButton, Qt::NoModifier, button()->rect().center());
    vel::test::waitUntil([&] { return input->state().isStartRecord; });
    EXPECT_FALSE(input->state().isLocked);
    EXPECT_FALSE(widget->recorder()->cancelButton()->isVisible());
    QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, button()->rect().center());
    vel::test::waitUntil([&] { return !input->state().isStartRecord; });
    EXPECT_EQ(recorder.starts, 2);

    // The application going inactive ends a running recording.
    pressFor(30);
    vel::test::waitUntil([&] { return input->state().isStartRecord; });
    // Sent straight to the application object, since the test cannot make the desktop take the
    // focus away.
    QApplicationStateChangeEvent away(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &away);
    vel::test::waitUntil([&] { return !input->state().isStartRecord; });
    // Three sessions ended in three ways, by Cancel, by the release and by the application going
    // inactive, and each must have reached stop().
    EXPECT_EQ(recorder.stops, 3) << "every session stopped its recorder";
    EXPECT_TRUE(target.sent.isEmpty());
}

// In the dark look the lines of a bubble stay light on its dark fill, under the window's style
// sheet (as in the program) and after a change of look while the bubble is shown.
TEST_F(DiscussionViews, BubbleLinesAreLightInTheDarkLook) {
    // Counts the pixels a widget draws in a light tone: nearly opaque, with a grey value above 120
    // of 255. On a dark fill these can only come from the text, so more than a few mean that it is
    // readable.
    const auto lightPixels = [](QWidget *w) {
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 200 && qGray(img.pixel(x, y)) > 120) ++n;
        return n;
    };
    MessageElement gone = text(QStringLiteral("G"), kAnn, QStringLiteral("old"));
    gone.deleted = true;
    MessageElement doc = file(QStringLiteral("F"), kAnn, QStringLiteral("plan.pdf"));
    doc.fileSize = 1536;
    // The first pass is dark from the start; the second builds its bubbles in the light look and
    // turns dark afterwards.
    for (const bool switched : {false, true}) {
        ThemeManager::instance().setSystemDarkProvider([switched] { return !switched; });
        test::KitWindow w;
        const ThemeManager &theme = ThemeManager::instance();
        // The sheet is taken from the look in force now and is not set again by the test after the
        // switch, so in the second pass the labels have to change colour under a sheet made for
        // the light look.
        w.setStyleSheet(styleSheet(theme.theme(), theme.typography()));
        QList<MessageWidget *> bubbles;
        for (const MessageElement &m : {gone, doc}) {
            auto *b = new MessageWidget(m, std::nullopt, {}, 400, BubbleActions{}, w.page);
            b->setGeometry(0, 0, 400, 80);
            b->show();
            bubbles << b;
        }
        // Built in the light look, then the look turns dark.
        if (switched) ThemeManager::instance().setSystemDarkProvider([] { return true; });
        QTest::qWait(1);
        for (const char *line : {"MessageDeleted", "FileName", "FileSize"}) {
            QLabel *label = nullptr;
            // The deleted message has the first label and the file message the other two, so the
            // first bubble that knows the name supplies it.
            for (MessageWidget *b : bubbles)
                if (!label) label = b->findChild<QLabel *>(QLatin1String(line));
            ASSERT_TRUE(label) << line;
            EXPECT_GT(lightPixels(label), 5) << line << (switched ? " after the switch" : "");
        }
    }
    // Puts back the default for the tests that follow, since the theme manager is shared.
    ThemeManager::instance().setSystemDarkProvider({});
}

// ---- the menu ----

TEST_F(DiscussionViews, TheMenuOffersWhatEachMessageAllows) {
    test::KitWindow w;
    // The voice messages point to a file that really exists, so their entries for downloading and
    // for the speed can be offered.
    QFile voice(root.path() + QStringLiteral("/v.flac"));
    voice.open(QIODevice::WriteOnly);
    voice.write("x");
    voice.close();
    // The rows are compared as a whole list, so an extra entry or a changed order fails as well as
    // a missing one.
    struct Case {
        const char *name;
        MessageElement message;
        bool reader;
        QStringList rows;
    };
    MessageElement reacted = text(QStringLiteral("R"), kAnn, QStringLiteral("hi"));
    reacted.emojiData.emoticons = {{QStringLiteral("👍"), kAnn}, {QStringLiteral("👍"), kMe}, {QStringLiteral("🔥"), kMe}};
    const Case cases[] = {
            {"someone's text", text(QStringLiteral("A"), kAnn, QStringLiteral("hi")), false, {"Reply", "Copy"}},
            {"own text",
             text(QStringLiteral("B"), kMe, QStringLiteral("hi")),
             false,
             {"Reply", "Copy", "Edit", "Delete"}},
            {"own voice",
             file(QStringLiteral("C"), kMe, QStringLiteral("v.flac"), voice.fileName()),
             false,
             {"Reply", "Download", "speed", "Delete"}},
            {"someone's voice",
             file(QStringLiteral("D"), kAnn, QStringLiteral("v.flac"), voice.fileName()),
             false,
             {"Reply", "Download", "speed"}},
            {"a board reader", text(QStringLiteral("E"), kMe, QStringLiteral("hi")), true, {"Copy"}},
            {"reactions", reacted, false, {"Реакции 3", "Reply", "Copy"}},
    };
    for (const Case &c : cases) {
        BubbleActions a;
        a.readOnly = c.reader;
        auto *bubble = new MessageWidget(c.message, std::nullopt, {}, 600, a, w.page);
        bubble->setGeometry(0, 0, 600, 200);
        bubble->show();
        // Built directly and never shown: the titles are known as soon as the menu is constructed.
        MessageMenu menu(bubble, [](QVariant) {});
        EXPECT_EQ(menu.rowTitles(), c.rows) << c.name;
        delete bubble;
    }
}

// A stored picture is found in the files folder by its file uid and name when the entry carries
// no path (entries that come back from the task's holder); one not yet prepared shows its frame.
TEST_F(DiscussionViews, APictureWithoutAPathIsReadFromTheFilesFolder) {
    test::KitWindow w;
    // No path is passed, so file() leaves the entry as not downloaded; the flag is set by hand
    // below to match an entry whose file is there but whose path is unknown.
    MessageElement m = file(QStringLiteral("P"), kMe, QStringLiteral("chart.png"));
    m.downloaded = true;
    // The place searched is the files root, then a folder named after the file uid, then the
    // file's own name.
    QDir().mkpath(root.path() + QLatin1Char('/') + *m.fileUid);
    QImage chart(64, 40, QImage::Format_RGB32);
    chart.fill(Qt::blue);
    ASSERT_TRUE(chart.save(root.path() + QLatin1Char('/') + *m.fileUid + QStringLiteral("/chart.png")));
    auto *shown = new MessageWidget(m, std::nullopt, {}, 600, {}, w.page);
    EXPECT_TRUE(shown->findChild<QWidget *>(QStringLiteral("MessageImage")));
    MessageElement preparing = m;
    // Without a file uid there is no folder to look in, so the frame stands in for the picture.
    preparing.fileUid.reset();
    auto *frame = new MessageWidget(preparing, std::nullopt, {}, 600, {}, w.page);
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("MessageImagePlaceholder")));
    // The frame already takes at least the 200 px of a picture, so the row does not start out as a
    // thin line.
    EXPECT_GE(frame->heightForWidth(600), 200);
}

// The menu's panel is as high as its entries (no empty glass below them) and grows, within its
// 392, when the emoji set unfolds.
TEST_F(DiscussionViews, TheMessageMenuPanelFitsItsEntriesAndGrowsWhenThePickerUnfolds) {
    test::KitWindow w;
    auto *bubble =
            new MessageWidget(text(QStringLiteral("A"), kMe, QStringLiteral("hi")), std::nullopt, {}, 600, {}, w.page);
    bubble->setGeometry(0, 0, 600, 80);
    bubble->show();
    auto shown = MessageMenu::show(bubble, QPoint(300, 40));
    // The menu lives in an overlay inside the window, so it is found by type among the window's
    // children.
    auto *view = w.findChild<kit::MenuOverlayView *>();
    ASSERT_TRUE(view && view->panel());
    QWidget *panel = view->panel();
    QWidget *rows = panel->findChild<QWidget *>(QStringLiteral("MessageMenuRows"));
    ASSERT_TRUE(rows);
    // Both heights are zero until the layout has run; comparing them earlier would pass without
    // proving anything.
    ASSERT_TRUE(vel::test::waitUntil([&] { return rows->height() > 0 && panel->height() > 0; }));
    QCoreApplication::processEvents();
    // The rows are nested inside the panel, so their lower edge is mapped into the panel's
    // coordinates before the two are compared.
    const int rowsBottom = rows->mapTo(panel, QPoint(0, rows->height())).y();
    EXPECT_GE(panel->height(), rowsBottom);
    EXPECT_LE(panel->height(), rowsBottom + 24) << "no empty glass under the entries";
    // The folded height is remembered, because growth is judged against it and not against a fixed
    // number.
    const int folded = panel->height();
    auto *unfold = panel->findChild<QAbstractButton *>(QStringLiteral("EmojiUnfold"));
    ASSERT_TRUE(unfold);
    unfold->click();
    EXPECT_TRUE(vel::test::waitUntil([&] { return panel->height() > folded; }));
    EXPECT_LE(panel->height(), 392);
    QWidget *grid = panel->findChild<QWidget *>(QStringLiteral("EmojiGrid"));
    ASSERT_TRUE(grid);
    // The lower edge of the emoji grid must lie inside the panel, or the limit of 392 would cut
    // the last emojis off.
    EXPECT_LE(grid->mapTo(panel, QPoint(0, grid->height())).y(), panel->height()) << "the unfolded set fits";
    // The overlay is closed and its pending events handled while the window still exists.
    kit::GlassMenuOverlayRegistry::hideAll();
    QCoreApplication::processEvents();
}

TEST_F(DiscussionViews, DeletedMessagesShowOneLineAndOpenNoMenu) {
    test::KitWindow w;
    // It is the user's own message, which would otherwise offer the longest menu.
    MessageElement m = text(QStringLiteral("A"), kMe, QStringLiteral("gone"));
    m.deleted = true;
    auto *bubble = new MessageWidget(m, std::nullopt, {}, 600, {}, w.page);
    bubble->setGeometry(0, 0, 600, 80);
    bubble->show();
    EXPECT_TRUE(bubble->findChild<QLabel *>(QStringLiteral("MessageDeleted")));
    // A deleted message has no time label at all, so the accessor returns null and callers have to
    // allow for that.
    EXPECT_FALSE(bubble->timeLabel());
    bubble->openMenu(bubble->mapToGlobal(QPoint(300, 20)));
    // A short wait, so that a menu opened with a delay would be found too.
    QTest::qWait(10);
    EXPECT_FALSE(w.findChild<MessageMenu *>());
}

// ---- voice players ----

class FakeClip final : public ClipPlayer {
public:
    QString source;
    double playbackRate = 1;
    ClipState current = ClipState::stopped;
    qint64 pos = 0;
    void setSource(const QString &p) override {
        source = p;
        // The length is announced as soon as a source is set, so a view can show it before
        // anything plays.
        Q_EMIT durationChanged(7000);
    }
    void play() override { set(ClipState::playing); }
    void pause() override { set(ClipState::paused); }
    void seek(qint64 ms) override { pos = ms; }
    void setRate(double r) override { playbackRate = r; }
    qint64 duration() const override { return 7000; }
    qint64 position() const override { return pos; }
    ClipState state() const override { return current; }
    double rate() const override { return playbackRate; }
    QString error() const override { return {}; }
    // The state changes first and the signal for the end comes second, so a listener to
    // completed() already sees the clip as completed.
    void finish() {
        set(ClipState::completed);
        Q_EMIT completed();
    }
    void set(ClipState s) {
        current = s;
        Q_EMIT stateChanged(s);
    }
};

TEST_F(DiscussionViews, OneClipPlaysAtATimeAndTheNextDownloadedVoiceFollows) {
    // The factory is global, so the one in use is kept and put back at the end. It must be
    // replaced before the first MessageAudio is built, or that one would get a real player.
    auto previous = clipPlayerFactory();
    clipPlayerFactory() = [](bool) { return std::make_unique<FakeClip>(); };
    const auto voice = [&](const QString &uid, bool downloaded) {
        const QString path = root.path() + QLatin1Char('/') + uid + QStringLiteral(".flac");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        MessageElement m = file(uid, kMe, uid + QStringLiteral(".flac"), path);
        // file() marks an entry with a path as downloaded. For c this is taken back although its
        // file exists, so only the flag keeps it from playing.
        m.downloaded = downloaded;
        return m;
    };
    // The order counts, since playback moves on through this list: a voice, a video, a second
    // voice, and a third that is not downloaded.
    const QList<MessageElement> list{voice("a", true), file("v", kMe, "v.mp4", root.path() + "/v.mp4"),
                                     voice("b", true), voice("c", false)};
    QWidget host;
    auto *a = new MessageAudio(list[0], list, &host);
    auto *b = new MessageAudio(list[2], list, &host);
    auto *c = new MessageAudio(list[3], list, &host);
    // The cast holds because each player here was made by the factory installed above.
    auto clip = [](MessageAudio *v) { return static_cast<FakeClip *>(&v->player()); };
    EXPECT_EQ(a->lengthText(), QStringLiteral("00:07"));
    a->play();
    b->play();
    // Starting b pauses a without the test touching it: the views share one current voice, which
    // current() returns.
    EXPECT_EQ(clip(a)->current, ClipState::paused);
    EXPECT_EQ(clip(a)->pos, 0) << "the first one is rewound";
    EXPECT_EQ(MessageAudio::current(), b);
    // Stopped by hand, so that b playing later can only come from the end of a.
    b->stopAndReset();
    a->play();
    // The end of a starts the next voice that can play. The video at index 1 is passed over and b
    // at index 2 takes its turn.
    clip(a)->finish();
    EXPECT_EQ(MessageAudio::current(), b) << "the video between is skipped";
    EXPECT_EQ(clip(b)->current, ClipState::playing);
    clip(b)->finish();
    EXPECT_NE(clip(c)->current, ClipState::playing) << "the next one is not downloaded";
    // After b comes only c, which is not downloaded, so playback ends and no voice remains the
    // current one.
    EXPECT_EQ(MessageAudio::current(), nullptr);
    EXPECT_TRUE(a->offersTranscription());
    clipPlayerFactory() = previous;
}

// ---- files ----

TEST_F(DiscussionViews, ReceivedFilesOpenOnlyFromTheFilesRootAndRunnablesAsk) {
    QStringList opened;
    QStringList asked;
    // Takes the place of the desktop's own opener: it notes the bare file name and reports
    // success, so no program is started.
    env().openWithDesktop = [&](const QString &p) {
        opened << QFileInfo(p).fileName();
        return true;
    };
    bool answer = false;
    // Answers with the value answer has at the time of the call, so the test can change its mind
    // between files.
    env().confirmRunnable = [&](QWidget *, QString name) -> QCoro::Task<bool> {
        asked << name;
        co_return answer;
    };
    const auto write = [&](const QString &name, const QByteArray &bytes, bool exec = false) {
        QFile f(root.path() + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        // Adds the owner's right to execute and leaves the other permissions as they are.
        if (exec) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return f.fileName();
    };
    // Plain text with no execute right opens without a question; its name is missing from the
    // expected list of asked files.
    EXPECT_TRUE(vel::test::waitFor(openReceived(nullptr, write("notes.txt", "hello"))));
    // Three signs of a runnable file, each tested alone: the .desktop extension, a first line
    // beginning with "#!", and the execute right on a file with harmless contents. With the answer
    // no, openReceived() gives false.
    EXPECT_FALSE(vel::test::waitFor(openReceived(nullptr, write("run.desktop", "[Desktop Entry]"))));
    EXPECT_FALSE(vel::test::waitFor(openReceived(nullptr, write("tool", "#!/bin/sh\n"))));
    EXPECT_FALSE(vel::test::waitFor(openReceived(nullptr, write("plain", "data", true))));
    EXPECT_EQ(asked, (QStringList{"run.desktop", "tool", "plain"}));
    answer = true;
    // The answer is yes now, so the file is opened after the question.
    EXPECT_TRUE(vel::test::waitFor(openReceived(nullptr, write("app.AppImage", "x"))));
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.path() + QStringLiteral("/a.txt"));
    outside.open(QIODevice::WriteOnly);
    outside.close();
    // The answer is still yes and the file is a plain text, so it can only be its place outside
    // the root that keeps it closed.
    EXPECT_FALSE(vel::test::waitFor(openReceived(nullptr, outside.fileName()))) << "outside the files root";
    // The list holds just the text and the confirmed AppImage: the three declined files and the
    // one outside never reached the opener.
    EXPECT_EQ(opened, (QStringList{"notes.txt", "app.AppImage"}));
    // A name that is not one plain component never becomes a path.
    MessageElement evil = file(QStringLiteral("F"), kAnn, QStringLiteral("../../etc/passwd"));
    // The name comes from the sender. An empty result means there is no local path, so the name's
    // "../" parts cannot lead out of the files folder.
    EXPECT_TRUE(localPath(evil).isEmpty());
}

TEST_F(DiscussionViews, SavingACopySaysSavedOnlyAfterTheCommit) {
    test::KitWindow w;
    QFile src(root.path() + QStringLiteral("/doc.pdf"));
    src.open(QIODevice::WriteOnly);
    // 3 << 20 is 3,145,728 bytes, or 3 MB; the size of the copy is compared with the same number.
    src.write(QByteArray(3 << 20, 'd'));
    src.close();
    QTemporaryDir out;
    QString target = out.path() + QStringLiteral("/copy.pdf");
    // Replaces the file dialog. The hook reads target when it is called, so changing the variable
    // later sends the second save elsewhere.
    env().saveFileName = [&](QWidget *, const QString &) { return target; };
    auto *bubble = new MessageWidget(file(QStringLiteral("F"), kAnn, QStringLiteral("doc.pdf"), src.fileName()),
                                     std::nullopt, {}, 600, {}, w.page);
    bubble->show();
    // Collects the texts of all labels visible in the window, which includes the notice shown
    // after a save.
    const auto snack = [&] {
        QStringList texts;
        for (auto *l : w.findChildren<QLabel *>())
            if (l->isVisible()) texts << l->text();
        return texts;
    };
    bubble->saveAttachment();
    // The copy goes on after saveAttachment() has returned, so the result may only be checked once
    // saving() has turned false.
    ASSERT_TRUE(vel::test::waitUntil([&] { return !bubble->saving(); }));
    EXPECT_EQ(QFileInfo(target).size(), 3 << 20);
    EXPECT_TRUE(snack().contains(QStringLiteral("File saved")));
    // The folders do not exist, so the file cannot be created; the failure has to be told, and
    // nothing may be left under that name.
    target = out.path() + QStringLiteral("/missing/folder/copy.pdf");
    bubble->saveAttachment();
    ASSERT_TRUE(vel::test::waitUntil([&] { return !bubble->saving(); }));
    EXPECT_TRUE(snack().contains(QStringLiteral("Could not save the file")));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// A received file waits for one of the shared queue's two download slots; a waiting download
// whose view has gone is dropped without fetching anything.
TEST_F(DiscussionViews, AttachmentDownloadsWaitForAFreeSlotOfTheSharedQueue) {
    // Both blockers wait on this one result, so completing it once frees both slots together.
    auto gate = std::make_shared<SharedResult<bool>>();
    const auto busy = [gate]() -> QCoro::Task<void> { co_await *gate; };
    auto first = ChatDownloadQueue::shared().run(QStringLiteral("slot-1"), busy, [] { return true; });
    auto second = ChatDownloadQueue::shared().run(QStringLiteral("slot-2"), busy, [] { return true; });
    // Runs a download and stores its answer in a shared optional, which stays empty until the
    // download is over. The arguments are taken by value because the coroutine goes on after the
    // call has returned.
    const auto request = [](MessageElement m, std::function<bool()> needed,
                            std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        *out = co_await downloadFile(std::move(m), std::move(needed));
    };
    const MessageElement wanted = file(QStringLiteral("W"), kAnn, QStringLiteral("wanted.pdf"));
    const MessageElement gone = file(QStringLiteral("G"), kAnn, QStringLiteral("gone.pdf"));
    auto wantedOut = std::make_shared<std::optional<bool>>();
    auto goneOut = std::make_shared<std::optional<bool>>();
    // Stands for a view that is still there; the predicate reads it each time the queue asks
    // whether the download is needed.
    bool goneNeeded = true;
    const auto always = [] { return true; };
    request(wanted, always, wantedOut);
    request(gone, [&goneNeeded] { return goneNeeded; }, goneOut);
    // Time for a download that wrongly skipped the queue to finish and show itself.
    test::pump(50);
    EXPECT_FALSE(wantedOut->has_value()); // waiting: both slots are taken
    // The file arrives while the download waits (another view fetched it); the gone view's row
    // is dropped at the next drain.
    QDir().mkpath(QFileInfo(localPath(wanted)).absolutePath());
    QFile f(localPath(wanted));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pdf");
    f.close();
    // Changed before the gate opens, because the queue asks the predicate when it drains, right
    // after a slot comes free.
    goneNeeded = false;
    gate->complete(true);
    ASSERT_TRUE(test::waitUntil([&] { return wantedOut->has_value() && goneOut->has_value(); }));
    // The wanted file is already on disk when its turn comes, so the answer is true; the other
    // download is dropped unfetched and answers false.
    EXPECT_EQ(*wantedOut, std::optional<bool>(true));
    EXPECT_EQ(*goneOut, std::optional<bool>(false));
    // The two blockers are waited for as well, so that the shared queue is empty again for the
    // next test.
    EXPECT_TRUE(test::waitFor(std::move(first)));
    EXPECT_TRUE(test::waitFor(std::move(second)));
}

// ---- the thread ----

TEST_F(DiscussionViews, TheThreadBuildsOnlyTheRowsInViewAndRevealsAQuotePagesBack) {
    MemoryHistory history;
    for (int k = 0; k < 1000; ++k) {
        MessageElement m =
                text(QString::number(k).rightJustified(4, '0'), k % 3 ? kAnn : kMe, QStringLiteral("message %1").arg(k),
                     QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(60 * k));
        // The newest entry quotes number 100, which lies far outside the first page of 970 to 999,
        // so its text has to be fetched by uid.
        if (k == 999) m.quoteUid = QStringLiteral("0100");
        history.all << m;
    }
    MemoryOwner owner(history);
    // Declared after the owner and the history, so the window and the thread inside it are
    // destroyed before them.
    test::KitWindow w;
    auto *thread = new ChatWidget(owner, {}, {}, w.page);
    thread->setGeometry(0, 0, 500, 600);
    thread->show();
    ChatTimeline *timeline = thread->timeline();
    // The first page has 30 entries; rows are built only after it has arrived.
    ASSERT_TRUE(vel::test::waitUntil([&] { return owner.cubit.messages().size() >= 30 && timeline->builtRows() > 0; }));
    EXPECT_TRUE(vel::test::waitUntil([&] { return timeline->atLatest(); }));
    EXPECT_TRUE(timeline->rowOf(QStringLiteral("0999"))) << "opens at the newest message";
    MessageWidget *newest = thread->bubbleOf(QStringLiteral("0999"));
    ASSERT_TRUE(newest);
    ASSERT_TRUE(newest->quotePanel()) << "the quote comes from the history's quotes";
    // A click on the quote loads 30-entry pages back to it and centres it.
    QTest::mouseClick(newest->quotePanel(), Qt::LeftButton);
    ASSERT_TRUE(vel::test::waitUntil([&] { return timeline->rowOf(QStringLiteral("0100")) != nullptr; }, 8000));
    // After n pages the oldest entry loaded is number 1000 - 30n. Number 100 is reached with n =
    // 30, which makes 30 times 30, or 900 messages, and puts the quoted one first.
    EXPECT_EQ(owner.cubit.messages().size(), 900);
    // 900 messages are loaded, yet fewer than 40 rows exist as widgets.
    EXPECT_LT(timeline->builtRows(), 40) << "never one widget per message";
    QWidget *row = timeline->rowOf(QStringLiteral("0100"));
    // It is the oldest entry loaded, so it cannot be centred: it shows whole at the top.
    EXPECT_GE(row->geometry().top(), 0);
    // The whole row lies in the upper half of the visible area.
    EXPECT_LE(row->geometry().bottom(), timeline->viewport()->height() / 2);
    vel::test::waitFor(owner.cubit.close());
}

TEST_F(DiscussionViews, PictureFileAndDeletedRowsAreAsTallAsTheirBubbles) {
    const QString photo = root.path() + QStringLiteral("/sunset.png");
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(photo));
    MemoryHistory history;
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 0));
    MessageElement picture = file(QStringLiteral("p"), kAnn, QStringLiteral("sunset.png"), photo);
    MessageElement doc = file(QStringLiteral("f"), kAnn, QStringLiteral("plan.pdf"));
    doc.fileSize = 1536;
    MessageElement gone = text(QStringLiteral("d"), kAnn, QStringLiteral("old"));
    gone.deleted = true;
    int k = 0;
    // Gives the three entries the times 9:01, 9:02 and 9:03, the same order in which they are
    // added to the history.
    for (MessageElement *m : {&picture, &doc, &gone}) m->createTime = at.addSecs(60 * ++k);
    history.all << picture << doc << gone;
    MemoryOwner owner(history);
    test::KitWindow w;
    auto *thread = new ChatWidget(owner, {}, {}, w.page);
    thread->setGeometry(0, 0, 500, 700);
    thread->show();
    ChatTimeline *timeline = thread->timeline();
    ASSERT_TRUE(vel::test::waitUntil([&] { return timeline->builtRows() == 3; }));
    // Each row holds its whole bubble: the 200 px picture, the file line, the deleted line.
    for (const auto &[uid, least] : {std::pair{"p", 200}, std::pair{"f", 40}, std::pair{"d", 30}}) {
        QWidget *row = timeline->rowOf(QString::fromLatin1(uid));
        MessageWidget *bubble = thread->bubbleOf(QString::fromLatin1(uid));
        ASSERT_TRUE(row && bubble) << uid;
        EXPECT_GE(bubble->height(), least) << uid;
        // The bubble's lower edge is given in the row's coordinates, so the row has to be at least
        // that high.
        EXPECT_GE(row->height(), bubble->geometry().bottom()) << uid << ": the bubble is cut by its row";
    }
    vel::test::waitFor(owner.cubit.close());
}

TEST_F(DiscussionViews, APictureThatArrivesAfterItsRowWasBuiltGrowsTheRowAndKeepsTheNewestInView) {
    const QString photo = root.path() + QStringLiteral("/venue.png");
    MemoryHistory history;
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 0));
    // Twelve lines above the picture, so the thread has enough rows for a grown one to push the
    // newest out of sight.
    for (int k = 0; k < 12; ++k)
        history.all << text(QStringLiteral("t%1").arg(k, 2, 10, QLatin1Char('0')), kAnn,
                            QStringLiteral("line %1").arg(k), at.addSecs(60 * k));
    // Received, not on disk yet: the bubble starts as a file line.
    MessageElement picture = file(QStringLiteral("p"), kAnn, QStringLiteral("venue.png"), photo);
    // The path is known, but neither the flag nor the file is there yet.
    picture.downloaded = false;
    picture.createTime = at.addSecs(3600);
    history.all << picture;
    MemoryOwner owner(history);
    test::KitWindow w;
    auto *thread = new ChatWidget(owner, {}, {}, w.page);
    thread->setGeometry(0, 0, 500, 500);
    thread->show();
    ChatTimeline *timeline = thread->timeline();
    ASSERT_TRUE(vel::test::waitUntil([&] { return timeline->rowOf(QStringLiteral("p")) && timeline->atLatest(); }));
    // Kept for the failure message, which names the height the row was stuck at.
    const int before = timeline->rowOf(QStringLiteral("p"))->height();
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    // The file has to be there before markDownloaded() is called, since the bubble then reads it.
    ASSERT_TRUE(img.save(photo));
    MessageWidget *bubble = thread->bubbleOf(QStringLiteral("p"));
    ASSERT_TRUE(bubble);
    // Set up before the change, so that no layout pass can slip by unseen.
    QSignalSpy laidOut(timeline, &ChatTimeline::rowsLaidOut);
    bubble->markDownloaded();
    QWidget *row = nullptr;
    // Looks the row and the bubble up again on each call, because the timeline may replace its
    // widgets; a pointer kept from before could belong to a deleted one.
    const auto grown = [&] {
        row = timeline->rowOf(QStringLiteral("p"));
        MessageWidget *b = thread->bubbleOf(QStringLiteral("p"));
        return row && b && b->height() >= 200 && row->height() >= b->geometry().bottom();
    };
    // Each pass that lays the rows out again is the moment to look, however slow the machine.
    while (!grown() && laidOut.wait(60000)) {}
    EXPECT_TRUE(grown()) << "the row keeps its first height of " << before << " px and cuts the picture";
    ASSERT_TRUE(row);
    EXPECT_TRUE(timeline->atLatest()) << "the newest message stays in view";
    EXPECT_LE(row->geometry().bottom(), timeline->viewport()->height());
    // Rows built again from the holder's messages (another width): the picture still shows,
    // though the holder's message was read before it arrived.
    QPointer<MessageWidget> first = thread->bubbleOf(QStringLiteral("p"));
    // The new width of 460 instead of 500 makes the timeline build its rows again. The history's
    // own entry still says not downloaded.
    thread->setGeometry(0, 0, 460, 500);
    EXPECT_TRUE(vel::test::waitUntil([&] {
        MessageWidget *b = thread->bubbleOf(QStringLiteral("p"));
        return !first && b && b->height() >= 200;
    }));
    vel::test::waitFor(owner.cubit.close());
}

TEST_F(DiscussionViews, RowsNameAnotherAuthorOncePerRunAndDayAndPreviewsPickTheNewest) {
    const QDateTime day(QDate(2024, 3, 5), QTime(10, 0));
    QList<MessageElement> list{text("1", kAnn, "a", day), text("2", kAnn, "b", day.addSecs(60)),
                               text("3", kAnn, "c", day.addDays(1)), text("4", kMe, "d", day.addDays(1))};
    MessageElement note = text("5", kAnn, "note", day.addDays(1).addSecs(60));
    // A type other than 0 marks an entry that is no ordinary comment; the loop below skips it.
    note.type = 1;
    list << note << text("6", kAnn, "e", day.addDays(1).addSecs(120));
    // Expected results by index; the value at index 4, the note, is not read.
    const bool starts[] = {true, false, true, false, false, false};
    // Ann is named at 0, not at 1 in the same run, again at 2 because a new day begins, and again
    // at 5 after the user's own message. Index 3 is the user's own and names nobody. The note
    // before 5 is Ann's too, yet it does not count as part of her run.
    const bool names[] = {true, false, true, false, false, true};
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].type != 0) continue;
        EXPECT_EQ(ChatMessageRow::startsDayAt(list, i), starts[i]) << i;
        EXPECT_EQ(ChatMessageRow::showsAuthorAt(list, i, kMe), names[i]) << i;
    }
    // The year is left out when it is that of the second date, which stands for today, and written
    // when it differs.
    EXPECT_EQ(ChatMessageRow::dateLabel(QDate(2026, 12, 11), QDate(2026, 12, 16)),
              QStringLiteral("Friday, 11 December"));
    EXPECT_EQ(ChatMessageRow::dateLabel(QDate(2025, 12, 11), QDate(2026, 12, 16)),
              QStringLiteral("Thursday, 11 December 2025"));

    // The flag picks the form of the number: the task's form drops an empty decimal, "2 MB", where
    // the other keeps it, "2.0 MB".
    const std::tuple<qint64, bool, const char *> sizes[] = {
            {1536, true, "1.5 KB"}, {512, false, "512 B"}, {2097152, true, "2 MB"}, {2097152, false, "2.0 MB"}};
    for (const auto &[n, task, want] : sizes)
        EXPECT_EQ(TaskDiscussionPreview::sizeText(n, task, QStringLiteral("en")), QLatin1String(want)) << n;
    // In Russian both the unit and the decimal sign change.
    EXPECT_EQ(TaskDiscussionPreview::sizeText(1536, true, QStringLiteral("ru")), QStringLiteral("1,5 КБ"));
    // A negative size gives no text at all, not a zero.
    EXPECT_FALSE(TaskDiscussionPreview::sizeText(-1, true, QStringLiteral("en")));

    // The two callbacks supply a message from elsewhere, here none, and the number of messages,
    // here 6. What the preview shows can thus only come from setMessages().
    TaskDiscussionPreview preview(
            QStringLiteral("T1"), true, {},
            [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; },
            [](QString) -> QCoro::Task<qint64> { co_return 6; });
    // The newest of all by two days, so picking by time alone would choose it.
    MessageElement deleted = text("9", kAnn, "newest but deleted", day.addDays(3));
    deleted.deleted = true;
    preview.setMessages(list + QList<MessageElement>{deleted});
    // The count comes from a coroutine, so it is not there right after setMessages().
    vel::test::waitUntil([&] { return preview.count().has_value(); });
    ASSERT_TRUE(preview.shown());
    // With the deleted entry passed over, the newest is "6", one minute after the note.
    EXPECT_EQ(preview.shown()->uid, QStringLiteral("6"));
    EXPECT_EQ(preview.count(), 6);
    TaskDiscussionPreview empty(
            QStringLiteral("T2"), true, {},
            [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; },
            [](QString) -> QCoro::Task<qint64> { co_return 0; });
    EXPECT_FALSE(empty.shown());
}

// The list of reactions names each author as the organisation knows them (an address it does
// not know stays as written), and the menu's rows round only the column's two ends.
TEST_F(DiscussionViews, TheReactionsListNamesEachAuthorAndTheRowsRoundTheColumnsEnds) {
    QTemporaryDir dbDir;
    SqfliteService db;
    // Set before the database is opened, so that a search for older databases stays inside the
    // temporary folder.
    db.setLegacyDatabasesFolder(dbDir.path() + QStringLiteral("/legacy"));
    vel::test::waitFor(db.initDatabase(dbDir.path()));
    auto users = std::make_shared<FakeUserStorage>();
    users->signIn(kMe);
    auto employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, users));
    // Only Ann is stored; the second person who reacted below is unknown to the service on
    // purpose.
    Employee ann;
    ann.name = QStringLiteral("Ann Lee");
    ann.email = kAnn;
    ann.uid_global = QStringLiteral("A1");
    vel::test::waitFor(employees->addEmployee(ann));
    env().employees = employees;

    test::KitWindow w;
    MessageElement m = text(QStringLiteral("R"), kMe, QStringLiteral("hi"));
    m.emojiData.emoticons = {{QStringLiteral("👍"), kAnn}, {QStringLiteral("🔥"), QStringLiteral("guest@x.ru")}};
    auto *bubble = new MessageWidget(m, std::nullopt, {}, 600, {}, w.page);
    bubble->setGeometry(0, 0, 600, 80);
    auto *menu = new MessageMenu(bubble, [](QVariant) {}, w.page);
    menu->setGeometry(0, 100, 324, 392);
    w.show();
    // MessageMenu has a show() of its own that takes a bubble and a point, and it hides the
    // inherited one by name. The cast reaches QWidget::show().
    static_cast<QWidget *>(menu)->show();
    QList<QWidget *> rows = menu->findChildren<QWidget *>(QStringLiteral("MessageMenuRow"));
    ASSERT_EQ(rows.size(), 5) << "the reactions, Reply, Copy, Edit, Delete";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Only the first row rounds its top and only the last its bottom.
        QImage shot(rows[i]->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // Draws the row without its window background, so a corner that the row itself leaves
        // empty stays transparent in the image.
        rows[i]->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const bool topCorner = qAlpha(shot.pixel(1, 1)) > 0;
        const bool bottomCorner = qAlpha(shot.pixel(1, shot.height() - 2)) > 0;
        // With five rows, row 0 has an empty upper corner and a filled lower one, row 4 the
        // reverse, and rows 1 to 3 are filled at both. The samples lie one pixel in from the
        // edges.
        EXPECT_EQ(topCorner, i != 0) << i;
        EXPECT_EQ(bottomCorner, i + 1 != rows.size()) << i;
    }
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_TRUE(vel::test::waitUntil([&] { return menu->showsReactions(); }));
    QList<QLabel *> authors;
    // The name is looked up after the list opens, so the labels are read again until Ann's shows
    // it.
    ASSERT_TRUE(vel::test::waitUntil([&] {
        authors = menu->findChildren<QLabel *>(QStringLiteral("MessageReactionAuthor"));
        return authors.size() == 2 && authors[0]->accessibleName() == QStringLiteral("Ann Lee");
    })) << "the member's name replaces the address";
    EXPECT_EQ(authors[1]->accessibleName(), QStringLiteral("guest@x.ru"));
    EXPECT_EQ(menu->findChildren<QWidget *>(QStringLiteral("MessageReactionTile")).size(), 2) << "one row a reaction";
    // env() would keep the service alive after this test's database is gone, since TearDown runs
    // only when the body's locals have been destroyed. It is therefore let go here.
    env().employees.reset();
    // The menu was built for the bubble, so it is deleted first.
    delete menu;
    delete bubble;
}

// A voice message on its way up shows the small circle before its time; a transcription being
// made turns its frame round the button, which then ignores clicks; a made one folds and unfolds;
// a drag along the waveform seeks.
TEST_F(DiscussionViews, AVoiceMessageShowsItsUploadItsTranscriptionStatesAndSeeksByDragging) {
    auto previous = clipPlayerFactory();
    clipPlayerFactory() = [](bool) { return std::make_unique<FakeClip>(); };
    const QString path = root.path() + QStringLiteral("/v.flac");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    test::KitWindow w;
    // Expected values after one click on the transcription button: with no transcript it asks for
    // one, while one is being made it does nothing, and with a finished one it toggles.
    struct Case {
        const char *what;
        std::optional<QString> audioText;
        bool unwrapped;
        bool loaded;
        int requests, toggles; // after one click
        bool loader;
    };
    const Case cases[] = {{"none yet", std::nullopt, false, true, 1, 0, false},
                          {"being made", QStringLiteral("_loading"), false, false, 0, 0, true},
                          {"made, shown", QStringLiteral("Budget is ready"), true, true, 0, 1, false}};
    for (const Case &c : cases) {
        MessageElement m = file(QStringLiteral("V"), kMe, QStringLiteral("v.flac"), path);
        m.downloaded = true;
        m.isLoaded = c.loaded;
        m.audioText = c.audioText;
        m.audioTextUnwrapped = c.unwrapped;
        auto *audio = new MessageAudio(m, {m}, w.page);
        audio->setGeometry(0, 0, 320, 80);
        w.show();
        audio->show();
        int requests = 0;
        QList<bool> toggles;
        QObject::connect(audio, &MessageAudio::transcriptionRequested, [&] { ++requests; });
        QObject::connect(audio, &MessageAudio::transcriptionToggled, [&](bool shown) { toggles << shown; });
        // The circle may be missing altogether for an uploaded message, so the pointer is checked
        // before its visibility.
        EXPECT_EQ(audio->uploading() != nullptr && audio->uploading()->isVisible(), !c.loaded) << c.what;
        EXPECT_EQ(audio->transcribing()->isVisible(), c.loader) << c.what;
        if (c.loader) {
            // The phase is compared with an earlier value, which shows that the frame is moving
            // and not only visible.
            const double first = static_cast<BorderLoader *>(audio->transcribing())->phase();
            EXPECT_TRUE(vel::test::waitUntil(
                    [&] { return static_cast<BorderLoader *>(audio->transcribing())->phase() != first; }))
                    << "the frame runs";
        }
        audio->transcribeButton()->click();
        EXPECT_EQ(requests, c.requests) << c.what;
        EXPECT_EQ(toggles.size(), c.toggles) << c.what;
        if (c.toggles) {
            EXPECT_FALSE(toggles[0]) << "a shown transcript folds first";
            audio->transcribeButton()->click();
            // The signal carries the new state: the first click gave false for folding, the second
            // gives true and brings the text back.
            EXPECT_EQ(toggles.value(1), true);
            EXPECT_TRUE(audio->transcript()->isVisible());
        }
        delete audio;
    }
    MessageElement m = file(QStringLiteral("S"), kMe, QStringLiteral("v.flac"), path);
    m.downloaded = true;
    auto *audio = new MessageAudio(m, {m}, w.page);
    audio->setGeometry(0, 0, 320, 80);
    audio->show();
    // The waveform begins 8 px to the right of the play button; positions along it are counted
    // from there.
    const int left = audio->playButton()->geometry().right() + 8;
    const int y = 17;
    QTest::mousePress(audio, Qt::LeftButton, Qt::NoModifier, QPoint(left + 20, y));
    // Built by hand so that the event says the left button is held down, which is what makes the
    // move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(left + 150, y), audio->mapToGlobal(QPointF(left + 150, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(audio, &move);
    QTest::mouseRelease(audio, Qt::LeftButton, Qt::NoModifier, QPoint(left + 150, y));
    // The waveform is 200 px wide and the clip lasts 7000 ms, so releasing at 150 px means 150 /
    // 200 * 7000 = 5250 ms. The press at 20 px must not decide the position.
    EXPECT_EQ(static_cast<FakeClip *>(&audio->player())->pos, qRound64(150.0 / 200 * 7000)) << "the drag's end";
    delete audio;
    clipPlayerFactory() = previous;
}

} // namespace discussion_views_test

namespace discussion_views_test {

// A click on a picture, a video or a file does what it says and never opens the message menu
// after it (the hold that opens the menu ends with the body's release); a press held on the body
// still opens it.
TEST_F(DiscussionViews, AClickOnAMediaBodyNeverOpensTheMenuButAHoldDoes) {
    const QString photo = root.path() + QStringLiteral("/sunset.png");
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(photo));
    QFile clip(root.path() + QStringLiteral("/trip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(2048, 'v'));
    clip.close();
    const struct {
        const char *body;
        MessageElement message;
    } cases[] = {
            {"MessageImage", file(QStringLiteral("p"), kAnn, QStringLiteral("sunset.png"), photo)},
            {"MessageVideo", file(QStringLiteral("v"), kAnn, QStringLiteral("trip.mp4"), clip.fileName())},
    };
    for (const auto &c : cases) {
        test::KitWindow w;
        int opened = 0;
        BubbleActions a;
        // Counts the openings in place of a real gallery, so a click that acted twice would show
        // as 2.
        a.openGallery = [&](const MessageElement &) { ++opened; };
        auto *bubble = new MessageWidget(c.message, std::nullopt, {}, 600, a, w.page);
        bubble->setGeometry(0, 0, 600, 300);
        w.show();
        // Lays the bubble out at once; otherwise the body might have no size yet and its centre
        // would be no useful point to click.
        bubble->layout()->activate();
        auto *body = bubble->findChild<QWidget *>(QString::fromLatin1(c.body));
        ASSERT_TRUE(body) << c.body;
        const QPoint at = body->rect().center();
        QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
        // The release comes 50 ms after the press, short enough for a click.
        QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, at, 50);
        EXPECT_EQ(opened, 1) << c.body;
        // Long enough for the hold timer of the press to fire, had the release not ended it.
        QTest::qWait(800);
        EXPECT_EQ(w.findChild<MessageMenu *>(), nullptr) << c.body << ": the menu came after a click";
        QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at, 1000); // not a second click
        // The button is not released this time, so the hold runs its full length and the menu
        // comes up under it.
        EXPECT_TRUE(vel::test::waitUntil([&] { return w.findChild<MessageMenu *>() != nullptr; }))
                << c.body << ": a hold opens the menu";
    }
}

// With no picture of its own a video stands on a grey band as wide as the bubble, 11 from the
// bubble's edge and 21 from the tail's side, with 3 above and below unless reactions sit under it.
TEST_F(DiscussionViews, AVideoWithoutAPreviewFillsTheBubbleOnItsBand) {
    QFile clip(root.path() + QStringLiteral("/trip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(1536, 'v'));
    clip.close();
    test::KitWindow w;
    MessageElement mine = file(QStringLiteral("m"), kMe, QStringLiteral("trip.mp4"), clip.fileName());
    MessageElement theirs = file(QStringLiteral("t"), kAnn, QStringLiteral("trip.mp4"), clip.fileName());
    // Copied before the reaction is added, so this message differs from the other only in having
    // one.
    MessageElement reacted = theirs;
    reacted.emojiData.emoticons = {{QStringLiteral("👍"), kMe}};
    const struct {
        const MessageElement &message;
        QMargins insets;
    } cases[] = {{mine, {11, 3, 21, 3}}, {theirs, {21, 3, 11, 3}}, {reacted, {21, 0, 11, 0}}};
    // The margins read left, top, right, bottom. The user's own bubble has its tail on the right
    // and so 21 there; another person's is the mirror image, and a reaction takes away the 3 above
    // and below.
    for (const auto &c : cases) {
        auto *bubble = new MessageWidget(c.message, std::nullopt, {}, 600, {}, w.page);
        auto *video = bubble->findChild<QWidget *>(QStringLiteral("MessageVideo"));
        ASSERT_TRUE(video) << c.message.uid.toStdString();
        EXPECT_EQ(video->contentsMargins(), c.insets) << c.message.uid.toStdString();
        EXPECT_GT(video->width(), 332) << "the band takes the bubble's width";
        // The insets are left out of this height: the video's own area is 200 px whatever
        // surrounds it.
        EXPECT_EQ(video->contentsRect().height(), 200);
        delete bubble;
    }
    EXPECT_FALSE(QImage(QStringLiteral(":/assets/images/video_chat.png")).isNull()) << "the still of a video";
}

// The field is as tall as its text: one line when empty, growing line by line up to five, its
// maximum after that, and back to one line once sent.
TEST_F(InputViews, TheFieldGrowsWithItsLinesUpToFiveAndShrinksBackWhenSent) {
    ChatTextField *field = widget->field();
    // Fills the field with the given number of lines and returns the height it asks for once its
    // layout has caught up.
    const auto heightWith = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i) text << QStringLiteral("line %1").arg(i + 1);
        field->setPlainText(text.join(u'\n'));
        QCoreApplication::processEvents();
        return field->sizeHint().height();
    };
    // These are worked out from left to right, so the field holds eight lines afterwards. The
    // checks on shownLines() and on sending below rely on that.
    const int one = heightWith(1), two = heightWith(2), five = heightWith(5), eight = heightWith(8);
    EXPECT_EQ(one, field->minimumHeight()) << "an empty or one-line field is the row's height";
    EXPECT_GT(two, one);
    // Eight lines are in the field, but only five count towards its height.
    EXPECT_EQ(field->shownLines(), 5);
    EXPECT_LE(five, field->maximumHeight());
    EXPECT_EQ(eight, five) << "past five lines the field scrolls";
    key(Qt::Key_Return);
    // The field empties only once the message has been handed over, so its height is read after
    // that.
    ASSERT_TRUE(vel::test::waitUntil([&] { return field->toPlainText().isEmpty(); }));
    EXPECT_EQ(field->sizeHint().height(), one);
}

// A bubble is at most 0.85 of its room in a landscape window and 0.7 of the thread's width in a
// portrait one.
TEST_F(DiscussionViews, ABubbleIsNarrowerInAPortraitWindow) {
    const QString longText = QStringLiteral("word ").repeated(200);
    const struct {
        QSize window;
        int limit;
    } cases[] = {{{1000, 700}, 411}, {{600, 900}, 350}};
    // In the wide window the limit is 0.85 * 484 = 411.4, cut to 411. In the tall one it is 350,
    // which is 0.7 of 500, a width 16 larger than the room of 484 given to the bubble.
    for (const auto &c : cases) {
        QWidget window;
        // The window gets its size before the bubble is created, since the limit depends on
        // whether it is wider than high.
        window.resize(c.window);
        auto *bubble = new MessageWidget(text(QStringLiteral("L"), kMe, longText), std::nullopt, {}, 484, {}, &window);
        EXPECT_EQ(int(bubble->widthLimit()), c.limit) << c.window.width();
        bubble->setGeometry(0, 0, 500, 2000);
        window.show();
        QCoreApplication::processEvents();
        QWidget *frame = bubble->findChild<QWidget *>(QStringLiteral("MessageFrame"));
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->width(), c.limit) << c.window.width();
        // Words wrap before the limit, so the frame may fall short of it, but by no more than 10
        // px.
        EXPECT_GE(frame->width(), c.limit - 10) << "a long text fills its bubble";
    }
}

// A long quoted text and a long reply banner are cut to the room they have, never widening the
// bubble or the input.
TEST_F(DiscussionViews, LongQuotesAndBannersAreCutToTheirRoom) {
    test::KitWindow w;
    const QString longText = QStringLiteral("quoted ").repeated(100);
    const MessageElement quoted = text(QStringLiteral("Q"), kAnn, longText);
    // Both widths are far too small for 700 characters of quoted text, so the line is cut in each
    // case.
    for (int maxWidth : {300, 600}) {
        auto *bubble = new MessageWidget(text(QStringLiteral("A"), kMe, QStringLiteral("ok")), quoted, {}, maxWidth,
                                         {}, w.page);
        ASSERT_TRUE(bubble->quotePanel());
        auto *line = bubble->quotePanel()->findChild<QLabel *>(QStringLiteral("QuoteText"));
        ASSERT_TRUE(line);
        // U+2026 is the single character for an ellipsis, so the cut is visible to the reader.
        EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << maxWidth;
        EXPECT_LE(bubble->quotePanel()->sizeHint().width(), int(bubble->widthLimit())) << maxWidth;
        // Without this lower bound a line cut down to almost nothing would pass as well.
        EXPECT_GT(QFontMetrics(line->font()).horizontalAdvance(line->text()), int(bubble->widthLimit()) / 2)
                << "the line uses the room it has: " << maxWidth;
        delete bubble;
    }
    // The quoted message is passed as the one being replied to, and no message is being edited.
    auto *banner = new TopMessage({}, quoted, std::nullopt, w.page);
    banner->setGeometry(0, 0, 300, banner->height());
    banner->show();
    QCoreApplication::processEvents();
    // The smallest width the banner asks for must fit too, or a layout would widen the input for
    // the sake of the text.
    EXPECT_LE(banner->minimumSizeHint().width(), 300);
    EXPECT_TRUE(banner->line().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(banner->findChild<QLabel *>(QStringLiteral("TopMessageText"))->font())
                      .horizontalAdvance(banner->line()),
              300);
    delete banner;
}

// A task's read-only entry is filled with the selected surface, a card's with the field's own fill.
TEST_F(InputViews, TheTaskEntryAndTheCardEntryTakeTheirOwnFills) {
    // Builds a read-only entry without the voice button, draws it and reads the colour of one
    // pixel in the middle, 6 px above the lower edge, where the fill shows and no text lies.
    const auto fillOf = [&](bool card) {
        ChatInputWidget::Options o;
        o.readOnly = true;
        o.enableVoice = false;
        o.cardEntry = card;
        auto *entry = new ChatInputWidget(*input, o, w.page);
        entry->setGeometry(0, 0, 400, 60);
        entry->show();
        QCoreApplication::processEvents();
        const QColor c = entry->grab().toImage().pixelColor(entry->width() / 2, entry->height() - 6);
        delete entry;
        return c;
    };
    // Were the two roles the same colour in this look, the checks below could not tell the two
    // entries apart.
    ASSERT_NE(kit::role(AppColorRole::selectedSurfaceBackground, QColor(0xF7F7F7)),
              kit::role(AppColorRole::taskEditorSurface, Qt::white));
    EXPECT_EQ(fillOf(false), kit::role(AppColorRole::selectedSurfaceBackground, QColor(0xF7F7F7)));
    EXPECT_EQ(fillOf(true), kit::role(AppColorRole::taskEditorSurface, Qt::white));
}

// The preview's tiles tell a screen reader what they show, and its author stands in a ring.
TEST_F(DiscussionViews, PreviewTilesAreNamedForScreenReaders) {
    const struct {
        const char *file, *tile, *name;
    } cases[] = {{"photo.jpg", "discussion-photo-preview", "Photo"},
                 {"clip.mov", "discussion-video-preview", "Video"},
                 {"voice.ogg", "discussion-audio-preview", "Audio"}};
    for (const auto &c : cases) {
        TaskDiscussionPreview preview(
                QStringLiteral("T1"), true, {},
                [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; },
                [](QString) -> QCoro::Task<qint64> { co_return 1; });
        preview.setMessages({file(QStringLiteral("F"), kAnn, QLatin1String(c.file))});
        QWidget *tile = nullptr;
        // The tile is built some time after setMessages(). The condition also stores the pointer
        // it finds, so the checks below use the tile that ended the wait.
        ASSERT_TRUE(vel::test::waitUntil(
                [&] { return (tile = preview.findChild<QWidget *>(QLatin1String(c.tile))) != nullptr; }))
                << c.file;
        EXPECT_EQ(tile->accessibleName(), QLatin1String(c.name)) << c.file;
        QWidget *ring = preview.findChild<QWidget *>(QStringLiteral("PreviewAvatar"));
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring->size(), QSize(32, 32));
        // The ring holds exactly one widget, so nothing else is drawn inside its 32 px.
        EXPECT_EQ(ring->findChildren<QWidget *>().size(), 1) << "the picture inside the ring";
    }
}

// While a recording runs its dot blinks and the rings turn, the second against the other two; the
// program coming back to the front reads the microphone's permission again; a click beside the
// button while nothing records puts the caret in the field.
TEST_F(RecordButtonViews, ARecordingBlinksAndTurnsItsRingsAndComingBackReadsThePermission) {
    SoundRecordWidget *rec = widget->recorder();
    QApplicationStateChangeEvent back(Qt::ApplicationActive);
    // False comes first and true last: the recording further down needs the permission to be
    // there.
    for (bool allowed : {false, true}) {
        // Changed before the event is sent, because the permission is read again while the event
        // is handled.
        recorder.allowed = allowed;
        QCoreApplication::sendEvent(qApp, &back);
        EXPECT_TRUE(vel::test::waitUntil([&] { return input->state().permissionEnabled == allowed; })) << allowed;
    }

    widget->recorder()->window()->activateWindow();
    // A point 2 px from the left edge lies beside the round button and still inside the recorder's
    // own area.
    QTest::mousePress(rec, Qt::LeftButton, Qt::NoModifier, QPoint(2, rec->height() / 2));
    EXPECT_TRUE(vel::test::waitUntil([&] { return widget->field()->hasFocus(); })) << "the field takes the caret";

    pressFor(30);
    ASSERT_TRUE(vel::test::waitUntil([&] { return input->state().isStartRecord; }));
    // One value is taken first and a change of more than 0.1 is awaited, since the blinking has no
    // fixed starting point here.
    const double opacity = rec->dotOpacity();
    EXPECT_TRUE(vel::test::waitUntil([&] { return std::abs(rec->dotOpacity() - opacity) > 0.1; })) << "the dot blinks";
    EXPECT_TRUE(vel::test::waitUntil([&] { return rec->ringAngle(0) > 0.05; }));
    // The first ring has visibly turned by now, so the other two can be checked without waiting:
    // the third has the same sign, the second the opposite one.
    EXPECT_GT(rec->ringAngle(2), 0);
    EXPECT_LT(rec->ringAngle(1), 0) << "the second ring turns the other way";
    QTest::mouseClick(static_cast<QPushButton *>(rec->cancelButton()), Qt::LeftButton);
    // Angle and opacity return to 0 and 1, their resting values, and do not stop halfway through a
    // blink.
    EXPECT_TRUE(vel::test::waitUntil([&] { return rec->ringAngle(0) == 0 && rec->dotOpacity() == 1.0; }))
            << "still once it stops";
}

} // namespace discussion_views_test

namespace discussion_views_test {

// The reports of attachments that could not be prepared follow the discussion they were picked
// in: they wait until it shows, come one at a time, never over another dialog, and go with it.
TEST_F(DiscussionViews, AttachmentReportsWaitForTheDiscussionAndGoWithIt) {
    test::KitWindow w(QSize(900, 700));
    // The route on top stands for the discussion's page; reports are shown only while it is there
    // and uncovered.
    kit::Route *page = w.navigator->top();
    ASSERT_NE(page, nullptr);
    // Counts only visible widgets of that name, because a closed dialog may still exist for a
    // moment as a hidden one.
    const auto shown = [&](const char *name) {
        int n = 0;
        for (QWidget *c : w.findChildren<QWidget *>(QString::fromLatin1(name))) n += c->isVisible() ? 1 : 0;
        return n;
    };
    // The first flag means a file was too big, the second that one could not be prepared.
    const UploadOutcome oversized{true, false};
    const UploadOutcome both{true, true};
    ChatAttachmentPresentation presentation;

    // Picked while the discussion is still loading: shown once it is presented.
    const quint64 token = presentation.begin();
    // The report is taken at the moment of picking and ties the later outcome to the presentation
    // running at that time.
    auto report = presentation.capture(w.page);
    report(oversized);
    QTest::qWait(20);
    EXPECT_EQ(shown("AttachmentSizeNotice"), 0) << "waits for the discussion";
    presentation.present(token, page);
    ASSERT_TRUE(test::waitUntil([&] { return shown("AttachmentSizeNotice") == 1; }));
    // Two more: one at a time, in order; a file that could not be copied gets the general error.
    auto second = presentation.capture(w.page);
    // Both flags are set, and only the general error is shown for them.
    second(both);
    auto third = presentation.capture(w.page);
    third(oversized);
    QTest::qWait(20);
    EXPECT_EQ(shown("ErrorDialog"), 0) << "the second waits for the first to close";
    // Closes the first notice, which is what lets the next report in the queue come up.
    w.navigator->pop();
    ASSERT_TRUE(test::waitUntil([&] { return shown("ErrorDialog") == 1 && shown("AttachmentSizeNotice") == 0; }));
    // Ending the presentation takes its report away after the frame and drops the waiting one.
    presentation.end(token);
    ASSERT_TRUE(test::waitUntil([&] { return shown("ErrorDialog") == 0; }));
    QTest::qWait(20);
    EXPECT_EQ(shown("AttachmentSizeNotice"), 0) << "the third went with its presentation";

    // Picked, then the discussion closed before the files were prepared: nothing.
    const quint64 next = presentation.begin();
    EXPECT_NE(next, token);
    auto late = presentation.capture(w.page);
    presentation.present(next, page);
    presentation.end(next);
    // The outcome arrives after the end of the presentation it was captured in, so it is dropped,
    // even though the page itself is still open.
    late(oversized);
    QTest::qWait(20);
    EXPECT_EQ(shown("AttachmentSizeNotice"), 0);

    // Another dialog over the discussion: the report is dropped, not shown over it.
    const quint64 again = presentation.begin();
    presentation.present(again, page);
    auto covered = presentation.capture(w.page);
    // An unrelated dialog now lies on top of the discussion's route.
    auto other = kit::showErrorDialog(w.page, QStringLiteral("OK"), QStringLiteral("Something else"),
                                      QStringLiteral("Other"));
    ASSERT_TRUE(test::waitUntil([&] { return shown("ErrorDialog") == 1; }));
    covered(oversized);
    // Time for a report that was wrongly let through to appear over the other dialog.
    QTest::qWait(20);
    EXPECT_EQ(shown("AttachmentSizeNotice"), 0);
    w.navigator->pop();
    ASSERT_TRUE(test::waitUntil([&] { return shown("ErrorDialog") == 0; }));

    // After dispose nothing is presented again.
    presentation.dispose();
    // After dispose() these calls are still allowed, but they start nothing: running() stays
    // false, and a report captured now has no effect.
    const quint64 after = presentation.begin();
    presentation.present(after, page);
    EXPECT_FALSE(presentation.running());
    auto gone = presentation.capture(w.page);
    gone(oversized);
    QTest::qWait(20);
    EXPECT_EQ(shown("AttachmentSizeNotice"), 0);
}

} // namespace discussion_views_test
