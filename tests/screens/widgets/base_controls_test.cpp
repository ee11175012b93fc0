// The kit's base and small controls, driven with real key and mouse events: blank refusal of
// text fields, inline buttons that follow their owner's state, focus dropped on a press into
// empty space, user pictures found on disk (and never for a uid that is not uid-shaped), the
// single-choice dropdown, busy icon buttons, check boxes, the back button and the decorations.
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/cubit/base_avatar/base_avatar_cubit.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_user_avatar.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/decorations.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/simple_animated_dropdown.h"
#include "data/services/employees_service/employees_service.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"
#include "support/fake_clock.h"
#include "support/fake_sync_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace base_controls_test {
namespace {
// Delivers what is queued, deletions included.
void settle() {
    // Objects given to deleteLater() may survive plain event processing when no event loop is
    // running, so their deletion is sent explicitly. The second pump handles whatever those
    // deletions posted in turn.
    test::pump(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::pump(0);
}
} // namespace

namespace {

// Clicks are given in window coordinates, while rect() is local to the widget, hence the mapping.
QPoint centreIn(test::KitWindow &w, QWidget *widget) { return widget->mapTo(&w, widget->rect().center()); }

} // namespace

// ---- text field ----------------------------------------------------------------------------------

TEST(BaseTextField, RefusesBlankInputButAllowsDeletingDownToBlanks) {
    struct Case {
        const char *oldText, *newText;
        bool accepted;
    };
    // Together the rows say that a text of nothing but whitespace is refused when it is longer
    // than the old one. Two blanks to three is refused, " b" to " " passes because it shrinks, and
    // empty to empty passes because nothing grew. A tab counts as a blank.
    const Case cases[] = {
            {"", " ", false},  {"", "   ", false},  {"", "a", true},   {"", " a", true},
            {"a", "a ", true}, {"a b", " b", true}, {" b", " ", true}, {"  ", "   ", false},
            {"", "", true},    {"", "\t", false},   {"x", "", true},   {"", "paste me", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(letterWithSpaceAccepts(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)), c.accepted)
                << c.oldText << " -> " << c.newText;

    // The same rule is now checked through real key presses, which shows that the field applies
    // it.
    test::KitWindow w;
    auto *field = new BaseTextField({.radius = 8, .hintText = QStringLiteral("Name")}, w.page);
    field->setGeometry(100, 100, 300, 48);
    field->show();
    field->lineEdit()->setFocus();
    QTest::keyClick(field->lineEdit(), Qt::Key_Space);
    EXPECT_EQ(field->text(), QString());
    // Keys arrive one by one, so the blank here is judged as "a" to "a ", which is allowed because
    // a letter is already present.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("a b"));
    EXPECT_EQ(field->text(), QStringLiteral("a b"));
    // Deleting the "a" from the front leaves " b". A leading blank is fine as long as something
    // else remains.
    QTest::keyClick(field->lineEdit(), Qt::Key_Home);
    QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral(" b"));
    QTest::keyClick(field->lineEdit(), Qt::Key_End);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral(" ")); // deleting down to a blank is allowed
}

// ---- inline button -------------------------------------------------------------------------------

TEST(BaseInlineButton, ColourAndTapsFollowTheOwnersState) {
    test::KitWindow w;
    int taps = 0;
    const AppPalette &pal = kit::palette();
    struct Case {
        ButtonVisualState state;
        bool withAction;
        QColor colour;
        int taps;
    };
    // The colour depends on the state alone, with or without an action. A tap counts only when
    // there is an action and the state isn't disabled, so even a button shown as pressed still
    // takes one.
    const Case cases[] = {
            {ButtonVisualState::defaultState, true, pal.inlineButtonForeground(), 1},
            {ButtonVisualState::defaultState, false, pal.inlineButtonForeground(), 0},
            {ButtonVisualState::hovered, false, pal.inlineButtonActiveForeground(), 0},
            {ButtonVisualState::pressed, true, pal.inlineButtonActiveForeground(), 1},
            {ButtonVisualState::disabled, true, pal.inlineButtonDisabledForeground(), 0},
    };
    for (const Case &c : cases) {
        // The counter starts again in each turn, so the expected number belongs to this button
        // alone.
        taps = 0;
        auto *b = BaseInlineButton::leading(QStringLiteral("assets/icons/add.svg"), QStringLiteral("Add project"),
                                            c.withAction ? std::function<void()>([&] { ++taps; }) : nullptr, c.state,
                                            w.page);
        b->setGeometry(QRect(QPoint(200, 200), b->sizeHint()));
        b->show();
        EXPECT_EQ(b->foreground(), c.colour) << int(c.state);
        w.click(centreIn(w, b));
        EXPECT_EQ(taps, c.taps) << int(c.state);
        // Each button sits at the same place, so the old one must go before the next is clicked.
        delete b;
    }
    // Icon, 12, label: a row of minimal width.
    auto *b = BaseInlineButton::trailing(QStringLiteral("assets/icons/add.svg"), QStringLiteral("Next"));
    // The icon's 16 and the gap of 12 make 28, to which the label's own advance and one more pixel
    // are added. The font must be the button's own, size 14 and weight 500, or the sum won't
    // match.
    EXPECT_EQ(b->sizeHint().width(), 16 + 12 + QFontMetrics(kitFont(14, 500)).horizontalAdvance("Next") + 1);
    delete b;
}

// ---- app bar and scaffold ------------------------------------------------------------------------

TEST(BaseAppBar, PreferredHeightIsTheToolbarHeight) {
    // The two bars cover a height given by the caller and the default of 56 when none is given.
    BaseAppBar tall({.title = QStringLiteral("Tasks"), .toolbarHeight = 80});
    BaseAppBar plain({.title = QStringLiteral("Tasks"),
                      .bottom = [](QWidget *p) { return new QLabel(QStringLiteral("below"), p); }});
    EXPECT_EQ(tall.preferredHeight(), 80);
    EXPECT_EQ(plain.preferredHeight(), 56); // the bottom view does not add to it
    EXPECT_EQ(plain.sizeHint().height(), 56);
}

TEST(BaseScaffold, PressOnEmptySpaceDropsTheKeyboardFocus) {
    test::KitWindow w;
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    auto *field = new BaseTextField({.radius = 8}, body);
    column->addWidget(field);
    auto *caption = new QLabel(QStringLiteral("Just text"), body);
    column->addWidget(caption);
    // The stretch pushes the field and the caption to the top and leaves the lower part of the
    // page empty for the press at (300, 450).
    column->addStretch(1);
    auto *page = new BaseScaffold({.body = body}, w.page);
    page->setGeometry(0, 0, 600, 500);
    page->show();
    field->lineEdit()->setFocus();
    // If the field never had the focus, the later check that it lost it would pass without proving
    // anything.
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    w.click(centreIn(w, field));
    EXPECT_TRUE(field->lineEdit()->hasFocus()); // a press the field takes keeps it
    w.click(page->mapTo(&w, QPoint(300, 450)));
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    // The press before took the focus away, so it is given back before the label is tried.
    field->lineEdit()->setFocus();
    w.click(centreIn(w, caption)); // a label takes no press either
    EXPECT_FALSE(field->lineEdit()->hasFocus());
}

// ---- user picture --------------------------------------------------------------------------------

namespace {

// An employee service without data: lists come back empty, changes do nothing, and only the lookup
// by email can be given answers, through uidByEmail. No method waits for anything.
class NoEmployees : public EmployeesService {
public:
    QMap<QString, QString> uidByEmail;
    QCoro::Task<QList<Persons>> getOrganizationMembers() override { co_return {}; }
    QCoro::Task<DbRows> getOrganizationMembersByAssign(QString) override { co_return {}; }
    QCoro::Task<DbRows> getOrganizationMembersByMap() override { co_return {}; }
    QCoro::Task<Persons> getOrganizationMemberByEmail(QString email) override {
        Persons p;
        p.email = email;
        // An unknown email gives a person with an empty uid, not an error, because value() falls
        // back to an empty string.
        p.uid = uidByEmail.value(email);
        co_return p;
    }
    QCoro::Task<std::optional<Persons>> getUserByUid(QString) override { co_return std::nullopt; }
    QCoro::Task<QList<Employee>> getAllEmployees() override { co_return {}; }
    QCoro::Task<QList<UserGroup>> getAllUserGroups() override { co_return {}; }
    QCoro::Task<QMap<int, QList<EmployeeElement>>> loadEmployeesFromDisk() override { co_return {}; }
    QCoro::Task<std::optional<QString>> getCurrentUserPhone() override { co_return std::nullopt; }
    QCoro::Task<> addEmployee(Employee) override { co_return; }
    QCoro::Task<> deleteEmployee(QString) override { co_return; }
    QCoro::Task<> updateEmployeeName(QString, QString, QString) override { co_return; }
    QCoro::Task<> updateEmployeeIsAdmin(QString, bool) override { co_return; }
    QCoro::Task<> updateNameCurrentUser(QString, QString) override { co_return; }
    QCoro::Task<> updatePhoneCurrentUser(QString, QString) override { co_return; }
    QCoro::Task<> addUserGroup(UserGroup) override { co_return; }
    QCoro::Task<> deleteUserGroup(QString) override { co_return; }
    QCoro::Task<> updateGroupName(QString, QString) override { co_return; }
    QCoro::Task<> updateUserGroupEmails(QString, QString) override { co_return; }
    QCoro::Task<> updateUserGroupsEmails(QList<std::pair<QString, QString>>) override { co_return; }
    QCoro::Task<> reorderDepartments(QList<UserGroup>) override { co_return; }
};

// Both constants have the shape of a uid that the avatar accepts, and they also serve as the file
// names of the photos.
const QString kAnna = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kBoris = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Gives each test its own photo folder, employee service and sync service. Members are initialised
// in the order they are declared, so dir must stand before folder, which is built from its path.
// The directory is removed along with the fixture.
struct AvatarFixture {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("databases"));
    NoEmployees employees;
    test::FakeSyncService sync;
    // The temporary directory starts out empty, and saving an image does not create missing
    // folders.
    AvatarFixture() { QDir().mkpath(folder); }
    // The default side of 256 is far larger than the picture on screen, which lets a test tell
    // whether the photo was decoded at the shown size.
    void photo(const QString &name, QColor colour, int side = 256) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name, "PNG"));
    }
    // Borrowed from the avatar made last, which owns the cubit, so it must not be used once that
    // avatar is gone.
    BaseAvatarCubit *lastCubit = nullptr;
    BaseUserAvatar *avatar(QWidget *parent, QString uid, QString email = {}) {
        auto cubit = std::make_unique<BaseAvatarCubit>(employees, sync, folder);
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        lastCubit = cubit.get();
        auto *a = new BaseUserAvatar(std::move(cubit), uid, email, 16, TaskAssignmentType::byMe, parent);
        a->show();
        return a;
    }
};

} // namespace

TEST(BaseUserAvatar, FindsThePhotoOfTheUidAndFollowsAUidChange) {
    test::KitWindow w;
    AvatarFixture f;
    f.photo(kAnna + ".png", Qt::red);
    f.photo(kBoris + ".png", Qt::blue);
    auto *a = f.avatar(w.page, kAnna);
    ASSERT_TRUE(test::waitUntil([&] { return a->shown() == "photo"; }));
    // The key begins with the file's path followed by "@" and ends with "#" and the decoded side,
    // so it tells apart both the photo and the size it was decoded at.
    EXPECT_TRUE(a->imageKey().startsWith(f.folder + "/" + kAnna + ".png@"));
    EXPECT_EQ(a->size(), QSize(35, 35)); // 2 x 16 and the 1.5 ring on each side
    a->setUid(kBoris);
    // Waiting for shown() would not do here: it already says "photo" because of the first uid.
    // Only the key tells that the second photo has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return a->imageKey().contains(kBoris); }));
    // Decoded at the shown size, not the file's.
    EXPECT_TRUE(a->imageKey().endsWith("#32"));

    // The address must be known to the service before the avatar is made. With an empty uid the
    // email is the only way to the photo.
    f.employees.uidByEmail["anna@example.org"] = kAnna;
    auto *byMail = f.avatar(w.page, {}, QStringLiteral("anna@example.org"));
    ASSERT_TRUE(test::waitUntil([&] { return byMail->imageKey().contains(kAnna); }));
}

TEST(BaseUserAvatar, MissingOrEmptyPhotoAndOutsideUids) {
    test::KitWindow w;
    AvatarFixture f;
    // While photos download a missing one is a placeholder; a stored photo then shows.
    f.sync.isAvatarsLoadingNotifier().setValue(true);
    auto *loading = f.avatar(w.page, kAnna);
    ASSERT_TRUE(test::waitUntil([&] { return loading->shown() == "placeholder"; }));
    f.photo(kAnna + ".png", Qt::green);
    // The event carries the uids whose photos changed. The avatar that already shows the
    // placeholder must pick the photo up, without a new one being made.
    f.sync.publish(EmployeePhotoChangedEvent{{kAnna}});
    ASSERT_TRUE(test::waitUntil([&] { return loading->shown() == "photo"; }));

    f.sync.isAvatarsLoadingNotifier().setValue(false);
    // The same missing photo gives "default" instead of "placeholder" once no download is running,
    // since nothing more is expected to arrive.
    auto *missing = f.avatar(w.page, kBoris);
    ASSERT_TRUE(test::waitUntil([&] { return missing->shown() == "default"; }));

    // Opening for writing and closing at once leaves a file of zero bytes: it exists, but holds no
    // picture.
    QFile empty(f.folder + "/" + kBoris + ".png");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    auto *emptyFile = f.avatar(w.page, kBoris);
    settle();
    EXPECT_EQ(emptyFile->shown(), "default");

    // A uid from outside that is not uid-shaped never reaches the file system, even when a file
    // of that name exists where it points.
    f.photo("../escape.png", Qt::yellow);
    f.photo("plain.png", Qt::yellow);
    // The first two uids have a real image behind them, so "default" can't be explained by a
    // missing file.
    for (const QString &uid : {QStringLiteral("../escape"), QStringLiteral("plain"), QStringLiteral("")}) {
        auto *outside = f.avatar(w.page, uid);
        settle();
        EXPECT_EQ(outside->shown(), "default") << uid.toStdString();
        // An empty key shows that no file was taken as the picture, which "default" alone would
        // leave open.
        EXPECT_TRUE(outside->imageKey().isEmpty());
    }
}

namespace {
// A 1 x 1 GIF of `frames` frames, black then red.
QByteArray gif(int frames) {
    // The lengths are given because the data contains zero bytes, at which a QByteArray made from
    // a plain C string would end.
    QByteArray out = QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + QByteArray("\xff\x00\x00\x00\x00\x00", 6);
    for (int i = 0; i < frames; ++i) {
        out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        out += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // Even frames are black and odd ones red, so the colour of a pixel tells which frame was
        // kept.
        out += QByteArray(i % 2 ? "\x02\x02\x44\x01\x00" : "\x02\x02\x4c\x01\x00", 5);
    }
    return out + ';';
}
QByteArray readAll(const QString &path) {
    QFile f(path);
    // A file that can't be opened reads as empty, so comparing it with the expected bytes fails
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // Truncating matters when a path is written twice: the 5 bytes of "GIF89" follow a longer GIF,
    // whose tail would otherwise remain.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

TEST(BaseUserAvatar, AnAnimatedPhotoIsFrozenToItsFirstFrameOthersStayAsTheyAre) {
    test::KitWindow w;
    AvatarFixture f;
    const QString animated = f.folder + "/" + kAnna + ".png";
    // The content is a GIF although the name ends in .png, so an animation has to be recognised by
    // its bytes.
    writeAll(animated, gif(2));
    auto *a = f.avatar(w.page, kAnna);
    ASSERT_TRUE(test::waitUntil([&] { return a->shown() == "photo"; }));
    EXPECT_TRUE(readAll(animated).startsWith("\x89PNG")) << "replaced by its first frame";
    // Black is the first frame's colour; red here would mean the second one was kept.
    EXPECT_EQ(QImage(animated).pixelColor(0, 0), QColor(Qt::black));
    const auto *loaded = std::get_if<BaseAvatarLoaded>(&f.lastCubit->state());
    ASSERT_TRUE(loaded && loaded->lastModified);
    // The cubit must report the time of the file as it is after the replacement, not that of the
    // GIF it read first.
    EXPECT_EQ(*loaded->lastModified, QFileInfo(animated).lastModified());

    // One frame, or five bytes that only begin like a GIF: the file is left alone.
    const struct {
        QByteArray bytes;
    } still[] = {{gif(1)}, {QByteArray("GIF89")}};
    for (const auto &c : still) {
        const QString path = f.folder + "/" + kBoris + ".png";
        writeAll(path, c.bytes);
        auto *b = f.avatar(w.page, kBoris);
        // The wait gives the avatar time to touch the file. Checking at once would prove nothing
        // about it being left alone.
        settle();
        EXPECT_EQ(readAll(path), c.bytes);
        delete b;
    }
}

TEST(BaseUserAvatar, TheLoadingFlagAndTheUsersOwnNewPictureLookAgain) {
    test::KitWindow w;
    AvatarFixture f;
    // The flag goes up before the avatar is made, so it begins with the placeholder and the later
    // change to a photo can be seen.
    f.sync.isAvatarsLoadingNotifier().setValue(true);
    auto *a = f.avatar(w.page, kAnna);
    ASSERT_TRUE(test::waitUntil([&] { return a->shown() == "placeholder"; }));
    // The photos finished downloading: the stored photo shows without any photo event.
    f.photo(kAnna + ".png", Qt::green);
    // The file is already in place when the flag drops, as the drop is what makes the avatar look
    // again.
    f.sync.isAvatarsLoadingNotifier().setValue(false);
    ASSERT_TRUE(test::waitUntil([&] { return a->shown() == "photo"; }));
    const QString before = a->imageKey();

    // The user's own new picture: a newer file at the same path is shown again.
    const QString path = f.folder + "/" + kAnna + ".png";
    f.photo(kAnna + ".png", Qt::blue);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the time 5 seconds ahead makes the file newer for certain, even where both writes
    // fall within the file system's time resolution.
    ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    TasksEventBus::instance().fire<CurrentUserAvatarUpdatedEvent>(kBoris); // someone else: nothing
    settle();
    // The file on disk has already changed by now, so an unchanged key proves that an event for
    // another uid causes no new look.
    EXPECT_EQ(a->imageKey(), before);
    TasksEventBus::instance().fire<CurrentUserAvatarUpdatedEvent>(kAnna);
    // The avatar says "photo" before and after, so the changed key is what shows that the new file
    // was taken.
    ASSERT_TRUE(test::waitUntil([&] { return a->imageKey() != before; }));
    EXPECT_EQ(a->shown(), "photo");
}

// ---- dropdown ------------------------------------------------------------------------------------

TEST(SimpleAnimatedDropdown, PanelHeights) {
    struct Case {
        int items;
        std::optional<double> limit;
        double window, height;
    };
    // A row counts 48 and the panel adds 8: three items give 3 * 48 + 8 = 152 and five give 248.
    // No items still take one row, 56. Twelve would need 584 and are cut to 400 in this window,
    // while a limit from the caller cuts further, even to 40.
    const Case cases[] = {{3, {}, 1000, 152},  {12, {}, 1000, 400}, {0, {}, 1000, 56},
                          {7, 344, 1000, 344}, {5, 344, 1000, 248}, {0, 40, 1000, 40}};
    for (const Case &c : cases) EXPECT_EQ(simpleDropdownPanelHeight(c.items, c.limit, c.window), c.height) << c.items;
}

TEST(SimpleAnimatedDropdown, OpensUnderItselfPicksAndCloses) {
    test::KitWindow w;
    QStringList picks;
    SimpleAnimatedDropdown::Options o;
    o.items = {QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month")};
    o.value = QStringLiteral("Week");
    o.noResultText = QStringLiteral("No result found.");
    // An empty choice is recorded as "-", so it would stand out from a picked item in the list.
    o.onChanged = [&](const std::optional<QVariant> &v) { picks << (v ? v->toString() : QStringLiteral("-")); };
    auto *field = new SimpleAnimatedDropdown(o, w.page);
    field->setGeometry(300, 100, 320, field->sizeHint().height());
    field->show();
    // Both dropdowns share the options and therefore the same list of picks, so a report from
    // either would be seen.
    auto *other = new SimpleAnimatedDropdown(o, w.page);
    other->setGeometry(300, 400, 320, other->sizeHint().height());
    other->show();

    w.click(centreIn(w, field));
    ASSERT_TRUE(field->isOpen());
    auto *panel = w.findChild<GlassContentPanel *>();
    ASSERT_TRUE(panel);
    const QRect panelRect(panel->mapTo(&w, QPoint(0, 0)), panel->size());
    // QRect::bottom() is the last row of pixels inside the rectangle, one less than top plus
    // height, so 1 is added to reach the row below the field.
    EXPECT_EQ(panelRect.top(), field->geometry().bottom() + 1); // right under the field
    EXPECT_EQ(panelRect.width(), 320);
    // Three items: 3 * 48 + 8, as in the table of panel heights.
    EXPECT_EQ(panelRect.height(), 152);
    auto rows = panel->findChildren<QWidget *>(QStringLiteral("GlassDropdownItem"));
    ASSERT_EQ(rows.size(), 3);

    // A click on the open field closes it without a choice.
    w.click(centreIn(w, field));
    // Settling also carries out pending deletions, so a later search for the panel finds the new
    // one and not the closed one.
    settle();
    EXPECT_FALSE(field->isOpen());
    EXPECT_TRUE(picks.isEmpty());

    // Picking the chosen item still reports it.
    w.click(centreIn(w, field));
    // The rows are looked up again after each opening, since the earlier pointers belong to a
    // panel that has been closed.
    rows = w.findChild<GlassContentPanel *>()->findChildren<QWidget *>(QStringLiteral("GlassDropdownItem"));
    w.click(centreIn(w, rows[1]));
    settle();
    EXPECT_EQ(picks, QStringList{"Week"});
    EXPECT_FALSE(field->isOpen());
    w.click(centreIn(w, field));
    rows = w.findChild<GlassContentPanel *>()->findChildren<QWidget *>(QStringLiteral("GlassDropdownItem"));
    w.click(centreIn(w, rows[2]));
    settle();
    EXPECT_EQ(field->chosen(), QVariant(QStringLiteral("Month")));

    // Opening another dropdown closes the first, whose chevron turns back.
    w.click(centreIn(w, field));
    ASSERT_TRUE(field->isOpen());
    // One click does both: it closes the open panel and opens the other one.
    w.click(centreIn(w, other));
    settle();
    EXPECT_FALSE(field->isOpen());
    EXPECT_EQ(field->chevronTurn(), 0);
    EXPECT_TRUE(other->isOpen());
    w.key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(other->isOpen());
    // Just "Week" and "Month" were reported. Closing by a click on the field, by the other
    // dropdown or by Escape adds nothing.
    EXPECT_EQ(picks.size(), 2);

    // The parent passing the same value again keeps the user's pick; passing none clears it.
    field->setValue(QStringLiteral("Week"));
    EXPECT_EQ(field->chosen(), QVariant(QStringLiteral("Month")));
    field->setValue(std::nullopt);
    EXPECT_FALSE(field->chosen());
}

// ---- small controls ------------------------------------------------------------------------------

TEST(AsyncIconButton, StartsOnceWhileBusyAndRecoversFromAFailure) {
    test::KitWindow w;
    int starts = 0;
    bool fail = false;
    // The gate holds the action at its co_await for as long as the test likes, which keeps the
    // button busy. It is shared so that the action and the test work on the same completer.
    auto gate = std::make_shared<Completer<bool>>();
    auto *b = new AsyncIconButton(
            [&, gate]() -> QCoro::Task<> {
                ++starts;
                const bool ok = co_await *gate;
                if (!ok || fail) throw std::runtime_error("failed");
            },
            QStringLiteral("assets/icons/copy.svg"), 20, Qt::black, Qt::gray, w.page);
    b->setGeometry(100, 100, 32, 32);
    b->show();
    w.click(centreIn(w, b));
    // The action started by the first click is still waiting at the gate, so this second click
    // must not start another.
    w.click(centreIn(w, b));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(b->isBusy());
    // False makes the action throw. The button has to leave the busy state on that path too, or it
    // could never be pressed again.
    gate->complete(false);
    settle();
    EXPECT_FALSE(b->isBusy());
    *gate = Completer<bool>();
    // The new completer replaces the old one in place, so the action sees it through the same
    // pointer. Being complete before the click, it lets the action run straight through.
    gate->complete(true);
    w.click(centreIn(w, b));
    settle();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(b->isBusy());

    // A failure reaches the caller of press().
    fail = true;
    // The gate still holds true, so fail alone causes this exception. After a click the error
    // stays with the button, while press() hands it to whoever awaits it.
    EXPECT_THROW(test::waitFor(b->press()), std::runtime_error);
    EXPECT_FALSE(b->isBusy());
}

TEST(SmallControls, CheckboxBackButtonHeaderButtonKnobAndScrollButton) {
    test::KitWindow w;
    std::vector<bool> changes;
    auto *box = new CustomCheckbox({.uncheckedFill = Qt::white,
                                    .onChanged = [&](bool v) { changes.push_back(v); },
                                    .value = true,
                                    .uncheckedBorder = Qt::gray,
                                    .size = 20},
                                   w.page);
    box->move(100, 100);
    box->show();
    EXPECT_EQ(CustomCheckbox::iconBox(20), 16);
    w.click(centreIn(w, box));
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_TRUE(box->value()); // unchanged until the caller rebuilds it

    // The back button without a callback pops exactly one route.
    auto *second = new QWidget();
    auto *third = new QWidget();
    // The history now grows from the home page to three routes, so popping exactly one must leave
    // two.
    w.navigator->push(new PageRoute(QStringLiteral("/second"), [second](QWidget *) { return second; }));
    w.navigator->push(new PageRoute(QStringLiteral("/third"), [third](QWidget *) { return third; }));
    // The button has to sit on the topmost page to be clickable, and its first argument is left
    // empty so that it falls back to popping a route.
    auto *back = new CustomLeadingBackButton({}, {16, 0, 16, 0}, {}, true, third);
    back->setGeometry(0, 0, 56, 40);
    back->show();
    settle();
    w.click(centreIn(w, back));
    ASSERT_TRUE(test::waitUntil([&] { return int(w.navigator->history().size()) == 2; }));
    // The count reaches 2 even if a second pop is on its way, so the test settles and looks again
    // to catch one pop too many.
    settle();
    EXPECT_EQ(int(w.navigator->history().size()), 2);

    auto *disabled = creationHeaderButton(Qt::black, QStringLiteral("assets/icons/add.svg"), QStringLiteral("add"),
                                          QStringLiteral("Add"), {}, 20, false, w.page);
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->size(), QSize(40, 40));
    // Assistive tools read the label "Add", not the lower-case "add" that is passed before it.
    EXPECT_EQ(disabled->accessibleName(), QStringLiteral("Add"));

    auto *frame = new QWidget(w.page);
    // The knob looks at the marked widget above it: under a mark of false it takes no space, and
    // without any mark it keeps its 30 by 6.
    DesktopPropertyPickerScope::mark(frame, false);
    auto *inside = new Knob(frame);
    Knob outside;
    EXPECT_EQ(inside->sizeHint(), QSize(0, 0));
    EXPECT_EQ(outside.sizeHint(), QSize(30, 6));

    // Captured by reference, so changing the variable later changes what the button's callback
    // answers.
    bool recording = true;
    int scrolls = 0;
    // On the page the back button left current (the home page is hidden under it).
    auto *scroll = new BottomScrollButton([&] { ++scrolls; }, [&] { return recording; }, second);
    scroll->setShown(true);
    EXPECT_TRUE(scroll->isHidden()); // gone while a voice message is recorded, even when shown
    recording = false;
    // The new answer is read on refresh, so the flag has to be changed before this call.
    scroll->refresh();
    scroll->move(600, 400);
    EXPECT_FALSE(scroll->isHidden());
    EXPECT_EQ(scroll->opacity(), 1.0);
    w.click(centreIn(w, scroll));
    EXPECT_EQ(scrolls, 1);
    scroll->setShown(false);
    w.click(centreIn(w, scroll)); // transparent and ignoring presses
    EXPECT_EQ(scrolls, 1);
}

TEST(CustomButton, LoadingIgnoresTapsAndLongLabelsAreCut) {
    test::KitWindow w;
    int taps = 0;
    auto *loading = CustomButton::standart(
            Qt::black, [&] { ++taps; }, QStringLiteral("Send"), Qt::white, 6, {}, true, w.page);
    loading->setGeometry(100, 100, 200, 44);
    loading->show();
    w.click(centreIn(w, loading));
    EXPECT_EQ(taps, 0);
    // While loading there is no label at all, so the search for one finds nothing.
    EXPECT_FALSE(loading->findChild<QLabel *>());

    const QString longLabel = QStringLiteral("Send the invitation to every colleague of the department");
    auto *cut = CustomButton::standart(
            Qt::black, [&] { ++taps; }, longLabel, Qt::white, 6, QStringLiteral("assets/icons/link.svg"), false,
            w.page);
    cut->setGeometry(100, 200, 200, 44);
    cut->show();
    settle();
    auto *label = cut->findChild<QLabel *>();
    ASSERT_TRUE(label);
    // U+2026 is the ellipsis. The label's text itself is shortened to fit the 200 wide button, so
    // the cut can be read from text().
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(cut->findChild<SvgIcon *>()->size(), QSize(24, 24));
    w.click(centreIn(w, cut));
    // The counter is shared with the loading button, which added nothing, so this one tap belongs
    // to the button with the shortened label.
    EXPECT_EQ(taps, 1);

    int presses = 0;
    CustomCupertinoButton off({.textColor = Qt::white,
                               .background = Qt::red,
                               .label = QStringLiteral("Save"),
                               .disabled = true,
                               .onPressed = [&] { ++presses; }});
    // Being disabled wins over the red background that the caller asked for.
    EXPECT_EQ(off.backgroundColor(), role(AppColorRole::disabledControlBackground));
    // The event goes straight to the button, which was never shown, so nothing but its disabled
    // state keeps the press from counting.
    QTest::mouseClick(&off, Qt::LeftButton);
    EXPECT_EQ(presses, 0);
}

// ---- decorations ---------------------------------------------------------------------------------

TEST(Decorations, ConfettiPlaysOnceOverEverythingAndLetsPressesThrough) {
    // The fake clock must be in place before the overlay starts its timer, or advancing it below
    // would have no effect.
    test::ScopedFakeTime time;
    test::KitWindow w;
    int clicks = 0;
    auto *button = new BaseAppButton(QStringLiteral("Done"), {.onPressed = [&] { ++clicks; }}, w.page);
    button->setGeometry(100, 100, 200, 52);
    button->show();
    ConfettiOverlay::show(w.page);
    QWidget *first = ConfettiOverlay::current();
    ASSERT_TRUE(first);
    ConfettiOverlay::show(w.page); // starts afresh: still one
    settle();
    // The old pointer is only compared, never followed, since the first overlay may be deleted by
    // now.
    EXPECT_NE(ConfettiOverlay::current(), first);
    EXPECT_EQ(w.host->entries().size(), 1u);
    // The confetti lies over the whole window at this moment, so the click reaches the button only
    // by passing through it.
    w.click(centreIn(w, button));
    EXPECT_EQ(clicks, 1);
    // One millisecond short of the duration the overlay is still there, and the last millisecond
    // removes it, which pins the end exactly.
    time.timers.advance(ConfettiOverlay::kDurationMs - 1);
    EXPECT_TRUE(ConfettiOverlay::current());
    time.timers.advance(1);
    EXPECT_FALSE(ConfettiOverlay::current());
}

TEST(Decorations, MeasureSizeReportsAfterEveryRebuild) {
    test::KitWindow w;
    std::vector<QSize> sizes;
    auto *label = new QLabel(QStringLiteral("Measured"));
    auto *m = new MeasureSize(
            label, [&](QSize s) { sizes.push_back(s); }, w.page);
    m->setGeometry(10, 10, 120, 30);
    m->show();
    // The order matters: pending events are handled first, and then the callbacks put off until
    // after the frame report the size.
    settle();
    flushPostFrameCallbacks();
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), QSize(120, 30));
    // How many reports the first showing makes is left open, so the rebuild is counted from here.
    const size_t before = sizes.size();
    m->rebuild();
    flushPostFrameCallbacks();
    EXPECT_EQ(sizes.size(), before + 1); // the same size again
    m->resize(200, 40);
    settle();
    // A resize is reported after the frame as well, so without this flush the last entry would
    // still be 120 by 30.
    flushPostFrameCallbacks();
    EXPECT_EQ(sizes.back(), QSize(200, 40));
}

TEST(Decorations, DashesRunAroundTheOutlineAndTheLastIsCut) {
    // Each dash becomes a polygon of its own, so adding up the segments inside the polygons leaves
    // the gaps out. A dash that turns a corner is counted in full, as its segments are summed one
    // by one.
    auto dashLength = [](const QPainterPath &dashes) {
        double total = 0;
        for (const QPolygonF &poly : dashes.toSubpathPolygons())
            for (int i = 1; i < poly.size(); ++i) total += QLineF(poly[i - 1], poly[i]).length();
        return total;
    };
    QPainterPath square;
    square.addRect(0, 0, 40, 10); // 100 around: ten dashes of 5
    // A dash of 5 and a gap of 5 repeat every 10, so an outline of 100 holds ten dashes, or 50 in
    // all. The tolerance covers floating-point rounding.
    EXPECT_NEAR(dashLength(dashedOutline(square, 5, 5)), 50, 1e-6);
    QPainterPath odd;
    odd.addRect(0, 0, 41, 10); // 102 around: the eleventh dash is 2 long
    // Ten full repeats use up 100 and give 50, and the remaining 2 are all dash, which makes 52.
    EXPECT_NEAR(dashLength(dashedOutline(odd, 5, 5)), 52, 1e-6);
}
} // namespace base_controls_test
