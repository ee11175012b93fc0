#pragma once

#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/json_text_array.h"
#include "domain/models/elements/task_list_result.h"
#include "domain/models/notifications/task_notification_object.h"
#include "data/services/tasks_service/task_repeat.h"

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
    std::optional<bool> hideCompleted; // absent: the search switch or the "canShowTask" setting
    bool isSearchQuery = false;
    std::optional<QString> uid; // only this task (and its sub-tree)
    // Above 0 (with useWorker): only the start of a long list, what fills a screen, in a result
    // that says it is partial (see getTasksByFilter's firstRows); a short list comes whole.
    int firstRows = 0;
};

// The tasks of one day for the morning notification.
struct NotificationOnTodayTasksObject {
    qint64 myTasksCount = 0;
    qint64 assignedToMeCount = 0;
    bool operator==(const NotificationOnTodayTasksObject &) const = default;
};

// The figures of the evening notification.
struct NotificationOnTodayEndTasksObject {
    qint64 completedCount = 0;
    qint64 remainingCount = 0;
    qint64 tomorrowCount = 0;
    bool operator==(const NotificationOnTodayEndTasksObject &) const = default;
};

// A new task as the add-task screen describes it.
struct CreateTaskRequest {
    QString login;
    QString uid;
    QString parentUid;
    QString name;
    NotifyDetails notifyDetails;
    QDateTime termBegin;
    QDateTime termEnd;
    QString tagUidsStr;
    RepeatInfo series; // the 21 series values; an absent key is 0
    QString description;
    bool isFocused = false;
    std::optional<QString> markerUid;
    std::optional<double> orderNew;
    std::optional<QString> performerEmail;
    std::optional<QString> projectUid;
    int status = 0;
};

// Every question a screen asks about task lists and every list-wide change of orders and
// references. Failures are exceptions unless an operation says otherwise.
class TasksService {
public:
    virtual ~TasksService() = default;

    // ---- Lists ----
    virtual QCoro::Task<TaskListResult> loadTasks(LoadTasksRequest request) = 0;
    // The current tree of one task after a synchronisation: empty when it is gone or hidden.
    virtual QCoro::Task<TaskListResult>
    loadTaskTreeForRefresh(QString uid, QString login, std::optional<bool> hideCompleted, bool isSearchQuery) = 0;
    // The same for several tasks in one read off the main loop, one answer per uid, in order.
    virtual QCoro::Task<QList<TaskListResult>>
    loadTaskTreesForRefresh(QStringList uids, QString login, std::optional<bool> hideCompleted, bool isSearchQuery) = 0;
    // Fresh rows of the given tasks (no sub-tasks, no messages), read in chunks of 250; a task
    // that is gone or now hidden is missing.
    virtual QCoro::Task<QList<TaskElement>>
    loadTaskSnapshots(QStringList uids, QString login, std::optional<bool> hideCompleted, bool isSearchQuery) = 0;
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
    // Stores the positions of a sorted list, all of them or none; 0 stored, 1 failed.
    virtual QCoro::Task<int> recalculateTasksOrderInDatabase(QList<TaskElement> elements) = 0;
    // The same for the JSON array of a list's uids (a task's position is its index), marked to be
    // sent after. Answered once the order is recorded on the disk; every read queued after the
    // call sees the rows with it.
    virtual QCoro::Task<int> recalculateTasksOrderByUids(JsonTextArray uids) = 0;
    // Sorts the flat list and the user's own roots (recursively) by the sort type.
    virtual SortedTasks sortTasks(const QString &login, QList<TaskElement> flat, SortTaskType type,
                                  const QList<TaskElement> &roots) = 0;
    // The same sort of the user's own roots (recursively) over a forest by index, without
    // copying a task: the indices of the sorted trees in depth-first pre-order (a task, then its
    // sorted children, then its next sibling). Empty, after logging, when it fails.
    virtual std::vector<int> sortedPreorder(const QString &login, SortTaskType type, const TaskForest &forest) = 0;
    // Re-reads the given tasks: (all, (own, others)) by orderNew, without the deleted ones.
    virtual QCoro::Task<TaskListResult> loadAndUpdateTasks(QList<TaskElement> elements, QList<TaskElement> others,
                                                           QList<TaskElement> own, QString login) = 0;
    // The same for the tasks of these uids, in this order: the lists are made and sorted on the
    // database thread (an empty list of uids gives empty lists).
    virtual QCoro::Task<TaskListResult> rereadTasks(QStringList uids, QString login) = 0;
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

    // ---- Completion and repeating tasks ----
    // The next occurrence of a repeating task (not stored); throws StateError when the series
    // cannot advance.
    virtual QCoro::Task<TaskElement> getRepeatTask(TaskElement task) = 0;
    // getRepeatTask with the source's order and a checklist whose items are all open again.
    virtual QCoro::Task<TaskElement> prepareRepeatTaskForCompletion(TaskElement task) = 0;
    // Finishes the source with its sub-tree and stores the next occurrence with copies of the
    // discussion, all in one transaction. Never throws.
    virtual QCoro::Task<RepeatCompletionResult> completeTaskAndRepeat(int canShowTask, QDateTime completeTime,
                                                                      TaskElement repeatTask, int status,
                                                                      QString sourceUid, QString userLogin,
                                                                      bool onlyIfActive) = 0;
    // A status change over the task's sub-tree (or its undo) in one transaction: false when the
    // task is missing or the change is refused; errors are rethrown.
    virtual QCoro::Task<bool> updateTaskStatusInDatabase(int canShowTask, QDateTime completeTime, bool restorePrevious,
                                                         int status, QString uid, QString userLogin,
                                                         bool onlyIfActive) = 0;

    // ---- Move, copy, cut and paste ----
    // New uids of the copies, in insertion order; empty on failure.
    virtual QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double order, TaskArgument argument, QStringList uids,
                                                                 QString login) = 0;
    virtual QCoro::Task<QStringList> pasteSubtaskFromCopyInDataBase(TaskElement parent, QStringList uids,
                                                                    QString login) = 0;
    // 0 done, 1 failed.
    virtual QCoro::Task<int> pasteTaskFromCutInDatabase(TaskArgument argument, QStringList uids, QString login) = 0;
    // False: nothing to move, the move would make a cycle, or it failed (nothing changed).
    virtual QCoro::Task<bool> pasteSubtaskFromCutInDatabase(TaskElement parent, QStringList uids) = 0;
    virtual QCoro::Task<bool> moveTaskWithNormalizedOrders(QString targetItemUID, QHash<QString, double> siblingOrders,
                                                           QString selectedItemUID, double order) = 0;
    virtual QCoro::Task<> moveTaskDatabase(TaskElement task, double order) = 0;

    // ---- Deletion ----
    // Deletes the tasks with their sub-trees, messages, files, file folders and tombstones in
    // one transaction; the number of tasks deleted.
    virtual QCoro::Task<int> deleteTasksFromDatabaseRecursive(QStringList uids) = 0;
    virtual QCoro::Task<bool> deleteTaskFromDatabase(QString uid) = 0;
    // deleteTasksFromDatabaseRecursive answering the uids it deleted, the given tasks and every
    // task below them, as stored; throws when the store fails (nothing is deleted then).
    virtual QCoro::Task<QStringList> deleteTaskTreesFromDatabase(QStringList uids) = 0;
    virtual QCoro::Task<QStringList> removeAllMessagesFromTask(QStringList uids) = 0;
    virtual QCoro::Task<QStringList> removeAllFilesFromTask(QStringList uids) = 0;

    // ---- Reminder candidates and day counts ----
    virtual QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime from,
                                                                                         QString login) = 0;
    virtual QCoro::Task<QList<TaskNotificationObject>>
    getFirst20UrgentlyNotificationObjects(QDateTime now, QString login, bool isAlarm) = 0;
    virtual QCoro::Task<std::optional<NotificationOnTodayTasksObject>> getTasksForToday(QDateTime dayStart) = 0;
    virtual QCoro::Task<std::optional<NotificationOnTodayEndTasksObject>> getTasksOnEndDay(QDateTime dayStart) = 0;
    virtual QCoro::Task<qint64> getOverdueAssignedToMeCount() = 0;

    // ---- Creation and single-field edits ----
    virtual QCoro::Task<bool> createTask(CreateTaskRequest request) = 0;
    // The row id of the new sub-task handed to `performerEmail`, 0 when nothing was written.
    virtual QCoro::Task<qint64> reassignTask(QString checkList, QString customerEmail, QString performerEmail,
                                             TaskElement source, QString uid, double orderNew) = 0;
    virtual QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString login) = 0;
    virtual QCoro::Task<QList<QDate>> getUniqueTerms(QDateTime from, QDateTime until, QString userEmail) = 0;
    virtual QCoro::Task<bool> changeTags(QString tagUidsStr, QList<TaskElement> tasks) = 0;
    virtual QCoro::Task<bool> changeTaskMarker(QString markerUid, QStringList uids) = 0;
    virtual QCoro::Task<bool> changeProject(QString projectUid, QList<TaskElement> tasks) = 0;
    virtual QCoro::Task<bool> changeTaskPerformer(QString performerEmail, QList<TaskElement> tasks) = 0;
    virtual QCoro::Task<bool> changeTaskShared(QString emails, QList<TaskElement> tasks) = 0;
    virtual QCoro::Task<bool> updateRead(bool read, QList<TaskElement> tasks) = 0;
    virtual QCoro::Task<> updateTaskTagIfEmpty(QString tagUid, QString uid, QString login) = 0;
    virtual QCoro::Task<> updateTaskMarkerIfEmpty(QString markerUid, QString uid) = 0;
    virtual QCoro::Task<> updateTaskProjectIfEmpty(QString projectUid, QString uid) = 0;
    virtual QCoro::Task<> updateTaskFocusIfEmpty(QString uid) = 0;
    virtual QCoro::Task<> updateTaskTermIfEmpty(QDateTime begin, QDateTime end, QString uid) = 0;
};

} // namespace vel
