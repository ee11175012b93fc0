// The walker over the start pages, the home shell, Today and Tasks: every visible, enabled
// control is clicked from a fresh state, and a control whose click shows no effect fails with
// its path. A screen is added to a walk with one entry in the lists below; a control without an
// effect to see is exempted in kExemptions, with the reason.

#include "features/walker/walker_world.h"

#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "core/async/async.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/home/home_root_screen.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/kanban/kanban_screen.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/statistics/statistic_screen.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <iostream>

namespace vel::test::walker {
namespace walker_test {
namespace {

// Controls a click on which shows nothing, by design, with the reason.
const std::vector<Exemption> kExemptions = {
        {QStringLiteral("*"), QStringLiteral("TagsAndColorsRoute[0]/QScrollArea:TasksNavigationScroll"),
         QStringLiteral("Labels and colors in the column of its own page: the page already shown")},
        {QStringLiteral("*"), QStringLiteral("TrainingSidebarCurrent"),
         QStringLiteral("the training section already open: choosing it again keeps it as it is")},
        {QStringLiteral("*"), QStringLiteral("CalendarViewRow0"),
         QStringLiteral("the day view is the view the Calendar tab opens on: choosing it again changes nothing")},
        {QStringLiteral("Boards tab"),
         QStringLiteral("OverviewTileLine:my_boards_0A1B2C3D-4E5F-4A6B-8C7D-000000000B01"),
         QStringLiteral("the board the pane already shows, chosen again in the same section: nothing changes")},
        {QStringLiteral("*"), QStringLiteral("ProfileMenu_logout"),
         QStringLiteral("signing out ends the walk's session; the start-to-home story covers it")},
        {QStringLiteral("*"),
         QStringLiteral(
                 "TabStack0[0]/QWidget[0]/vel::shell::DesktopCollapsibleSidebar:CollapsiblePanel[0]/QWidget:SidePanel[0]/QScrollArea:TasksNavigationScroll[0]/QWidget:qt_scrollarea_viewport[0]/QWidget:TasksNavigationInner[0]/vel::tasks_pane::TasksNavigationColumn:TasksNavigationColumn[0]/vel::tasks_pane::NavRow:section_today[0]"),
         QStringLiteral("the Today section beside the Today page: the page already shows it")},
        {QStringLiteral("*"),
         QStringLiteral(
                 "TabStack1[0]/QWidget[0]/vel::shell::DesktopCollapsibleSidebar:CollapsiblePanel[0]/QWidget:SidePanel[0]/QScrollArea:TasksNavigationScroll[0]/QWidget:qt_scrollarea_viewport[0]/QWidget:TasksNavigationInner[0]/vel::tasks_pane::TasksNavigationColumn:TasksNavigationColumn[0]/vel::tasks_pane::NavRow:section_unassembled"),
         QStringLiteral("the Inbox section beside the Tasks tab's first list, the Inbox: the list already shown")},
        {QStringLiteral("*"),
         QStringLiteral("TaskListRoute[0]/QScrollArea:TasksNavigationScroll[0]/QWidget:qt_scrollarea_viewport[0]/"
                        "QWidget:TasksNavigationInner[0]/vel::tasks_pane::TasksNavigationColumn:"
                        "TasksNavigationColumn[0]/vel::tasks_pane::NavRow:section_unassembled"),
         QStringLiteral("the Inbox section beside the Inbox list it opened (reached from it): a tap shows the list "
                        "already shown")},
        {QStringLiteral("*"), QStringLiteral("OnboardingDot0"),
         QStringLiteral("the dot of the page shown at the start: a tap shows the page already shown")},
        {QStringLiteral("*"),
         QStringLiteral("TaskListRoute[0]/QScrollArea:TasksNavigationScroll[0]/QWidget:qt_scrollarea_viewport[0]/"
                        "QWidget:TasksNavigationInner[0]/vel::tasks_pane::TasksNavigationColumn:"
                        "TasksNavigationColumn[0]/vel::overview::OverviewTiles:my_projects[0]/"
                        "vel::overview::OverviewTile:overview_WALK-P1"),
         QStringLiteral("the walk's project beside its own open list (reached from it): a tap shows the list "
                        "already shown")},
        {QStringLiteral("*"), QStringLiteral("DesktopEmployeeDepartmentItem:AllEmployeesItem"),
         QStringLiteral("the employees page opens on All employees: a tap shows the list already shown")},
        {QStringLiteral("*"), QStringLiteral("TermPicker[0]/QPushButton:DateTab"),
         QStringLiteral("the date picker opens on its Date tab: a tap shows the tab already shown")},
        {QStringLiteral("*"), QStringLiteral("StatisticWeekTab"),
         QStringLiteral("the statistics open on the week: a tap on the period shown changes nothing")},
        {QStringLiteral("/ai_assistant_screen"), QStringLiteral("SettingsEntry/ai_assistant_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("/import_and_integrations_screen"),
         QStringLiteral("SettingsEntry/import_and_integrations_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("/subscribe_social_screen"), QStringLiteral("SettingsEntry/subscribe_social_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("*"), QStringLiteral("SettingsEntryLogout"),
         QStringLiteral("signing out ends the walk's session; the start-to-home story covers it")},
};

// Walks one screen and turns what it finds into a test failure whose message lists the findings.
// The check is an EXPECT, so a dead control on one screen does not stop the caller from walking
// the next one. The walker comes in by reference and keeps adding to its list of clicked paths
// from call to call, and the totals checked at the end of the tests rely on that.
void expectNoDeadControls(Walker &w, const Screen &s) {
    const std::vector<Finding> findings = w.walk(s);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
}

// The walker itself: a button that does nothing is found with its path, one that opens a popup
// and one that changes a label pass, and an exempted one is skipped with its reason.
TEST(Walker, FindsTheButtonWithoutAnEffect) {
    // Both closures below hold this pointer by reference, so it has to stay in scope until the
    // walk is over.
    std::unique_ptr<KitWindow> window;
    Screen s;
    s.name = QStringLiteral("self-test");
    // Each call builds the page from nothing, which puts the label back to 0. Without that, a
    // second click on CountButton would write 1 over 1 and look like a button with no effect.
    s.open = [&]() -> QWidget * {
        window = std::make_unique<KitWindow>();
        auto *label = new QLabel(QStringLiteral("0"), window->page);
        label->move(10, 10);
        auto *dead = new QPushButton(QStringLiteral("Dead"), window->page);
        dead->setObjectName(QStringLiteral("DeadButton"));
        // The three buttons stand in one row under the label, at x 10 to 89, 100 to 179 and 190 to
        // 269, with ten pixels between neighbours. None covers another, so a click in the middle
        // of one reaches that one.
        dead->setGeometry(10, 40, 80, 30);
        auto *counts = new QPushButton(QStringLiteral("Count"), window->page);
        counts->setObjectName(QStringLiteral("CountButton"));
        counts->setGeometry(100, 40, 80, 30);
        // The label goes from 0 to 1, a change that can be seen in the window. The label is also
        // the context object of the connection, so the closure is not called once the label is
        // gone.
        QObject::connect(counts, &QPushButton::clicked, label, [label] { label->setText(QStringLiteral("1")); });
        auto *skipped = new QPushButton(QStringLiteral("Skipped"), window->page);
        skipped->setObjectName(QStringLiteral("SkippedButton"));
        skipped->setGeometry(190, 40, 80, 30);
        // A child made under a parent that is already shown stays hidden until it is shown itself,
        // and a hidden button would not be walked.
        for (QWidget *w : window->page->findChildren<QWidget *>()) w->show();
        return window.get();
    };
    s.close = [&] { window.reset(); };
    // One exemption and no probes. The exemption names this screen and a piece of the control's
    // path; with an empty probe list an effect has to show in the window itself.
    Walker w({{QStringLiteral("self-test"), QStringLiteral("SkippedButton"), QStringLiteral("for the test")}}, {});
    const std::vector<Finding> findings = w.walk(s);
    // This is an ASSERT because the checks after it read findings[0], which does not exist when
    // the walk found nothing.
    ASSERT_EQ(findings.size(), 1u) << describe(findings).toStdString();
    // Only the end of the path is compared: the class of the last widget, its object name and its
    // index. The part before it depends on the widgets around the page and may change with them.
    EXPECT_TRUE(findings[0].control.endsWith(QStringLiteral("QPushButton:DeadButton[0]")))
            << findings[0].control.toStdString();
    EXPECT_EQ(findings[0].label, QStringLiteral("Dead"));
    // Three buttons less the exempted one make two clicks. The dead button counts as clicked
    // although it is also a finding.
    EXPECT_EQ(w.clicked().size(), 2);
    ASSERT_EQ(w.skipped().size(), 1);
    EXPECT_TRUE(w.skipped().front().contains(QStringLiteral("for the test")));
}

// An icon button without a text, a tool tip or a name is found as a control a screen reader
// cannot name; one with a tool tip only is named by it, and the label's own button by its text.
TEST(Walker, FindsTheFocusableControlWithoutAnAccessibleName) {
    std::unique_ptr<KitWindow> window;
    Screen s;
    s.name = QStringLiteral("names");
    s.open = [&]() -> QWidget * {
        window = std::make_unique<KitWindow>();
        auto *label = new QLabel(QStringLiteral("0"), window->page);
        label->move(10, 10);
        // Neither a text nor a tool tip is set, so nothing is left to name the button by. Its
        // object name serves to find it in a path and does not count as an accessible name.
        auto *silent = new QPushButton(window->page);
        silent->setObjectName(QStringLiteral("SilentButton"));
        silent->setGeometry(10, 40, 40, 30);
        auto *tipped = new QPushButton(window->page);
        tipped->setObjectName(QStringLiteral("TippedButton"));
        tipped->setToolTip(QStringLiteral("Count"));
        tipped->setGeometry(60, 40, 40, 30);
        // Both buttons append a 1 to the label, so 0 becomes 01 and neither button is dead. The
        // one finding the test expects can then come from the missing name alone.
        for (auto *b : {silent, tipped})
            QObject::connect(b, &QPushButton::clicked, label, [label] { label->setText(label->text() + QStringLiteral("1")); });
        for (QWidget *w : window->page->findChildren<QWidget *>()) w->show();
        return window.get();
    };
    s.close = [&] { window.reset(); };
    Walker w({}, {});
    // Has to be set before the walk. The long walk of the home shell leaves it as it is and only
    // prints how many controls had no name.
    w.failOnUnnamed = true;
    const std::vector<Finding> findings = w.walk(s);
    ASSERT_EQ(findings.size(), 1u) << describe(findings).toStdString();
    EXPECT_TRUE(findings[0].control.endsWith(QStringLiteral("QPushButton:SilentButton[0]")))
            << findings[0].control.toStdString();
    // The finding's label opens with this marker, which tells it from a finding about a click
    // without an effect, whose label is the button's text.
    EXPECT_TRUE(findings[0].label.startsWith(QStringLiteral("(no accessible name)")));
    EXPECT_EQ(w.unnamedSeen(), 1);
}

// Runs without a sign-in or seeding, as these pages come before a session exists. One walker goes
// through all four pages, and its list of clicks adds up over them.
TEST(Walker, EveryControlOfTheStartPagesHasAnEffect) {
    WalkerWorld world;
    Walker w(kExemptions, world.probes());
    // An entry is the name used in reports, then the route with its argument. Onboarding and the
    // e-mail page get an empty QVariant, the other two an address to start from.
    const std::vector<std::pair<QString, std::pair<QString, QVariant>>> pages = {
            {QStringLiteral("onboarding"), {routes::onboarding, {}}},
            {QStringLiteral("e-mail"), {routes::email, {}}},
            {QStringLiteral("sign-in"), {routes::signIn, WalkerWorld::login}},
            {QStringLiteral("sign-up"), {routes::signUp, QStringLiteral("new@example.com")}},
    };
    for (const auto &[name, page] : pages) {
        Screen s;
        s.name = name;
        // The route and its argument are copied into the closure under names of their own, so it
        // does not depend on the loop's bindings. The world is held by reference and outlives the
        // walk.
        s.open = [&world, route = page.first, args = page.second] { return world.openStart(route, args); };
        s.close = [&world] { world.closeWindow(); };
        expectNoDeadControls(w, s);
    }
    // Guards against an empty pass: a page without controls has no findings either and would look
    // fine. At least nine clicks over the four pages are asked for, and the message lists the
    // paths that were clicked.
    EXPECT_GT(w.clicked().size(), 8) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

// The shown list that holds the task, once it shows it.
DesktopTaskListView *listShowing(QWidget *window, const QString &uid) {
    // Stays null when no list shows the task within 5000 ms, so a caller that uses the list has to
    // test it first.
    DesktopTaskListView *found = nullptr;
    (void)waitUntil(
            [&] {
                // The window can hold several lists at once, also on pages that are not in front.
                // One counts only if it is visible and has a valid rectangle for the task, so the
                // wait covers the loading of the rows too. If two match, the last one found is
                // taken.
                for (auto *v : window->findChildren<DesktopTaskListView *>())
                    if (v->isVisible() && v->rowRectOf(uid).isValid()) found = v;
                return found != nullptr;
            },
            5000);
    return found;
}

// The shell and its tabs, then the task screens, on an account with a project, a tag, a colour,
// a colleague and a task of today (put back as it was before every fresh state): Today and the
// Tasks tab with their pane, a project's list with its quick add, the add-task sheet with its
// chips and their pickers, and the task row's menu and hover toolbar with every picker they open.
TEST(Walker, EveryControlOfTheHomeShellItsTabsAndTheTaskScreensHasAnEffect) {
    QElapsedTimer took;
    took.start();
    WalkerWorld world;
    // The rest of the test needs a session, so a failed sign-in ends it here. The order matters as
    // well: seedTasks reads the login of the signed-in user to make the task that user's own.
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    Walker w(kExemptions, world.probes());
    const QString task = QStringLiteral("WALK-TASK-1");
    // Looks the home screen up anew on each call. A fresh state replaces the window and all that
    // is in it, so a pointer kept from an earlier state would dangle.
    auto home = [&world] { return world.window->findChild<HomeRootScreen *>(); };
    // The state a click starts from: stored data first, window second, so that the new pages read
    // the restored rows and not what the last click left behind. The screens below copy this
    // closure and add their own steps to it.
    auto fresh = [&world](int tab) {
        world.resetTasks();
        return world.openHome(tab);
    };
    const std::vector<std::pair<QString, int>> tabs = {
            {QStringLiteral("Today"), HomeRootScreen::today},       {QStringLiteral("Tasks"), HomeRootScreen::tasks},
            {QStringLiteral("Calendar"), HomeRootScreen::calendar}, {QStringLiteral("Boards"), HomeRootScreen::boards},
            {QStringLiteral("Training"), HomeRootScreen::training},
    };
    for (const auto &[name, tab] : tabs) {
        Screen s;
        s.name = name;
        s.open = [fresh, tab = tab] { return fresh(tab); };
        s.close = [&world] { world.closeWindow(); };
        expectNoDeadControls(w, s);
    }
    // Taken before the task screens add their clicks, because the clicked list runs on through the
    // whole test. The last line prints it as a share of the total.
    const int shellClicks = int(w.clicked().size());
    EXPECT_GT(shellClicks, 15) << w.clicked().join(QLatin1Char('\n')).toStdString();

    Screen project;
    project.name = QStringLiteral("Project list");
    // Opens the seeded project's list as a page pushed on the Tasks tab. The uid has to be
    // WALK-P1, the one seedTasks gives the project and resetTasks gives the task; with another uid
    // the list would not hold WALK-TASK-1 and the wait at the end would run its full time.
    project.open = [fresh, home] {
        QWidget *window = fresh(HomeRootScreen::tasks);
        ProjectElement garden;
        garden.uid = QStringLiteral("WALK-P1");
        garden.name = QStringLiteral("Garden");
        // The route gets its argument as a shared pointer to const inside a QVariant. Whoever
        // reads it has to ask for exactly this type, since a QVariant answers with a default value
        // for a type it neither holds nor can convert to.
        const auto argument = std::make_shared<const TaskArgument>(TaskType::project, garden);
        home()->tabNavigator(HomeRootScreen::tasks)
                ->push(HomeRootScreen::makeTabRoute(
                        QStringLiteral("/task_list_screen"),
                        QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(argument)}}));
        (void)listShowing(window, QStringLiteral("WALK-TASK-1"));
        return window;
    };
    project.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, project);

    Screen sheet;
    sheet.name = QStringLiteral("Add-task sheet");
    sheet.open = [fresh, home] {
        QWidget *window = fresh(HomeRootScreen::today);
        // The sheet's coroutine is detached and not waited for, since the walk needs the window
        // while the sheet is still open. The wait after it ends as soon as the sheet's widget
        // exists, or after 3000 ms at the latest.
        auto open = home()->showAddTaskBottomSheet();
        async::detach(std::move(open), QStringLiteral("walker sheet"));
        (void)waitUntil([window] { return window->findChild<quick_add::AddTaskBottomSheet *>() != nullptr; }, 3000);
        return window;
    };
    sheet.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, sheet);

    Screen menu;
    menu.name = QStringLiteral("Task row menu");
    menu.open = [fresh, task] {
        QWidget *window = fresh(HomeRootScreen::today);
        if (DesktopTaskListView *list = listShowing(window, task)) {
            // The click lands 60 pixels in from the row's left edge, at half its height: for a row
            // from x 0 and y 40 to 79 that is the point (60, 59). The rectangle is used in the
            // viewport's coordinates, so the event goes to the viewport and not to the list.
            const QRect row = list->rowRectOf(task);
            QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier,
                              QPoint(row.left() + 60, row.center().y()));
        }
        return window;
    };
    menu.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, menu);

    Screen toolbar;
    toolbar.name = QStringLiteral("Task row toolbar");
    toolbar.open = [fresh, task] {
        QWidget *window = fresh(HomeRootScreen::today);
        if (DesktopTaskListView *list = listShowing(window, task)) {
            const QRect row = list->rowRectOf(task);
            // Two moves one pixel apart: the pointer may already rest on one of the two points
            // from an earlier step, and then only the other move changes its position and can
            // bring a hover event.
            QTest::mouseMove(list->viewport(), QPoint(row.left() + 61, row.center().y()));
            QTest::mouseMove(list->viewport(), QPoint(row.left() + 60, row.center().y()));
            (void)waitUntil([list] { return list->rowToolbar()->isVisible(); }, 2000);
        }
        return window;
    };
    toolbar.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, toolbar);

    // The selection mode of Today's list, entered with Ctrl+A as a user does: the selection bar
    // with every one of its buttons and what they open, on the program's own wiring.
    Screen selection;
    selection.name = QStringLiteral("Selection bar");
    selection.open = [fresh, task] {
        QWidget *window = fresh(HomeRootScreen::today);
        if (DesktopTaskListView *list = listShowing(window, task)) {
            // The list takes the focus before the key is pressed, as it would have it under a
            // user's hands. The wait then asks for two things, a visible bar and an end to its
            // reading, so that the walk starts from a bar that has settled.
            list->setFocus();
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            (void)waitUntil([list] { return list->selectionBar()->isVisible() && !list->selectionBar()->reading(); },
                            2000);
        }
        return window;
    };
    selection.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, selection);

    Screen people;
    people.name = QStringLiteral("Employees");
    people.open = [fresh, home, &world] {
        QWidget *window = fresh(HomeRootScreen::today);
        // This runs for each fresh state, and resetTasks does not touch Users_groups, so the
        // department is written with OR REPLACE under a fixed uid. It has to be in the database
        // before the next step opens the employees page.
        world.db.database().execute(QStringLiteral(
                "INSERT OR REPLACE INTO Users_groups (uid, name, orderNew, emails) VALUES ('WALK-D1', 'Design', 0, "
                "'..colleague@example.com')"));
        home()->onDestinationSelected(shell::DesktopSidebarDestination::employees);
        (void)waitUntil(
                [window] {
                    // Waiting for rows, and not just for the page, keeps the walk from starting on
                    // an empty list, where there would be no employee to click.
                    auto *page = window->findChild<employees::DesktopEmployeesScreen *>();
                    return page && !page->employeeRows().isEmpty();
                },
                3000);
        return window;
    };
    people.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, people);

    // Every picker was reached and walked: the chips opened theirs, whose controls were clicked.
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    // The walk alone cannot tell that a picker is missing: a popup that never opened has no
    // controls that could fail. So each one is asked for by name, and a miss does not hide the
    // others.
    for (const char *picker :
         {"AssignPicker", "TermPicker", "RepeatPanel", "ReminderPicker", "ProjectPicker", "TagPicker", "MarkerPicker"})
        EXPECT_TRUE(clicked.contains(QString::fromLatin1(picker))) << picker << " was not walked";
    // And the selection bar's close button and its nine actions.
    int barButtons = 0;
    // Counts the clicked paths that run through the bar. A walk in which the bar never came up
    // gives 0 and fails the check below.
    for (const QString &path : w.clicked())
        barButtons += path.contains(QStringLiteral("DesktopTaskSelectionBar")) ? 1 : 0;
    EXPECT_GE(barButtons, 10) << "the selection bar was not walked";
    // VELORA_WALKER_LIST=1 prints what was clicked and what was exempted.
    if (qEnvironmentVariableIsSet("VELORA_WALKER_LIST"))
        std::cout << clicked.toStdString() << "\n--- exempted:\n"
                  << w.skipped().join(QLatin1Char('\n')).toStdString() << "\n";
    // Printed on each run as a measure of what the walk covered. The time is cut to whole seconds
    // and not rounded: 95999 ms print as 95 s.
    std::cout << "walker: " << w.clicked().size() << " controls clicked (" << shellClicks << " of the shell and tabs), "
              << w.skipped().size() << " exempted, " << w.unnamedSeen() << " of " << w.namedChecked()
              << " controls without an accessible name, " << took.elapsed() / 1000 << " s\n";
}

// The Boards tab with a board of mine shared with a colleague, that board's screen with its
// header, menu, filter sheet and statistics, and the board's form in the edit mode.
TEST(Walker, EveryControlOfTheBoardsTabAndABoardHasAnEffect) {
    WalkerWorld world;
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    // From this call on resetTasks puts the board back as well, so one call is enough for all the
    // screens below.
    world.seedBoard();
    Walker w(kExemptions, world.probes());
    auto home = [&world] { return world.window->findChild<HomeRootScreen *>(); };
    // Resets the data and opens the Boards tab. The first screen is walked with just this; the
    // board, the form and the card window start from it and go on with steps of their own.
    auto fresh = [&world] {
        world.resetTasks();
        return world.openHome(HomeRootScreen::boards);
    };
    Screen tab;
    tab.name = QStringLiteral("Boards tab");
    tab.open = fresh;
    tab.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, tab);

    Screen board;
    board.name = QStringLiteral("Kanban board");
    board.open = [fresh, home] {
        QWidget *window = fresh();
        // The uid and the name are the ones seedBoard writes, so the page opens on a board that
        // exists in the database.
        home()->tabNavigator(HomeRootScreen::boards)
                ->pushNamed(boards_ui::kanbanRoute(),
                            boards_ui::boardArguments(WalkerWorld::kBoard, QStringLiteral("Launch")));
        (void)waitUntil([window] {
            // Finding the page is not enough: its state has to say that the board is shown, and
            // the filter button has to be visible, so that the header's controls are there to be
            // walked.
            auto *s = window->findChild<kanban_ui::KanbanScreen *>();
            return s && s->bodyState() == QStringLiteral("board") && s->filterButton()->isVisible();
        });
        return window;
    };
    board.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, board);

    Screen form;
    form.name = QStringLiteral("Board form");
    form.open = [fresh, home] {
        QWidget *window = fresh();
        // The element is filled by hand to match the seeded board, with the signed-in user as its
        // creator, and the form opens on it in the edit mode. The wait then looks for the row of
        // the colleague, whom seedBoard puts in the board's writes, so that the walk finds the
        // controls of a member too.
        BoardElement b;
        b.uid = WalkerWorld::kBoard;
        b.name = QStringLiteral("Launch");
        b.creatorEmail = WalkerWorld::login;
        boards_ui::openBoardForm(home(), b, BoardsOptions::editBoard);
        (void)waitUntil(
                [window] { return window->findChild<QWidget *>(QStringLiteral("MemberRow_colleague@example.com")); });
        return window;
    };
    form.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, form);

    // A card of the board in its window (put back before each click: a click may delete it).
    Screen card;
    card.name = QStringLiteral("Card window");
    card.open = [fresh, home, &world] {
        QWidget *window = fresh();
        const QString stageUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000005A1");
        const QString cardUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000C0A01");
        // resetTasks restores the tasks, the preferences and the board but not stages and cards.
        // So both tables are emptied here and filled with one stage and one card, which undoes a
        // card that a click changed, deleted or added.
        sqlite::Connection &d = world.db.database();
        d.execute(QStringLiteral("DELETE FROM Stages"));
        d.execute(QStringLiteral("DELETE FROM Cards"));
        const DbRow stage = Stage{stageUid, QStringLiteral("In progress"), QString(), WalkerWorld::kBoard, 0}.toMap();
        // The statement and its values are built from the same row, so columns and bound values
        // stay in step when the model gets another field.
        d.execute(sql::insertSql(Stage::tableName, stage), sql::rowParams(stage));
        Card c;
        c.uid = cardUid;
        c.board = WalkerWorld::kBoard;
        // Stage and card are tied together by uid: the card names this stage, and both name the
        // seeded board.
        c.stage = stageUid;
        c.name = QStringLiteral("Launch checklist");
        // The check list is not empty, so that the window has an item of it to show.
        c.checkList = QStringLiteral("[ ] Review");
        c.creatorEmail = WalkerWorld::login;
        // Both fields get the same fixed time, 1 December 2026 at 9:00, so the stored card does
        // not depend on the day the test runs.
        c.createdDate = c.dateMove = rowmodel::wallClock(2026, 12, 1, 9, 0);
        c.usn = 1;
        const DbRow row = c.toMap();
        d.execute(sql::insertSql(Card::tableName, row), sql::rowParams(row));
        card_details::openCardRoute(home(), {{QStringLiteral("card"), cardUid}});
        (void)waitUntil([window] {
            // The window counts as ready once the role is resolved and the discussion exists.
            // Starting earlier would make the set of controls found depend on timing.
            auto *cw = window->findChild<card_details::CardDetailsWindow *>();
            return cw && cw->roleResolved() && cw->discussion();
        });
        return window;
    };
    card.close = [&world] { world.closeWindow(); };
    expectNoDeadControls(w, card);
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    // A screen that failed to open leaves nothing behind that could fail, so a few controls are
    // asked for by name over the clicks of all four screens.
    for (const char *control :
         {"SidebarAddBoard", "KanbanMenu", "KanbanFilter", "KanbanArchive", "BoardTransfer", "BoardAccessAdd"})
        EXPECT_TRUE(clicked.contains(QString::fromLatin1(control))) << control << " was not walked";
}

} // namespace
} // namespace walker_test
} // namespace vel::test::walker
