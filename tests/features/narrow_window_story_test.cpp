// The home shell in a window of half a screen, as the program wires it: every tab at 800 x 600,
// 1024 x 640 and the smallest window the program allows. The page's main content (the task list
// on Today and Tasks) keeps at least 360 pixels, no label is squeezed below its longest word,
// the daily planner and then the navigation columns give way, and both come back when the
// window widens.

#include "features/walker/walker_world.h"

#include "app/root/my_app.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/widgets/kit/navigator.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace vel::test {
namespace narrow_window_story_test {

using walker::WalkerWorld;

// Visible on screen: shown, inside the window, and not under a collapsed panel.
bool onScreen(const QWidget *w, const QWidget *window) {
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) return false;
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return r.intersects(window->rect());
}

// The labels of the page narrower than their longest word (a wrapped label then shows a
// letter or two per line); words are measured up to 120 pixels.
QStringList squeezedLabels(QWidget *window, int *checked = nullptr) {
    QStringList out;
    static const QRegularExpression words(QStringLiteral("\\s+"));
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!onScreen(l, window) || !l->wordWrap() || l->textFormat() == Qt::RichText) continue;
        const QString text = l->text();
        if (text.isEmpty() || Qt::mightBeRichText(text)) continue;
        int longest = 0;
        for (const QString &word : text.split(words, Qt::SkipEmptyParts))
            longest = std::max(longest, l->fontMetrics().horizontalAdvance(word));
        if (checked) ++*checked;
        const QMargins m = l->contentsMargins();
        if (l->width() - m.left() - m.right() < std::min(longest, 120))
            out << QStringLiteral("\"%1\" %2 px").arg(text.left(40)).arg(l->width());
    }
    return out;
}

// Buttons drawn over a sibling button (a column of rows squeezed into a box too short for it).
QStringList overlappingButtons(QWidget *window) {
    QStringList out;
    std::map<QObject *, std::vector<QAbstractButton *>> byParent;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (onScreen(b, window)) byParent[b->parent()].push_back(b);
    for (const auto &[parent, buttons] : byParent)
        for (size_t i = 0; i < buttons.size(); ++i)
            for (size_t j = i + 1; j < buttons.size(); ++j)
                if (buttons[i]->geometry().intersects(buttons[j]->geometry()))
                    out << QStringLiteral("%1 over %2").arg(buttons[i]->objectName(), buttons[j]->objectName());
    return out;
}

class NarrowWindowStory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.signIn());
        world.seedTasks();
    }
    void TearDown() override { world.closeWindow(); }

    HomeRootScreen *open(int tab, QSize size) {
        world.openHome(tab);
        world.window->resize(size);
        // A tab builds its pages over a few turns of the loop: wait until its texts stop arriving.
        int last = -1;
        for (int round = 0; round < 80; ++round) {
            pump(25);
            int shown = 0;
            squeezedLabels(world.window.get(), &shown);
            if (shown > 0 && shown == last) break;
            last = shown;
        }
        return world.window->findChild<HomeRootScreen *>();
    }
    // The task list shown on the current tab, once it has rows.
    DesktopTaskListView *shownList() {
        DesktopTaskListView *view = nullptr;
        waitUntil(
                [&] {
                    for (auto *v : world.window->findChildren<DesktopTaskListView *>())
                        if (onScreen(v, world.window.get())) view = v;
                    return view != nullptr;
                },
                10000);
        return view;
    }
    // The page of the current tab beside its side panel.
    QWidget *mainContent(HomeRootScreen *home) {
        QWidget *page = home->currentTabNavigator()->top()->widget();
        for (QObject *o : page->children())
            if (auto *w = qobject_cast<QWidget *>(o);
                w && !qobject_cast<shell::DesktopCollapsibleSidebar *>(w) && onScreen(w, world.window.get()))
                return w;
        return page;
    }
    tasks_pane::DesktopTasksPane *shownPane() {
        for (auto *p : world.window->findChildren<tasks_pane::DesktopTasksPane *>())
            if (onScreen(p, world.window.get())) return p;
        return nullptr;
    }
    bool plannerButtonShown() {
        for (auto *b : world.window->findChildren<tasks_pane::DesktopDailyPlannerToggleButton *>())
            if (onScreen(b, world.window.get())) return true;
        return false;
    }

    WalkerWorld world;
};

TEST_F(NarrowWindowStory, EveryTabKeepsItsContentUsableAtHalfAScreenAndAtTheSmallestWindow) {
    const QSize smallest = ::app::MyApp::kMinimumSize;
    const std::vector<QSize> sizes = {QSize(800, 600), QSize(1024, 640), smallest};
    const std::vector<std::pair<const char *, int>> tabs = {
            {"Today", HomeRootScreen::today},       {"Tasks", HomeRootScreen::tasks},
            {"Calendar", HomeRootScreen::calendar}, {"Boards", HomeRootScreen::boards},
            {"Training", HomeRootScreen::training},
    };
    int checked = 0;
    for (const QSize size : sizes)
        for (const auto &[name, tab] : tabs) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 x %3")
                                 .arg(QLatin1String(name))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .toStdString());
            HomeRootScreen *home = open(tab, size);
            ASSERT_NE(home, nullptr);
            ASSERT_EQ(world.window->size(), size);
            if (tab == HomeRootScreen::today || tab == HomeRootScreen::tasks) {
                DesktopTaskListView *list = shownList();
                ASSERT_NE(list, nullptr);
                EXPECT_GE(list->width(), 360);
                // The list's title fits its place, shortened with an ellipsis when it must be.
                for (QLabel *title : world.window->findChildren<QLabel *>(QStringLiteral("TaskListTitle")))
                    if (onScreen(title, world.window.get())) {
                        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width())
                                << title->text().toStdString();
                    }
            } else {
                EXPECT_GE(mainContent(home)->width(), 360);
            }
            // Below 744 pixels the side panels give way; above, they stay.
            EXPECT_EQ(home->sidebarCollapsed(), size.width() < 744);
            const QStringList squeezed =
                    squeezedLabels(world.window.get(), &checked) + overlappingButtons(world.window.get());
            EXPECT_TRUE(squeezed.isEmpty()) << squeezed.join(QLatin1Char('\n')).toStdString();
        }
    EXPECT_GT(checked, 20) << "the pages' wrapped labels were looked at";
    // The employees page, from the sidebar, with its departments beside the list.
    for (const QSize size : sizes) {
        SCOPED_TRACE(QStringLiteral("Employees at %1 x %2").arg(size.width()).arg(size.height()).toStdString());
        HomeRootScreen *home = open(HomeRootScreen::today, size);
        ASSERT_NE(home, nullptr);
        home->onDestinationSelected(shell::DesktopSidebarDestination::employees);
        QWidget *body = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *w : world.window->findChildren<QWidget *>(QStringLiteral("EmployeesBody")))
                if (onScreen(w, world.window.get())) body = w;
            return body != nullptr;
        }));
        pump(5);
        EXPECT_GE(body->width(), 360);
        const QStringList squeezed = squeezedLabels(world.window.get());
        EXPECT_TRUE(squeezed.isEmpty()) << squeezed.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(NarrowWindowStory, ThePlannerThenTheNavigationColumnGiveWayAndComeBackWhenTheWindowWidens) {
    HomeRootScreen *home = open(HomeRootScreen::today, QSize(1280, 720));
    ASSERT_NE(home, nullptr);
    tasks_pane::DesktopTasksPane *pane = shownPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->plannerShown());
    // 1024: the planner narrows so that the list keeps its 360 pixels.
    world.window->resize(1024, 640);
    pump(5);
    EXPECT_TRUE(pane->plannerShown());
    EXPECT_EQ(pane->plannerPlace()->width(), 1024 - 64 - 320 - 360 - 8);
    EXPECT_GE(shownList()->width(), 360);
    // 800: no room for the planner (nor its button); the navigation column stays.
    world.window->resize(800, 600);
    pump(5);
    EXPECT_FALSE(pane->plannerShown());
    EXPECT_FALSE(plannerButtonShown());
    EXPECT_FALSE(home->sidebarCollapsed());
    EXPECT_EQ(shownList()->width(), 800 - 64 - 320);
    // 700: the navigation column gives way, and the planner stays away though the list could
    // spare it room now.
    world.window->resize(700, 600);
    pump(5);
    EXPECT_TRUE(home->sidebarCollapsed());
    EXPECT_FALSE(pane->plannerShown());
    EXPECT_EQ(shownList()->width(), 700 - 64);
    // The toggle shows the column for now, and hides it again.
    home->toggleSidebar();
    pump(5);
    EXPECT_FALSE(home->sidebarCollapsed());
    home->toggleSidebar();
    pump(5);
    EXPECT_TRUE(home->sidebarCollapsed());
    // Wider again: both come back as they were.
    world.window->resize(1280, 720);
    pump(5);
    EXPECT_FALSE(home->sidebarCollapsed());
    EXPECT_TRUE(pane->plannerShown());
    EXPECT_TRUE(plannerButtonShown());
    EXPECT_EQ(pane->plannerPlace()->width(), 320);
}

TEST_F(NarrowWindowStory, AListOpenedBesideTodayLetsItsNavigationColumnGiveWayInANarrowWindow) {
    HomeRootScreen *home = open(HomeRootScreen::today, QSize(700, 600));
    ASSERT_NE(home, nullptr);
    home->onTabTapped(HomeRootScreen::tasks);
    const auto argument = std::make_shared<const TaskArgument>(TaskType::overdue);
    home->tabNavigator(HomeRootScreen::tasks)
            ->push(HomeRootScreen::makeTabRoute(
                    QStringLiteral("/task_list_screen"),
                    QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(argument)}}));
    pump(10);
    DesktopTaskListView *list = shownList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width(), 700 - 64);
    // The page's own toggle shows the column for now, and hides it again.
    shell::DesktopSidebarToggleButton *toggle = nullptr;
    for (auto *t :
         world.window->findChildren<shell::DesktopSidebarToggleButton *>(QStringLiteral("ListPageSidebarToggle")))
        if (onScreen(t, world.window.get())) toggle = t;
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->collapsed());
    QTest::mouseClick(toggle, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(list->width(), 700 - 64 - 320);
    EXPECT_FALSE(toggle->collapsed());
    QTest::mouseClick(toggle, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(list->width(), 700 - 64);
    world.window->resize(1024, 640);
    pump(5);
    EXPECT_EQ(list->width(), 1024 - 64 - 320);
    EXPECT_FALSE(toggle->collapsed());
}

} // namespace narrow_window_story_test
} // namespace vel::test
