// Pictures of the Boards tab and a board, on a signed-in account with a board shared with a
// colleague: the tab, the board form in each mode, the board's header with a filter on, the
// people-online menu, the archive and the statistics, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/boards_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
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

#include <QTest>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace boards_pictures_test {
namespace {

void picture(const QString &name, const std::function<void(WalkerWorld &, HomeRootScreen &)> &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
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
            pump(300);
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            world.window->render(&image);
            const QString path =
                    QStringLiteral("%1/boards_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            world.closeWindow();
        }
    ThemeManager::instance().setSystemDarkProvider({});
}

BoardElement launch(const QString &creator) {
    BoardElement b;
    b.uid = WalkerWorld::kBoard;
    b.name = QStringLiteral("Launch");
    b.creatorEmail = creator;
    b.color = QStringLiteral("#4CAF50");
    return b;
}

kanban_ui::KanbanScreen *openBoard(WalkerWorld &world, HomeRootScreen &home) {
    home.tabNavigator(HomeRootScreen::boards)
            ->pushNamed(boards_ui::kanbanRoute(),
                        boards_ui::boardArguments(WalkerWorld::kBoard, QStringLiteral("Launch")));
    kanban_ui::KanbanScreen *screen = nullptr;
    (void)waitUntil([&] {
        screen = world.window->findChild<kanban_ui::KanbanScreen *>();
        return screen && screen->bodyState() == QStringLiteral("board") && screen->filterButton()->isVisible();
    });
    return screen;
}

TEST(ScreensBoards, Tab) {
    picture(QStringLiteral("tab"), [](WalkerWorld &, HomeRootScreen &) {});
}

TEST(ScreensBoards, FormInEachMode) {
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
        screen->bloc().add(UpdateFilterEvent{{BoardFilterRecord{BoardFilterType::responsible, none}}});
        (void)waitUntil([screen] { return screen->filtersActive(); });
    });
    picture(QStringLiteral("online_menu"), [](WalkerWorld &world, HomeRootScreen &home) {
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        screen->onlineUsers()->setUsers(
                {KanbanPresenceUser{QStringLiteral("U2"), QStringLiteral("Colleague"),
                                    QStringLiteral("colleague@example.com"), false, true, QStringLiteral("C1")},
                 KanbanPresenceUser{QStringLiteral("U3"), QString(), QStringLiteral("x@y.z"), false, false, QString()},
                 KanbanPresenceUser{QStringLiteral("U1"), QStringLiteral("Me"), WalkerWorld::login, true, false,
                                    QString()}});
        pump(50);
        QTest::mouseClick(screen->onlineUsers(), Qt::LeftButton, Qt::NoModifier,
                          screen->onlineUsers()->rect().center());
    });
    picture(QStringLiteral("filter_sheet"), [](WalkerWorld &world, HomeRootScreen &home) {
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        QTest::mouseClick(screen->filterButton(), Qt::LeftButton);
        (void)waitUntil([&] { return world.window->findChild<QWidget *>(QStringLiteral("KanbanFilterSheet")); });
    });
}

TEST(ScreensBoards, ArchiveAndStatistics) {
    picture(QStringLiteral("archive"), [](WalkerWorld &world, HomeRootScreen &home) {
        kanban_ui::KanbanScreen *screen = openBoard(world, home);
        ASSERT_TRUE(screen);
        auto card = [](const char *uid, const char *name, const char *stage, QDateTime moved, const char *color,
                       const char *user) {
            CardElement c;
            c.uid = QString::fromLatin1(uid);
            c.name = QString::fromUtf8(name);
            c.stage = QString::fromLatin1(stage);
            c.dateMove = moved;
            c.coverColor = QString::fromLatin1(color);
            c.performerEmail = QString::fromLatin1(user);
            c.checkListAll = 4;
            c.checkListCompleted = 3;
            c.cost = 125000;
            return c;
        };
        const QDateTime now = QDateTime::currentDateTime();
        KanbanColumnElement success{kSuccessStageUid, QStringLiteral("Done")},
                fail{kFailStageUid, QStringLiteral("Discarded")};
        success.cards = {card("A1", "Print the posters", "SuccessStage", now, "#FFFFFF", "colleague@example.com"),
                         card("A2", "Book the hall", "SuccessStage", now.addDays(-400), "", "")};
        fail.cards = {card("A3", "Hire a band", "FailStage", now.addSecs(-60), "#3F51B5", "")};
        auto *list = screen->archiveList();
        list->show({success, fail}, {}, QDate::currentDate());
        list->toggle(now.addDays(-400).date());
        auto *stack = qobject_cast<QStackedWidget *>(list->parentWidget());
        if (stack) stack->setCurrentWidget(list);
    });
    picture(QStringLiteral("statistics"), [](WalkerWorld &world, HomeRootScreen &home) {
        kit::PropertyPickerOptions o;
        o.expanded = true;
        auto shown = kit::showPropertyPickerModal(
                &home,
                [](QWidget *parent) {
                    return new kanban_ui::KanbanStatisticsView(kit::loc(QStringLiteral("kb_board_statistics")),
                                                               launch(WalkerWorld::login), parent);
                },
                o);
        (void)shown;
        kanban_ui::KanbanStatisticsView *view = nullptr;
        (void)waitUntil(
                [&] { return (view = world.window->findChild<kanban_ui::KanbanStatisticsView *>()) != nullptr; });
        pump(100); // the board's own (empty) figures first
        if (view)
            view->setRows({{QStringLiteral("ann@x.com"), QStringLiteral("U2"), QStringLiteral("Ann"), 3, 1, 1, 5},
                           {QStringLiteral("bob@x.com"), QString(), QStringLiteral("bob@x.com"), 2, 0, 1, 3}});
    });
}

} // namespace
} // namespace boards_pictures_test
} // namespace vel::test::walker
