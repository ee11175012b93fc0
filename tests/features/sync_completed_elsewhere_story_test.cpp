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

} // namespace
} // namespace vel::test
