#pragma once

// The state holders of the settings pages: the overview (user name and last sync), the task
// options, the workspace options (media download, working hours) and the reminders. Each reads
// its values from the settings store when it is created. A change is shown at once and stored;
// the operation answers whether the store took it, and after a failure the holder shows the
// stored value again (the caller tells the user).

#include "data/services/settings_service/settings_service.h"
#include "state/cubit.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

class UserStorage;
class ScheduleTaskNotificationManager;
class SyncService;

// ---- the overview ---------------------------------------------------------------------------

struct SettingsState {
    bool isLoading = false;
    QString userName;
    std::optional<QDateTime> lastSync;
    bool operator==(const SettingsState &) const = default;
    QString toString() const;
};

class SettingsCubit : public state::Cubit<SettingsState> {
public:
    SettingsCubit(const UserStorage *user, SettingsService &settings);
    // The stored user's name (its e-mail when the name is blank) and the last sync.
    void initialize();
    void updateLastSyncDate();

private:
    const UserStorage *_user;
    SettingsService &_settings;
};

// ---- task options ---------------------------------------------------------------------------

struct TaskSettingsState {
    bool overdueEnabled = false;
    bool continuousTaskEnabled = false;
    bool completeSoundEnabled = true;
    int actionOnTapStatus = 0;
    bool smartInputEnabled = true;
    bool taskPropertiesFullscreen = true;
    bool taskDescriptionFully = false;
    bool taskNameFully = false;
    int addTasksPosition = 0;
    bool operator==(const TaskSettingsState &) const = default;
    QString toString() const;
};

class TaskSettingsCubit : public state::Cubit<TaskSettingsState> {
public:
    // With a sync service, every sync event re-reads the two settings the server can change while
    // the screen is open (overdue in Today and the status-tap action).
    explicit TaskSettingsCubit(SettingsService &settings, SyncService *sync = nullptr);
    SettingsService &settings() const { return _settings; }

    QCoro::Task<bool> toggleContinuousCreatingTasks(bool value);
    QCoro::Task<bool> toggleTaskNameFully(bool value);
    QCoro::Task<bool> toggleCompleteSound(bool value);
    QCoro::Task<bool> toggleSmartInput(bool value);
    QCoro::Task<bool> toggleTaskPropertiesFullscreen(bool value);
    // On stores 0 under navShowOverdue (overdue tasks shown in Today), off stores 1.
    QCoro::Task<bool> toggleOverdueEnabled(bool value);
    // 1 becomes 0, anything else 1.
    QCoro::Task<bool> setAddTasksPosition();
    // 1 becomes 2, anything else 1.
    QCoro::Task<bool> setTaskStatusAction();

    // Reads every field from the store again.
    void reload();

private:
    QCoro::Task<bool> store(TaskSettingsState next, SettingsArgument argument, qint64 value);
    void rereadSynchronised();
    void onClosing() override { _syncSub.cancel(); }
    SettingsService &_settings;
    state::Subscription _syncSub;
};

// ---- workspace ------------------------------------------------------------------------------

// The working hours when the stored text is not a valid interval.
inline constexpr const char *kDefaultWorkTime = "08:00-20:00";

struct WorkspaceSettingsState {
    bool autoDownloadEnabled = true;
    QString workTime = QString::fromLatin1(kDefaultWorkTime);
    bool operator==(const WorkspaceSettingsState &) const = default;
    QString toString() const;
};

class WorkspaceSettingsCubit : public state::Cubit<WorkspaceSettingsState> {
public:
    struct Hooks {
        // Asks the calendar to read the working hours again (absent: no calendar open).
        std::function<void()> reloadCalendarWorkTime;
        ScheduleTaskNotificationManager *reminders = nullptr;
        // When given, every sync event reads the working hours again (another device may have
        // changed them); the media switch is read when the screen opens.
        SyncService *sync = nullptr;
    };
    explicit WorkspaceSettingsCubit(SettingsService &settings);
    WorkspaceSettingsCubit(SettingsService &settings, Hooks hooks);

    QCoro::Task<bool> toggleAutoDownload(bool value);
    // Stores the interval "HH:mm-HH:mm", tells the calendar and reschedules the daily
    // notifications.
    QCoro::Task<bool> setWorkTime(QString workTime);
    void reload();

private:
    void onClosing() override { _syncSub.cancel(); }
    QString storedWorkTime() const;
    SettingsService &_settings;
    Hooks _hooks;
    state::Subscription _syncSub;
};

// ---- reminders ------------------------------------------------------------------------------

struct NotificationsSettingsState {
    int notificationDelay = 0;
    bool notificationEnabled = true;
    bool morningAndEveningNotificationEnabled = true;
    QString morningNotificationTime = QStringLiteral("8:00");
    QString eveningNotificationTime = QStringLiteral("18:00");
    bool operator==(const NotificationsSettingsState &) const = default;
    QString toString() const;
};

// The delay codes of the reminders: 1..5 are 5, 10, 15, 30 and 60 minutes before; anything
// else is on time (0 minutes).
int notificationDelayMinutes(int code);
// The text of a delay code in the interface language ("On time" for every unknown code).
QString notificationDelayText(int code);
// A stored daily time "H:mm" or "HH:mm"; none when it does not read as a time of day.
std::optional<QTime> parseDailyTime(const QString &text);

class NotificationsSettingsCubit : public state::Cubit<NotificationsSettingsState> {
public:
    // With a sync service, the end of each sync run reads the values again (the server may have
    // switched the reminders); nothing is planned for it here.
    NotificationsSettingsCubit(ScheduleTaskNotificationManager *reminders, SettingsService &settings,
                               SyncService *sync = nullptr);

    QString getNotificationDelayString() const { return notificationDelayText(state().notificationDelay); }
    QCoro::Task<bool> setNotificationDelay(int code);
    // On: plans the task reminders, then the daily ones; off: cancels every notification.
    QCoro::Task<bool> toggleNotificationEnabled(bool value);
    QCoro::Task<bool> toggleMorningAndEveningNotificationEnabled(bool value);
    QCoro::Task<bool> setMorningNotificationTime(QString time);
    QCoro::Task<bool> setEveningNotificationTime(QString time);
    void reload();

private:
    QCoro::Task<bool> store(NotificationsSettingsState next, SettingsArgument argument, SettingValue value);
    QCoro::Task<> reschedule(bool tasks, bool daily);
    void onClosing() override { _syncSub.cancel(); }
    ScheduleTaskNotificationManager *_reminders;
    SettingsService &_settings;
    state::Subscription _syncSub;
};

} // namespace vel
