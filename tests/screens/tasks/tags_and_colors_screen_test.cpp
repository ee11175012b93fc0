// "Labels and colors" over a real database file: each colour row on its own background (none:
// transparent), its name in the colour's foreground, no badge for a count of 0, the add menu's
// two entries.
#include "core/l10n/app_localizations.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/support/kit_window.h"
#include "screens/tasks/tags_and_colors_screen.h"
#include "screens/widgets/kit/navigator.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;

namespace tags_and_colors_screen_test {

// Signed in by SetUp and written as creator, customer and performer on the inserted rows, so rows
// and user belong together.
const QString kMe = QStringLiteral("me@example.com");

// Runs the screen's real blocs and services over a database in a temporary folder, with a fake
// user and a fake sync service. googletest builds a new fixture for each test, so no rows carry
// over. Tests insert rows first, call withCounters() if they need counts, and then open() the
// screen.
class TagsAndColors : public ::testing::Test {
protected:
    // The user is signed in and the legacy folder set before initDatabase runs, and waitFor holds
    // until the database is ready, because the helpers built next work on db.
    void SetUp() override {
        users->signIn(kMe);
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        test::waitFor(db.initDatabase(env.path(QStringLiteral("db"))));
        tags = std::make_shared<TagsBloc>(
                std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, users)), sync, nullptr, users);
        markers = std::make_shared<MarkersBloc>(
                std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users)), sync, nullptr,
                users);
    }
    // Writes the row straight into the table, past MarkersBloc, so it has to run before open() for
    // the first load to find it. An empty back or text stands for a colour that is not set.
    void marker(const QString &uid, const QString &name, const QString &back, const QString &text, int order) {
        MarkerModel m;
        m.uid = uid;
        m.name = name;
        m.creatorEmail = kMe;
        m.backColor = back;
        m.textColor = text;
        m.orderInt = order;
        // One map gives both the statement's columns and its bound values, so the two cannot drift
        // apart.
        const DbRow r = m.toMap();
        db.database().execute(sql::insertSql(MarkerModel::tableName, r, sql::Conflict::None), sql::rowParams(r));
    }
    // A task of this user carrying the tags (uids joined by "..") and the colour.
    void task(const QString &uid, const QString &tagUids, const QString &markerUid = QString()) {
        // The five placeholders take uid, markerUid, tagUids and then kMe twice, for customer and
        // performer; status, canShowTask and usn are fixed in the statement. No event is fired
        // here, so a test that adds a task to an open page has to fire one itself.
        db.database().execute(QStringLiteral("INSERT INTO Tasks (uid, status, canShowTask, markerUid, tagUidsStr, "
                                             "customerEmail, performerEmail, usn) VALUES (?, 0, 1, ?, ?, ?, ?, 1)"),
                              {uid, markerUid, tagUids, kMe, kMe});
    }
    void tag(const QString &uid, const QString &name) {
        Tag t;
        t.uid = uid;
        t.name = name;
        t.creatorEmail = kMe;
        const DbRow r = t.toMap();
        db.database().execute(sql::insertSql(Tag::tableName, r, sql::Conflict::None), sql::rowParams(r));
    }
    // The counts come from the app's real counter holder over this database.
    void withCounters() {
        // Call this before open(), which hands counters to the screen's constructor; without it
        // the screen gets a null pointer. The settings object is passed on by reference and stays
        // alive as a fixture member.
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_shared<SettingsServiceImpl>(prefs);
        tasksService = std::make_shared<TasksServiceImpl>(db, *settings);
        counters = std::make_shared<OverviewCounterCubit>(tasksService, sync);
    }
    // Gives null when the list, the row or its badge does not exist yet, so it can be polled
    // inside waitUntil while the screen is still building.
    static overview::CountElement *badge(overview::OverviewTiles *tiles, const QString &row) {
        auto *r = tiles ? tiles->findChild<QWidget *>(row) : nullptr;
        return r ? r->findChild<overview::CountElement *>() : nullptr;
    }
    // The screen is a child of w.page, so the returned pointer is good for no longer than the
    // window. Its geometry is set by hand to fill the page.
    TagsAndColorsScreen *open(test::KitWindow &w) {
        auto *screen = new TagsAndColorsScreen(tags, markers, counters, w.page);
        screen->setGeometry(w.page->rect());
        screen->show();
        // The screen shows its empty message until the lists have loaded: wait for both loads,
        // then for their states to reach the screen.
        (void)test::waitUntil([this] {
            // Both states are read anew on every poll, since a bloc replaces its state as it
            // loads.
            return std::holds_alternative<LoadedTagsState>(tags->state()) &&
                    std::holds_alternative<LoadedMarkersState>(markers->state());
        });
        test::pump(10);
        return screen;
    }
    // Reads the pixel 40 px in from the row's right edge at half height. The image starts
    // transparent and the flags leave out DrawWindowBackground, so a row that paints no fill does
    // not pick up a window background here.
    static QColor middleRight(QWidget *row) {
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row->render(&image, {}, {}, QWidget::DrawChildren);
        return image.pixelColor(row->width() - 40, row->height() / 2);
    }
    // Pins English for the whole test, as the expected menu entries and dialog texts are compared
    // literally.
    ScopedLanguage language{QStringLiteral("en")};
    // Members are destroyed in reverse order: the counters, services and blocs go first, then db,
    // and the temporary folder after it.
    test::TempEnv env;
    SqfliteService db;
    std::shared_ptr<test::FakeUserStorage> users = std::make_shared<test::FakeUserStorage>();
    std::shared_ptr<test::FakeSyncService> sync = std::make_shared<test::FakeSyncService>();
    std::shared_ptr<TagsBloc> tags;
    std::shared_ptr<MarkersBloc> markers;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::shared_ptr<SettingsServiceImpl> settings;
    std::shared_ptr<TasksServiceImpl> tasksService;
    std::shared_ptr<OverviewCounterCubit> counters;
};

TEST_F(TagsAndColors, EachColourRowLiesOnItsOwnBackgroundWithoutABadgeForNoTasks) {
    marker(QStringLiteral("M0"), QStringLiteral("Urgent"), QStringLiteral("#EA3323"), QStringLiteral("#FFFFFF"), 0);
    marker(QStringLiteral("M1"), QStringLiteral("Plain"), QString(), QStringLiteral("#314D1C"), 1);
    test::KitWindow w;
    TagsAndColorsScreen *screen = open(w);
    ASSERT_TRUE(screen->markerTiles());
    EXPECT_FALSE(screen->tagTiles()) << "no tags: no tag header or list";
    auto *filled = screen->markerTiles()->findChild<QWidget *>(QStringLiteral("marker_M0"));
    auto *plain = screen->markerTiles()->findChild<QWidget *>(QStringLiteral("marker_M1"));
    ASSERT_TRUE(filled && plain);
    const QColor red = middleRight(filled);
    // #EA3323 is red 234, green 51, blue 35, so it passes all three limits with some room for
    // blending.
    EXPECT_TRUE(red.red() > 200 && red.green() < 90 && red.blue() < 90) << red.name().toStdString();
    // No background colour: nothing of a fill on the row.
    const QColor none = middleRight(plain);
    // QColor equality compares alpha too, so a transparent pixel differs from any opaque colour.
    EXPECT_NE(none, red);
    EXPECT_NE(none, QColor(QStringLiteral("#314D1C"))) << "not drawn in its foreground colour either";
    // This test never calls withCounters(), so no row has a number to show; a badge may exist as
    // long as it is hidden or holds 0.
    for (auto *badge : screen->markerTiles()->findChildren<overview::CountElement *>())
        EXPECT_TRUE(badge->isHidden() || badge->count() == 0);
}

TEST_F(TagsAndColors, WithNothingTheEmptyMessageShowsAndTheAddMenuOffersATagAndAColour) {
    test::KitWindow w;
    TagsAndColorsScreen *screen = open(w);
    EXPECT_TRUE(screen->emptyMessage()->isVisible());
    screen->openAddMenu();
    test::pump(10);
    QStringList entries;
    // Searches the whole window, not just the screen, so the entries are found wherever the menu
    // is parented. Hidden items are skipped.
    for (auto *item : w.findChildren<kit::DesktopDropdownItem *>())
        if (item->isVisible()) entries << item->label();
    // Comparing whole lists also fixes the order and rules out extra entries.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Add tag"), QStringLiteral("Add color")}));
}

// A row's menu: the tag's edit, sub-tag and delete entries, the colour's edit and delete; a
// confirmed deletion takes the colour away, a refused one keeps it.
TEST_F(TagsAndColors, TheRowMenusOfferTheirEntriesAndDeleteOnlyWhenConfirmed) {
    marker(QStringLiteral("M0"), QStringLiteral("Urgent"), QStringLiteral("#EA3323"), QStringLiteral("#FFFFFF"), 0);
    Tag tag;
    tag.uid = QStringLiteral("G0");
    tag.name = QStringLiteral("Home");
    tag.creatorEmail = kMe;
    const DbRow r = tag.toMap();
    db.database().execute(sql::insertSql(Tag::tableName, r, sql::Conflict::None), sql::rowParams(r));
    // The hook captures this test's locals: put the real dialogs back however the test ends.
    const auto restore = qScopeGuard([saved = editors::editorDialogs()] { editors::editorDialogs() = saved; });
    QStringList asked;
    // Captured by reference below, so changing it later changes what the next dialog answers.
    bool answer = false;
    // Stands in for the real confirmation dialog: it records the question and replies at once,
    // with no user input. The strings are taken by value, so the coroutine holds its own copies.
    editors::editorDialogs().confirm = [&](QWidget *, QString title, QString message, QString) -> QCoro::Task<bool> {
        asked << title + QStringLiteral(": ") + message;
        co_return answer;
    };
    test::KitWindow w;
    TagsAndColorsScreen *screen = open(w);
    ASSERT_TRUE(test::waitUntil([screen] { return screen->tagTiles() && screen->markerTiles(); }));
    auto entries = [&w] {
        QStringList out;
        for (auto *item : w.findChildren<kit::DesktopDropdownItem *>())
            if (item->isVisible()) out << item->label();
        return out;
    };
    // Clicks the first visible entry with this label and stops there, because the click may delete
    // items the list still points to. If nothing matches, no click happens and the checks on asked
    // that follow fail.
    auto choose = [&w](const QString &label) {
        for (auto *item : w.findChildren<kit::DesktopDropdownItem *>())
            if (item->isVisible() && item->label() == label) {
                QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
                break;
            }
        test::pump(20);
    };
    // The menu is opened by a direct call; the pointer's way to it has its own test below.
    screen->openTagMenu(std::get<LoadedTagsState>(tags->state()).tags.first(), {0}, nullptr);
    test::pump(10);
    EXPECT_EQ(entries(), (QStringList{"Edit tag", "Create subtag", "Delete tag"}));
    choose(QStringLiteral("Delete tag"));
    // Has to be an ASSERT, since the next line indexes asked[0].
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Delete tag: Are you sure you want to delete the tag?")));
    // A copy, not a reference into the bloc's state, because it is used again after that state may
    // have been replaced.
    const MarkerElement urgent = std::get<LoadedMarkersState>(markers->state()).markers.first();
    screen->openMarkerMenu(urgent, nullptr);
    test::pump(10);
    EXPECT_EQ(entries(), (QStringList{"Edit color", "Delete color"}));
    choose(QStringLiteral("Delete color"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QStringLiteral("Delete color: Are you sure you want to delete the color?"));
    // Gives a deletion that was started despite the refusal time to reach the screen before the
    // check.
    test::pump(50);
    EXPECT_TRUE(screen->markerTiles()) << "refused: the colour stays";
    answer = true;
    screen->openMarkerMenu(urgent, nullptr);
    test::pump(10);
    choose(QStringLiteral("Delete color"));
    // While the list reloads the state may be another alternative; get_if then gives null and the
    // wait goes on.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto *loaded = std::get_if<LoadedMarkersState>(&markers->state());
        return loaded && loaded->markers.isEmpty();
    }));
}

// A right click on a row opens its menu where the pointer is, not at the row's far end.
TEST_F(TagsAndColors, ARightClickOpensTheRowMenuAtThePointer) {
    tag(QStringLiteral("G0"), QStringLiteral("Home"));
    marker(QStringLiteral("M0"), QStringLiteral("Urgent"), QStringLiteral("#EA3323"), QStringLiteral("#FFFFFF"), 0);
    test::KitWindow w;
    TagsAndColorsScreen *screen = open(w);
    ASSERT_TRUE(test::waitUntil([screen] { return screen->tagTiles() && screen->markerTiles(); }));
    auto menus = [&w] {
        QList<QWidget *> out;
        for (auto *m : w.findChildren<QWidget *>(QStringLiteral("ModalDesktopDropdown")))
            if (m->isVisible()) out << m;
        return out;
    };
    for (const auto &[tiles, name] : {std::pair{screen->tagTiles(), QStringLiteral("tag_G0")},
                                      std::pair{screen->markerTiles(), QStringLiteral("marker_M0")}}) {
        auto *row = tiles->findChild<QWidget *>(name);
        ASSERT_TRUE(row) << name.toStdString();
        // Makes the position check meaningful: in a row 600 px wide the click is at x = 200, about
        // 400 px from the far end, well beyond the 24 px tolerance below.
        ASSERT_GT(row->width(), 500);
        const QPoint click(row->width() / 3, row->height() / 2);
        // A press without a release is enough to open the menu.
        QTest::mousePress(row, Qt::RightButton, Qt::NoModifier, click);
        ASSERT_TRUE(test::waitUntil([&] { return menus().size() == 1; })) << name.toStdString();
        // geometry() is relative to the menu's parent, so the click point is mapped into that
        // parent before the two are compared.
        const QPoint at = menus().first()->parentWidget()->mapFromGlobal(row->mapToGlobal(click));
        // It is the menu's right edge that should lie at the pointer, so the menu extends to the
        // left of it.
        EXPECT_LE(std::abs(menus().first()->geometry().right() - at.x()), 24) << name.toStdString();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
        // The first menu must be gone before the next round, which waits for exactly one.
        ASSERT_TRUE(test::waitUntil([&] { return menus().isEmpty(); }));
    }
}

// The counts follow the tasks while the page stays open: a task created or changed elsewhere
// recounts them, and each row shows its new number.
TEST_F(TagsAndColors, TheCountsFollowTaskChangesWhileThePageIsOpen) {
    tag(QStringLiteral("G0"), QStringLiteral("Home"));
    marker(QStringLiteral("M0"), QStringLiteral("Urgent"), QStringLiteral("#EA3323"), QStringLiteral("#FFFFFF"), 0);
    task(QStringLiteral("T1"), QStringLiteral("G0"), QStringLiteral("M0"));
    withCounters();
    test::KitWindow w;
    TagsAndColorsScreen *screen = open(w);
    // The badge is looked up again on each poll, so a list rebuilt in the meantime leaves no stale
    // pointer.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *b = badge(screen->tagTiles(), QStringLiteral("tag_G0"));
        return b && b->count() == 1;
    }));
    task(QStringLiteral("T2"), QStringLiteral("G0"), QStringLiteral("M0"));
    // The insert bypasses the service, so this event is what tells the counters to recount. It
    // comes after the insert so that the recount sees T2, taking both rows from 1 to 2.
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    EXPECT_TRUE(test::waitUntil([&] {
        auto *t = badge(screen->tagTiles(), QStringLiteral("tag_G0"));
        auto *m = badge(screen->markerTiles(), QStringLiteral("marker_M0"));
        return t && t->count() == 2 && m && m->count() == 2;
    }));
    db.database().execute(QStringLiteral("DELETE FROM Tasks WHERE uid = 'T1'"));
    // T1 is already out of the table, so the recount finds T2 alone and the tag goes back to 1.
    TasksEventBus::instance().fire<DeletedTaskUpdateEvent>(QStringList{QStringLiteral("T1")});
    EXPECT_TRUE(test::waitUntil([&] {
        auto *t = badge(screen->tagTiles(), QStringLiteral("tag_G0"));
        return t && t->count() == 1;
    }));
    // Waits for the counters to finish closing while the window and the database still exist.
    test::waitFor(counters->close());
}

// On a coloured row the number is drawn in the row's own text colour, never the list's grey; the
// add icon is orange while its menu shows and goes back when the menu closes.
TEST_F(TagsAndColors, AColourRowsCountIsReadableAndTheAddIconShowsItsOpenMenu) {
    marker(QStringLiteral("M0"), QStringLiteral("Urgent"), QStringLiteral("#EA3323"), QStringLiteral("#FFFFFF"), 0);
    marker(QStringLiteral("M1"), QStringLiteral("Pale"), QStringLiteral("#FFF59D"), QString(), 1);
    marker(QStringLiteral("M2"), QStringLiteral("Plain"), QString(), QStringLiteral("#314D1C"), 2);
    // One task per colour, so every row has a count of 1 to draw.
    task(QStringLiteral("T1"), QString(), QStringLiteral("M0"));
    task(QStringLiteral("T2"), QString(), QStringLiteral("M1"));
    task(QStringLiteral("T3"), QString(), QStringLiteral("M2"));
    withCounters();
    test::KitWindow w;
    TagsAndColorsScreen *screen = open(w);
    ASSERT_TRUE(test::waitUntil([&] {
        auto *b = badge(screen->markerTiles(), QStringLiteral("marker_M2"));
        return b && b->count() == 1;
    }));
    // Taken from a standalone badge, so the expected grey follows the widget's own default.
    const QColor grey = overview::CountElement(1, false).badgeColor();
    // QColor built from a plain RGB number is opaque, so these values need no alpha part.
    const std::vector<std::pair<QString, QColor>> cases{
            {QStringLiteral("marker_M0"), QColor(0xFFFFFF)}, // its foreground colour
            {QStringLiteral("marker_M1"), QColor(0x27282D)}, // none: dark grey on a light fill
            {QStringLiteral("marker_M2"), grey},             // no fill: the list's own grey
    };
    for (const auto &[row, colour] : cases) {
        auto *b = badge(screen->markerTiles(), row);
        ASSERT_TRUE(b) << row.toStdString();
        EXPECT_EQ(b->badgeColor(), colour) << row.toStdString();
    }

    // Pixels of the plus drawn in orange.
    auto orangePixels = [&] {
        QWidget *add = screen->addButton();
        QImage image(add->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        add->render(&image);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Limits on separate channels keep neutral colours out: white has green 255, and
                // no grey can have red above 200 with green below 150. The alpha limit drops faint
                // edge pixels.
                if (c.alpha() > 128 && c.red() > 200 && c.green() < 150 && c.blue() < 90) ++n;
            }
        return n;
    };
    // The zero before opening shows that the orange counted later comes from the open menu.
    EXPECT_EQ(orangePixels(), 0);
    screen->openAddMenu();
    test::pump(10);
    ASSERT_TRUE(screen->addMenuOpen());
    EXPECT_GT(orangePixels(), 10) << "orange while the menu shows";
    // The key goes to the widget with focus, or to the window if none has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->addMenuOpen(); }));
    EXPECT_EQ(orangePixels(), 0);
    test::waitFor(counters->close());
}

} // namespace tags_and_colors_screen_test
