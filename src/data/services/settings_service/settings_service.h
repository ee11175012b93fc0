#pragma once

#include "core/errors/errors.h"
#include "data/services/settings_service/settings_catalogue.h"
#include "data/services/settings_service/settings_records.h"
#include "domain/models/auth/verify_user/verify_user_response.h"
#include "domain/models/settings/task_creation_settings.h"
#include "domain/models/settings/task_swipe_action.h"
#include "domain/models/tasklist_widget/tasklist_widget_type_data.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <variant>

namespace vel {

// A setting's value as callers see it; which alternative a setting uses is its ValueKind in the
// catalogue. The theme and the text size travel as their integer ids.
using SettingValue = std::variant<qint64, QString, QStringList, double, bool, QDateTime, TaskListWidgetTypeData,
                                  AchievementData, TaskCreationSettings, SubtaskDateMode>;

// The calendar's per-account selection of shared projects (lower-case uids) and members
// (lower-case logins).
struct CalendarProjectFilter {
    QStringList projects;
    QStringList employees;
    bool operator==(const CalendarProjectFilter &) const = default;
};

// The events that the settings store announces on the tasks bus.
enum class SettingsBusEvent { subtaskDateModeChanged, voicePlaybackSpeedChanged, overdueInTodayUpdated };

// The one place where user settings live: typed values with defaults over the preferences
// store, the versions (usn) of the synchronised ones, and a few per-account values.
// Main thread only.
class SettingsService : public QObject {
    Q_OBJECT
public:
    // The current value, or the default when nothing usable is stored. A few reads also write
    // (the working hours, the achievement list).
    virtual SettingValue getParameter(SettingsArgument argument) = 0;
    // Stores a new value; the new value is readable at once. A value of the wrong kind fails
    // with an ArgumentError before anything is stored. For the text size, the voice playback
    // speed, the search filter, the sub-task date mode and the planner width the task completes
    // when the store has answered; for every other setting at once.
    virtual QCoro::Task<> updateParameter(SettingsArgument argument, SettingValue value, bool startSync = true) = 0;
    // The version of a synchronised setting (1 when none is stored; in-app events 0); -1 for the rest.
    virtual qint64 getUsn(SettingsArgument argument) const = 0;

    // The synchronised settings with their versions, as PutAll sends them. Reads as getParameter
    // does, so it may store the working hours' default.
    virtual Settings getSyncSettings() = 0;
    // Applies the settings of a VerifyUser answer with the server's versions. A setting whose
    // local version is newer than the server's (a local change not yet sent) keeps its value.
    // Requests no sync. Fails on an awards text that is not a list of awards, leaving the
    // settings stored before it in place.
    virtual QCoro::Task<> setupSettings(const Settings &settings) = 0;

    // The completed-tasks switch of task lists: none when absent (callers read absent as 1).
    virtual std::optional<qint64> getCanShow() const = 0;
    virtual QCoro::Task<bool> setCanShow(qint64 value) = 0;

    virtual CalendarProjectFilter getCalendarProjectFilter(const QString &account) = 0;
    virtual QCoro::Task<bool> setCalendarProjectFilter(const QString &account, const QStringList &projects,
                                                       const QStringList &employees) = 0;

    // The right-swipe action of task rows; a change found by a read is announced through
    // rightSwipeActionChanged.
    virtual TaskSwipeAction getRightSwipeAction() = 0;

    virtual QCoro::Task<> enableFirstAssignTutorial(const QString &login) = 0;
    virtual bool consumeFirstAssignTutorial(const QString &login) = 0;
    virtual void reloadTaskNameFully() = 0;

    // Typed reading: the setting's value as T (ArgumentError when T is not its kind).
    template <class T>
    T get(SettingsArgument argument) {
        SettingValue v = getParameter(argument);
        if (auto p = std::get_if<T>(&v)) return *p;
        throw ArgumentError(
                QStringLiteral("Setting %1 is not of the asked kind").arg(QLatin1String(settingSpec(argument).name)));
    }

Q_SIGNALS:
    void rightSwipeActionChanged(vel::TaskSwipeAction action);
};

} // namespace vel
