#pragma once

#include "data/services/tasks_service/task_list_loader.h"

#include <QCoroTask>

namespace vel {

// Computes a task list on a thread of its own, with its own connection to the database file
// (opened for reading only), and hands back the finished list. The main loop keeps turning
// meanwhile. A failure inside the worker (a locked or damaged database, a bad row) arrives as a
// DatabaseError carrying the worker's message. A caller that no longer wants the result can drop
// the task: the worker still ends after its one reply.
// The worker's own connection to the database file: reading only, its pages read through a
// memory map.
sqlite::Connection openTaskListConnection(const QString &databaseFile);

QCoro::Task<TaskListResult> loadTasksOnWorker(QString databaseFile, TaskListRequest request);

} // namespace vel
