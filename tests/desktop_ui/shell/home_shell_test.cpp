// The home shell driven with real widgets: the sidebar's destinations, the back order, tab
// switches closing menus, the add button per tab, and links and notification taps opening their
// targets.

#include "desktop_ui/quick_add/quick_add_navigation_guard.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/models/elements/task_type.h"
#include "core/locator/service_locator.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/turns.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::shell;

namespace {

class HomeShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A bare shell: no services left registered by earlier tests.
        locator().resetForTests();
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        AppScope::setCurrent(&scope);
        window = std::make_unique<test::KitWindow>();
        window->navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [this](QWidget *parent) {
            home = new HomeRootScreen(scope, false, parent);
            return home;
        }));
        test::pump(10);
        ASSERT_NE(home, nullptr);
    }
    void TearDown() override {
        window.reset();
        AppScope::setCurrent(nullptr);
        test::pump(5);
    }
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        test::pump(5);
    }
    QStringList routes(int tab) const { return home->tabNavigator(tab)->routeNames(); }
    bool menuOpen() const {
        kit::Route *top = window->navigator->top();
        return top && top->isPopup();
    }
    void openProfileMenu() {
        click(home->sidebar()->profileButton());
        ASSERT_TRUE(menuOpen());
    }

    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    AppScope scope;
    std::unique_ptr<test::KitWindow> window;
    HomeRootScreen *home = nullptr;
};

TEST_F(HomeShellTest, AFreshHomeGivesEachTabOneRootPageAndShowsTheCurrentOne) {
    // A home made now: its tabs' pages come in the turns that follow, the shown tab's first.
    test::KitWindow other;
    HomeRootScreen *fresh = nullptr;
    other.navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [&](QWidget *parent) {
        fresh = new HomeRootScreen(scope, false, parent);
        return fresh;
    }));
    ASSERT_NE(fresh, nullptr);
    auto *todayStack = fresh->findChild<QStackedWidget *>(QStringLiteral("TabStack%1").arg(HomeRootScreen::today));
    ASSERT_NE(todayStack, nullptr);
    // Asked for while the pages are being made, a tab takes the page made for it, if any.
    kit::inTurnOfItsOwn(fresh, [&] { fresh->tabNavigator(HomeRootScreen::calendar); });
    kit::runPendingTurns();
    for (int tab = HomeRootScreen::today; tab <= HomeRootScreen::independent; ++tab) {
        kit::Navigator *nav = fresh->tabNavigator(tab);
        ASSERT_EQ(nav->history().size(), 1u) << tab;
        QWidget *page = nav->top()->widget();
        ASSERT_NE(page, nullptr) << tab;
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        ASSERT_NE(stack, nullptr) << tab;
        EXPECT_EQ(stack->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly), QList<QWidget *>{page})
                << "no page made ahead is left beside the one in tab " << tab;
    }
    QWidget *today = fresh->tabNavigator(HomeRootScreen::today)->top()->widget();
    EXPECT_TRUE(today->isVisible());
    EXPECT_EQ(todayStack->currentWidget(), today);
}

TEST_F(HomeShellTest, EachSidebarDestinationShowsItsTabAndMarksItself) {
    struct Case {
        DesktopSidebarDestination d;
        int tab;
        DesktopSidebarDestination marked;
    };
    const Case cases[] = {
            {DesktopSidebarDestination::calendar, HomeRootScreen::calendar, DesktopSidebarDestination::calendar},
            {DesktopSidebarDestination::boards, HomeRootScreen::boards, DesktopSidebarDestination::boards},
            {DesktopSidebarDestination::education, HomeRootScreen::training, DesktopSidebarDestination::education},
            {DesktopSidebarDestination::tasks, HomeRootScreen::today, DesktopSidebarDestination::tasks},
    };
    for (const Case &c : cases) {
        click(home->sidebar()->item(c.d));
        EXPECT_EQ(home->currentTab(), c.tab) << destinationName(c.d).toStdString();
        EXPECT_EQ(home->sidebar()->selectedDestination(), c.marked) << destinationName(c.d).toStdString();
        EXPECT_TRUE(home->sidebar()->item(c.marked)->isSelected());
        EXPECT_TRUE(std::holds_alternative<InitialNavigationState>(navigation.state()));
        EXPECT_EQ(navigation.index(), c.tab) << "the page state follows the tab";
    }
    // Without the employee services (this bare shell) the employees item is disabled and says so,
    // and asking for it changes nothing. Search opens its dialog over the page.
    EXPECT_TRUE(home->sidebar()->item(DesktopSidebarDestination::search)->isEnabled());
    home->onTabTapped(HomeRootScreen::boards);
    for (auto d : {DesktopSidebarDestination::employees}) {
        EXPECT_FALSE(home->sidebar()->item(d)->isEnabled()) << destinationName(d).toStdString();
        EXPECT_TRUE(home->sidebar()->item(d)->toolTip().contains(QStringLiteral("Coming in a later version")));
        home->onDestinationSelected(d);
        test::pump(5);
        EXPECT_FALSE(menuOpen());
        EXPECT_EQ(home->currentTab(), HomeRootScreen::boards);
    }
}

// A typed quick-add draft holds the list: the sidebar, the back step and a notification tap ask
// the home's guard first and go nowhere while it refuses; search opens over the list anyway.
TEST_F(HomeShellTest, NavigationAsksTheQuickAddGuardFirst) {
    ASSERT_NE(home->quickAddGuard(), nullptr);
    EXPECT_EQ(quick_add::DesktopQuickAddNavigationGuard::of(home->sidebar()), home->quickAddGuard());
    bool allow = false;
    int asked = 0;
    home->quickAddGuard()->add([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    });
    click(home->sidebar()->item(DesktopSidebarDestination::boards));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::today) << "refused: the list stays";
    home->tabNavigator(HomeRootScreen::today)->pushNamed(QStringLiteral("/task_details"));
    test::pump(5);
    home->back();
    EXPECT_TRUE(test::waitUntil([&] { return asked == 2; }));
    test::pump(5);
    EXPECT_EQ(routes(HomeRootScreen::today).size(), 2) << "the back step waits for the guard too";
    notifications.add(OpenMainPageEvent{});
    EXPECT_TRUE(test::waitUntil([&] { return asked == 3; }));
    test::pump(5);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(routes(HomeRootScreen::today).size(), 2);
    click(home->sidebar()->item(DesktopSidebarDestination::search));
    EXPECT_EQ(asked, 3) << "search covers nothing: not asked";
    window->navigator->pop();
    test::pump(5);
    Q_EMIT home->sidebar()->destinationSelected(DesktopSidebarDestination::profile);
    test::pump(5);
    EXPECT_EQ(asked, 3) << "the settings dialog covers nothing: not asked";
    window->navigator->popUntil([](kit::Route *r) { return !r->isPopup(); });
    test::pump(5);
    allow = true;
    click(home->sidebar()->item(DesktopSidebarDestination::boards));
    EXPECT_EQ(home->currentTab(), HomeRootScreen::boards);
}

TEST_F(HomeShellTest, TheProfileMenuReportsItsChoiceAfterClosing) {
    openProfileMenu();
    EXPECT_TRUE(home->sidebar()->profileButton()->menuOpen());
    EXPECT_FALSE(home->sidebar()->profileButton()->isEnabled()) << "the button cannot open a second menu";
    // Statistics and Settings both open their dialogs.
    QWidget *stats =
            home->sidebar()->profileButton()->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_statistics"));
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isEnabled());
    QWidget *settingsRow =
            home->sidebar()->profileButton()->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_settings"));
    ASSERT_NE(settingsRow, nullptr);
    EXPECT_TRUE(settingsRow->isEnabled());
    std::vector<DesktopProfileAction> chosen;
    QObject::connect(home->sidebar(), &DesktopSidebar::profileAction, home,
                     [&chosen](DesktopProfileAction a) { chosen.push_back(a); });
    click(home->sidebar()->profileButton()->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_logout")));
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(chosen, std::vector<DesktopProfileAction>{DesktopProfileAction::logout}) << "reported after closing";

    // Escape closes it without a choice.
    click(home->sidebar()->item(DesktopSidebarDestination::boards));
    openProfileMenu();
    QWidget *focused = QApplication::focusWidget();
    if (!focused) focused = home->sidebar()->profileButton()->menu()->findChild<QWidget *>("ProfileMenu_sync");
    QTest::keyClick(focused, Qt::Key_Escape);
    test::pump(5);
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(home->currentTab(), HomeRootScreen::boards);
    EXPECT_TRUE(home->sidebar()->profileButton()->isEnabled());
}

TEST_F(HomeShellTest, BackClosesMenusFirstThenPagesThenReturnsFromTheIndependentTab) {
    QSignalSpy closing(home, &HomeRootScreen::closeWindowRequested);
    click(home->sidebar()->item(DesktopSidebarDestination::boards));
    home->tabNavigator(HomeRootScreen::boards)
            ->push(HomeRootScreen::makeTabRoute(QStringLiteral("/kanban_screen"), {}));
    test::pump(5);
    openProfileMenu();

    home->back();
    test::pump(5);
    EXPECT_FALSE(menuOpen()) << "the menu goes first";
    EXPECT_EQ(routes(HomeRootScreen::boards), (QStringList{"/", "/kanban_screen"}));

    home->back();
    test::pump(5);
    EXPECT_EQ(routes(HomeRootScreen::boards), (QStringList{"/"}));
    EXPECT_EQ(closing.count(), 0);

    // On the independent tab back returns to the last main tab.
    home->onTabTapped(HomeRootScreen::independent);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::independent);
    home->back();
    EXPECT_EQ(home->currentTab(), HomeRootScreen::boards);

    // Nothing left: the window is asked to close.
    home->back();
    EXPECT_EQ(closing.count(), 1);

    // Multi-choice ends before anything else.
    navigation.add(UpdateMultiChoiceEvent{true, {QStringLiteral("A")}, int(TaskType::today)});
    test::pump(5);
    ASSERT_TRUE(home->multiChoice());
    home->back();
    test::pump(5);
    EXPECT_FALSE(home->multiChoice());
    EXPECT_EQ(closing.count(), 1);
}

// On the desktop Escape (and Alt+Left, the mouse's back button) goes back inside the window, but
// at the root it does nothing: the window's close button and the tray close the window.
TEST_F(HomeShellTest, EscapeAtTheRootLeavesTheWindowOpen) {
    QSignalSpy closing(home, &HomeRootScreen::closeWindowRequested);
    home->tabNavigator(HomeRootScreen::today)->push(HomeRootScreen::makeTabRoute(QStringLiteral("/task_details"), {}));
    test::pump(5);
    QTest::keyClick(home, Qt::Key_Escape);
    test::pump(5);
    EXPECT_EQ(routes(HomeRootScreen::today), (QStringList{"/"})) << "Escape still goes back a page";
    QTest::keyClick(home, Qt::Key_Escape);
    QTest::keyClick(home, Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(home, Qt::BackButton);
    test::pump(5);
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(home->isVisible());
}

TEST_F(HomeShellTest, ATabSwitchClosesMenusAndReTappingATabReturnsItToItsRoot) {
    home->tabNavigator(HomeRootScreen::today)->push(HomeRootScreen::makeTabRoute(QStringLiteral("/task_details"), {}));
    openProfileMenu();
    home->onTabTapped(HomeRootScreen::calendar);
    test::pump(5);
    EXPECT_FALSE(menuOpen());
    EXPECT_FALSE(home->sidebar()->profileButton()->menuOpen());
    EXPECT_EQ(routes(HomeRootScreen::today), (QStringList{"/", "/task_details"})) << "another tab keeps its stack";
    home->onTabTapped(HomeRootScreen::today);
    home->onTabTapped(HomeRootScreen::today);
    EXPECT_EQ(routes(HomeRootScreen::today), (QStringList{"/"}));
}

TEST_F(HomeShellTest, TheAddButtonFollowsTheTabAndWhatItShows) {
    struct Case {
        int tab;
        QString page;
        std::optional<TaskType> list;
        FabForm form;
    };
    // The sidebar's "New task" adds tasks on the desktop: the add button stays off Today, the
    // open task lists, Boards and the Employees page. The Tasks overview has the wide
    // "Project" button; the "Board" one waits for the board form.
    const Case cases[] = {
            {HomeRootScreen::today, {}, {}, FabForm::hidden},
            {HomeRootScreen::tasks, {}, {}, FabForm::project},
            {HomeRootScreen::tasks, QStringLiteral("/task_list_screen"), TaskType::unassembled, FabForm::hidden},
            {HomeRootScreen::tasks, QStringLiteral("/task_list_screen"), TaskType::progress, FabForm::hidden},
            {HomeRootScreen::tasks, QStringLiteral("/project_tasks"), {}, FabForm::hidden},
            {HomeRootScreen::tasks, QStringLiteral("/tags_and_colors"), {}, FabForm::hidden},
            {HomeRootScreen::calendar, {}, {}, FabForm::task},
            {HomeRootScreen::boards, {}, {}, FabForm::hidden},
            {HomeRootScreen::boards, QStringLiteral("/kanban_screen"), {}, FabForm::hidden},
            {HomeRootScreen::settings, {}, {}, FabForm::hidden},
            {HomeRootScreen::training, {}, {}, FabForm::hidden},
            {HomeRootScreen::independent, {}, {}, FabForm::hidden},
    };
    for (const Case &c : cases) {
        if (c.tab != home->currentTab()) home->onTabTapped(c.tab);
        if (!c.page.isEmpty()) {
            QVariantMap args;
            if (c.list) args.insert(QStringLiteral("taskType"), int(*c.list));
            // Page after page on the same tab: the desktop never goes back to the Tasks root.
            kit::Navigator *nav = home->tabNavigator(c.tab);
            if (nav->history().size() > 1) nav->pushReplacement(HomeRootScreen::makeTabRoute(c.page, args));
            else nav->push(HomeRootScreen::makeTabRoute(c.page, args));
            test::pump(5);
        }
        EXPECT_EQ(home->fab()->form(), c.form) << c.tab << " " << c.page.toStdString();
        EXPECT_EQ(home->fab()->isVisible(), c.form != FabForm::hidden) << c.tab << " " << c.page.toStdString();
        // The wide button is at least 130 wide.
        if (c.form == FabForm::project) {
            EXPECT_GE(home->fab()->width(), 130);
        }
    }
    // Coming from a tab without it, the round button grows into the content's corner, 32 from
    // its edges, however its width animates.
    {
        kit::ScopedReducedMotion motion{false};
        home->onTabTapped(HomeRootScreen::today);
        test::pump(5);
        home->onTabTapped(HomeRootScreen::calendar);
        ASSERT_TRUE(test::waitUntil([&] { return home->fab()->width() == 60 && home->fab()->settled(); }));
        test::pump(5);
        EXPECT_EQ(home->fab()->geometry().right() + 1, home->fab()->parentWidget()->width() - 32);
    }
    // A voice capture keeps the round button everywhere; a multi-choice hides it.
    home->setFabInputs({.captureActive = true});
    EXPECT_EQ(home->fab()->form(), FabForm::task);
    home->setFabInputs({});
    home->onTabTapped(HomeRootScreen::calendar);
    navigation.add(UpdateMultiChoiceEvent{true, {QStringLiteral("A")}, int(TaskType::today)});
    test::pump(5);
    EXPECT_EQ(home->fab()->form(), FabForm::hidden);
    navigation.add(UpdateMultiChoiceEvent{false, {}, int(TaskType::today)});
    test::pump(5);
    EXPECT_EQ(home->fab()->form(), FabForm::task);
    // Going back to the Tasks root shows Today: the desktop never shows that page.
    home->onTabTapped(HomeRootScreen::tasks);
    home->tabNavigator(HomeRootScreen::tasks)->pop();
    ASSERT_TRUE(test::waitUntil([&] { return home->currentTab() == HomeRootScreen::today; }));

    // The calendar's year views have no add button; a voice capture always shows the round one.
    EXPECT_EQ(chooseFabForm({.tab = 2, .calendarView = 3}), FabForm::hidden);
    EXPECT_EQ(chooseFabForm({.tab = 2, .calendarView = 2}), FabForm::task);
    EXPECT_EQ(chooseFabForm({.captureActive = true, .tab = 4}), FabForm::task);
    EXPECT_EQ(chooseFabForm({.tab = 3, .tasksScreen = true}), FabForm::task);
    EXPECT_EQ(chooseFabForm({.show = false, .tab = 0}), FabForm::hidden);
}

TEST_F(HomeShellTest, LinksAndNotificationTapsOpenTheirTargets) {
    const QString project = QStringLiteral("0b8c7d1e-5555-4a2b-9c3d-000000000001");
    const QString task = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-000000000002");
    home->onTabTapped(HomeRootScreen::calendar);
    links.add(OpenProjectEvent{project, task});
    test::pump(10);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::tasks);
    // The task opens in its own window over the project (the task details tests show it).
    EXPECT_EQ(routes(HomeRootScreen::tasks), (QStringList{"/", "/project_tasks"}));
    EXPECT_EQ(home->tabNavigator(HomeRootScreen::tasks)->history()[1]->arguments().toMap().value("project"),
              project.toUpper());

    // A link whose uid is not uid-shaped reaches nothing.
    links.add(OpenProjectEvent{QStringLiteral("x' OR '1'='1"), {}});
    links.add(OpenBoardEvent{QStringLiteral("../../boards"), {}});
    test::pump(10);
    EXPECT_EQ(routes(HomeRootScreen::tasks).size(), 2);

    // A card tap opens the card's window from the Boards tab (the card window tests show it), not
    // a page of the tab.
    const QString card = QStringLiteral("0b8c7d1e-5555-4a2b-9c3d-0000000000c1");
    notifications.add(OpenCardByNotificationEvent{card});
    notifications.add(OpenCardByNotificationEvent{card});
    test::pump(10);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::boards);
    EXPECT_EQ(routes(HomeRootScreen::boards), (QStringList{"/"}));

    // A task tap opens the task in its window, not as a page of the tab; a productivity tap goes
    // to Settings.
    notifications.add(OpenTaskByNotificationEvent{task});
    test::pump(10);
    EXPECT_EQ(routes(HomeRootScreen::boards).last(), QStringLiteral("/"));
    // The course opens once the tab shows, and a second tap meanwhile opens no second page.
    notifications.add(OpenProductivityPageEvent{});
    notifications.add(OpenProductivityPageEvent{});
    test::pump(10);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::settings);
    ASSERT_TRUE(test::waitUntil([&] { return routes(HomeRootScreen::settings).size() > 1; }));
    test::pump(600);
    EXPECT_EQ(routes(HomeRootScreen::settings), (QStringList{"/", "/productivity"}));

    // The main page returns every tab to its root and shows Today.
    notifications.add(OpenMainPageEvent{});
    test::pump(10);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::today);
    for (int t = HomeRootScreen::today; t <= HomeRootScreen::settings; ++t) EXPECT_EQ(routes(t), (QStringList{"/"}));

    // "Tomorrow" asks the Today page for the next day.
    const QDateTime before = QDateTime::currentDateTime();
    notifications.add(OpenTomorrowPageEvent{});
    test::pump(10);
    const auto *page = std::get_if<InitialNavigationState>(&navigation.state());
    ASSERT_TRUE(page && page->date);
    EXPECT_GE(before.secsTo(*page->date), 86400 - 1);
}

TEST_F(HomeShellTest, TheToggleCollapsesEverySidePanelTogether) {
    ASSERT_FALSE(home->sidebarCollapsed());
    // The current tab's page (and its toggle) is put in place a few turns after the home.
    QList<DesktopSidebarToggleButton *> toggles;
    QWidget *toggle = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        toggles = home->findChildren<DesktopSidebarToggleButton *>();
        for (auto *t : toggles)
            if (t->isVisibleTo(home)) toggle = t;
        return toggle != nullptr;
    }));
    click(toggle);
    EXPECT_TRUE(home->sidebarCollapsed());
    for (auto *p : home->findChildren<DesktopCollapsibleSidebar *>()) {
        EXPECT_TRUE(p->isCollapsed());
        EXPECT_EQ(p->width(), 0) << "reduced motion: at once";
    }
    for (auto *t : toggles) EXPECT_EQ(t->toolTip(), QStringLiteral("Show sidebar"));
    // Not while a drag holds the navigation.
    navigation.add(UpdateDragLockEvent{true});
    test::pump(5);
    home->toggleSidebar();
    EXPECT_TRUE(home->sidebarCollapsed());
    EXPECT_FALSE(home->sidebar()->item(DesktopSidebarDestination::boards)->isEnabled());
}

} // namespace
