#pragma once

#include "core/async/shared_task.h"
#include "data/services/local_notifications_service/local_notifications_service.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/schedule_task_notification_manager/task_notification_queries.h"
#include "data/services/settings_service/settings_catalogue.h"
#include "state/subscription.h"

#include <QTime>
#include <functional>
#include <memory>

namespace vel {

class SettingsService;
class SyncService;
class UserStorage;

// The account key the notification log names instead of the signed-in e-mail.
QString notificationAccountKey(const QString &login);

class ScheduleTaskNotificationManagerImpl final : public ScheduleTaskNotificationManager {
public:
    using CardCandidates = std::function<QCoro::Task<QList<TaskNotificationObject>>(QDateTime from, QString login)>;

    ScheduleTaskNotificationManagerImpl(std::shared_ptr<reminder_queries::TaskNotificationQueries> tasksService,
                                        CardCandidates cardCandidates, std::shared_ptr<UserStorage> userStorage,
                                        std::shared_ptr<SettingsService> settings,
                                        std::shared_ptr<LocalNotificationsService> notifications,
                                        std::function<std::shared_ptr<SyncService>()> syncService);
    // Ends the life token first, then lets the callers that waited for a pass go on (with nothing run).
    ~ScheduleTaskNotificationManagerImpl() override;

    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> scheduleTaskNotifications() override;
    QCoro::Task<> scheduleDailyNotifications() override;
    QCoro::Task<> cancelNotification(QString taskUid) override;
    QCoro::Task<> cancelAccountNotifications() override;
    QCoro::Task<> cancelAllNotifications() override;

    // Minutes by which a term reminder precedes the start, for the notificationDelay code.
    static int leadMinutes(qint64 code);
    // True when today's moment at the time is already before now.
    static bool startScheduleFromToday(const QTime &time);
    bool startScheduleFromWorkStart();
    bool isListening() const { return _syncSubscription.isActive(); }

    static QString morningBody(const std::optional<reminder_queries::NotificationOnTodayTasksObject> &figures,
                               const QString &languageCode);
    static QString eveningBody(const std::optional<reminder_queries::NotificationOnTodayEndTasksObject> &figures,
                               const QString &languageCode);

private:
    // One pass running, at most one waiting: callers during a run share the next run.
    struct PassQueue {
        bool running = false;
        std::shared_ptr<async::Latch> next;
    };
    QCoro::Task<> coalesced(PassQueue &queue, std::function<QCoro::Task<>()> pass);
    QCoro::Task<> planningPass();
    QCoro::Task<> dailyPass();
    QCoro::Task<> cancelOldNotifications();
    QCoro::Task<QMap<int, PendingNotificationRequest>> buildCurrentNotificationsMap();
    QCoro::Task<QList<TaskNotificationObject>> buildDbNotificationsMap(QDateTime from, QString login);
    QCoro::Task<> createNotification(TaskNotificationObject candidate, QDateTime moment, QString languageCode);
    QCoro::Task<> scheduleMorning(int id, QDate day, QTime time, QString name);
    QCoro::Task<> scheduleEvening(int id, QDate day, QTime time);
    QCoro::Task<> scheduleOverdueAssigned(QDate day);

    qint64 intSetting(SettingsArgument argument);
    QString textSetting(SettingsArgument argument);
    // The setting's "H:mm"; the fallback, with a warning, when it is not a time of day.
    QTime timeSetting(SettingsArgument argument, QTime fallback, const char *what);
    QTime workStartTime();
    QString reminderLanguage();

    std::shared_ptr<reminder_queries::TaskNotificationQueries> _tasks;
    CardCandidates _cards;
    std::shared_ptr<UserStorage> _userStorage;
    std::shared_ptr<SettingsService> _settings;
    std::shared_ptr<LocalNotificationsService> _notifications;
    std::function<std::shared_ptr<SyncService>()> _syncService;
    state::Subscription _syncSubscription;
    PassQueue _taskPasses;
    PassQueue _dailyPasses;
    // Gone with the manager: a pass whose read comes back after the manager was destroyed ends
    // there instead of going on in freed members (its reads run on the database thread).
    std::shared_ptr<const int> _life = std::make_shared<const int>(0);
};

} // namespace vel
