#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>

namespace vel {

class SyncService;
class TasklistWidgetUpdater;
class UserStorage;
class ScheduleTaskNotificationManager;

// What a task action of a notification answered: whether the change is saved (or was already
// there), and the result's name for the log.
struct TaskActionOutcome {
    bool saved = false;
    QString result;
};

// Completing a task from outside its screens (the task completion service).
class BackgroundTaskCompletion {
public:
    virtual ~BackgroundTaskCompletion() = default;
    virtual QCoro::Task<TaskActionOutcome> complete(QString taskUid) = 0;
};

// Moving a task to tomorrow from outside its screens (the postponing of task properties).
class BackgroundTaskPostponing {
public:
    virtual ~BackgroundTaskPostponing() = default;
    virtual QCoro::Task<TaskActionOutcome> postponeToTomorrow(QDateTime now, QString taskUid, QString login) = 0;
};

// The services that code running outside the normal start (a notification action, a push
// message) needs to change a task, refresh the tile and sync.
struct BackgroundServices {
    std::shared_ptr<SyncService> syncService;
    std::shared_ptr<TasklistWidgetUpdater> tasklistWidgetUpdater;
    std::shared_ptr<BackgroundTaskCompletion> taskCompletionService;
    std::shared_ptr<BackgroundTaskPostponing> taskPropertiesService;
    std::shared_ptr<UserStorage> userStorage;
    std::shared_ptr<ScheduleTaskNotificationManager> scheduleTaskNotificationManager;
};

// Where a tapped notification leads (the notification state holder turns it into navigation).
enum class NotificationTarget { mainPage, productivityPage, tomorrowPage, task, project, board, card };

class NotificationOpenSink {
public:
    virtual ~NotificationOpenSink() = default;
    virtual void open(NotificationTarget target, const QString &uid) = 0;
};

} // namespace vel
