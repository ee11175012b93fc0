#pragma once

#include "domain/models/notifications/local_notification_records.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// One reminder to schedule: the notification id, its texts, the due instant, the task (or card)
// it belongs to, and the language of its texts for a task's term reminder.
struct TaskNotificationRequest {
    int id = 0;
    QString title;
    QString body;
    QDateTime dueTime;
    QString taskUid;
    bool canComplete = false;
    std::optional<QString> cardUid;
    bool isTaskTerm = false;
    std::optional<QString> languageCode;
    std::optional<QString> reminderUid;
};

// The daily notifications' payload types.
namespace DailyNotificationType {
inline const QString morning = QStringLiteral("morning_notification");
inline const QString evening = QStringLiteral("evening_notification");
inline const QString overdueAssigned = QStringLiteral("overdue_assigned_notification");
} // namespace DailyNotificationType

// The only place that talks to the desktop's notifications: schedules reminders and daily
// notifications with their JSON payloads, lists and cancels them, and turns a tap or a button
// back into an action (open a page or an object, complete or postpone a task).
class LocalNotificationsService {
public:
    virtual ~LocalNotificationsService() = default;

    // Starts the notification layer once. When no notification server answers, that is said
    // once and every later call fails at once (NotificationsUnavailable) until a server appears;
    // another failure is passed on and the next call starts again.
    virtual QCoro::Task<> initializeForBackground() = 0;
    // initializeForBackground, then the notification that launched the program (none here).
    virtual QCoro::Task<> initialization() = 0;
    virtual QCoro::Task<> getInitialNotification() = 0;

    // A refused schedule (a moment in the past) fails the task.
    virtual QCoro::Task<> scheduleTaskNotification(TaskNotificationRequest request) = 0;
    // Logs the request and hands the scheduling step to the guard, which runs it while the
    // same account is signed in.
    virtual QCoro::Task<>
    scheduleUrgentlyTaskNotification(TaskNotificationRequest request,
                                     std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)> guard) = 0;
    // Never fails: answers whether the notification was scheduled. A refusal is printed on the
    // debug console only; a session without a notification server prints nothing.
    virtual QCoro::Task<bool> scheduleDaily(int id, QString title, QString body, QString type, QDateTime dueTime,
                                            bool openProductivity = false) = 0;
    // A reminder prepared by the server: cancels the pending one with this id and, unless the
    // operation is 2, schedules the new one as a task term reminder.
    virtual QCoro::Task<> scheduleSilentPushNotification(int id, QString title, QString body, QDateTime time,
                                                         QString taskUid, int operation, QString languageCode) = 0;

    virtual QCoro::Task<> cancel(int id) = 0;
    virtual QCoro::Task<> cancelAllNotifications() = 0;
    virtual QCoro::Task<QList<PendingNotificationRequest>> getPendingNotificationRequests() = 0;
    virtual QCoro::Task<> clearUrgentlyTaskNotifications(bool onLogout = false) = 0;

    // The language of reminder texts ("en", "es", "pt" or "ru") for a code or a server language
    // name; the system's language when the code is absent or empty.
    virtual QString reminderLocalizations(std::optional<QString> languageCode) const = 0;

    virtual QCoro::Task<> handleNotificationResponse(NotificationTapResponse response) = 0;
};

} // namespace vel
