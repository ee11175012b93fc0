#pragma once

// The task-change operations and the reminder planner of the task lists, written through the
// task services, the task properties service and the reminder scheduler of the application.

#include "domain/bloc/task_list/task_change_operations.h"

#include <functional>
#include <memory>

namespace vel {

class ScheduleTaskNotificationManager;
class SettingsService;
class SubtaskDatePrompt;
class TaskPropertiesService;
class TasksService;
class UserStorage;

class TasksServiceTaskChanges final : public TaskChangeOperations {
public:
    // The window that asks whether sub-tasks move along with new dates; none (or one that
    // cannot ask) leaves such a change undone.
    using PromptProvider = std::function<std::shared_ptr<SubtaskDatePrompt>()>;

    TasksServiceTaskChanges(TasksService &tasks, TaskPropertiesService &properties, SettingsService &settings,
                            UserStorage &users, PromptProvider prompt = {});

    QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString login) override;
    QCoro::Task<bool> updateTaskStatusInDatabase(bool visible, QDateTime now, bool isUndo, int status, QString uid,
                                                 QString login) override;
    QCoro::Task<TaskElement> prepareRepeatTaskForCompletion(TaskElement stored) override;
    QCoro::Task<TaskRepeatCompletion> completeTaskAndRepeat(bool visible, QDateTime now, TaskElement next, int status,
                                                            QString sourceUid, QString login) override;

    QCoro::Task<bool> deleteTaskFromDatabase(QString uid) override;
    QCoro::Task<bool> changeTaskPerformer(QString email, QStringList uids) override;
    QCoro::Task<bool> changeTaskShared(QString emails, QStringList uids) override;
    QCoro::Task<int> setRead(QString uid, QString login) override;
    QCoro::Task<int> updateTaskNotifyDetails(NotifyDetails details, QString uid) override;
    QCoro::Task<bool> changeTaskDates(QDateTime begin, QDateTime end, QSet<QString> uids) override;

    QCoro::Task<bool> updateRead(bool read, QStringList uids) override;
    QCoro::Task<bool> changeTags(QString tagUids, QStringList uids) override;
    QCoro::Task<bool> changeTaskMarker(QString markerUid, QStringList uids) override;
    QCoro::Task<bool> changeProject(QString projectUid, QStringList uids) override;
    QCoro::Task<QStringList> deleteTasksFromDatabaseRecursive(QStringList uids) override;

    QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double start, TaskArgument argument, QStringList uids,
                                                         QString login) override;
    QCoro::Task<int> pasteTaskFromCutInDatabase(TaskArgument argument, QStringList uids, QString login) override;
    QCoro::Task<QStringList> pasteSubtaskFromCopyInDataBase(QString parentUid, QStringList uids,
                                                            QString login) override;
    QCoro::Task<bool> pasteSubtaskFromCutInDatabase(QString parentUid, QStringList uids) override;
    QCoro::Task<> moveTaskDatabase(QString uid, double order) override;
    QCoro::Task<bool> moveTaskWithNormalizedOrders(QString parentUid, QHash<QString, double> siblingOrders, QString uid,
                                                   double order) override;

    QCoro::Task<> updateTaskTermIfEmpty(QString uid, QDateTime begin, QDateTime end) override;
    QCoro::Task<> updateTaskFocusIfEmpty(QString uid) override;
    QCoro::Task<> updateTaskProjectIfEmpty(QString uid, QString projectUid) override;
    QCoro::Task<> updateTaskMarkerIfEmpty(QString uid, QString markerUid) override;
    QCoro::Task<> updateTaskTagIfEmpty(QString uid, QString tagUid) override;

private:
    // The stored parent with all its sub-tasks (completed ones too), so pasted sub-tasks go
    // before every existing one; only the uid when it is not stored.
    QCoro::Task<TaskElement> parentWithChildren(QString parentUid, QString login);
    QString login() const;

    TasksService &_tasks;
    TaskPropertiesService &_properties;
    SettingsService &_settings;
    UserStorage &_users;
    PromptProvider _prompt;
};

// The task lists' reminder planner: the application's reminder scheduler.
class ScheduledTaskNotificationPlanner final : public TaskNotificationPlanner {
public:
    explicit ScheduledTaskNotificationPlanner(std::shared_ptr<ScheduleTaskNotificationManager> manager);
    QCoro::Task<> scheduleTaskNotifications() override;
    QCoro::Task<> scheduleDailyNotifications() override;
    QCoro::Task<> cancelNotification(QString uid) override;

private:
    std::shared_ptr<ScheduleTaskNotificationManager> _manager;
};

} // namespace vel
