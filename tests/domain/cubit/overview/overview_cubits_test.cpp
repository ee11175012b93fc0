// The overview counters over a real database: what is counted, how bursts of requests fold into
// passes and what a finished sync recounts; and the tab bar's screen flags.
#include "data/services/boards/boards_fixture.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_sync_service.h"

using namespace vel;
using namespace vel::test;

namespace overview_cubits_test {

// Sets up real task and settings services over the database of BoardsTest, with a fake sync
// service whose finished event the tests publish themselves. Tests insert their rows first and
// then build the counter cubit.
class Counters : public BoardsTest {
protected:
    void SetUp() override {
        // Has to run first, because the lines below use the database and paths it prepares.
        BoardsTest::SetUp();
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_shared<SettingsServiceImpl>(prefs);
        tasks = std::make_shared<TasksServiceImpl>(svc, *settings);
        sync = std::make_shared<FakeSyncService>();
        db().execute(QStringLiteral("INSERT INTO Tags (uid, name, creatorEmail) VALUES ('G1', 'One', ?), ('G2', 'Two', ?)"),
                     {kBoardsMe, kBoardsMe});
    }
    // Each row goes into project P1 and marker M1, so those two counts move together and only the
    // tags tell rows apart. Several tag uids are joined with two dots, as in "G1..G2".
    void counted(const QString &uid, int status, int canShow, const QString &tags) {
        db().execute(QStringLiteral("INSERT INTO Tasks (uid, status, canShowTask, projectUid, markerUid, tagUidsStr, "
                                    "customerEmail, performerEmail, usn) VALUES (?, ?, ?, 'P1', 'M1', ?, ?, ?, 1)"),
                     {uid, status, canShow, tags, kBoardsMe, kBoardsMe});
    }
    std::shared_ptr<JsonPreferencesStore> prefs;
    // Declared before tasks, so the settings outlive the service that was built from them.
    std::shared_ptr<SettingsServiceImpl> settings;
    std::shared_ptr<TasksServiceImpl> tasks;
    std::shared_ptr<FakeSyncService> sync;
};

TEST_F(Counters, NotesAndHiddenTasksAreLeftOutCompletedOnesCount) {
    counted("OPEN", 0, 1, "G1..G2");
    counted("DONE", 1, 1, "g1");  // completed, tag uid in another case
    counted("NOTE", 3, 1, "G1");  // a note
    counted("HIDDEN", 0, 0, "G1"); // not shown
    counted("TWICE", 0, 1, "G2..G2");
    OverviewCounterCubit c(tasks, sync);
    for (TaskCountFilterType t : {TaskCountFilterType::byProjects, TaskCountFilterType::byTags, TaskCountFilterType::byMarkers})
        test::waitFor(c.getTaskCounts(t));
    // OPEN, DONE and TWICE remain of the five rows, which gives 3 for the project and for the
    // marker. G1 gets OPEN and DONE, whose "g1" matches regardless of case; G2 gets OPEN and
    // TWICE.
    EXPECT_EQ(c.state().count(TaskCountFilterType::byProjects, "P1"), 3);
    EXPECT_EQ(c.state().count(TaskCountFilterType::byMarkers, "M1"), 3);
    EXPECT_EQ(c.state().count(TaskCountFilterType::byTags, "G1"), 2);
    EXPECT_EQ(c.state().count(TaskCountFilterType::byTags, "G2"), 2); // a task once, however often it names it
    EXPECT_FALSE(c.state().tagCounts.contains("NONE"));
}

TEST_F(Counters, AFinishedSyncRecountsOnlyProjectsAndAClosedHolderNothing) {
    counted("OPEN", 0, 1, "G1");
    OverviewCounterCubit c(tasks, sync);
    // All three requests are started before the first is awaited, so they overlap, and each of
    // them still has to finish.
    auto a = c.getTaskCounts(TaskCountFilterType::byMarkers);
    auto b = c.getTaskCounts(TaskCountFilterType::byTags);
    auto d = c.getTaskCounts(TaskCountFilterType::byProjects);
    test::waitFor(std::move(a));
    test::waitFor(std::move(b));
    test::waitFor(std::move(d));
    EXPECT_EQ(c.state().count(TaskCountFilterType::byTags, "G1"), 1);

    // A new task, then a finished sync: only the project counts follow.
    counted("NEW", 0, 1, "G1");
    // Taken before the event, so the later check measures only the passes caused by the sync.
    const int before = c.passes();
    sync->publish(SyncFinishedEvent{});
    ASSERT_TRUE(waitUntil([&] { return c.state().count(TaskCountFilterType::byProjects, "P1") == 2; }));
    EXPECT_EQ(c.passes(), before + 1);
    // NEW carries G1 and M1 as well, yet both counts stay at 1: a finished sync does not refresh
    // them.
    EXPECT_EQ(c.state().count(TaskCountFilterType::byTags, "G1"), 1);
    EXPECT_EQ(c.state().count(TaskCountFilterType::byMarkers, "M1"), 1);

    // Closed: nothing more is published and requests end at once.
    test::waitFor(c.close());
    // Counting again would give 2 for G1, since NEW is in the database; the 1 below shows that the
    // request did no work.
    test::waitFor(c.getTaskCounts(TaskCountFilterType::byTags));
    EXPECT_EQ(c.state().count(TaskCountFilterType::byTags, "G1"), 1);
}

TEST(OverviewTabBar, ScreensSetAndClearTheirKeys) {
    OverviewTabBarCubit bar;
    bar.openKanbanScreen(true, 1);
    bar.openSearchScreen(true, 1);
    // Clears key 1 of the kanban screen only; the search screen holds the same key and keeps it.
    // The key is removed and not stored as false, so the map ends up empty.
    bar.openKanbanScreen(false, 1);
    EXPECT_EQ(bar.state().showSearchScreen.keys(), QList<int>{1});
    EXPECT_TRUE(bar.state().showKanbanScreen.isEmpty());
    bar.updateShowTasksScreen(true, 3);
    // Tasks screens and the tags and colours screen exclude each other: opening this one drops key
    // 3, and opening a tasks screen below switches this one off.
    bar.openTagsAndColorsScreen(true);
    EXPECT_TRUE(bar.state().showTasksScreen.isEmpty());
    EXPECT_TRUE(bar.state().showTagsAndColorsScreen);
    bar.updateShowTasksScreen(true, 1);
    EXPECT_EQ(bar.state().showTasksScreen.keys(), QList<int>{1});
    EXPECT_FALSE(bar.state().showTagsAndColorsScreen);
    // A copy, not a reference, so the comparison below is with the state as it was before the
    // call.
    const OverviewTabBarState same = bar.state();
    bar.openKanbanScreen(false, 4); // an absent key: an equal state
    EXPECT_EQ(bar.state(), same);
}

} // namespace overview_cubits_test
