#pragma once

#include "core/async/shared_task.h"
#include "data/services/local_notifications_service/background_services.h"
#include "data/services/local_notifications_service/local_notifications_service.h"
#include "platform/notifications/notification_schedule.h"

#include <memory>

namespace vel {

// What the service needs from the layers above it, handed in by the composition root.
struct LocalNotificationsHooks {
    // The services of a notification's task action (resolveBackgroundServices).
    std::function<QCoro::Task<BackgroundServices>()> resolveBackgroundServices;
    // The notification state holder of the open window; null when none is open.
    std::function<std::shared_ptr<NotificationOpenSink>()> notificationBloc;
    // A task was postponed from a notification: the lists learn of it (task-list and
    // tasks-by-uid events).
    std::function<void(const QString &taskUid)> taskPostponed;
    // Sets the zone of zoned computations before a push reminder is scheduled.
    std::function<QCoro::Task<>()> initializeTimeZones;
    // The system's language code; QLocale::system() when empty.
    std::function<QString()> platformLanguage;
    // A notification server appeared after none answered and the layer is now initialised: what
    // could not be scheduled meanwhile can be scheduled again.
    std::function<void()> serverAppeared;
};

class LocalNotificationsServiceImpl final : public LocalNotificationsService {
public:
    LocalNotificationsServiceImpl(std::shared_ptr<NotificationSchedule> schedule, LocalNotificationsHooks hooks = {});
    ~LocalNotificationsServiceImpl() override;

    QCoro::Task<> initializeForBackground() override;
    QCoro::Task<> initialization() override;
    QCoro::Task<> getInitialNotification() override;
    QCoro::Task<> scheduleTaskNotification(TaskNotificationRequest request) override;
    QCoro::Task<>
    scheduleUrgentlyTaskNotification(TaskNotificationRequest request,
                                     std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)> guard) override;
    QCoro::Task<bool> scheduleDaily(int id, QString title, QString body, QString type, QDateTime dueTime,
                                    bool openProductivity = false) override;
    QCoro::Task<> scheduleSilentPushNotification(int id, QString title, QString body, QDateTime time, QString taskUid,
                                                 int operation, QString languageCode) override;
    QCoro::Task<> cancel(int id) override;
    QCoro::Task<> cancelAllNotifications() override;
    QCoro::Task<QList<PendingNotificationRequest>> getPendingNotificationRequests() override;
    QCoro::Task<> clearUrgentlyTaskNotifications(bool onLogout = false) override;
    QString reminderLocalizations(std::optional<QString> languageCode) const override;
    QCoro::Task<> handleNotificationResponse(NotificationTapResponse response) override;

    void setHooks(LocalNotificationsHooks hooks) { _hooks = std::move(hooks); }

    // The reminder payload, keys in the order readers of older versions expect.
    static QString taskPayload(const TaskNotificationRequest &request, const std::optional<QString> &actionLocale);
    static QString dailyPayload(const QString &type, const QDateTime &dueTime, bool openProductivity);

private:
    QCoro::Task<bool> initializePlugin();
    QCoro::Task<> initializeAfterServerAppeared();
    void onDidReceiveNotification(const NotificationResponse &response);
    QCoro::Task<> applyTaskAction(QString uid, std::optional<int> id, QString action, BackgroundServices services);

    std::shared_ptr<NotificationSchedule> _schedule;
    LocalNotificationsHooks _hooks;
    async::SharedTask<bool> _initialization;
    bool _unavailable = false; // no notification server answered this session
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
