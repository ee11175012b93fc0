// The session runner driven directly: the account guard, a callback that fails while it handles a
// signal, the stacks that error signals carry, and the monitoring records of the protocol steps.

#include "sync_service_fixture.h"

#include "core/utils/diagnostics/monitoring_logger.h"

namespace vel::test {
namespace sync_helper_test {
namespace {

const QString kTask = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-0000000000A1");

// Keeps the records the engine hands to monitoring.
class RecordingMonitoring : public MonitoringLogger {
public:
    struct Info {
        QString details, duration, inputObjects, function;
    };
    struct Error {
        QString description, details, stackTrace, kind;
    };
    QCoro::Task<> logInfo(QString details, QString duration, QString inputObjects, QString function) override {
        infos.push_back({details, duration, inputObjects, function});
        co_return;
    }
    QCoro::Task<> logError(QString description, QString details, QString stackTrace, QString kind) override {
        errors.push_back({description, details, stackTrace, kind});
        co_return;
    }
    std::optional<Info> info(const QString &function) const {
        for (const auto &i : infos)
            if (i.function == function) return i;
        return std::nullopt;
    }
    std::vector<Info> infos;
    std::vector<Error> errors;
};

class SyncHelperTest : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        SyncHelperDeps h;
        h.userStorage = &identity;
        h.settings = settings.get();
        h.database = &db;
        h.userService = users.get();
        h.auth = auth.get();
        h.applier = applier.get();
        h.builder = builder.get();
        h.monitoring = &monitoring;
        h.filesFolder = env.path(QStringLiteral("files"));
        runner = std::make_unique<SyncHelper>(h);
    }
    void TearDown() override {
        runner.reset();
        SyncServiceTest::TearDown();
    }

    // One session to its end, moving fake time over the HTTP client's retry pauses; the names of
    // the signals in order.
    std::vector<std::string> run(SyncType type, std::optional<TaskSyncSession> bound) {
        names.clear();
        signals.clear();
        auto callback = [this](SyncSignal s) -> QCoro::Task<> {
            names.push_back(syncSignalName(s).toStdString());
            signals.push_back(s);
            if (failOn && syncSignalName(s) == *failOn) throw GeneralError(QStringLiteral("the view went away"));
            co_return;
        };
        ScopedFakeTime time;
        auto outcome = std::make_shared<detail::Outcome<bool>>();
        auto runner_ = detail::captureSharedVoid(
                runner->startSync(DiagnosticReport::create(DiagnosticOperation::sync), callback, type, bound), outcome);
        QElapsedTimer t;
        t.start();
        while (!outcome->done) {
            if (t.elapsed() > 20000) throw std::runtime_error("the session did not end");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (auto due = time.timers.nextDueIn(); due && *due <= 5000) time.timers.advance(*due);
        }
        pump(5);
        if (outcome->error) std::rethrow_exception(outcome->error);
        return names;
    }
    std::optional<ErrorSignal> errorSignal() const {
        for (const auto &s : signals)
            if (auto e = std::get_if<ErrorSignal>(&s)) return *e;
        return std::nullopt;
    }

    RecordingMonitoring monitoring;
    std::unique_ptr<SyncHelper> runner;
    std::vector<std::string> names;
    std::vector<SyncSignal> signals;
    std::optional<QString> failOn;
};

// The stored login is compared trimmed and in lower case; a session bound to another account
// ends at once, with no signal and no request.
TEST_F(SyncHelperTest, TheAccountGuardRunsOnlyTheStoredAccountsSession) {
    identity.login = QStringLiteral("  Owner@Example.COM ");
    server.clearRequests();
    // Past the guard the session speaks to the server (which, strict as it is, may refuse the
    // login as stored: that is VerifyUser's answer, not the guard's).
    EXPECT_FALSE(run(SyncType::full, session).empty());
    EXPECT_FALSE(server.requestsFor("VerifyUser").empty());
    identity.login = QString::fromStdString(kLogin);
    auto ran = run(SyncType::full, session);
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), "OkSignal");

    server.clearRequests();
    TaskSyncSession::bindSync(db.database(), QStringLiteral("someone.else@example.com"));
    const auto other = TaskSyncSession::captureSync(db.database(), QStringLiteral("someone.else@example.com"));
    EXPECT_TRUE(run(SyncType::full, other).empty());
    EXPECT_TRUE(run(SyncType::small, other).empty());
    EXPECT_TRUE(run(SyncType::full, std::nullopt).empty()) << "no account session: nothing runs either";
    EXPECT_TRUE(server.requestOrder().empty());
}

// A callback that fails while it handles a signal ends the session with one ErrorSignal that
// carries the failure's text and the stack of the signal it was handling; no later step runs.
TEST_F(SyncHelperTest, AFailingCallbackEndsTheSessionWithItsTextAndStack) {
    struct Case {
        SyncType type;
        const char *failOn;
        std::vector<std::string> expected;
        const char *putAllRequests;
    };
    const Case cases[] = {
            {SyncType::full, "ProcessAllSignal", {"ProcessAllSignal", "ErrorSignal"}, "none"},
            {SyncType::small, "PutAllSignal", {"PutAllSignal", "ErrorSignal"}, "one"},
            {SyncType::small, "TaskChangedSignal", {"TaskChangedSignal", "ErrorSignal"}, "none"},
    };
    for (const Case &c : cases) {
        failOn = QString::fromLatin1(c.failOn);
        server.clearRequests();
        if (std::string(c.failOn) == "TaskChangedSignal")
            server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "From the server"}}));
        auto ran = run(c.type, session);
        // The photo steps may speak first; the session ends with the failed signal's ErrorSignal.
        std::erase_if(ran, [](const std::string &n) { return n.find("Avatar") != n.npos || n.find("Photo") != n.npos; });
        EXPECT_EQ(ran, c.expected) << c.failOn;
        const auto error = errorSignal();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "Exception: the view went away");
        EXPECT_TRUE(error->stackTrace.startsWith(QStringLiteral("#0 SyncHelper.callback(") + c.failOn + ")"))
                << error->stackTrace.toStdString();
        EXPECT_TRUE(error->stackTrace.contains(QStringLiteral("\n#1 SyncHelper.startSync (src/data/sync/sync_helper/")))
                << error->stackTrace.toStdString();
        EXPECT_EQ(server.requestsFor("PutAll").size(), std::string(c.putAllRequests) == "one" ? 1u : 0u) << c.failOn;
    }
}

// The fixed error texts carry the stack of the place the session stopped, and a step failure the
// stack of the step that caught it, in the signal as in the monitoring error.
TEST_F(SyncHelperTest, ErrorSignalsCarryTheStackWhereTheSessionStopped) {
    server.fail("ProcessAll", FakeSyncServer::Fault::Html503, 1);
    run(SyncType::full, session);
    auto error = errorSignal();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Server is not available");
    EXPECT_TRUE(error->stackTrace.startsWith("#0 SyncHelper.startSync (src/data/sync/sync_helper/sync_helper.cpp:"))
            << error->stackTrace.toStdString();

    server.fail("ProcessAll", FakeSyncServer::Fault::Status500, 3);
    run(SyncType::full, session);
    error = errorSignal();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.contains("Error in _isolateProcessAllRequest [SyncIsolateHelper] "))
            << error->message.toStdString();
    EXPECT_TRUE(error->stackTrace.startsWith("#0 SyncHelper._processAllRequest (src/data/sync/sync_helper/"))
            << error->stackTrace.toStdString();
    bool monitored = false;
    for (const auto &e : monitoring.errors)
        if (e.description == "Error with method _isolateProcessAllRequest() [SyncIsolateHelper]")
            monitored = e.stackTrace.startsWith("#0 SyncHelper._processAllRequest (");
    EXPECT_TRUE(monitored);
}

// "putall_analyze" carries the PutAll answer's summary set against its request, as the other
// stages carry theirs.
TEST_F(SyncHelperTest, TheMonitoringRecordsCarryTheSummariesOfTheirStage) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "From the server"}}));
    run(SyncType::full, session);
    editTaskLocally(kTask, QStringLiteral("Edited here"));
    monitoring.infos.clear();
    EXPECT_EQ(run(SyncType::full, session).back(), "OkSignal");
    const auto analyze = monitoring.info(QStringLiteral("putall_analyze"));
    ASSERT_TRUE(analyze);
    EXPECT_TRUE(analyze->inputObjects.contains("--PutAllResponse")) << analyze->inputObjects.toStdString();
    EXPECT_TRUE(analyze->inputObjects.contains("Change Tasks: ")) << analyze->inputObjects.toStdString();
    const auto build = monitoring.info(QStringLiteral("putall_build"));
    ASSERT_TRUE(build);
    EXPECT_FALSE(build->inputObjects.isEmpty());
    const auto server_ = monitoring.info(QStringLiteral("putall_server"));
    ASSERT_TRUE(server_);
    EXPECT_TRUE(server_->inputObjects.isEmpty());
}

} // namespace
} // namespace sync_helper_test
} // namespace vel::test
