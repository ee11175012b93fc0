// The sync service end to end against the loopback sync server: the requests of a full and a
// small session in order, the events of a run, the queue's collapse rule, server faults, an
// expired and a forgotten session, and the account hand-over.

#include "sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"
#include "domain/models/elements/message_element.h"

#include <algorithm>

namespace vel::test {
namespace {

const QString kTask = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-000000000001");
using Strings = std::vector<std::string>;

// No test step marks the account as synced here, so the stored date is still the one from 1900 and
// the service chooses a full session by itself. The server's task is edited before the run and the
// request log is emptied after that, so the order below holds the run's own requests and nothing
// from the set-up.
TEST_F(SyncServiceTest, NeverSyncedAccountRunsAFullSessionInTheProtocolsOrder) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "From the server"}}));
    server.clearRequests();
    ASSERT_EQ(runSync(), std::nullopt);
    // A full session clears the server's change list before PutAll and does not ask for
    // getsessionchanges. The small session further down asks for the changes first and clears them
    // afterwards, so the two orders must not be merged.
    EXPECT_EQ(server.requestOrder(),
              (Strings{"sessionexists", "VerifyUser", "ProcessAll", "clearsessionchanges", "PutAll", "downloadfile"}));
    EXPECT_EQ(server.requestsFor("clearsessionchanges").at(0).body.find("1000000000") != std::string::npos, true);
    EXPECT_EQ(taskValue(kTask, "name").textOr(), "From the server");
    // The account has no photo on the server and had none here: asked for, none is announced.
    EXPECT_EQ(
            eventNames(),
            (Strings{"InternetConnectionChanged(true)", "SyncStarted", "DataChanged", "InternetConnectionChanged(true)",
                     "UpdateStateMessage", "DataChanged(mainData)", "SyncFinished"}));
    // The run sends two DataChanged events. The first carries the uids of what was applied; the
    // later one names mainData alone. Index 0 is therefore the one to look into, and at() throws
    // instead of reading past the end when no event came.
    const auto changed = eventsOf<DataChangedEvent>().at(0);
    EXPECT_TRUE(changed.contains(EntityType::tasks));
    EXPECT_TRUE(changed.taskUids.contains(kTask));
    EXPECT_NE(settings->get<QDateTime>(SettingsArgument::lastSyncDate).date().year(), 1900)
            << "the session's end is stored";
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(published.empty()) << "a normal run publishes no report: "
                                   << (published.empty() ? ""
                                                         : published[0]->localDetailLines().join("\n").toStdString());
    EXPECT_FALSE(service->isSyncingNotifier().value());
}

TEST_F(SyncServiceTest, NothingIsSentFromAFileLeftByACrashThatItsCheckFindsDamaged) {
    // The account's file with many pages of rows, copied with its log while open (as a crash
    // leaves it), its middle then damaged: it opens, and its check runs beside the opening.
    db.database().exec("CREATE TABLE payload (a TEXT)");
    // 8000 rows of 400 characters come to more than 3 MB, so the middle of the file lies far from
    // the header and schema pages at its start. One transaction spares a commit for each row.
    db.database().transaction([&] {
        for (int i = 0; i < 8000; ++i) db.database().execute("INSERT INTO payload VALUES (?)", {QString(400, u'p')});
    });
    // In write-ahead mode new pages stay in the log until a checkpoint. This one moves them into
    // the main file and empties the log; without it the copied main file could be too small for
    // its middle to fall among the payload pages. The insert after it gives the log one change of
    // its own, so there is a log to copy.
    db.database().query("PRAGMA wal_checkpoint(TRUNCATE)");
    db.database().execute("INSERT INTO payload VALUES ('in the log')");
    const QString folder = env.path(QStringLiteral("crashed"));
    const QString file = folder + QStringLiteral("/local_database.db");
    QDir().mkpath(folder);
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::copy(db.databaseFile() + suffix, file + suffix));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Three pages' length, 12288 bytes, is overwritten in place from the halfway point. The
        // size stays the same and the start of the file is untouched, which is what lets it open
        // while its content fails a check.
        f.seek(f.size() / 2);
        f.write(QByteArray(3 * 4096, '\xA5'));
    }
    SqfliteService crashed;
    crashed.setLegacyDatabasesFolder({});
    crashed.setCheckOffLoop(true);
    test::waitFor(crashed.initDatabase(folder));
    // This second service shares the identity, settings and helper of the fixture and differs in
    // its database. The fixture's subscription belongs to its own service, so the events of this
    // one are not recorded, and runSync cannot be used because it drives that service too.
    auto syncing = makeService(&crashed);
    syncing->init();
    server.clearRequests();
    std::optional<QString> failure;
    try {
        test::waitFor(syncing->sync(SyncRequest{}), 20000);
    } catch (const AppError &e) {
        failure = e.message();
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("damaged"))) << failure->toStdString();
    EXPECT_TRUE(server.requestOrder().empty());
    // The service holds a plain pointer to the crashed database, so it has to go first.
    syncing.reset();
}

TEST_F(SyncServiceTest, SyncedAccountRunsASmallSessionThatBringsAnotherDevicesEdit) {
    // The first run stores the last-sync date, and that makes the second one small. The edit comes
    // between them: made earlier, it would have arrived with the full session and left no change
    // for the small one to fetch.
    ASSERT_EQ(runSync(), std::nullopt);
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "Phone"}}));
    server.clearRequests();
    events.clear();
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestOrder(),
              (Strings{"sessionexists", "ProcessAll", "getsessionchanges", "clearsessionchanges", "downloadfile",
                       "PutAll"}));
    EXPECT_EQ(taskValue(kTask, "name").textOr(), "Phone");
    const auto changes = eventsOf<DataChangedEvent>();
    // The closing mainData event is counted here as well, so one applied batch gives two events.
    // The first must name just the edited task.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].taskUids, QStringList{kTask});
    // Cleared up to the order of the changes it applied.
    const auto clear = Json::parse(server.requestsFor("clearsessionchanges").at(0).body);
    const auto got = Json::parse(server.requestsFor("getsessionchanges").at(0).body);
    Q_UNUSED(got);
    // A missing str_order reads as 0, so this fails both when the key was left out and when it was
    // sent as zero.
    EXPECT_NE(clear.value("str_order", Json(0)), Json(0));
}

// A request started without waiting for it.
struct Started {
    // Both fields are written by the wrapper coroutine when the request ends, which can be long
    // after the starting call returned. The object must therefore stay at one address until then.
    std::exception_ptr error;
    bool done = false;
    // Filled in after construction, because the wrapper needs the two fields above to exist before
    // it starts.
    std::optional<QCoro::Task<>> runner;
};

TEST_F(SyncServiceTest, QueueRunsOneAndKeepsOnlyTheNewestTwoWaiting) {
    markSynced();
    Gate gate;
    // The fixture's reload callback counts itself and then waits at this gate, so reloads == 1
    // means the first run has finished its exchange with the server and is parked. Copies of a
    // gate share one state: opening the local one releases the copy stored here and the copy the
    // callback took.
    holdReload = gate;
    // Held by pointer because the running wrappers refer to error and done inside each element; a
    // vector of plain values would move them when it grows.
    std::vector<std::unique_ptr<Started>> calls;
    auto start = [&] {
        auto c = std::make_unique<Started>();
        c->runner.emplace(detail::captureVoid(service->sync({}), c->error, c->done));
        calls.push_back(std::move(c));
    };
    start();
    ASSERT_TRUE(waitUntil([&] { return reloads == 1; }, 10000)) << "the first run is held in its follow-up steps";
    // Each request reads its sync session on the database thread before it queues.
    start();
    // Two requests fit behind the held run. Calls are numbered from 0, so 0 runs and 1 and 2 wait.
    // The fourth request pushes out 1 and leaves 2 and 3; the fifth pushes out 2 and leaves 3 and
    // 4. A dropped caller completes at once, while the count stays at two.
    start();
    EXPECT_TRUE(waitUntil([&] { return service->pendingCount() == 2; }));
    EXPECT_FALSE(calls[1]->done);
    start(); // the first waiting request completes, unrun
    EXPECT_TRUE(waitUntil([&] { return calls[1]->done; }));
    EXPECT_FALSE(calls[2]->done);
    start(); // and the second
    EXPECT_TRUE(waitUntil([&] { return calls[2]->done; }));
    EXPECT_EQ(service->pendingCount(), 2);
    EXPECT_TRUE(service->isSyncing());
    // The gate stays open, so the two queued runs pass the same reload step without being held.
    // Calls 0, 3 and 4 reach the server, which gives three ProcessAll requests and three
    // SyncFinished events against five SyncStarted ones.
    gate.open();
    ASSERT_TRUE(waitUntil(
            [&] { return std::all_of(calls.begin(), calls.end(), [](const auto &c) { return c->done; }); }, 20000));
    for (const auto &c : calls) EXPECT_FALSE(c->error);
    EXPECT_EQ(server.requestsFor("ProcessAll").size(), 3u) << "the held run, then the third and fourth requests";
    EXPECT_EQ(eventsOf<SyncStartedEvent>().size(), 5u) << "dropped requests had started too";
    EXPECT_EQ(eventsOf<SyncFinishedEvent>().size(), 3u);
    EXPECT_FALSE(service->isSyncingNotifier().value());
}

// A service that goes while its run is held in a follow-up step: the run wakes to nothing of it
// (its events, its counts and its queue went with it; the sanitizer build sees any touch) and its
// caller completes.
TEST_F(SyncServiceTest, ARunWhoseServiceWentWhileItWaitedTouchesNothingOfItWhenItWakes) {
    markSynced();
    Gate gate;
    holdReload = gate;
    Started call;
    call.runner.emplace(detail::captureVoid(service->sync({}), call.error, call.done));
    ASSERT_TRUE(waitUntil([&] { return reloads == 1; }, 10000)) << "the run is held in its follow-up steps";
    subscription.cancel();
    // The service is destroyed while its coroutine is suspended. The reload callback copied the
    // gate into its own frame, so opening the local gate still wakes the run after the service has
    // gone. TearDown allows for the empty pointer.
    service.reset();
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return call.done; }));
}

// The reachability callback answers false. The caller sees an ordinary completion, not a failure,
// and the one trace of the skipped run is the connection event: no SyncStarted and no
// SyncFinished.
TEST_F(SyncServiceTest, UnreachableServerSkipsTheRequestAndSaysSo) {
    reachable = false;
    server.clearRequests();
    EXPECT_EQ(runSync(), std::nullopt);
    EXPECT_TRUE(server.requestOrder().empty());
    EXPECT_EQ(eventNames(), (Strings{"InternetConnectionChanged(false)"}));
}

using Fault = FakeSyncServer::Fault;
// One row of the fault table. The name becomes the test's suffix, and the message is compared as a
// prefix because the full text may go on with details of the failure.
struct FaultCase {
    const char *name;
    Fault fault;
    const char *messageStart;
};

class SyncServiceFaults : public SyncServiceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SyncServiceFaults, FailTheRequestWithTheirTextAfterTheClosingEvents) {
    const auto &c = GetParam();
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask));
    // VerifyUser stores the members before ProcessAll; the synchronised data must stay as it was.
    auto data = [this] {
        auto tables = snapshot();
        tables.erase(QStringLiteral("Employees"));
        return tables;
    };
    const auto before = data();
    // The fault is set for three answers because the HTTP client retries; with a single one a
    // retry could succeed and the run would not fail. The last value is the delay of a stalled
    // answer in milliseconds.
    server.fail("ProcessAll", c.fault, 3, 3000);
    ScopedFakeTime time;
    // A stalled answer arrives after 3000 ms of real time. After 1500 ms without progress the
    // helper moves the fake clock to the client's time-out, so the time-out comes before the
    // answer. The other faults answer at once and pass 0, which lets fake time cross just the
    // short retry pauses.
    const auto failure = runSyncWithFakeTime(time.timers, c.fault == Fault::Stall ? 1500 : 0);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QString::fromLatin1(c.messageStart))) << failure->toStdString();
    EXPECT_TRUE(data() == before) << "nothing was applied";
    const auto names = eventNames();
    ASSERT_GE(names.size(), 2u);
    // Even a failed run sends its closing pair, so listeners can leave their syncing state. The
    // size check above must stop the test first, since end() - 2 is invalid on a shorter list.
    EXPECT_EQ((Strings{names.end() - 2, names.end()}), (Strings{"DataChanged(mainData)", "SyncFinished"}));
    EXPECT_TRUE(std::find(names.begin(), names.end(), "UpdateStateMessage") == names.end());
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]->outcome, DiagnosticOutcome::error);
    EXPECT_EQ(server.requestsFor("PutAll").size(), 0u) << "the session stopped at ProcessAll";
}

// The lambda builds each test's name from its row. GoogleTest accepts letters, digits and
// underscores there, so a new row's name must keep to them.
INSTANTIATE_TEST_SUITE_P(Table, SyncServiceFaults,
                         ::testing::Values(FaultCase{"html503", Fault::Html503, "Server is not available"},
                                           FaultCase{"status500", Fault::Status500,
                                                     "Error in _isolateProcessAllRequest [SyncIsolateHelper] "},
                                           FaultCase{"drop", Fault::Drop, "Process All is null"},
                                           FaultCase{"stall", Fault::Stall,
                                                     "DioException [receiveTimeout] in isolateProcessAllRequest"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SyncServiceTest, AVerifyUserTransportFailureEndsTheRunWithItsStepNamedInTheLog) {
    server.fail("VerifyUser", Fault::Stall, 3, 3000);
    ScopedFakeTime time;
    const auto failure = runSyncWithFakeTime(time.timers, 1500);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(
            QStringLiteral("DioException [receiveTimeout] in isolateVerifyUser [SyncIsolateHelper]")))
            << failure->toStdString();
    EXPECT_EQ(server.requestsFor("ProcessAll").size(), 0u);
}

TEST_F(SyncServiceTest, CreateSessionCodeThreeEndsInAuthExpiredWithoutASession) {
    // With the session forgotten, sessionexists denies it and the service asks for a new one. The
    // scripted CreateSession answer then refuses, and the run stops before VerifyUser.
    server.forgetSession(sessionId.toStdString());
    server.answerNext("CreateSession", Json{{"uid_session", ""}, {"error_code", 3}, {"error_string", "expired"}});
    server.clearRequests();
    EXPECT_EQ(runSync(), std::nullopt) << "an expired session is no failure of the request";
    EXPECT_EQ(server.requestOrder(), (Strings{"sessionexists", "CreateSession"}));
    EXPECT_EQ(eventsOf<AuthExpiredEvent>().size(), 1u);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]->outcome, DiagnosticOutcome::error);
    EXPECT_EQ(identity.session, sessionId) << "nothing stored";
}

// The server's own VerifyUser answer for this account, with another code.
Json verifyAnswer(SyncServiceTest &t, AuthService &auth, SettingsService &settings, int code) {
    Q_UNUSED(t);
    // A real answer is fetched first so that the body is complete and decodes; changing the code
    // alone then tests the code and not a malformed answer. The call is itself a VerifyUser
    // request: made after answerNext it would use up the scripted answer, so callers fetch the
    // body beforehand.
    auto answer =
            test::waitFor(auth.verifyUser(QString::fromStdString("owner@example.com"), QStringLiteral("secret-pass"),
                                          std::nullopt, &settings, nullptr, nullptr));
    Json body = answer.toJson();
    body["error_code"] = code;
    return body;
}

TEST_F(SyncServiceTest, VerifyUserCodeThreeEndsInAuthExpiredAndTheRunEndsNormally) {
    server.answerNext("VerifyUser", verifyAnswer(*this, *auth, *settings, 3));
    EXPECT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(eventsOf<AuthExpiredEvent>().size(), 1u);
    EXPECT_EQ(server.requestsFor("ProcessAll").size(), 0u);
    EXPECT_EQ(eventsOf<SyncFinishedEvent>().size(), 1u);
}

TEST_F(SyncServiceTest, ShortVerifyUserRefusalsAreTheRefusalsTheyName) {
    // An accepted answer must be whole: code 0 alone is a decode failure of the run.
    server.answerNext("VerifyUser", Json{{"error_code", 0}});
    EXPECT_NE(runSync(), std::nullopt);
    EXPECT_EQ(eventsOf<AuthExpiredEvent>().size(), 0u);
    // A refusal with its code and text only is that refusal.
    server.answerNext("VerifyUser", Json{{"error_code", 3}, {"error_string", "expired"}});
    EXPECT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(eventsOf<AuthExpiredEvent>().size(), 1u);
    EXPECT_EQ(server.requestsFor("ProcessAll").size(), 0u);
}

TEST_F(SyncServiceTest, ForgottenSessionIsRenewedAndTheSessionIsFull) {
    // Marked as synced, the account would get a small session, which skips VerifyUser. Seeing
    // VerifyUser right after CreateSession therefore shows that the new session forced a full one.
    markSynced();
    server.forgetSession(sessionId.toStdString());
    server.clearRequests();
    EXPECT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestOrder().at(1), "CreateSession");
    EXPECT_EQ(server.requestOrder().at(2), "VerifyUser") << "a new session is always full";
    ASSERT_TRUE(identity.session);
    EXPECT_NE(*identity.session, sessionId);
    EXPECT_EQ(renewals, 1);
}

TEST_F(SyncServiceTest, SessionUnknownDuringTheRunIsRetriedOnceFullWithANewSession) {
    markSynced();
    const Json verify25 = verifyAnswer(*this, *auth, *settings, 25);
    // Scripted once: the first pass receives code 25, and the retry receives the server's own
    // answer and goes through.
    server.answerNext("VerifyUser", verify25);
    // The full session is asked for explicitly, because the account is marked as synced and a
    // small session would not send the VerifyUser request that carries the scripted code.
    EXPECT_EQ(runSync({.isFullSync = true}), std::nullopt);
    EXPECT_EQ(server.requestsFor("CreateSession").size(), 1u);
    EXPECT_EQ(server.requestsFor("PutAll").size(), 1u) << "only the retry reached PutAll";
    // A run that succeeds on its retry still publishes one report, listing both passes.
    // SyncStarted is likewise sent once for each pass, not once for the request.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]->passes, (QStringList{"full", "full"}));
    EXPECT_EQ(published[0]->outcome, DiagnosticOutcome::recovered);
    EXPECT_EQ(eventsOf<SyncStartedEvent>().size(), 2u);

    // Unknown again in the retry: the request fails.
    published.clear();
    // Two scripted answers cover the first pass and its retry. There is no third pass, so the
    // request ends with the retry-exceeded failure.
    server.answerNext("VerifyUser", verify25, 2);
    const auto failure = runSync({.isFullSync = true});
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "SyncSessionRetryExceededException");
}

TEST_F(SyncServiceTest, SuspendedAccountDoesNothingUntilResumed) {
    // Unlike an unreachable server, a suspended account gives no event at all, not even one about
    // the connection.
    test::waitFor(service->suspendAccount());
    server.clearRequests();
    EXPECT_EQ(runSync(), std::nullopt);
    EXPECT_TRUE(server.requestOrder().empty());
    EXPECT_TRUE(events.empty());
    service->resumeAccount();
    EXPECT_EQ(runSync(), std::nullopt);
    EXPECT_FALSE(server.requestOrder().empty());
}

// The account ends while its run waits for the server: the answer is no longer awaited, the
// follow-up steps of the session are left out, the run still closes, the waiting request ends
// unrun, and the hand-over waits for exactly that.
TEST_F(SyncServiceTest, AnAccountEndedDuringARunCancelsItsRequestAndSkipsItsFollowUp) {
    markSynced();
    // The answer would come long after the hand-over below has to be done.
    server.fail("ProcessAll", Fault::Stall, 1, 25000);
    Started running, waiting;
    running.runner.emplace(detail::captureVoid(service->sync({}), running.error, running.done));
    ASSERT_TRUE(waitUntil([&] { return !server.requestsFor("ProcessAll").empty(); }, 10000));
    waiting.runner.emplace(detail::captureVoid(service->sync({}), waiting.error, waiting.done));
    ASSERT_TRUE(waitUntil([&] { return service->pendingCount() == 1; }));
    // Cleared once the second request is queued, so what remains are the events of the ending
    // itself: one closing pair, from the run that was cut short, and none from the waiting
    // request.
    events.clear();
    test::waitFor(service->suspendAccount(), 15000);
    EXPECT_FALSE(service->isSyncing());
    EXPECT_TRUE(waitUntil([&] { return running.done && waiting.done; }));
    EXPECT_FALSE(running.error) << "a cancelled run of an ended account is no failure of its caller";
    EXPECT_FALSE(waiting.error);
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(eventNames(), (Strings{"DataChanged(mainData)", "SyncFinished"}));
    EXPECT_TRUE(published.empty()) << "an ended account publishes no report";
    EXPECT_EQ(server.requestsFor("ProcessAll").size(), 1u) << "the waiting request never ran";
}

// A chat message's file: stored under its file uid; nothing is asked for a message that is no
// file; a download that fails fails the call and leaves nothing behind.
TEST_F(SyncServiceTest, AMessageFileIsStoredUnderItsUidAndAFailedDownloadFailsTheCall) {
    const QString fileUid = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000001");
    server.putAttachment(kLogin, fileUid.toStdString(), "file body");
    MessageElement message;
    message.isFile = false;
    message.fileUid = fileUid;
    message.fileName = QStringLiteral("notes.txt");
    server.clearRequests();
    test::waitFor(service->downloadMessageFile(message));
    EXPECT_TRUE(server.requestOrder().empty()) << "a message that is no file asks for nothing";

    message.isFile = true;
    // Nine is the length in bytes of the stored body, "file body".
    message.fileSize = 9;
    const QString path = env.path(QStringLiteral("files/") + fileUid + QStringLiteral("/notes.txt"));
    test::waitFor(service->downloadMessageFile(message));
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("file body"));
    stored.close();

    // The earlier copy is removed so that the last check shows what the failed download left, not
    // what the successful one stored. No fake time runs here, so the client's retry pauses pass
    // for real and the wait is given 30 s.
    QFile::remove(path);
    server.fail("downloadfile", Fault::Drop, 3);
    EXPECT_THROW(test::waitFor(service->downloadMessageFile(message), 30000), AppError);
    EXPECT_FALSE(QFile::exists(path));
}

// A stored identity without its user uid: restored from VerifyUser when the answer is the same
// person (and the session is then full), refused when the stored record names another person,
// and not tried without a credential; a refused repair stores nothing and fails the request.
TEST_F(SyncServiceTest, AMissingUserUidIsRestoredOnlyFromTheSamePersonsAnswer) {
    struct Case {
        const char *name;
        std::function<void(FakeUserStorage &)> setup;
        std::optional<QString> failure;
    };
    const std::vector<Case> cases = {
            {"only the uid missing", [](FakeUserStorage &) {}, std::nullopt},
            {"the stored record is another person's",
             [](FakeUserStorage &s) {
                 // The login stays as it was and the stored record gets a different email, so the
                 // answer for this login does not match the record.
                 EmployeeResponse other;
                 other.email = QStringLiteral("someone.else@example.com");
                 s.data = other;
             },
             QStringLiteral("SyncAuthDataMismatchException")},
            {"no credential", [](FakeUserStorage &s) { s.password.reset(); },
             QStringLiteral("MissingSyncAuthDataException(missingFields: credential, userUid)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same identity: marked as synced, without uid or record, with
        // the password back in place. The case's own change comes last. Marking matters for the
        // first case: a full session must then come from the repair and not from a missing sync
        // date.
        markSynced();
        identity.uid.reset();
        identity.data.reset();
        identity.password = QString::fromStdString(kPassword);
        c.setup(identity);
        published.clear();
        server.clearRequests();
        EXPECT_EQ(runSync(), c.failure);
        if (!c.failure) {
            ASSERT_TRUE(identity.uid);
            EXPECT_EQ(*identity.uid, userUid.toUpper());
            const auto asked = server.requestsFor("ProcessAll");
            ASSERT_FALSE(asked.empty());
            // An array in ver_tasks is the sign of a full session's request.
            EXPECT_TRUE(FakeSyncServer::Json::parse(asked.back().body)["ver_tasks"].is_array())
                    << "a repaired account runs a full session";
        } else {
            EXPECT_FALSE(identity.uid) << "a refused repair stores nothing";
            ASSERT_EQ(published.size(), 1u);
            EXPECT_EQ(published[0]->outcome, DiagnosticOutcome::error);
        }
        identity.uid = userUid;
    }
}

TEST(SyncChangeSummary, GatherersFollowTheirAnswersRules) {
    auto pa = ResponseProcessAll::fromJson(emptyProcessAllAnswer());
    pa.tasksResponse.listSendObjects = QStringList{QStringLiteral("T-SEND")};
    // In a ProcessAll answer a group in the send list counts as a change of users. The same entry
    // in a session-changes answer, tested below, does not.
    pa.userGroupsResponse.listSendObjects = {QStringLiteral("G")};
    auto s = summarizeChanges(pa);
    EXPECT_EQ(s.entityTypes, (QSet<EntityType>{EntityType::tasks, EntityType::users}));
    EXPECT_TRUE(s.taskUids.isEmpty()) << "asked-for uids name no change";

    auto j = emptyProcessAllAnswer();
    j["str_order"] = 5;
    j["users_groups"]["list_send_objects"].push_back("G");
    // The delete list is read before the processed one. T2, T1, T2 gives T2, T1; then T1 is
    // already known and T3 is added, which makes T2, T1, T3.
    for (const char *uid : {"T2", "T1", "T2"}) j["tasks"]["list_delete_objects"].push_back(uid);
    for (const char *uid : {"T1", "T3"}) j["tasks"]["list_process_deleted"].push_back(uid);
    const auto changes = summarizeChanges(GetSessionChangesResponse::fromJson(j));
    EXPECT_EQ(changes.entityTypes, (QSet<EntityType>{EntityType::tasks})) << "departments alone change no users here";
    EXPECT_EQ(changes.deletedTaskUids, (QStringList{"T2", "T1", "T3"})) << "each once, in first-seen order";

    // A file or a message that came for a task names its task, once, after the tasks that came.
    auto withFiles = emptyProcessAllAnswer();
    withFiles["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(QStringLiteral("T1")));
    withFiles["task_files"]["list_add_objects"].push_back(
            serverRecord<TaskFileResponse>(QStringLiteral("F1"), {{"TaskUID", "T4"}}));
    withFiles["task_files"]["list_add_objects"].push_back(
            serverRecord<TaskFileResponse>(QStringLiteral("F2"), {{"TaskUID", "T1"}}));
    withFiles["task_msgs"]["list_add_objects"].push_back(
            serverRecord<TaskMessageResponse>(QStringLiteral("M1"), {{"TaskUID", "T5"}}));
    // The task list gives T1, file F1 adds T4, file F2 names T1 again and adds nothing, and
    // message M1 adds T5.
    EXPECT_EQ(summarizeChanges(ResponseProcessAll::fromJson(withFiles)).taskUids, (QStringList{"T1", "T4", "T5"}));

    Json put = Json::object();
    // The answer is built with every section and its four lists present but empty, so the two
    // refusals added below are the only content that can affect the summary.
    for (const char *k : {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards",
                          "card_files", "card_msgs", "users_groups"})
        put[k] = Json{{"list_delete_objects", Json::array()},
                      {"list_process_deleted", Json::array()},
                      {"list_failed_objects", Json::array()},
                      {"list_change_objects", Json::array()}};
    put["boards"]["list_failed_objects"].push_back(Json{{"uid", "B"}, {"error_string", "denied"}});
    put["tags"]["list_failed_objects"].push_back(Json{{"uid", "G"}, {"error_string", "denied"}});
    const auto putSummary = summarizeChanges(PutAllResponse::fromJson(put));
    EXPECT_EQ(putSummary.entityTypes, (QSet<EntityType>{EntityType::tags})) << "refused boards alone do not count";

    // A run's changes gather its answers' summaries in order, a uid named twice kept twice; the
    // summaries gathered stay as they were.
    ChangeSummary run, first, second;
    first.entityTypes = {EntityType::tasks};
    first.taskUids = {QStringLiteral("A"), QStringLiteral("B")};
    first.deletedCardUids = {QStringLiteral("C1")};
    second.entityTypes = {EntityType::cards};
    second.taskUids = {QStringLiteral("B"), QStringLiteral("D")};
    second.cardUids = {QStringLiteral("C2")};
    // Appending joins the lists without removing repeats, unlike the summaries themselves: A, B
    // and B, D become A, B, B, D. The entity types are a set and merge.
    run.append(first);
    run.append(second);
    // Written into the run after the appends, so the last two checks also show that its list is
    // separate from those it was gathered from.
    run.taskUids << QStringLiteral("E");
    EXPECT_EQ(run.entityTypes, (QSet<EntityType>{EntityType::tasks, EntityType::cards}));
    EXPECT_EQ(run.taskUids, (QStringList{"A", "B", "B", "D", "E"}));
    EXPECT_EQ(run.cardUids, QStringList{"C2"});
    EXPECT_EQ(run.deletedCardUids, QStringList{"C1"});
    EXPECT_TRUE(run.deletedTaskUids.isEmpty());
    EXPECT_EQ(first.taskUids, (QStringList{"A", "B"}));
    EXPECT_EQ(second.taskUids, (QStringList{"B", "D"}));
}

} // namespace
} // namespace vel::test
