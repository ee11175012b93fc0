#pragma once

#include "domain/models/notifications/task_notification_object.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>

// The questions the reminder planner asks of the task data. The task service answers them; the
// composition root adapts it to this interface. Own namespace, so these records never meet the
// task service's own ones in one translation unit.
namespace vel::reminder_queries {

struct NotificationOnTodayTasksObject {
    qint64 myTasksCount = 0;
    qint64 assignedToMeCount = 0;
};

struct NotificationOnTodayEndTasksObject {
    qint64 completedCount = 0;
    qint64 remainingCount = 0;
    qint64 tomorrowCount = 0;
};

class TaskNotificationQueries {
public:
    virtual ~TaskNotificationQueries() = default;
    // Start-of-term candidates after the moment, earliest first, at most 64.
    virtual QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime from,
                                                                                         QString login) = 0;
    // Reminder-list candidates after now (urgent ones with isAlarm), earliest first, at most 20.
    virtual QCoro::Task<QList<TaskNotificationObject>>
    getFirst20UrgentlyNotificationObjects(QDateTime now, QString login, bool isAlarm) = 0;
    // The figures of the day that starts at the local midnight; none when the query failed.
    virtual QCoro::Task<std::optional<NotificationOnTodayTasksObject>> getTasksForToday(QDateTime dayStart) = 0;
    virtual QCoro::Task<std::optional<NotificationOnTodayEndTasksObject>> getTasksOnEndDay(QDateTime dayStart) = 0;
    virtual QCoro::Task<qint64> getOverdueAssignedToMeCount() = 0;
};

} // namespace vel::reminder_queries

namespace vel::reminder_queries {

// Stands in while the task service cannot answer the reminder questions: no candidates, no
// figures (the daily notifications then say there is nothing), no overdue count.
class UnavailableTaskNotificationQueries final : public TaskNotificationQueries {
public:
    QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime, QString) override {
        co_return {};
    }
    QCoro::Task<QList<TaskNotificationObject>> getFirst20UrgentlyNotificationObjects(QDateTime, QString,
                                                                                     bool) override {
        co_return {};
    }
    QCoro::Task<std::optional<NotificationOnTodayTasksObject>> getTasksForToday(QDateTime) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<NotificationOnTodayEndTasksObject>> getTasksOnEndDay(QDateTime) override {
        co_return std::nullopt;
    }
    QCoro::Task<qint64> getOverdueAssignedToMeCount() override { co_return 0; }
};

} // namespace vel::reminder_queries
