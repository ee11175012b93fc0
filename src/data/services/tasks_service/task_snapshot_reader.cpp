/*
 * Reads tasks again by uid, or whole task lists by request, either through a reader the caller has
 * or on a worker thread. Each worker call opens its own connection, builds one reader on it and
 * lets both go when the work ends.
 */
#include "data/services/tasks_service/task_snapshot_reader.h"

#include "core/async/worker_thread.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/tasks_service/task_list_query.h"

#include <memory>

namespace vel {

// Rows come in the order the database gives them within each chunk, so callers should match by
// uid, not by position. 600 uids make chunks of 250, 250 and 100; the first two have the same SQL
// text and share one prepared statement.
QList<TaskElement> readTaskSnapshots(TaskRowReader &reader, const TaskSnapshotRequest &request) {
    constexpr int kChunk = 250;
    QList<TaskElement> out;
    for (const QStringList &chunk : sql::chunks(request.uids, kChunk)) {
        SqlQuery q;
        q.add(taskSelectFrom(false)).add(QStringLiteral("t.uid IN (%1)").arg(sql::placeholders(chunk.size())));
        // Replaces the whole parameter list, so it has to stand before the visibility condition is
        // added.
        q.params = sql::toParams(chunk);
        if (request.hideClosed)
            q.add(QStringLiteral(" AND "))
                    .add(task_conditions::snapshotVisibility(request.login, request.isSearchQuery));
        out.append(reader.read(q, request.login, request.now));
    }
    return out;
}

namespace {

std::unique_ptr<sqlite::Connection> openForReading(const QString &file) {
    sqlite::OpenOptions options;
    options.create = false;
    auto db = std::make_unique<sqlite::Connection>(file, options);
    db->setBusyTimeout(5000);
    db->exec(QStringLiteral("PRAGMA query_only = 1"));
    return db;
}

} // namespace

QCoro::Task<QList<TaskElement>> readTaskSnapshotsOnWorker(QString databaseFile, TaskSnapshotRequest request) {
    auto work = async::onWorkerThread([databaseFile, request] {
        auto db = openForReading(databaseFile);
        TaskRowReader reader(*db);
        return readTaskSnapshots(reader, request);
    });
    co_return co_await std::move(work);
}

QCoro::Task<QList<TaskListResult>> readTaskTreesOnWorker(QString databaseFile, QList<TaskListRequest> requests) {
    auto work = async::onWorkerThread([databaseFile, requests] {
        auto db = openForReading(databaseFile);
        TaskRowReader reader(*db);
        QList<TaskListResult> out;
        out.reserve(requests.size());
        for (const TaskListRequest &r : requests) out << getTasksByFilter(reader, r);
        return out;
    });
    co_return co_await std::move(work);
}

} // namespace vel
