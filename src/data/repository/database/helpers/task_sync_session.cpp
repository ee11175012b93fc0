/*
 * Keeps the row that ties the database to one login and lets sync writes through only while that
 * row still holds the captured id. bindSync replaces the row, captureSync reads its id into a
 * session object, and write checks the id again right before running the caller's action. The
 * coroutine forms, write aside, just call their synchronous twins and await nothing.
 */
#include "data/repository/database/helpers/task_sync_session.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/schema.h"

#include <QUuid>

namespace vel {

void TaskSyncSession::createTableSync(sqlite::Connection &executor) { executor.exec(schema::syncSessionCreateSql()); }

QCoro::Task<> TaskSyncSession::createTable(sqlite::Connection &executor) {
    createTableSync(executor);
    co_return;
}

// A replacing bind makes a new id even for the same login, so sessions captured earlier stop being
// current. With onlyIfMissing an existing slot 1 row stays as it is, whatever login it holds, and
// the owner generation does not move.
void TaskSyncSession::bindSync(sqlite::Connection &executor, const std::optional<QString> &login, bool onlyIfMissing) {
    std::optional<QString> normalized;
    if (login) normalized = normalizeLogin(*login);
    const bool signedIn = normalized && !normalized->isEmpty();
    DbValue id;
    // Without a login, or with a blank one, the id stays NULL, which no "id = ?" comparison
    // matches.
    if (signedIn) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString sql = onlyIfMissing
            ? QStringLiteral("INSERT OR IGNORE INTO Task_sync_session (slot, login, id) VALUES (1, ?, ?)")
            : QStringLiteral("INSERT OR REPLACE INTO Task_sync_session (slot, login, id) VALUES (1, ?, ?)");
    // Work made for the account that held the database before must not land in it any more.
    if (executor.execute(sql, {normalized ? DbValue(*normalized) : DbValue(), id}) > 0)
        executor.advanceOwnerGeneration();
    logger().debug(QStringLiteral("[TASK_SYNC] bind existingOnly=%1 signedIn=%2")
                           .arg(onlyIfMissing ? QStringLiteral("true") : QStringLiteral("false"),
                                signedIn ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<> TaskSyncSession::bind(sqlite::Connection &executor, std::optional<QString> login, bool onlyIfMissing) {
    bindSync(executor, login, onlyIfMissing);
    co_return;
}

std::optional<TaskSyncSession> TaskSyncSession::captureSync(sqlite::Connection &executor,
                                                            const std::optional<QString> &login) {
    if (!login) return std::nullopt;
    // The row holds the normalized login, so the lookup must use the same form: " Ann " is sought
    // as "ann".
    const QString normalized = normalizeLogin(*login);
    if (normalized.isEmpty()) return std::nullopt;
    const DbRows rows = executor.query(QStringLiteral("SELECT id FROM Task_sync_session WHERE slot = 1 AND login = ?"),
                                       {normalized});
    if (rows.empty()) return std::nullopt;
    const DbValue id = rows.front().value(QStringLiteral("id"));
    // bindSync gives every non-empty login an id, so a matching row without one is an error, not a
    // signed-out state.
    if (id.isNull()) throw StateError(QStringLiteral("[TASK_SYNC] bound session without id"));
    return TaskSyncSession(normalized, id.textOr());
}

QCoro::Task<std::optional<TaskSyncSession>> TaskSyncSession::capture(sqlite::Connection &executor,
                                                                     std::optional<QString> login) {
    co_return captureSync(executor, login);
}

bool TaskSyncSession::isCurrentSync(sqlite::Connection &executor) const {
    return !executor.query(QStringLiteral("SELECT slot FROM Task_sync_session WHERE slot = 1 AND id = ?"), {_id})
                    .empty();
}

QCoro::Task<bool> TaskSyncSession::isCurrent(sqlite::Connection &executor) const { co_return isCurrentSync(executor); }

// A session that is no longer current skips the action and still completes normally, so the caller
// is not told.
QCoro::Task<> TaskSyncSession::write(sqlite::Connection &connection,
                                     std::function<QCoro::Task<>(sqlite::Connection &)> action) const {
    // Inside a transaction the caller already holds, a savepoint keeps check and action together.
    const bool nested = connection.inTransaction();
    std::optional<sqlite::Transaction> tx;
    std::optional<sqlite::Savepoint> sp;
    // Immediate takes SQLite's write lock before the check, so no other connection can rebind
    // between check and action.
    if (nested) sp.emplace(connection, QStringLiteral("task_sync_write"));
    else tx.emplace(connection, sqlite::TransactionMode::Immediate);
    if (isCurrentSync(connection)) {
        co_await action(connection);
    } else {
        logger().debug(QStringLiteral("[TASK_SYNC] skipped closed session"));
    }
    // Releasing the savepoint commits nothing by itself: the writes last only if the caller's
    // transaction commits.
    if (sp) sp->release();
    if (tx) tx->commit();
}

} // namespace vel
