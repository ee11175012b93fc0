#pragma once

// Reads that a sync merge into an open list makes, off the main loop: fresh rows of a set of
// tasks (no sub-tasks, no messages), read in chunks of 250 uids, where a task that is gone or,
// with closed tasks hidden, no longer visible is missing from the answer; and the trees of
// several tasks.

#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_row_reader.h"

#include <QCoroTask>
#include <QStringList>

namespace vel {

struct TaskSnapshotRequest {
    QStringList uids;
    QString login;
    bool hideClosed = true;
    bool isSearchQuery = false;
    QDateTime now; // the local wall clock (zone-free) of the overdue flag
};

QList<TaskElement> readTaskSnapshots(TaskRowReader &reader, const TaskSnapshotRequest &request);

// The same read on a thread of its own, over its own read-only connection to the database
// file, so that the caller's loop keeps turning; a failure arrives as the reader's exception.
QCoro::Task<QList<TaskElement>> readTaskSnapshotsOnWorker(QString databaseFile, TaskSnapshotRequest request);

// One list per request, in order, read on a worker's own connection.
QCoro::Task<QList<TaskListResult>> readTaskTreesOnWorker(QString databaseFile, QList<TaskListRequest> requests);

} // namespace vel
