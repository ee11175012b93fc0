// A user's story against the loopback server: what another device does reaches this one in the
// next small session.

#include "data/sync/sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"

namespace vel::test {
namespace {

TEST_F(SyncStoryTest, GivenSyncedTasksWhenAnotherDeviceCompletesOneThenTheNextSmallSessionShowsItCompleted) {
    // Given a signed-in account on the server with two open tasks, synchronised here.
    const QString done = QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-000000000001");
    const QString open = QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-000000000002");
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(done, {{"Name", "Book the flight"}, {"Status", "0"}}));
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(open, {{"Name", "Pack"}, {"Status", "0"}}));
    ASSERT_EQ(runSync(), std::nullopt);
    ASSERT_EQ(taskValue(done, "status").intOr(-1), 0);

    // When another device completes one of them.
    server.edit(kLogin, "tasks",
                FakeSyncServer::Json{
                        {"UID", done.toStdString()}, {"Status", "1"}, {"CompleteTime", "02.02.2025 09:30:00"}});
    events.clear();
    server.clearRequests();
    ASSERT_EQ(runSync(), std::nullopt);

    // Then within that one small session the local row shows it completed, and the lists hear of it.
    EXPECT_EQ(server.requestsFor("VerifyUser").size(), 0u) << "a small session";
    EXPECT_EQ(taskValue(done, "status").intOr(-1), 1);
    EXPECT_EQ(taskValue(open, "status").intOr(-1), 0);
    const auto changes = eventsOf<DataChangedEvent>();
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.front().taskUids.contains(done));
}

// The side column's figures are kept while the file holds what they counted: another device's
// renames cost no recount, its completion does, and a session without any own photo shows none new.
TEST_F(SyncStoryTest, GivenCountedTasksWhenAnotherDeviceRenamesThemThenNothingIsCountedAgainUntilOneIsCompleted) {
    // Given three open tasks synchronised here, one a sub-task, and a figure of the open ones read.
    const QString a = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000001");
    const QString b = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000002");
    const QString sub = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000003");
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(a, {{"Name", "Write"}, {"Status", "0"}}));
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(b, {{"Name", "Send"}, {"Status", "0"}}));
    server.edit(kLogin, "tasks",
                serverRecord<TaskResponse>(sub, {{"Name", "Sign"}, {"Status", "0"}, {"UIDParent", a.toStdString()}}));
    ASSERT_EQ(runSync(), std::nullopt);
    int counted = 0;
    auto openTasks = [&]() {
        return test::waitFor(db.keptFigureRead(QStringLiteral("open tasks"), [&counted](sqlite::Connection &c) {
            ++counted;
            return c.scalar(QStringLiteral("SELECT count(*) FROM Tasks WHERE canShowTask = 1 AND status != 1"))
                    .intOr(-1);
        }));
    };
    ASSERT_EQ(openTasks(), 3);

    // When another device renames all three, then the next session stores the names and the
    // figure is answered as it was, without counting.
    for (const QString &uid : {a, b, sub})
        server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", uid.toStdString()}, {"Name", "Renamed"}});
    events.clear();
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(taskValue(sub, "name").textOr(), QStringLiteral("Renamed"));
    EXPECT_EQ(taskValue(sub, "canShowTask").intOr(-1), 1);
    counted = 0;
    EXPECT_EQ(openTasks(), 3);
    EXPECT_EQ(counted, 0) << "a rename changes no figure";
    EXPECT_TRUE(eventsOf<EmployeePhotoChangedEvent>().empty()) << "no photo before, none now";

    // When it completes the parent, then its sub-task is hidden with it, and the figure follows.
    server.edit(
            kLogin, "tasks",
            FakeSyncServer::Json{{"UID", a.toStdString()}, {"Status", "1"}, {"CompleteTime", "02.02.2025 09:30:00"}});
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(taskValue(sub, "canShowTask").intOr(-1), 0);
    counted = 0;
    EXPECT_EQ(openTasks(), 1);
    EXPECT_EQ(counted, 1);
}

} // namespace
} // namespace vel::test
