// A guarded write whose action suspends keeps its transaction open across the await: every
// other write of the account (the clearing at sign-out, a new bind at sign-in) waits for it in
// the write queue instead of landing inside that transaction.
#include "db_fixture.h"

#include "data/repository/database/helpers/task_sync_session.h"
#include "support/gate.h"

using namespace vel;
using namespace vel::test;

namespace {

using Action = std::function<QCoro::Task<>(sqlite::Connection &)>;

struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Queues a guarded write that inserts a task, waits at the gate, then fails when asked to; the
// outcome is recorded in *out. Arguments are plain pointers and values: the coroutine outlives
// the statement that starts it.
QCoro::Task<> guardedWrite(SqfliteService *svc, TaskSyncSession session, Gate gate, bool fail, Outcome *out) {
    try {
        auto job = svc->queue().add([session, gate, fail](sqlite::Connection &db) -> QCoro::Task<> {
            Action action = [gate, fail](sqlite::Connection &tx) -> QCoro::Task<> {
                tx.exec("INSERT INTO Tasks (uid) VALUES ('from-sync')");
                Gate wait = gate; // named: see the co_await rule
                co_await wait;
                if (fail) throw DatabaseError(QStringLiteral("sync apply failed"));
            };
            auto write = session.write(db, action);
            co_await std::move(write);
        });
        co_await std::move(job);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

QCoro::Task<> clearAll(SqfliteService *svc, Outcome *out) {
    auto clear = svc->clearDB();
    co_await std::move(clear);
    out->done = true;
}

TEST_F(DbTest, ClearingDuringASuspendedGuardedWriteWaitsForIt) {
    open();
    TaskSyncSession::bindSync(db(), QStringLiteral("me@x.io"));
    const auto session = TaskSyncSession::captureSync(db(), QStringLiteral("me@x.io"));
    ASSERT_TRUE(session);
    Gate gate;
    Outcome written, cleared;
    auto write = guardedWrite(&svc, *session, gate, false, &written);
    ASSERT_EQ(gate.waiting(), 1) << "the action is suspended inside its transaction";
    auto clear = clearAll(&svc, &cleared);
    vel::test::pump();
    EXPECT_FALSE(cleared.done) << "the clearing waits for the guarded write";
    gate.open();
    ASSERT_TRUE(vel::test::waitUntil([&] { return written.done && cleared.done; }));
    EXPECT_FALSE(written.error);
    EXPECT_EQ(log->count(LogLevel::Error, "DB Queue"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 0);
    EXPECT_FALSE(session->isCurrentSync(db()));
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(DbTest, ABindMadeDuringAFailingGuardedWriteIsNotRolledBack) {
    open();
    TaskSyncSession::bindSync(db(), QStringLiteral("old@x.io"));
    const auto session = TaskSyncSession::captureSync(db(), QStringLiteral("old@x.io"));
    ASSERT_TRUE(session);
    Gate gate;
    Outcome written;
    auto write = guardedWrite(&svc, *session, gate, true, &written);
    ASSERT_EQ(gate.waiting(), 1);
    // The next account signs in while the old account's sync is suspended.
    auto bind = svc.bindSyncSession(QStringLiteral("new@x.io"));
    vel::test::pump();
    gate.open();
    vel::test::waitFor(std::move(bind));
    ASSERT_TRUE(written.done);
    EXPECT_TRUE(written.error) << "the failed action fails the write";
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 0) << "the failed action is rolled back";
    EXPECT_TRUE(TaskSyncSession::captureSync(db(), QStringLiteral("new@x.io")).has_value())
            << "the bind of the new account stays";
    EXPECT_FALSE(session->isCurrentSync(db()));
}

} // namespace
