/*
 * Keeps the settings pages' state in step with the settings store: values are read into plain
 * state structs and emitted, and user choices go back through updateParameter(). Most setters emit
 * the new state first, await the write and, if it throws, log the error and reload from the store;
 * the working hours are emitted only after the write. Follow-up work such as planning reminders
 * starts only once the setting is stored. Sync events trigger fresh reads of some or all values.
 * Because a holder can go away while a coroutine is suspended, its lifetime flag is taken at the
 * start and tested before members are used again.
 */
#include "domain/cubit/settings/settings_cubits.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_buses.h"
#include "domain/stream/settings_events.h"

#include <QRegularExpression>

namespace vel {

namespace {

using A = SettingsArgument;

// A value held under another type than qint64 reads as 0. For the switches tested with "== 1" that
// means off, but for navShowOverdue, tested with "== 0", it means on.
qint64 settingInt(SettingsService &s, A argument) {
    const SettingValue v = s.getParameter(argument);
    if (const auto *i = std::get_if<qint64>(&v)) return *i;
    return 0;
}
// A value that is not text comes back empty. The empty text fails both isWorkTimeText() and
// parseDailyTime(), so the callers end up with their default times.
QString settingText(SettingsService &s, A argument) {
    const SettingValue v = s.getParameter(argument);
    if (const auto *t = std::get_if<QString>(&v)) return *t;
    return {};
}
QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The working hours "HH:mm-HH:mm" (hours 0..23, minutes 0..59).
bool isWorkTimeText(const QString &text) {
    // Both hours need two digits: "08:00-20:00" matches, while "8:00-20:00" and "08:00-24:00" do
    // not. The expression is static so that it is built once, not on each check.
    static const QRegularExpression re(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d-([01]\\d|2[0-3]):[0-5]\\d$"));
    return re.match(text).hasMatch();
}

QString describeFailure(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// ---- overview -------------------------------------------------------------------------------

QString SettingsState::toString() const {
    // The three texts are passed to a single arg() call, which replaces them in one pass. With
    // chained calls a user name containing "%3" would itself be taken for a placeholder.
    return QStringLiteral("SettingsState(isLoading: %1, userName: %2, lastSync: %3)")
            .arg(yesNo(isLoading), userName,
                 lastSync ? lastSync->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QStringLiteral("null"));
}

SettingsCubit::SettingsCubit(const UserStorage *user, SettingsService &settings)
    : state::Cubit<SettingsState>(SettingsState{}), _user(user), _settings(settings) {
    initialize();
}

void SettingsCubit::initialize() {
    SettingsState next = state();
    // Cleared before the read, so that a missing user, an absent record or a failed read leaves an
    // empty name and not the one shown before.
    next.userName.clear();
    if (_user) {
        try {
            if (const auto record = _user->readUserData()) {
                const QString name = record->name;
                // Trimming serves only the blank test: a name of spaces gives way to the e-mail,
                // but " Ann " is shown with its spaces.
                next.userName = name.trimmed().isEmpty() ? record->email : name;
            }
        } catch (const std::exception &e) {
            // The failure ends here so that the last sync date below is still read and the state
            // still emitted.
            logger().error(QStringLiteral("Error with method initialize() [SettingsCubit]"), describeFailure(e));
        }
    }
    const SettingValue v = _settings.getParameter(A::lastSyncDate);
    if (const auto *d = std::get_if<QDateTime>(&v)) next.lastSync = *d;
    else next.lastSync.reset();
    emit(next);
}

// Starts from the current state and replaces the date alone, so the user name stays and the user
// storage is not read again. Without a stored date the field is emptied, not left at its former
// value.
void SettingsCubit::updateLastSyncDate() {
    SettingsState next = state();
    const SettingValue v = _settings.getParameter(A::lastSyncDate);
    if (const auto *d = std::get_if<QDateTime>(&v)) next.lastSync = *d;
    else next.lastSync.reset();
    emit(next);
}

// ---- task options ---------------------------------------------------------------------------

QString TaskSettingsState::toString() const {
    // The numbers need their own arg() overload, hence the chain. Each call fills the lowest
    // placeholders still open: %1 to %3, then %4, then %5 to %7, then %8.
    return QStringLiteral("TaskSettingsState(overdueEnabled: %1, continuousTaskEnabled: %2, completeSoundEnabled: %3, "
                          "actionOnTapStatus: %4, smartInputEnabled: %5, taskPropertiesFullscreen: %6, "
                          "taskNameFully: %7, addTasksPosition: %8)")
            .arg(yesNo(overdueEnabled), yesNo(continuousTaskEnabled), yesNo(completeSoundEnabled))
            .arg(actionOnTapStatus)
            .arg(yesNo(smartInputEnabled), yesNo(taskPropertiesFullscreen), yesNo(taskNameFully))
            .arg(addTasksPosition);
}

TaskSettingsCubit::TaskSettingsCubit(SettingsService &settings, SyncService *sync)
    : state::Cubit<TaskSettingsState>(TaskSettingsState{}), _settings(settings) {
    // Read before subscribing, since rereadSynchronised() updates two fields of the current state
    // and relies on the others being filled already.
    reload();
    if (sync)
        _syncSub = sync->listenSyncEvents([this, alive = lifetime()](const SyncEvents &) {
            // The order of the tests matters: isClosed() reads this object, so the flag, which the
            // callback holds itself, has to confirm first that the object still exists.
            if (*alive && !isClosed()) rereadSynchronised();
        });
}

void TaskSettingsCubit::rereadSynchronised() {
    // The other values are not re-read: a server change of them shows when the screen opens again.
    TaskSettingsState s = state();
    s.overdueEnabled = settingInt(_settings, A::navShowOverdue) == 0;
    s.actionOnTapStatus = int(settingInt(_settings, A::pressStatus));
    emit(s);
}

void TaskSettingsCubit::reload() {
    // A fresh struct will do because each of its fields is assigned below. The initial values in
    // the declaration therefore do not survive a reload: completeSoundEnabled starts as true but
    // becomes false unless the store holds 1.
    TaskSettingsState s;
    // The stored flag is inverted: 0 is on, 1 is off. toggleOverdueEnabled() writes it the same
    // way round, and rereadSynchronised() has to agree with both.
    s.overdueEnabled = settingInt(_settings, A::navShowOverdue) == 0;
    s.continuousTaskEnabled = settingInt(_settings, A::continuousCreateTasks) == 1;
    s.completeSoundEnabled = settingInt(_settings, A::completeSound) == 1;
    s.actionOnTapStatus = int(settingInt(_settings, A::pressStatus));
    s.smartInputEnabled = settingInt(_settings, A::smartInput) == 1;
    s.taskPropertiesFullscreen = settingInt(_settings, A::taskPropertiesFullscreen) == 1;
    s.taskDescriptionFully = settingInt(_settings, A::taskDescriptionFully) == 1;
    s.taskNameFully = settingInt(_settings, A::taskNameFully) == 1;
    s.addTasksPosition = int(settingInt(_settings, A::addTaskToBegin));
    emit(s);
}

// Shared path of the task setters. QCoro tasks start running when called, so the new state is
// emitted and the write begun before the caller awaits the result. The answer is true only when
// the write finished without an exception.
QCoro::Task<bool> TaskSettingsCubit::store(TaskSettingsState next, SettingsArgument argument, qint64 value) {
    const auto alive = lifetime();
    emit(next);
    try {
        auto write = _settings.updateParameter(argument, value);
        co_await std::move(write);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error saving a task setting [TaskSettingsCubit]"), describeFailure(e));
    }
    // reload() uses members, so it must not run once the holder is gone. The success path above
    // needs no such test, as it touches no member after the await.
    if (!*alive) co_return false;
    // Back to what the store holds.
    reload();
    co_return false;
}

// Not a coroutine itself: it passes on the task made by store(). That works because store() takes
// the state by value, so nothing refers to the local copy after the return.
QCoro::Task<bool> TaskSettingsCubit::toggleContinuousCreatingTasks(bool value) {
    TaskSettingsState next = state();
    next.continuousTaskEnabled = value;
    return store(next, A::continuousCreateTasks, value ? 1 : 0);
}
QCoro::Task<bool> TaskSettingsCubit::toggleTaskNameFully(bool value) {
    TaskSettingsState next = state();
    next.taskNameFully = value;
    // Open lists follow the choice at once, while it is stored, and go back with a failed store.
    TasksEventBus::instance().fire<TaskNameFullyChangedEvent>(value);
    auto job = store(next, A::taskNameFully, value ? 1 : 0);
    const bool stored = co_await std::move(job);
    // Needs no lifetime test: the event bus is a global instance and value lives in the
    // coroutine's own frame, so the lists are told even if the page has closed meanwhile.
    if (!stored) TasksEventBus::instance().fire<TaskNameFullyChangedEvent>(!value);
    co_return stored;
}
QCoro::Task<bool> TaskSettingsCubit::toggleCompleteSound(bool value) {
    TaskSettingsState next = state();
    next.completeSoundEnabled = value;
    return store(next, A::completeSound, value ? 1 : 0);
}
QCoro::Task<bool> TaskSettingsCubit::toggleSmartInput(bool value) {
    TaskSettingsState next = state();
    next.smartInputEnabled = value;
    return store(next, A::smartInput, value ? 1 : 0);
}
QCoro::Task<bool> TaskSettingsCubit::toggleTaskPropertiesFullscreen(bool value) {
    TaskSettingsState next = state();
    next.taskPropertiesFullscreen = value;
    return store(next, A::taskPropertiesFullscreen, value ? 1 : 0);
}
QCoro::Task<bool> TaskSettingsCubit::toggleOverdueEnabled(bool value) {
    TaskSettingsState next = state();
    next.overdueEnabled = value;
    auto write = store(next, A::navShowOverdue, value ? 0 : 1);
    const bool stored = co_await std::move(write);
    // The event carries no value, so it waits for a successful write; a listener that reads the
    // setting in response then finds the new one. After a failed write no event is sent.
    if (stored) TasksEventBus::instance().fire<OverdueInTodayUpdatedEvent>();
    co_return stored;
}
QCoro::Task<bool> TaskSettingsCubit::setAddTasksPosition() {
    TaskSettingsState next = state();
    // The flip starts from the state on show, not from a new read of the store. Since reload()
    // takes any stored number, a value such as 3 is possible here and becomes 1.
    next.addTasksPosition = next.addTasksPosition == 1 ? 0 : 1;
    return store(next, A::addTaskToBegin, next.addTasksPosition);
}
QCoro::Task<bool> TaskSettingsCubit::setTaskStatusAction() {
    TaskSettingsState next = state();
    // From the initial 0 the sequence is 1, 2, 1, 2: once the action has been switched, this
    // method does not lead back to 0.
    next.actionOnTapStatus = next.actionOnTapStatus == 1 ? 2 : 1;
    return store(next, A::pressStatus, next.actionOnTapStatus);
}

// ---- workspace ------------------------------------------------------------------------------

QString WorkspaceSettingsState::toString() const {
    return QStringLiteral("WorkspaceSettingsState(autoDownloadEnabled: %1, workTime: %2)")
            .arg(yesNo(autoDownloadEnabled), workTime);
}

// With empty hooks there is no sync subscription, no calendar callback and no planning of
// reminders; setWorkTime() then stores, emits and fires its event only.
WorkspaceSettingsCubit::WorkspaceSettingsCubit(SettingsService &settings) : WorkspaceSettingsCubit(settings, Hooks{}) {}

WorkspaceSettingsCubit::WorkspaceSettingsCubit(SettingsService &settings, Hooks hooks)
    : state::Cubit<WorkspaceSettingsState>(WorkspaceSettingsState{}), _settings(settings), _hooks(std::move(hooks)) {
    reload();
    // Reads the member because the hooks parameter has been moved from by now.
    if (_hooks.sync)
        _syncSub = _hooks.sync->listenSyncEvents([this, alive = lifetime()](const SyncEvents &) {
            if (!*alive || isClosed()) return;
            // Only the working hours are replaced, so a media switch that is still being stored
            // keeps the value the user sees.
            WorkspaceSettingsState s = state();
            s.workTime = storedWorkTime();
            emit(s);
        });
}

// The default is substituted for display only; the stored text is left as it is. For example
// "8:00-20:00", with one hour digit, shows as "08:00-20:00".
QString WorkspaceSettingsCubit::storedWorkTime() const {
    const QString stored = settingText(_settings, A::calWorkTime);
    // A stored interval that does not read as one shows the default.
    return isWorkTimeText(stored) ? stored : QString::fromLatin1(kDefaultWorkTime);
}

void WorkspaceSettingsCubit::reload() {
    WorkspaceSettingsState s = state();
    s.autoDownloadEnabled = settingInt(_settings, A::autoDownload) == 1;
    s.workTime = storedWorkTime();
    emit(s);
}

QCoro::Task<bool> WorkspaceSettingsCubit::toggleAutoDownload(bool value) {
    const auto alive = lifetime();
    WorkspaceSettingsState next = state();
    next.autoDownloadEnabled = value;
    emit(next);
    try {
        // The cast matters: settingInt() recognises only qint64, and a number stored under another
        // type would read back as 0.
        auto write = _settings.updateParameter(A::autoDownload, qint64(value ? 1 : 0));
        co_await std::move(write);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method toggleAutoDownload() [WorkspaceSettingsCubit]"),
                       describeFailure(e));
    }
    // The empty braces make a false result. The caller is told the change was not stored, and the
    // reload is skipped because there is no state left to correct.
    if (!*alive) co_return {};
    reload();
    co_return false;
}

// Expects an interval in the form isWorkTimeText() accepts, since the text is emitted as given
// whereas later reads pass through that check. The state changes only after the write, so the old
// hours stay on show while it runs.
QCoro::Task<bool> WorkspaceSettingsCubit::setWorkTime(QString workTime) {
    const auto alive = lifetime();
    try {
        auto write = _settings.updateParameter(A::calWorkTime, workTime);
        co_await std::move(write);
        if (!*alive) co_return {};
    } catch (const std::exception &e) {
        if (!*alive) co_return {};
        logger().error(QStringLiteral("Error with method setWorkTime() [WorkspaceSettingsCubit]"), describeFailure(e));
        reload();
        co_return false;
    }
    WorkspaceSettingsState next = state();
    next.workTime = workTime;
    emit(next);
    // The calendar, the event's listeners and the daily planning all come after the write, so
    // whichever of them reads the setting gets the new hours.
    if (_hooks.reloadCalendarWorkTime) _hooks.reloadCalendarWorkTime();
    TasksEventBus::instance().fire<CalendarWorkTimeChangedEvent>();
    if (_hooks.reminders) {
        try {
            auto daily = _hooks.reminders->scheduleDailyNotifications();
            co_await std::move(daily);
        } catch (const std::exception &e) {
            // A planning failure is only logged. The hours are already stored, so the result stays
            // true and nothing is rolled back.
            logger().error(QStringLiteral("Error scheduling daily notifications [WorkspaceSettingsCubit]"),
                           describeFailure(e));
        }
    }
    co_return true;
}

// ---- reminders ------------------------------------------------------------------------------

int notificationDelayMinutes(int code) {
    // The store and the state hold the code, not the minutes: a reminder 30 minutes ahead is kept
    // as 4. A new code needs a case here and in notificationDelayText().
    switch (code) {
    case 1: return 5;
    case 2: return 10;
    case 3: return 15;
    case 4: return 30;
    case 5: return 60;
    default: return 0;
    }
}

QString notificationDelayText(int code) {
    // Looked up on each call, so the text follows a change of language; while no language is set,
    // English is used.
    const AppLocalizations l =
            lookupAppLocalizations(currentLanguage().isEmpty() ? QStringLiteral("en") : currentLanguage());
    switch (code) {
    case 1: return l.text(QStringLiteral("settings_delay_5"));
    case 2: return l.text(QStringLiteral("settings_delay_10"));
    case 3: return l.text(QStringLiteral("settings_delay_15"));
    case 4: return l.text(QStringLiteral("settings_delay_30"));
    case 5: return l.text(QStringLiteral("settings_delay_60"));
    default: return l.text(QStringLiteral("settings_delay_on_time"));
    }
}

std::optional<QTime> parseDailyTime(const QString &text) {
    // Accepts one or two hour digits but exactly two for the minutes, with spaces around: " 8:05 "
    // gives 08:05, "8:5" gives none.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    // The pattern limits only the number of digits, so "24:00" and "12:60" get this far and are
    // turned down here.
    if (h > 23 || min > 59) return std::nullopt;
    return QTime(h, min);
}

QString NotificationsSettingsState::toString() const {
    return QStringLiteral("NotificationsSettingsState(notificationDelay: %1, notificationEnabled: %2, "
                          "macPermission: unknown, morningAndEveningNotificationEnabled: %3, "
                          "morningNotificationTime: %4, eveningNotificationTime: %5)")
            .arg(notificationDelay)
            .arg(yesNo(notificationEnabled), yesNo(morningAndEveningNotificationEnabled), morningNotificationTime,
                 eveningNotificationTime);
}

NotificationsSettingsCubit::NotificationsSettingsCubit(ScheduleTaskNotificationManager *reminders,
                                                       SettingsService &settings, SyncService *sync)
    : state::Cubit<NotificationsSettingsState>(NotificationsSettingsState{}), _reminders(reminders),
      _settings(settings) {
    reload();
    if (sync)
        _syncSub = sync->listenSyncEvents([this, alive = lifetime()](const SyncEvents &e) {
            if (*alive && !isClosed() && std::holds_alternative<SyncFinishedEvent>(e)) reload();
        });
}

void NotificationsSettingsCubit::reload() {
    // Unlike the switches and the delay, the two times keep the struct's initial "8:00" and
    // "18:00" unless a usable text is stored.
    NotificationsSettingsState s;
    s.notificationDelay = int(settingInt(_settings, A::notificationDelay));
    s.notificationEnabled = settingInt(_settings, A::enableNotifications) == 1;
    s.morningAndEveningNotificationEnabled = settingInt(_settings, A::enableMorningAndEveningNotifications) == 1;
    // A stored time that is not a time of day shows the default.
    const QString morning = settingText(_settings, A::morningNotificatonsTime);
    const QString evening = settingText(_settings, A::eveningNotificationsTime);
    // Parsing is only a test; the state keeps the text as stored, so "08:00" is not rewritten to
    // "8:00".
    if (parseDailyTime(morning)) s.morningNotificationTime = morning;
    if (parseDailyTime(evening)) s.eveningNotificationTime = evening;
    emit(s);
}

// Runs after a setting has been stored, and therefore logs failures without reporting them to the
// caller. Both steps share one try block: if planning the task reminders throws, the daily ones
// are not planned in that call. Without a manager it does nothing.
QCoro::Task<> NotificationsSettingsCubit::reschedule(bool tasks, bool daily) {
    const auto alive = lifetime();
    if (!_reminders) co_return;
    try {
        if (tasks) {
            auto job = _reminders->scheduleTaskNotifications();
            co_await std::move(job);
            // The daily step reads _reminders again, which is a member of an object that may have
            // gone during the await.
            if (!*alive) co_return;
        }
        if (daily) {
            auto job = _reminders->scheduleDailyNotifications();
            co_await std::move(job);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error scheduling notifications [NotificationsSettingsCubit]"),
                       describeFailure(e));
    }
}

// Same sequence as in the task options, but the value is a SettingValue because this page stores
// texts as well as numbers. Callers wrap numbers in qint64, the type settingInt() looks for.
QCoro::Task<bool> NotificationsSettingsCubit::store(NotificationsSettingsState next, SettingsArgument argument,
                                                    SettingValue value) {
    const auto alive = lifetime();
    emit(next);
    try {
        auto write = _settings.updateParameter(argument, std::move(value));
        co_await std::move(write);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error saving a notification setting [NotificationsSettingsCubit]"),
                       describeFailure(e));
    }
    if (!*alive) co_return {};
    reload();
    co_return false;
}

QCoro::Task<bool> NotificationsSettingsCubit::setNotificationDelay(int code) {
    const auto alive = lifetime();
    NotificationsSettingsState next = state();
    next.notificationDelay = code;
    auto write = store(next, A::notificationDelay, qint64(code));
    if (!co_await std::move(write)) co_return false;
    // reschedule() is a member function that reads the lifetime flag and _reminders at once, so
    // the holder must still exist when it is called.
    if (!*alive) co_return {};
    notificationInfo(
            QStringLiteral("🔄 НАСТРОЙКИ: Вызов scheduleTaskNotifications после изменения задержки уведомлений"));
    // The delay concerns the task reminders only, so the daily notifications are left alone.
    auto job = reschedule(true, false);
    co_await std::move(job);
    co_return true;
}

QCoro::Task<bool> NotificationsSettingsCubit::toggleNotificationEnabled(bool value) {
    const auto alive = lifetime();
    NotificationsSettingsState next = state();
    next.notificationEnabled = value;
    auto write = store(next, A::enableNotifications, qint64(value ? 1 : 0));
    if (!co_await std::move(write)) co_return false;
    if (!*alive) co_return {};
    if (value) {
        notificationInfo(QStringLiteral("Планируем уведомления после включения"));
        auto job = reschedule(true, true);
        co_await std::move(job);
        if (!*alive) co_return {};
    } else {
        notificationInfo(QStringLiteral("Отменяем все уведомления после отключения"));
        // Cancelling does not go through reschedule(), so it has its own null test and its own
        // catch. If it fails, the switch stays off and the result is still true, as the setting
        // was stored.
        if (_reminders) {
            try {
                auto cancel = _reminders->cancelAllNotifications();
                co_await std::move(cancel);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error cancelling notifications [NotificationsSettingsCubit]"),
                               describeFailure(e));
            }
        }
    }
    co_return true;
}

QCoro::Task<bool> NotificationsSettingsCubit::toggleMorningAndEveningNotificationEnabled(bool value) {
    const auto alive = lifetime();
    NotificationsSettingsState next = state();
    next.morningAndEveningNotificationEnabled = value;
    auto write = store(next, A::enableMorningAndEveningNotifications, qint64(value ? 1 : 0));
    if (!co_await std::move(write)) co_return false;
    if (!*alive) co_return {};
    // Runs for on and off alike. The new value is not passed along; it reaches the manager only by
    // way of the store, which is why the write has to come first.
    auto job = reschedule(false, true);
    co_await std::move(job);
    co_return true;
}

QCoro::Task<bool> NotificationsSettingsCubit::setMorningNotificationTime(QString time) {
    const auto alive = lifetime();
    NotificationsSettingsState next = state();
    next.morningNotificationTime = time;
    // The text is stored and shown as given, so it should be one parseDailyTime() accepts;
    // otherwise the next reload() shows "8:00" in its place.
    auto write = store(next, A::morningNotificatonsTime, time);
    if (!co_await std::move(write)) co_return false;
    if (!*alive) co_return {};
    auto job = reschedule(false, true);
    co_await std::move(job);
    co_return true;
}

QCoro::Task<bool> NotificationsSettingsCubit::setEveningNotificationTime(QString time) {
    const auto alive = lifetime();
    NotificationsSettingsState next = state();
    next.eveningNotificationTime = time;
    auto write = store(next, A::eveningNotificationsTime, time);
    if (!co_await std::move(write)) co_return false;
    if (!*alive) co_return {};
    // The daily planning takes no separate morning or evening request, so changing either time
    // plans the daily notifications as a whole.
    auto job = reschedule(false, true);
    co_await std::move(job);
    co_return true;
}

} // namespace vel
