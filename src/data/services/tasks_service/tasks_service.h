#pragma once

#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_list_result.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <optional>

namespace vel {

// Which list to load and how.
struct LoadTasksRequest {
    bool needRepeatTasks = false;         // add the occurrences of repeating tasks (calendar, today)
    bool useWorker = false;               // compute on the worker thread (never for searches or a uid)
    std::optional<TaskArgument> argument; // may be absent when uid is given
    QString login;
    std::optional<bool> hideCompleted;    // absent: the search switch or the "canShowTask" setting
    bool isSearchQuery = false;
    std::optional<QString> uid;           // only this task (and its sub-tree)
};

// Every question a screen asks about task lists and every list-wide change of orders and
// references. Failures are exceptions unless an operation says otherwise.
class TasksService {
public:
    virtual ~TasksService() = default;

    // ---- Lists ----
    virtual QCoro::Task<TaskListResult> loadTasks(LoadTasksRequest request) = 0;
    // The current tree of one task after a synchronisation: empty when it is gone or hidden.
    virtual QCoro::Task<TaskListResult> loadTaskTreeForRefresh(QString uid, QString login,
                                                               std::optional<bool> hideCompleted, bool isSearchQuery) = 0;
    // Fresh rows of the given tasks (no sub-tasks, no messages), read in chunks of 250; a task
    // that is gone or now hidden is missing.
    virtual QCoro::Task<QList<TaskElement>> loadTaskSnapshots(QStringList uids, QString login,
                                                              std::optional<bool> hideCompleted, bool isSearchQuery) = 0;
    // One task with its messages and files (oldest first); none when there is no such task or
    // anything fails.
    virtual QCoro::Task<std::optional<TaskElement>> getTaskByUid(QString uid, QString login) = 0;
    virtual QCoro::Task<QHash<QString, qint64>> getTasksCountByFilter(TaskCountFilterType type) = 0;

    // ---- Orders and sorting ----
    // The orderNew of a new task of this owner, before all others (atTop) or after them; values
    // that run out of room are renumbered first.
    virtual QCoro::Task<double> getOrderForNewTask(bool atTop, QString login) = 0;
    // Stores each own element's position in the list (others keep their place and values).
    virtual QCoro::Task<> reorderTasks(QList<TaskElement> elements, QString login) = 0;
    // Stores the positions of a sorted list, 400 per transaction; 0 stored, 1 failed.
    virtual QCoro::Task<int> recalculateTasksOrderInDatabase(QList<TaskElement> elements) = 0;
    // Sorts the flat list and the user's own roots (recursively) by the sort type.
    virtual SortedTasks sortTasks(const QString &login, QList<TaskElement> flat, SortTaskType type,
                                  const QList<TaskElement> &roots) = 0;
    // Re-reads the given tasks: (all, (own, others)) by orderNew, without the deleted ones.
    virtual QCoro::Task<TaskListResult> loadAndUpdateTasks(QList<TaskElement> elements, QList<TaskElement> others,
                                                           QList<TaskElement> own, QString login) = 0;
    virtual QCoro::Task<bool> updateTaskCollapsed(bool collapsed, QString uid) = 0;

    // ---- Tasks of a marker, tag or project ----
    virtual QCoro::Task<QList<TaskElement>> getTasksByMarker(QString markerUid, QString login) = 0;
    virtual QCoro::Task<QList<TaskElement>> getTasksByTag(QString tagUid, QString login) = 0;
    virtual QCoro::Task<QList<TaskElement>> getTasksByProject(QString projectUid, QString login) = 0;
    // Clear the reference after the marker, tag or project was deleted and return the tasks as
    // they now are (the tag's tasks keep their stored tag list; only the returned copies lose it).
    virtual QCoro::Task<QList<TaskElement>> removeMarkerFromTasks(QString markerUid, QString login) = 0;
    virtual QCoro::Task<QList<TaskElement>> removeTagFromTasks(QString tagUid, QString login) = 0;
    virtual QCoro::Task<QList<TaskElement>> removeProjectFromTasks(QString projectUid, QString login) = 0;
};

} // namespace vel
