// Finding a task: a user searches for a task by its name and clicks it; its window opens over the
// search, which stays open beneath it.
#include "walker/walker_world.h"

#include "desktop_ui/search/desktop_search_dialog.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "screens/home/home_root_screen.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vel::test::search_story_test {

using walker::WalkerWorld;

// Plays the whole search from the home screen: picks the search destination, types a word, clicks
// the row that comes up and waits for the details window. Both the dialog and the details window
// are looked up beneath the same home window, so finding the dialog again at the end shows that
// opening the task did not destroy it.
TEST(SearchStory, AFoundTaskOpensItsWindowOverTheSearch) {
    WalkerWorld world;
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    QWidget *window = world.openHome(HomeRootScreen::today);
    auto *home = window->findChild<HomeRootScreen *>();
    ASSERT_TRUE(home);
    home->onDestinationSelected(shell::DesktopSidebarDestination::search);
    search_ui::DesktopSearchDialog *search = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (search = window->findChild<search_ui::DesktopSearchDialog *>()); }, 3000));
    QTest::keyClicks(search->field(), QStringLiteral("water"));
    DesktopTaskListView *found = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] {
                // The list is fetched anew on each poll, as it may still be null; an empty
                // rectangle means the row is not there yet.
                found = search->taskList();
                return found && !found->rowRectOf(QStringLiteral("WALK-TASK-1")).isEmpty();
            },
            5000))
            << "the task is found";
    const QRect row = found->rowRectOf(QStringLiteral("WALK-TASK-1"));
    // The point is in viewport coordinates: mid-width, 14 pixels below the row's top whatever its
    // height.
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, QPoint(row.center().x(), row.top() + 14));
    task_details::TaskDetailsWindow *opened = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opened = window->findChild<task_details::TaskDetailsWindow *>()); }, 5000))
            << "the clicked task opens";
    EXPECT_TRUE(window->findChild<search_ui::DesktopSearchDialog *>()) << "the search stays open beneath it";
    opened->closeWindow();
    world.closeWindow();
}

} // namespace vel::test::search_story_test
