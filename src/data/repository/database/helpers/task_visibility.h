#pragma once

#include "data/repository/database/helpers/task_sync_session.h"
#include "sqlite/sqlite_connection.h"

#include <QCoroTask>
#include <QStringList>

namespace vel {

// Whether an e-mail column of a task names the signed-in login. Logins are e-mail addresses: the
// guard stores them trimmed and lower-cased while the server may send another letter case, so
// both sides are trimmed and compared without regard to case. The visibility pass and
// SqfliteService::canShowTask share this one comparison.
bool isSameLogin(const QString &email, const QString &login);

// Recomputes `canShowTask` for every task tree holding a task marked -1, writes the flags that
// changed and cuts parent links that form a cycle. One transaction on the given connection.
// Result: empty when no cycle was cut; otherwise the cut uids, then those written hidden, then
// those written shown (each once, in that order).
QCoro::Task<QStringList> updateTaskVisibility(sqlite::Connection &connection, QString login, TaskSyncSession session,
                                              bool initialImport = false);
// The same, synchronously (inside a job of the write queue or a worker). Inside a transaction the
// pass runs under a savepoint of its own, unless the caller takes back its whole transaction when
// the pass fails (`callerRollsBack`): a savepoint keeps the old image of every page the pass
// changes in memory, the whole table's after a first download.
// `heldMarks` names tasks marked without -1 being written (an answer that gave them back as they
// were stored, flag and all): each counts as marked, and its flag is written only when it
// changes; in the result it counts as written, as its -1 would have.
QStringList updateTaskVisibilitySync(sqlite::Connection &connection, const QString &login,
                                     const TaskSyncSession &session, bool initialImport = false,
                                     bool callerRollsBack = false, const QStringList &heldMarks = {});

} // namespace vel
