#pragma once

#include <QCoroTask>
#include <QString>

namespace vel {

// Keeps the signed-in user's reminders and daily notifications scheduled and in step with the
// database. No operation throws, except that start() passes on a failure of the daily pass.
class ScheduleTaskNotificationManager {
public:
    virtual ~ScheduleTaskNotificationManager() = default;
    // With stored user data: listens to sync runs, removes stale notifications, runs both passes.
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> scheduleTaskNotifications() = 0;
    virtual QCoro::Task<> scheduleDailyNotifications() = 0;
    virtual QCoro::Task<> cancelNotification(QString taskUid) = 0;
    virtual QCoro::Task<> cancelAccountNotifications() = 0;
    virtual QCoro::Task<> cancelAllNotifications() = 0;
};

} // namespace vel
