/*
 * Declares the adapter that lets code written against TaskNotificationQueries get its answers from
 * a TasksService, which it holds and calls for each question.
 */
#pragma once

#include "data/services/schedule_task_notification_manager/task_notification_queries.h"

#include <memory>

namespace vel {

class TasksService;

// The reminder planner's questions answered by the task service.
class TasksServiceNotificationQueries final : public reminder_queries::TaskNotificationQueries {
public:
    // The pointer must not be null, since the queries dereference it unchecked.
    explicit TasksServiceNotificationQueries(std::shared_ptr<TasksService> tasks);

    QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime from,
                                                                                 QString login) override;
    QCoro::Task<QList<TaskNotificationObject>> getFirst20UrgentlyNotificationObjects(QDateTime now, QString login,
                                                                                     bool isAlarm) override;
    QCoro::Task<std::optional<reminder_queries::NotificationOnTodayTasksObject>>
    getTasksForToday(QDateTime dayStart) override;
    QCoro::Task<std::optional<reminder_queries::NotificationOnTodayEndTasksObject>>
    getTasksOnEndDay(QDateTime dayStart) override;
    QCoro::Task<qint64> getOverdueAssignedToMeCount() override;

private:
    // Shared, so the service lives at least as long as this object; a query under way takes no
    // share of its own.
    std::shared_ptr<TasksService> _tasks;
};

} // namespace vel
