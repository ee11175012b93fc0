#include "data/services/tasks_service/task_snapshot_reader.h"

#include "core/async/worker_thread.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/tasks_service/task_list_query.h"

namespace vel {

QList<TaskElement> readTaskSnapshots(TaskRowReader &reader, const TaskSnapshotRequest &request) {
    constexpr int kChunk = 250;
    QList<TaskElement> out;
    for (const QStringList &chunk : sql::chunks(request.uids, kChunk)) {
        SqlQuery q;
        q.add(taskSelectFrom(false)).add(QStringLiteral("t.uid IN (%1)").arg(sql::placeholders(chunk.size())));
        q.params = sql::toParams(chunk);
        if (request.hideClosed)
            q.add(QStringLiteral(" AND "))
                    .add(task_conditions::snapshotVisibility(request.login, request.isSearchQuery));
        out.append(reader.read(q, request.login, request.now));
    }
    return out;
}

QCoro::Task<QList<TaskElement>> readTaskSnapshotsOnWorker(QString databaseFile, TaskSnapshotRequest request) {
    auto work = async::onWorkerThread([databaseFile, request] {
        sqlite::OpenOptions options;
        options.create = false;
        sqlite::Connection db(databaseFile, options);
        db.setBusyTimeout(5000);
        db.exec(QStringLiteral("PRAGMA query_only = 1"));
        TaskRowReader reader(db);
        return readTaskSnapshots(reader, request);
    });
    co_return co_await std::move(work);
}

} // namespace vel
