#include "data/services/tasks_service/task_list_worker.h"

#include "core/async/release.h"
#include "core/errors/errors.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/task_list_release.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace vel {

namespace {

// The one message a worker sends back: the list, or the text of its error.
struct WorkerReply {
    std::optional<TaskListResult> result;
    QString error;
};

// The connection read through is left in `db`, for its caller to close once the list is handed
// over (closing unmaps the file, which takes milliseconds).
WorkerReply computeList(const QString &file, const TaskListRequest &request, std::optional<sqlite::Connection> &db) {
    WorkerReply reply;
    try {
        db.emplace(openTaskListConnection(file));
        TaskRowReader reader(*db);
        reply.result = getTasksByFilter(reader, request);
    } catch (const std::exception &e) {
        reply.error = QString::fromUtf8(e.what());
    } catch (...) {
        reply.error = QStringLiteral("unknown error in the task list worker");
    }
    return reply;
}

} // namespace

sqlite::Connection openTaskListConnection(const QString &databaseFile) {
    sqlite::OpenOptions options;
    options.create = false;
    sqlite::Connection db(databaseFile, options);
    db.setBusyTimeout(5000);
    db.exec(QStringLiteral("PRAGMA query_only = 1"));
    // The connection lives for one load, so its page cache starts cold: pages read through a
    // memory map come from the system's file cache without a system call each.
    SqfliteService::applyReadMap(db);
    return db;
}

void releaseTaskListOffThread(TaskListResult list) {
    if (list.isEmpty()) return;
    // The only reference travels into the task, so the last one is dropped on the pool thread.
    auto held = std::make_shared<TaskListResult>(std::move(list));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

QCoro::Task<TaskListResult> loadTasksOnWorker(QString databaseFile, TaskListRequest request) {
    // The reply goes through a slot the worker fills and this side empties, so that the list is
    // never left behind in a copy that the main thread would have to destroy later (with the
    // thread object).
    auto slot = std::make_shared<WorkerReply>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThread *thread = QThread::create([promise, slot, databaseFile, request] {
        std::optional<sqlite::Connection> db;
        *slot = computeList(databaseFile, request, db);
        promise->finish();
        db.reset();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();

    co_await future;
    WorkerReply reply = std::move(*slot);
    *slot = WorkerReply{};
    if (!reply.result)
        throw DatabaseError(reply.error.isEmpty() ? QStringLiteral("Task loading isolate finished without a result")
                                                  : reply.error);
    // What a list's load went through (the worker's reads, and the list shown before it, let go
    // of on pool threads as this one takes its place: tens of megabytes for a long one) goes back
    // to the system once the user stays on a list: five seconds, longer than someone going
    // through lists takes to click the next one, which the give-back would hold for milliseconds
    // when the loop asks for memory meanwhile.
    async::giveFreeMemoryBackWhenQuiet(5000);
    co_return std::move(*reply.result);
}

} // namespace vel
