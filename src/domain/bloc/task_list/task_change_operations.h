#pragma once

// The task-change operations a task list holder writes through (completion, moves, pastes,
// deletion, edits, properties), and the reminder planner it asks to reschedule. Both are
// implemented by the task services and the reminder service; tests use fakes.

#include "data/services/tasks_service/task_repeat.h"
#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_element.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>

namespace vel {

// The outcome of completing a repeating task, with the uid of the stored next occurrence.
struct TaskRepeatCompletion {
    RepeatCompletionStatus status = RepeatCompletionStatus::failed;
    QString repeatUid;
};

class TaskChangeOperations {
public:
    virtual ~TaskChangeOperations() = default;

    // ---- Status ----
    virtual QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString login) = 0;
    virtual QCoro::Task<bool> updateTaskStatusInDatabase(bool visible, QDateTime now, bool isUndo, int status,
                                                         QString uid, QString login) = 0;
    virtual QCoro::Task<TaskElement> prepareRepeatTaskForCompletion(TaskElement stored) = 0;
    virtual QCoro::Task<TaskRepeatCompletion> completeTaskAndRepeat(bool visible, QDateTime now, TaskElement next,
                                                                    int status, QString sourceUid, QString login) = 0;

    // ---- Single-task edits ----
    virtual QCoro::Task<bool> deleteTaskFromDatabase(QString uid) = 0;
    virtual QCoro::Task<bool> changeTaskPerformer(QString email, QStringList uids) = 0;
    virtual QCoro::Task<bool> changeTaskShared(QString emails, QStringList uids) = 0;
    virtual QCoro::Task<int> setRead(QString uid, QString login) = 0;
    virtual QCoro::Task<int> updateTaskNotifyDetails(NotifyDetails details, QString uid) = 0;
    // Stores the dates of the tasks; false without a login, for an empty set or an end before
    // the begin.
    virtual QCoro::Task<bool> changeTaskDates(QDateTime begin, QDateTime end, QSet<QString> uids) = 0;

    // ---- Bulk edits ----
    virtual QCoro::Task<bool> updateRead(bool read, QStringList uids) = 0;
    virtual QCoro::Task<bool> changeTags(QString tagUids, QStringList uids) = 0;
    virtual QCoro::Task<bool> changeTaskMarker(QString markerUid, QStringList uids) = 0;
    virtual QCoro::Task<bool> changeProject(QString projectUid, QStringList uids) = 0;
    // Deletes the tasks with everything below them; answers every deleted uid, descendants
    // included. Throws when the store fails.
    virtual QCoro::Task<QStringList> deleteTasksFromDatabaseRecursive(QStringList uids) = 0;

    // ---- Paste and move ----
    virtual QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double start, TaskArgument argument, QStringList uids,
                                                                 QString login) = 0;
    virtual QCoro::Task<int> pasteTaskFromCutInDatabase(TaskArgument argument, QStringList uids, QString login) = 0;
    virtual QCoro::Task<QStringList> pasteSubtaskFromCopyInDataBase(QString parentUid, QStringList uids,
                                                                    QString login) = 0;
    virtual QCoro::Task<bool> pasteSubtaskFromCutInDatabase(QString parentUid, QStringList uids) = 0;
    virtual QCoro::Task<> moveTaskDatabase(QString uid, double order) = 0;
    // Moves a task under a parent (empty: the top level) with renumbered sibling orders in one
    // transaction; false when the parent is the task's descendant or anything fails.
    virtual QCoro::Task<bool> moveTaskWithNormalizedOrders(QString parentUid, QHash<QString, double> siblingOrders,
                                                           QString uid, double order) = 0;

    // ---- List properties written when a task is dropped at the top level ----
    virtual QCoro::Task<> updateTaskTermIfEmpty(QString uid, QDateTime begin, QDateTime end) = 0;
    virtual QCoro::Task<> updateTaskFocusIfEmpty(QString uid) = 0;
    virtual QCoro::Task<> updateTaskProjectIfEmpty(QString uid, QString projectUid) = 0;
    virtual QCoro::Task<> updateTaskMarkerIfEmpty(QString uid, QString markerUid) = 0;
    virtual QCoro::Task<> updateTaskTagIfEmpty(QString uid, QString tagUid) = 0;
};

class TaskNotificationPlanner {
public:
    virtual ~TaskNotificationPlanner() = default;
    virtual QCoro::Task<> scheduleTaskNotifications() = 0;
    virtual QCoro::Task<> scheduleDailyNotifications() = 0;
    virtual QCoro::Task<> cancelNotification(QString uid) = 0;
};

} // namespace vel
