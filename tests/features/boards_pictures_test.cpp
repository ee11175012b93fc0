// Pictures of the Boards tab and a board, on a signed-in account with a board shared with a
// colleague: the tab, the board form in each mode, the board's header with a filter on, the
// people-online menu, the archive and the statistics, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/boards_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "core/utils/constants/constants.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "screens/widgets/kit/kit_style.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/home/home_root_screen.h"
#include "screens/kanban/kanban_archive_view.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/kanban/kanban_sheets.h"
#include "screens/widgets/base/base_dialogs.h"
#include "support/render.h"
#include "support/wait.h"

#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace boards_pictures_test {
namespace {

// Takes one picture in each look: two themes times two languages gives four files for a name, such
// as boards_tab_dark_ru.png. Each round builds a new world, so nothing done by the callback
// carries over to the next one. A failed ASSERT inside the callback leaves only the callback; the
// picture is still taken.
void picture(const QString &name, const std::function<void(WalkerWorld &, HomeRootScreen &)> &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the world is built, so that its windows are created in this look. The
            // flag is captured by value because the provider stays installed after the loop
            // variable is gone.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            WalkerWorld world;
            ScopedLanguage language(lang);
            ASSERT_TRUE(world.signIn());
            world.seedTasks();
            world.seedBoard();
            world.openHome(HomeRootScreen::boards);
            pump(100);
            auto *home = world.window->findChild<HomeRootScreen *>();
            ASSERT_NE(home, nullptr);
            show(world, *home);
            // Gives whatever the callback opened time to be laid out and to settle before it is
            // drawn.
            pump(300);
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it is cleared before anything is drawn on it.
            image.fill(Qt::transparent);
            // Draws the window with its child widgets, so a sheet opened inside the window is in
            // the picture too.
            world.window->render(&image);
            const QString path =
                    QStringLiteral("%1/boards_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            // A failed save is only recorded, so the window is still closed and the other looks
            // still get their pictures.
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            world.closeWindow();
        }
    // Removes the provider, or the tests that follow would inherit the look of the last round.
    ThemeManager::instance().setSystemDarkProvider({});
}

// Describes the seeded board as the forms take it. Only the creator varies, because that decides
// whether the board counts as the user's own.
BoardElement launch(const QString &creator) {
    BoardElement b;
    b.uid = WalkerWorld::kBoard;
    b.name = QStringLiteral("Launch");
    b.creatorEmail = creator;
    b.color = QStringLiteral("#4CAF50");
    return b;
}

// Opens the seeded board in the boards tab's own navigator and waits until the board itself, and
// not a loading state, is shown with its filter button. The result is null if no screen turned up,
// so callers check it before use.
kanban_ui::KanbanScreen *openBoard(WalkerWorld &world, HomeRootScreen &home) {
    home.tabNavigator(HomeRootScreen::boards)
            ->pushNamed(boards_ui::kanbanRoute(),
                        boards_ui::boardArguments(WalkerWorld::kBoard, QStringLiteral("Launch")));
    // Kept outside the polled lambda, which looks the screen up again on each try and leaves the
    // last one found here.
    kanban_ui::KanbanScreen *screen = nullptr;
    (void)waitUntil([&] {
        screen = world.window->findChild<kanban_ui::KanbanScreen *>();
        return screen && screen->bodyState() == QStringLiteral("board") && screen->filterButton()->isVisible();
    });
    return screen;
}

// The callback is empty because the helper already opens the home screen on the boards tab.
TEST(ScreensBoards, Tab) {
    picture(QStringLiteral("tab"), [](WalkerWorld &, HomeRootScreen &) {});
}

TEST(ScreensBoards, FormInEachMode) {
    // "board" tells whether the form is handed a board, and "mine" whether the user is its
    // creator. Creating needs no board, and the properties are shown for a colleague's board.
    const struct {
        const char *name;
        BoardsOptions mode;
        bool board, mine;
    } modes[] = {{"form_create", BoardsOptions::addBoard, false, true},
                 {"form_subboard", BoardsOptions::addNestedBoard, true, true},
                 {"form_edit", BoardsOptions::editBoard, true, true},
                 {"form_properties", BoardsOptions::boardProperties, true, false}};
    for (const auto &m : modes)
        picture(QString::fromLatin1(m.name), [&m](WalkerWorld &world, HomeRootScreen &home) {
            std::optional<BoardElement> board;
            // Stays empty for form_create; for form_properties it is a board created by the
            // colleague.
            if (m.board) board = launch(m.mine ? WalkerWorld::login : QStringLiteral("colleague@example.com"));
            boards_ui::openBoardForm(&home, board, m.mode);
            (void)waitUntil([&] { return world.window->findChild<QWidget *>(QStringLiteral("BoardFormSheet")); });
            pump(200);
        });
}

TEST(ScreensBoards, BoardHeaderWithAFilterOnAndThePeopleOnline) {
    picture(QStringLiteral("kanban_filtered"), [](WalkerWorld &world, HomeRootScreen &home) {
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        Persons none;
        none.uid = kanban_ui::kNoUserUid;
        // The filter goes straight to the bloc, without the sheet. The picture then waits for the
        // screen to report an active filter, which is the state the header is drawn from.
        screen->bloc().add(UpdateFilterEvent{{BoardFilterRecord{BoardFilterType::responsible, none}}});
        (void)waitUntil([screen] { return screen->filtersActive(); });
    });
    picture(QStringLiteral("online_menu"), [](WalkerWorld &world, HomeRootScreen &home) {
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        // People are set by hand, so no presence server is needed. One has an empty name and one
        // is the user, so the menu is pictured with such entries as well.
        screen->onlineUsers()->setUsers(
                {KanbanPresenceUser{QStringLiteral("U2"), QStringLiteral("Colleague"),
                                    QStringLiteral("colleague@example.com"), false, true, QStringLiteral("C1")},
                 KanbanPresenceUser{QStringLiteral("U3"), QString(), QStringLiteral("x@y.z"), false, false, QString()},
                 KanbanPresenceUser{QStringLiteral("U1"), QStringLiteral("Me"), WalkerWorld::login, true, false,
                                    QString()}});
        // The widget needs a layout for its new content before its centre is a useful place to
        // click.
        pump(50);
        QTest::mouseClick(screen->onlineUsers(), Qt::LeftButton, Qt::NoModifier,
                          screen->onlineUsers()->rect().center());
    });
    picture(QStringLiteral("filter_sheet"), [](WalkerWorld &world, HomeRootScreen &home) {
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        // Without a position QTest clicks the centre of the widget.
        QTest::mouseClick(screen->filterButton(), Qt::LeftButton);
        (void)waitUntil([&] { return world.window->findChild<QWidget *>(QStringLiteral("KanbanFilterSheet")); });
    });
}

// The board's cards as the archive and the statistics read them: three archived ones (two done
// today and 400 days ago, one discarded a minute ago) and five in progress, of the colleague and
// of bob@x.com, who is no user of ours.
void seedCards(WalkerWorld &world) {
    sqlite::Connection &d = world.db.database();
    // The stored login is preferred; the constant only stands in when none can be read.
    const QString me = world.user->readUserLogin().value_or(WalkerWorld::login);
    const QString stage = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000005B1");
    Stage s{stage, QStringLiteral("In progress"), QString(), WalkerWorld::kBoard, 0};
    const DbRow stageRow = s.toMap();
    // The column is stored under the uid that the five cards in progress refer to.
    d.execute(sql::insertSql(Stage::tableName, stageRow), sql::rowParams(stageRow));
    // Takes the local date and time as the clock shows them, without turning them into UTC, and
    // drops the milliseconds.
    auto wallClock = [](const QDateTime &t) {
        return rowmodel::wallClock(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                   t.time().minute(), t.time().second());
    };
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    // Stores one card for each call. The counter numbers both the uid and the order within the
    // board, so cards keep the order of the calls below.
    auto card = [&](const QString &name, const QString &column, const QDateTime &moved, const QString &color,
                    const QString &user) {
        Card c;
        // The counter is padded to three digits: the first card's uid ends in 00000000A001, which
        // keeps the last group at twelve characters.
        c.uid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-00000000A%1").arg(++n, 3, 10, QLatin1Char('0'));
        c.board = WalkerWorld::kBoard;
        c.stage = column;
        c.name = name;
        c.creatorEmail = me;
        c.user = user;
        // Three of the four items are ticked, so the progress on the card is partial.
        c.checkList = QStringLiteral("1\r\nPrice\r\n\r\n1\r\nDesign\r\n\r\n1\r\nProof\r\n\r\n0\r\nPay");
        c.cost = 12500000; // hundredths: a budget of 125 000
        c.createdDate = c.dateMove = wallClock(moved);
        c.termBegin = minEmptyTaskDate(); // no term
        c.termEnd = maxEmptyTaskDate();
        c.coverColor = color;
        c.orderNew = n;
        c.usn = 1;
        const DbRow row = c.toMap();
        d.execute(sql::insertSql(Card::tableName, row), sql::rowParams(row));
    };
    const QString colleague = QStringLiteral("colleague@example.com"), bob = QStringLiteral("bob@x.com");
    // A card is archived by the stage it is in: the success and the fail stage take the place of a
    // column. The three cards differ in colour and user, and the second has neither.
    card(QStringLiteral("Print the posters"), kSuccessStageUid, now, QStringLiteral("#FFFFFF"), colleague);
    card(QStringLiteral("Book the hall"), kSuccessStageUid, now.addDays(-400), QString(), QString());
    card(QStringLiteral("Hire a band"), kFailStageUid, now.addSecs(-60), QStringLiteral("#3F51B5"), bob);
    // Adds three cards for the colleague and two for bob. With one archived card each they come to
    // four and three; the hall card has no user and adds no row to the statistics.
    for (const QString &user : {colleague, colleague, colleague, bob, bob})
        card(QStringLiteral("Order the banners"), stage, now, QString(), user);
}

// The archive and the statistics show what they read for themselves, and each picture waits for
// that read: a board state that comes later keeps the archive shown, a table filled by hand could
// be emptied by the view's own read.
TEST(ScreensBoards, ArchiveAndStatistics) {
    picture(QStringLiteral("archive"), [](WalkerWorld &world, HomeRootScreen &home) {
        // Cards are stored before the board is opened, so the first read already finds them.
        seedCards(world);
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        // The button shows up later than the board does, and a click before that would not open
        // the archive.
        ASSERT_TRUE(waitUntil([screen] { return screen->archiveButton()->isVisible(); }));
        QTest::mouseClick(screen->archiveButton(), Qt::LeftButton);
        auto *list = screen->archiveList();
        // Waits for the state and for the content. The cards were moved on two days, today and 400
        // days ago, and the older day is needed below.
        ASSERT_TRUE(waitUntil([&] {
            return screen->bodyState() == QStringLiteral("archive") && list->shownDays().size() == 2;
        })) << screen->bodyState().toStdString()
            << ' ' << list->shownState().toStdString();
        // The day 400 days ago opened as well as today's.
        const QDate older = list->shownDays().back();
        // Toggling an open day would close it, so the state is checked first.
        if (!list->isOpen(older)) list->toggle(older);
        EXPECT_EQ(list->shownState(), QStringLiteral("groups"));
    });
    picture(QStringLiteral("statistics"), [](WalkerWorld &world, HomeRootScreen &home) {
        seedCards(world);
        kit::PropertyPickerOptions o;
        o.expanded = true;
        // The modal's result is not waited for, since the picture is taken while the modal is
        // open.
        auto shown = kit::showPropertyPickerModal(
                &home,
                [](QWidget *parent) {
                    return new kanban_ui::KanbanStatisticsView(kit::loc(QStringLiteral("kb_board_statistics")),
                                                               launch(WalkerWorld::login), parent);
                },
                o);
        (void)shown;
        kanban_ui::KanbanStatisticsView *view = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            view = world.window->findChild<kanban_ui::KanbanStatisticsView *>();
            // Two rows mean that the view has finished its own read: one row for each user who has
            // cards.
            return view && view->table()->rowCount() == 2;
        }));
        // The colleague (a user of ours, by name) first with four cards, then bob@x.com with three.
        EXPECT_EQ(view->table()->item(0, 0)->text(), QStringLiteral("Colleague"));
        EXPECT_EQ(view->table()->item(1, 0)->text(), QStringLiteral("bob@x.com"));
    });
}

// The board's and the archive's loading outlines, drawn on their own at the size of the board.
TEST(ScreensBoards, LoadingOutlines) {
    // Has its own loop because a single widget is drawn here and not the whole window. Language
    // plays no part, so there are two looks and the file names carry only the theme.
    for (const bool dark : {false, true}) {
        ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
        WalkerWorld world;
        ASSERT_TRUE(world.signIn());
        world.seedBoard();
        world.openHome(HomeRootScreen::boards);
        pump(100);
        auto *home = world.window->findChild<HomeRootScreen *>();
        ASSERT_NE(home, nullptr);
        kanban_ui::KanbanScreen *screen = openBoard(world, *home);
        ASSERT_TRUE(screen);
        for (const QString &name : {QStringLiteral("KanbanShimmer"), QStringLiteral("KanbanArchiveShimmer")}) {
            // The outline is no longer on show once the board has loaded, but it is still a child
            // of the screen. It can be found and rendered without being visible.
            auto *outline = screen->findChild<QWidget *>(name);
            ASSERT_TRUE(outline) << name.toStdString();
            // A fixed size makes the pictures independent of the size the layout gave the outline.
            outline->resize(960, 560);
            QImage image(outline->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            outline->render(&image);
            const QString path = QStringLiteral("%1/boards_loading_%2_%3.png")
                                         .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(image.save(path)) << path.toStdString();
        }
        world.closeWindow();
    }
    // Puts the theme back for the tests that run after this one.
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace
} // namespace boards_pictures_test
} // namespace vel::test::walker
