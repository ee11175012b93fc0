// Probes of the ways a change could be lost or come back: an edit that waits in the write queue
// while PutAll is built, the user's own record after a PutAll without an answer, a deleted task
// that an answer adds again, and an award that would lock the account out.

#include "sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"
#include "data/services/settings_service/settings_records.h"
#include "support/gate.h"

namespace vel::test {
namespace {

const QString kProbeTask = QStringLiteral("0B8C7D1E-3838-4A2B-9C3D-000000000001");

QCoro::Task<> holdUntil(Gate gate) { co_await gate; }

class LostChanges : public SyncTest {
protected:
    void seedTask(const QString &uid, const QString &name) {
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", name.toStdString()}}));
        fullSession();
        ASSERT_EQ(taskValue(uid, "name").textOr(), name);
    }
};

TEST_F(LostChanges, AnEditWaitingInTheQueueWhilePutAllIsBuiltGoesUpWithIt) {
    seedTask(kProbeTask, QStringLiteral("Plan"));
    editTaskLocally(kProbeTask, QStringLiteral("A"));
    auto answer = processAll();
    ASSERT_TRUE(answer);

    // The queue is held by a suspended job; edit "B" waits behind it, and the build's reads wait
    // for it in their turn: the request carries "B", never the "A" it replaced.
    Gate gate;
    auto hold = db.queue().add([gate](sqlite::Connection &) { return holdUntil(gate); });
    auto edit = db.queue().add([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'B', nameUsn = nameUsn + 1, usn = 0 WHERE uid = ?"),
                  {kProbeTask});
    });
    bool built = false;
    std::optional<PutAllRequest> request;
    auto build = [&]() -> QCoro::Task<> {
        auto job = builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid);
        request = co_await std::move(job);
        built = true;
    };
    auto building = build();
    pump(20);
    EXPECT_FALSE(built) << "the build waits for the queue";
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return built; }));
    test::waitFor(std::move(hold));
    test::waitFor(std::move(edit));
    ASSERT_FALSE(request->tasks.isEmpty());
    EXPECT_EQ(request->tasks.front().name, QStringLiteral("B"));

    // The answer for "B" arrives and is applied: the server has it and nothing waits any more.
    auto put = test::waitFor(users->putAllRequest(request->toJson(), diag()));
    ASSERT_TRUE(put);
    test::waitFor(applier->syncDbFromPutAll(report, *put, session, timing, userUid));
    EXPECT_EQ(taskValue(kProbeTask, "name").textOr(), QStringLiteral("B"));
    EXPECT_EQ(server.record(kLogin, "tasks", kProbeTask.toStdString())->value("Name", std::string()), "B");
    fullSession();
    EXPECT_EQ(taskValue(kProbeTask, "name").textOr(), QStringLiteral("B"));
    EXPECT_EQ(taskValue(kProbeTask, "needSendObject").intOr(-1), 0);
}

// An edit that lands after the build read its rows and before it took their send flags down keeps
// its flag: the request carries the row as read, and the edit goes up with the next one.
TEST_F(LostChanges, AnEditBetweenTheBuildsReadAndItsFlagResetKeepsItsFlag) {
    seedTask(kProbeTask, QStringLiteral("Plan"));
    editTaskLocally(kProbeTask, QStringLiteral("A"));
    auto answer = processAll();
    ASSERT_TRUE(answer);

    bool built = false;
    std::optional<PutAllRequest> request;
    auto build = [&]() -> QCoro::Task<> {
        auto job = builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid);
        request = co_await std::move(job);
        built = true;
    };
    auto building = build();
    // The build's read is queued first; the edit waits behind a held job, ahead of the flag reset.
    Gate gate;
    auto hold = db.queue().add([gate](sqlite::Connection &) { return holdUntil(gate); });
    auto edit = db.queue().add([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'B', nameUsn = nameUsn + 1, usn = 0, needSendObject = 1 "
                                 "WHERE uid = ?"),
                  {kProbeTask});
    });
    pump(50);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return built; }));
    test::waitFor(std::move(hold));
    test::waitFor(std::move(edit));
    ASSERT_FALSE(request->tasks.isEmpty());
    ASSERT_EQ(request->tasks.front().name, QStringLiteral("A")) << "the edit came after the build's read";
    EXPECT_EQ(taskValue(kProbeTask, "name").textOr(), QStringLiteral("B"));
    EXPECT_EQ(taskValue(kProbeTask, "needSendObject").intOr(-1), 1) << "the edit still waits to go up";
}

TEST_F(LostChanges, AFailedPutAllMarksAgainExactlyTheRowsItsBuildCleared) {
    seedTask(kProbeTask, QStringLiteral("Plan"));
    const QString untouched = QStringLiteral("0B8C7D1E-3838-4A2B-9C3D-000000000002");
    seedTask(untouched, QStringLiteral("Other"));
    editTaskLocally(kProbeTask, QStringLiteral("Unsent"));
    // The user's own record, edited here, and a row with usn 0 but no change of this device.
    db.database().execute(QStringLiteral("UPDATE Users SET title = 'Me, renamed', usn = 0 WHERE uid = ?"), {userUid});
    db.database().execute(QStringLiteral("UPDATE Tasks SET usn = 0, needSendObject = 0 WHERE uid = ?"), {untouched});
    ASSERT_EQ(count("SELECT needSendObject FROM Users WHERE uid = ?", {userUid}), 1);
    auto answer = processAll();
    ASSERT_TRUE(answer);
    test::waitFor(builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid));
    ASSERT_EQ(count("SELECT needSendObject FROM Users WHERE uid = ?", {userUid}), 0);
    // No answer: what the build cleared is marked again, and nothing else.
    test::waitFor(builder->flagUnsentRowsAgain());
    EXPECT_EQ(count("SELECT needSendObject FROM Users WHERE uid = ?", {userUid}), 1);
    EXPECT_EQ(taskValue(kProbeTask, "needSendObject").intOr(-1), 1);
    EXPECT_EQ(taskValue(untouched, "needSendObject").intOr(-1), 0);
}

TEST_F(LostChanges, ARenumberingOfHundredsOfTasksGoesUpWholeAndAFailedOneIsMarkedAgainWhole) {
    // More rows than one statement's chunk: each is sent, its flag comes down, and a PutAll
    // without an answer marks every one of them again.
    constexpr int kTasks = 900;
    auto uidOf = [](int i) {
        return QStringLiteral("0B8C7D1E-3838-4A2B-9C3D-%1").arg(i + 100, 12, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < kTasks; ++i)
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(i), {{"Name", "Task"}}));
    fullSession();
    db.database().execute(QStringLiteral("UPDATE Tasks SET orderNew = 1000 - rowid, orderNewUsn = orderNewUsn + 1, "
                                         "usn = 0, needSendObject = 1"));
    auto answer = processAll();
    ASSERT_TRUE(answer);
    auto request = test::waitFor(
            builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid));
    QSet<QString> sent;
    for (const auto &t : request.tasks) sent.insert(t.uid);
    for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(sent.contains(uidOf(i))) << i;
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tasks WHERE needSendObject = 1")), 0);
    test::waitFor(builder->flagUnsentRowsAgain());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tasks WHERE needSendObject = 1")), int(sent.size()));
}

// The flags of a renumbering come down chunk by chunk without reading the rows back while nothing
// was written since the build's read; an edit that waited in the queue is seen in whichever chunk
// holds its row, also the last one, and keeps its flag.
TEST_F(LostChanges, AnEditWaitingWhileARenumberingIsBuiltKeepsItsFlagInTheLastChunk) {
    constexpr int kTasks = 900;
    for (int i = 0; i < kTasks; ++i)
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(
                            QStringLiteral("0B8C7D1E-3838-4A2B-9C3D-%1").arg(i + 100, 12, 10, QLatin1Char('0')),
                            {{"Name", "Task"}}));
    fullSession();
    db.database().execute(QStringLiteral("UPDATE Tasks SET orderNew = 1000 - rowid, orderNewUsn = orderNewUsn + 1, "
                                         "usn = 0, needSendObject = 1"));
    // The row read last, in the build's last chunk.
    const QString last =
            db.database()
                    .scalar(QStringLiteral("SELECT uid FROM Tasks WHERE usn = 0 ORDER BY rowid DESC LIMIT 1"))
                    .textOr();
    auto answer = processAll();
    ASSERT_TRUE(answer);
    bool built = false;
    std::optional<PutAllRequest> request;
    auto build = [&]() -> QCoro::Task<> {
        auto job = builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid);
        request = co_await std::move(job);
        built = true;
    };
    auto building = build();
    Gate gate;
    auto hold = db.queue().add([gate](sqlite::Connection &) { return holdUntil(gate); });
    auto edit = db.queue().add([last](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'Edited', nameUsn = nameUsn + 1 WHERE uid = ?"), {last});
    });
    pump(50);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return built; }));
    test::waitFor(std::move(hold));
    test::waitFor(std::move(edit));
    QSet<QString> sent;
    for (const auto &t : request->tasks) {
        sent.insert(t.uid);
        if (t.uid == last) {
            EXPECT_EQ(t.name, QStringLiteral("Task")) << "the edit came after the build's read";
        }
    }
    ASSERT_EQ(sent.size(), kTasks);
    EXPECT_EQ(taskValue(last, "needSendObject").intOr(-1), 1) << "the edit still waits to go up";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tasks WHERE needSendObject = 1")), 1);
    test::waitFor(builder->flagUnsentRowsAgain());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tasks WHERE needSendObject = 1")), kTasks);
}

TEST_F(LostChanges, ADeletedTaskWhoseTombstoneWaitsIsNotAddedBackByAnAnswer) {
    seedTask(kProbeTask, QStringLiteral("Plan"));
    test::waitFor(db.deleteByUidsWithTombstones(QStringLiteral("Tasks"), {kProbeTask}, QStringLiteral("Task_rem")));
    // The server still has the task (the PutAll that carries the deletion has not gone up): the
    // ProcessAll answer of a full session adds it, in another case too.
    server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", kProbeTask.toStdString()}, {"Name", "Renamed"}});
    ASSERT_TRUE(processAll());
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kProbeTask}), 0);
    server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", kProbeTask.toStdString()}, {"Name", "Again"}});
    ASSERT_TRUE(sessionChanges());
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kProbeTask}), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), 1);
    // Once the deletion went up and was acknowledged, it is gone on both sides.
    fullSession();
    EXPECT_TRUE(server.isDeleted(kLogin, "tasks", kProbeTask.toStdString()));
    EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kProbeTask}), 0);
}

class LostChangesOfSessions : public SyncServiceTest {};

TEST_F(LostChangesOfSessions, TheUsersOwnNameSurvivesAFailedPutAllAndTheNextFullSession) {
    ASSERT_EQ(runSync(SyncRequest{.isFullSync = true}), std::nullopt);
    ASSERT_EQ(count("SELECT count(*) FROM Users WHERE uid = ?", {userUid}), 1);
    db.database().execute(QStringLiteral("UPDATE Users SET title = 'Me, renamed', titleUsn = titleUsn + 1, "
                                         "phone = '+100', phoneUsn = phoneUsn + 1, usn = 0 WHERE uid = ?"),
                          {userUid});
    {
        server.fail("PutAll", FakeSyncServer::Fault::Status500, 3);
        ScopedFakeTime time;
        EXPECT_NE(runSyncWithFakeTime(time.timers, 0, SyncRequest{.isFullSync = true}), std::nullopt);
        server.http().clearScripted(); // a status fault is not retried: its later copies go unused
    }
    ASSERT_EQ(runSync(SyncRequest{.isFullSync = true}), std::nullopt);
    const DbRows me = db.database().query(QStringLiteral("SELECT title, phone FROM Users WHERE uid = ?"), {userUid});
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me.front().value(QStringLiteral("title")).textOr(), QStringLiteral("Me, renamed"));
    EXPECT_EQ(me.front().value(QStringLiteral("phone")).textOr(), QStringLiteral("+100"));
    const auto there = server.record(kLogin, "emps", "current_user");
    ASSERT_TRUE(there);
    EXPECT_EQ(there->value("Title", std::string()), "Me, renamed");
}

TEST_F(LostChangesOfSessions, AReachedAwardLeavesTheAccountOpenToTheNextSignIn) {
    // An achievement reached here (as completing tasks reaches one): its award goes up.
    AchievementData data = settings->get<AchievementData>(SettingsArgument::achievementData);
    ASSERT_FALSE(data.items.isEmpty());
    data.items[0] = data.items[0].copyWith(data.items[0].completedValue);
    test::waitFor(settings->updateParameter(SettingsArgument::achievementData, data, false));
    ASSERT_EQ(runSync(SyncRequest{.isFullSync = true}), std::nullopt);
    EXPECT_EQ(server.awards(kLogin).size(), 1u);
    // The account's awards on the server stay readable: the next full session (as a sign-in on
    // another computer) verifies the user without a failure.
    EXPECT_EQ(runSync(SyncRequest{.isFullSync = true}), std::nullopt);
}

} // namespace
} // namespace vel::test
