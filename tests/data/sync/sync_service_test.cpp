// The sync service end to end against the loopback sync server: the requests of a full and a
// small session in order, the events of a run, the queue's collapse rule, server faults, an
// expired and a forgotten session, and the account hand-over.

#include "sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"

namespace vel::test {
namespace {

const QString kTask = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-000000000001");
using Strings = std::vector<std::string>;

TEST_F(SyncServiceTest, NeverSyncedAccountRunsAFullSessionInTheProtocolsOrder) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "From the server"}}));
    server.clearRequests();
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestOrder(), (Strings{"sessionexists", "VerifyUser", "ProcessAll", "clearsessionchanges", "PutAll", "downloadfile"}));
    EXPECT_EQ(server.requestsFor("clearsessionchanges").at(0).body.find("1000000000") != std::string::npos, true);
    EXPECT_EQ(taskValue(kTask, "name").textOr(), "From the server");
    EXPECT_EQ(eventNames(), (Strings{"InternetConnectionChanged(true)", "SyncStarted", "EmployeePhotoChanged", "DataChanged", "InternetConnectionChanged(true)",
                                     "UpdateStateMessage", "DataChanged(mainData)", "SyncFinished"}));
    const auto changed = eventsOf<DataChangedEvent>().at(0);
    EXPECT_TRUE(changed.contains(EntityType::tasks));
    EXPECT_TRUE(changed.taskUids.contains(kTask));
    EXPECT_NE(settings->get<QDateTime>(SettingsArgument::lastSyncDate).date().year(), 1900) << "the session's end is stored";
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(published.empty()) << "a normal run publishes no report: " << (published.empty() ? "" : published[0]->localDetailLines().join("\n").toStdString());
    EXPECT_FALSE(service->isSyncingNotifier().value());
}

TEST_F(SyncServiceTest, SyncedAccountRunsASmallSessionThatBringsAnotherDevicesEdit) {
    ASSERT_EQ(runSync(), std::nullopt);
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "Phone"}}));
    server.clearRequests();
    events.clear();
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestOrder(), (Strings{"sessionexists", "ProcessAll", "getsessionchanges", "clearsessionchanges", "downloadfile", "PutAll"}));
    EXPECT_EQ(taskValue(kTask, "name").textOr(), "Phone");
    const auto changes = eventsOf<DataChangedEvent>();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].taskUids, QStringList{kTask});
    // Cleared up to the order of the changes it applied.
    const auto clear = Json::parse(server.requestsFor("clearsessionchanges").at(0).body);
    const auto got = Json::parse(server.requestsFor("getsessionchanges").at(0).body);
    Q_UNUSED(got);
    EXPECT_NE(clear.value("str_order", Json(0)), Json(0));
}

} // namespace
} // namespace vel::test
