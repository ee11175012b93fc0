#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vel {

// Every user setting, in the catalogue's order.
enum class SettingsArgument {
    compactMode,
    calWorkWeek,
    remindersInNMinutes,
    calWorkTime,
    stopwatch,
    language,
    navShowEmps,
    navShowSummary,
    navShowOverdue,
    navShowTags,
    calShowWeekNumber,
    calNumberOfFirstWeek,
    navShowMarkers,
    navShowFavorites,
    navShowByMe,
    navShowToMe,
    showCompleted,
    autoDownload,
    completeSound,
    enableNotifications,
    enableMorningAndEveningNotifications,
    morningNotificatonsTime,
    eveningNotificationsTime,
    siriEnabled,
    continuousCreateTasks,
    lastSyncDate,
    currentCalendarType,
    checklistExpanded,
    showAddTaskAdvice,
    createTaskFirst,
    positionInOverview,
    showCalendarAdvice,
    showCalendarAdviceMonth,
    launchDate,
    kanbanZoomOut,
    notificationDelay,
    useAndroidPicker,
    showFirstCompletedTaskSnackBar,
    pressStatus,
    themeMode,
    textSize,
    showCalendarRepeats,
    showRepeats,
    filterColors,
    checklistShowCompleted,
    tasklistWidgetType,
    smartInput,
    createWidgetType,
    enableMailNotify,
    addTaskToBegin,
    achievementData,
    serverAchievement,
    enableReport,
    taskPropertiesFullscreen,
    taskDescriptionFully,
    taskNameFully,
    taskCreationSettings,
    inAppEvents,
    voicePlaybackSpeed,
    searchShowCompleted,
    macDailyPlannerWidth,
    subtaskDateMode,
};

// What the preferences store holds for a setting.
enum class StoredKind { Int, Text, Texts, Real, Bool, Json };

// The value that getParameter gives and updateParameter takes.
enum class ValueKind {
    Int, // flags, small codes, and the ids of the theme and the text size
    Text,
    Texts,
    Real,
    Bool,
    DateTime,     // local date-time, stored as "yyyy-MM-dd HH:mm:ss"
    WidgetType,   // TaskListWidgetTypeData
    Achievements, // AchievementData
    TaskCreation, // TaskCreationSettings
    SubtaskMode,  // SubtaskDateMode
};

// How a setting travels to the server.
enum class SyncClass {
    Local,    // neither versioned nor sent
    SentSync, // versioned, sent with its usn, a change requests a sync
    Sent,     // versioned and sent, a change requests no sync
    UsnOnly,  // its usn is kept, it is not sent
    Awards,   // sent as the awards text, without a usn
};

struct SettingSpec {
    SettingsArgument argument;
    const char *name;
    const char *key;
    StoredKind stored;
    ValueKind value;
    SyncClass sync;
    qint64 intDefault = 0;        // for Int values
    const char *textDefault = ""; // for Text values

    QString keyText() const { return QString::fromLatin1(key); }
    bool versioned() const {
        return sync == SyncClass::SentSync || sync == SyncClass::Sent || sync == SyncClass::UsnOnly;
    }
    // "usn" + the key's base name with a capital first letter + ".key"; the two settings whose key
    // has no ".key" have a usn key without it too. Empty for settings without a version.
    QString usnKey() const;
};

// The catalogue: one entry per setting, in SettingsArgument order.
const std::vector<SettingSpec> &settingsCatalogue();
const SettingSpec &settingSpec(SettingsArgument argument);

// The order of the six overview tiles when nothing is stored.
QStringList defaultPositionInOverview();
inline const char *kDefaultCalWorkTime = "08:00-20:00";

} // namespace vel
