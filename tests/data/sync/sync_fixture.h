#pragma once

// A signed-in account on real files against the loopback sync server: the database, the protocol
// client with the fast reader, the request builder and the appliers, and one helper per session
// pass so that tests drive the exchange step by step.

#include "core/config/app_config.h"
#include "core/utils/diagnostics/sync_logger/sync_logger.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/sync/request_builder/request_builder.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"
#include "domain/models/protocol/record.h"
#include "support/fake_clock.h"
#include "support/fake_sync_server.h"
#include "support/loop_threads.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vel::test {

// A record in the server's form (numbers as texts) with every field of R, dates filled in.
template <class R>
FakeSyncServer::Json serverRecord(const QString &uid, FakeSyncServer::Json overrides = FakeSyncServer::Json::object()) {
    FakeSyncServer::Json j = FakeSyncServer::Json::object();
    const proto::FieldInfo *f = R::fields();
    for (int i = 0; i < R::fieldCount; ++i) {
        const std::string key = f[i].key;
        switch (f[i].kind) {
        case proto::WireKind::IntText: j[key] = "0"; break;
        case proto::WireKind::RealText: j[key] = "0.0"; break;
        case proto::WireKind::List: j[key] = FakeSyncServer::Json::array(); break;
        default: {
            const bool date = key.find("Time") != std::string::npos || key.find("Term") != std::string::npos ||
                    key.find("Date") != std::string::npos || key == "Reminder" || key == "SeriesEnd";
            j[key] = date ? "01.02.2025 10:00:00" : "";
        }
        }
    }
    j["UID"] = uid.toStdString();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) j[it.key()] = it.value();
    return j;
}

// Waits for a task while moving fake time over the HTTP client's retry pauses (2 s, then 5 s);
// the transfer time-outs (a minute and more) are never reached.
template <class T>
T waitRetrying(QCoro::Task<T> task, FakeTimerSource &timers, int timeoutMs = 10000) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto runner = detail::captureShared<T>(std::move(task), outcome);
    QElapsedTimer t;
    t.start();
    while (!outcome->done) {
        if (t.elapsed() > timeoutMs) throw std::runtime_error("waitRetrying: timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (auto due = timers.nextDueIn(); due && *due <= 5000) timers.advance(*due);
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

// An empty ProcessAll answer in the server's form.
inline FakeSyncServer::Json emptyProcessAllAnswer() {
    using J = FakeSyncServer::Json;
    const J empty{{"list_delete_objects", J::array()},
                  {"list_send_objects", J::array()},
                  {"list_process_deleted", J::array()},
                  {"list_add_objects", J::array()}};
    const J photos{{"list_send_objects", J::array()},
                   {"list_need_download_objects", J::array()},
                   {"list_new_objects", J::array()}};
    J a = J::object();
    for (const char *k : {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards",
                          "card_files", "card_msgs"})
        a[k] = empty;
    a["boards_fotos"] = photos;
    a["emps_fotos"] = photos;
    a["users_fotos"] = photos;
    a["files"] = {{"list_send_objects", J::array()},
                  {"list_delete_objects", J::array()},
                  {"list_process_deleted", J::array()}};
    a["users_groups"] = empty;
    return a;
}

class SyncTest : public ::testing::Test {
protected:
    inline static const std::string kLogin = "owner@example.com";
    inline static const std::string kPassword = "secret-pass";

    void SetUp() override {
        networkThreadsBefore = networkThreadsRunning().size();
        AppConfig config;
        config.syncUrl = server.syncUrl();
        config.syncHost = QStringLiteral("127.0.0.1");
        AppConfig::setCurrent(config);
        sessionId = QString::fromStdString(server.addAccount(kLogin, kPassword));
        userUid = QString::fromStdString(server.userUid(kLogin));
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        test::waitFor(db.initDatabase(env.path(QStringLiteral("db"))));
        TaskSyncSession::bindSync(db.database(), QString::fromStdString(kLogin));
        session = TaskSyncSession::captureSync(db.database(), QString::fromStdString(kLogin));
        users = std::make_unique<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
        builder = std::make_unique<RequestBuilder>(db);
        applier = std::make_unique<SyncDatabaseHelper>(db);
    }

    void TearDown() override {
        // Close the client's keep-alive connections before the server stops waiting for them.
        users.reset();
        pump(5);
        // A request still on its way (one a sync the test did not wait for sent: an upload's
        // sync, a card's change) holds its client's network manager until its answer comes, and
        // after the test no loop turns to bring it: the loop turns here until it has come and the
        // manager has gone with its thread.
        (void)waitUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return networkThreadsRunning().size() <= networkThreadsBefore;
                },
                10000);
    }

    SyncRunDiagnostics diag() const { return {report, timing}; }
    std::shared_ptr<SyncLogger> syncLogger() const { return std::make_shared<SyncLogger>(report); }

    // ProcessAll (full or small): build, send, apply. Returns the answer.
    std::optional<ResponseProcessAll> processAll(bool full = true) {
        auto request =
                test::waitFor(builder->generateRequestProcessAll(full, syncLogger(), timing, sessionId, userUid));
        auto answer = test::waitFor(users->processAllRequest(request.toJson(), diag()));
        if (answer)
            test::waitFor(applier->syncDbFromProcessAll(report, *answer, session, timing,
                                                        QString::fromStdString(kLogin), userUid));
        return answer;
    }
    // PutAll after the ProcessAll answer: build, send, apply.
    std::optional<PutAllResponse> putAll(const ResponseProcessAll &processAnswer) {
        auto request = test::waitFor(
                builder->generateRequestPutAll(syncLogger(), processAnswer, sessionId, Settings{}, timing, userUid));
        lastPutAll = request;
        auto answer = test::waitFor(users->putAllRequest(request.toJson(), diag()));
        if (answer) test::waitFor(applier->syncDbFromPutAll(report, *answer, session, timing, userUid));
        return answer;
    }
    // The session-changes pass: get, apply, clear.
    std::optional<GetSessionChangesResponse> sessionChanges() {
        auto answer = test::waitFor(users->getSessionChanges(sessionId, diag()));
        if (!answer) return answer;
        test::waitFor(applier->syncDbFromSessionChanges(report, *answer, session, timing, userUid));
        test::waitFor(users->clearSessionChanges(sessionId, answer->orderStr, diag()));
        return answer;
    }
    // A whole exchange: ProcessAll, then PutAll of what it asked for and what changed here.
    void fullSession() {
        auto answer = processAll(true);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(putAll(*answer));
    }

    // A local edit as the task service makes it: new value, field version raised, row to send.
    void editTaskLocally(const QString &uid, const QString &name) {
        db.database().execute(
                QStringLiteral(
                        "UPDATE Tasks SET name = ?, nameUsn = nameUsn + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
                {name, uid});
    }
    DbValue taskValue(const QString &uid, const QString &column) {
        return db.database().scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Tasks WHERE uid = ?"),
                                    {uid});
    }
    qint64 count(const QString &sql, const sqlite::DbParams &p = {}) { return db.database().scalar(sql, p).intOr(-1); }
    // Every row of every synchronised table, for "nothing changed" checks.
    std::map<QString, DbRows> snapshot() {
        std::map<QString, DbRows> out;
        for (const char *t : {"Projects", "Tasks", "Tags", "Markers", "Task_messages", "Task_files", "Users", "Boards",
                              "Stages", "Cards", "Card_files", "Card_messages", "Users_groups", "Employees", "Task_rem",
                              "Board_photo", "User_photos", "Files"})
            out[QString::fromLatin1(t)] = db.database().query(
                    QStringLiteral("SELECT * FROM ") + QString::fromLatin1(t) + QStringLiteral(" ORDER BY rowid"));
        return out;
    }

    TempEnv env;
    FakeSyncServer server;
    SqfliteService db;
    QString sessionId;
    QString userUid;
    std::optional<TaskSyncSession> session;
    std::shared_ptr<DiagnosticReport> report = DiagnosticReport::create(DiagnosticOperation::sync);
    std::shared_ptr<SyncTimingLogger> timing = std::make_shared<SyncTimingLogger>();
    std::unique_ptr<UserServiceImpl> users;
    std::unique_ptr<RequestBuilder> builder;
    std::unique_ptr<SyncDatabaseHelper> applier;
    std::optional<PutAllRequest> lastPutAll;
    qsizetype networkThreadsBefore = 0;
};

} // namespace vel::test
