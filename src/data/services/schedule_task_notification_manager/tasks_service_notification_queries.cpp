/*
 * Passes the reminder planner's questions on to the task service and awaits its answers. Candidate
 * lists and the overdue count go back as they come, while the day figures are copied from the
 * service's own records into those of reminder_queries. Nothing is cached, filtered or caught
 * here, so an exception from the service reaches the awaiting caller.
 */
#include "data/services/schedule_task_notification_manager/tasks_service_notification_queries.h"

#include "data/services/tasks_service/tasks_service.h"

namespace vel {

TasksServiceNotificationQueries::TasksServiceNotificationQueries(std::shared_ptr<TasksService> tasks)
    : _tasks(std::move(tasks)) {}

QCoro::Task<QList<TaskNotificationObject>>
TasksServiceNotificationQueries::getFirst64TaskNotificationObjects(QDateTime from, QString login) {
    auto job = _tasks->getFirst64TaskNotificationObjects(from, login);
    co_return co_await std::move(job);
}

QCoro::Task<QList<TaskNotificationObject>>
TasksServiceNotificationQueries::getFirst20UrgentlyNotificationObjects(QDateTime now, QString login, bool isAlarm) {
    auto job = _tasks->getFirst20UrgentlyNotificationObjects(now, login, isAlarm);
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<reminder_queries::NotificationOnTodayTasksObject>>
TasksServiceNotificationQueries::getTasksForToday(QDateTime dayStart) {
    auto job = _tasks->getTasksForToday(dayStart);
    const std::optional<NotificationOnTodayTasksObject> figures = co_await std::move(job);
    // None is handed on as none, so a failed query stays distinct from a day whose counts are 0.
    if (!figures) co_return std::nullopt;
    co_return reminder_queries::NotificationOnTodayTasksObject{figures->myTasksCount, figures->assignedToMeCount};
}

QCoro::Task<std::optional<reminder_queries::NotificationOnTodayEndTasksObject>>
TasksServiceNotificationQueries::getTasksOnEndDay(QDateTime dayStart) {
    auto job = _tasks->getTasksOnEndDay(dayStart);
    const std::optional<NotificationOnTodayEndTasksObject> figures = co_await std::move(job);
    if (!figures) co_return std::nullopt;
    // Filled by position, and the fields are all qint64, so a swapped pair would still compile: 3
    // completed, 2 remaining and 5 for tomorrow must arrive as {3, 2, 5}.
    co_return reminder_queries::NotificationOnTodayEndTasksObject{figures->completedCount, figures->remainingCount,
                                                                  figures->tomorrowCount};
}

QCoro::Task<qint64> TasksServiceNotificationQueries::getOverdueAssignedToMeCount() {
    auto job = _tasks->getOverdueAssignedToMeCount();
    co_return co_await std::move(job);
}

} // namespace vel
