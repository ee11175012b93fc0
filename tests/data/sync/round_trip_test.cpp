// Local and server edits travel both ways through the loopback sync server, on real files.

#include "sync_fixture.h"

#include "data/repository/database/models/task_model.h"

namespace vel::test {
namespace {

const QString kRoundTripTask = QStringLiteral("0B8C7D1E-1111-4A2B-9C3D-000000000001");
const QString kOther = QStringLiteral("0B8C7D1E-1111-4A2B-9C3D-000000000002");

class RoundTrip : public SyncTest {
protected:
    // A task the server and this device both hold, after one full session.
    void seedTask(const QString &uid, const QString &name = QStringLiteral("Plan")) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(uid, {{"Name", name.toStdString()}, {"Comment", "first"}}));
        fullSession();
        ASSERT_EQ(taskValue(uid, "name").textOr(), name);
    }
};

TEST_F(RoundTrip, LocalEditGoesUpInPutAllAndItsSendFlagClears) {
    seedTask(kRoundTripTask);
    editTaskLocally(kRoundTripTask, QStringLiteral("Plan the trip"));
    auto answer = processAll();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->tasksResponse.listSendObjects->contains(kRoundTripTask));
    ASSERT_TRUE(putAll(*answer));
    // Listed twice: changed here, and asked for by the server.
    EXPECT_EQ(lastPutAll->tasks.size(), 2);
    EXPECT_EQ(server.record(kLogin, "tasks", kRoundTripTask.toStdString())->at("Name"), "Plan the trip");
    EXPECT_EQ(taskValue(kRoundTripTask, "needSendObject").intOr(-1), 0);
    EXPECT_GT(taskValue(kRoundTripTask, "usn").intOr(0), 0) << "the server's usn is stored";
}

TEST_F(RoundTrip, ServerEditComesDownInProcessAllAndInSessionChanges) {
    seedTask(kRoundTripTask);
    server.edit(kLogin, "tasks",
                FakeSyncServer::Json{{"UID", kRoundTripTask.toStdString()}, {"Name", "Renamed elsewhere"}});
    ASSERT_TRUE(processAll());
    EXPECT_EQ(taskValue(kRoundTripTask, "name").textOr(), "Renamed elsewhere");

    server.edit(kLogin, "tasks",
                FakeSyncServer::Json{{"UID", kRoundTripTask.toStdString()}, {"Comment", "from the phone"}});
    auto changes = sessionChanges();
    ASSERT_TRUE(changes);
    EXPECT_EQ(taskValue(kRoundTripTask, "comment").textOr(), "from the phone");
    // Cleared up to its order: the next pass brings nothing.
    auto again = sessionChanges();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->tasksResponse.listAddObjects->isEmpty());
}

TEST_F(RoundTrip, DeletionsTravelBothWaysWithTombstones) {
    seedTask(kRoundTripTask);
    seedTask(kOther, QStringLiteral("Other"));
    // Here: deleted with a tombstone, which lives until the PutAll answer acknowledges it.
    test::waitFor(db.deleteByUidsWithTombstones(QStringLiteral("Tasks"), {kRoundTripTask}, QStringLiteral("Task_rem")));
    ASSERT_EQ(count("SELECT count(*) FROM Task_rem"), 1);
    fullSession();
    EXPECT_TRUE(server.isDeleted(kLogin, "tasks", kRoundTripTask.toStdString()));
    EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE uid = ?", {kRoundTripTask}), 0);
    // There: deleted on the server, removed here whatever its flags.
    editTaskLocally(kOther, QStringLiteral("unsent"));
    server.remove(kLogin, "tasks", kOther.toStdString());
    ASSERT_TRUE(processAll());
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE uid = ?", {kOther}), 0);
}

// When the local edit happens relative to the server's edit, and whether both touch the same
// field: an unsent local edit is never overwritten, and the per-field versions decide on the server.
struct Interleaving {
    const char *name;
    bool localBefore;   // the local edit is made before the server's answer arrives
    bool localAfterPut; // the local edit is made after PutAll was built, before its answer
    bool sameField;
    const char *expectName;
    const char *expectComment;
    const char *expectServerName;
};

class Interleavings : public RoundTrip, public ::testing::WithParamInterface<Interleaving> {};

TEST_P(Interleavings, UnsentLocalEditIsNeverOverwritten) {
    const auto &c = GetParam();
    seedTask(kRoundTripTask);
    // The other device edits the name, or the comment.
    FakeSyncServer::Json remote{{"UID", kRoundTripTask.toStdString()}};
    if (c.sameField) remote["Name"] = "Server name";
    else remote["Comment"] = "Server comment";
    server.edit(kLogin, "tasks", remote);

    if (c.localBefore) editTaskLocally(kRoundTripTask, QStringLiteral("Local name"));
    auto answer = processAll();
    ASSERT_TRUE(answer);
    if (c.localBefore) {
        EXPECT_EQ(taskValue(kRoundTripTask, "name").textOr(), "Local name")
                << "the ProcessAll answer skipped the unsent row";
    }

    auto request = test::waitFor(
            builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid));
    if (c.localAfterPut) editTaskLocally(kRoundTripTask, QStringLiteral("Later local name"));
    auto put = test::waitFor(users->putAllRequest(request.toJson(), diag()));
    ASSERT_TRUE(put);
    test::waitFor(applier->syncDbFromPutAll(report, *put, session, timing, userUid));

    EXPECT_EQ(taskValue(kRoundTripTask, "name").textOr(), QString::fromLatin1(c.expectName));
    EXPECT_EQ(taskValue(kRoundTripTask, "comment").textOr(), QString::fromLatin1(c.expectComment));
    EXPECT_EQ(server.record(kLogin, "tasks", kRoundTripTask.toStdString())->at("Name"), c.expectServerName);
    if (c.localAfterPut) {
        EXPECT_EQ(taskValue(kRoundTripTask, "needSendObject").intOr(-1), 1) << "still waits to be sent";
    }
}

INSTANTIATE_TEST_SUITE_P(
        Table, Interleavings,
        ::testing::Values(
                // Same field, equal versions: the server's edit came first and stays; the answer brings it.
                Interleaving{"before_same", true, false, true, "Server name", "first", "Server name"},
                // Another field: both edits survive.
                Interleaving{"before_other", true, false, false, "Local name", "Server comment", "Local name"},
                // No local edit until PutAll was built: the later edit is kept and flagged, the server's stays there.
                Interleaving{"during_same", false, true, true, "Later local name", "first", "Server name"},
                Interleaving{"during_other", false, true, false, "Later local name", "Server comment", "Plan"},
                // No local edit at all: the server's edit comes down.
                Interleaving{"none_same", false, false, true, "Server name", "first", "Server name"}),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundTrip, LocalEditAfterTheServersEditWinsOnItsNewerVersion) {
    seedTask(kRoundTripTask);
    server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", kRoundTripTask.toStdString()}, {"Name", "Server name"}});
    ASSERT_TRUE(processAll());
    ASSERT_EQ(taskValue(kRoundTripTask, "name").textOr(), "Server name");
    // Edited after the server's version arrived: its field version is newer.
    editTaskLocally(kRoundTripTask, QStringLiteral("After"));
    fullSession();
    EXPECT_EQ(server.record(kLogin, "tasks", kRoundTripTask.toStdString())->at("Name"), "After");
    EXPECT_EQ(taskValue(kRoundTripTask, "name").textOr(), "After");
}

} // namespace
} // namespace vel::test
