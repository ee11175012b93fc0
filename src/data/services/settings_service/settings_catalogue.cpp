/*
 * Holds the fixed table that describes how each setting is stored, which type it has for callers,
 * whether it carries a version and what its default is. Callers go through settingSpec for one
 * setting or settingsCatalogue for a pass over all of them, and usnKey derives the name of the
 * version counter from the stored key. The table is constant after start-up, so references to its
 * entries stay valid while the program runs. It is built during static initialisation, so static
 * initialisers in other source files must not rely on it.
 */
#include "data/services/settings_service/settings_catalogue.h"

#include "core/errors/errors.h"

namespace vel {

namespace {
using A = SettingsArgument;
using S = StoredKind;
using V = ValueKind;
using C = SyncClass;

// A row's position must equal the numeric value of its SettingsArgument, because settingSpec
// indexes by it; a new setting goes into the enum and this table at the same place. The key names
// the stored value and may differ from the setting's name: lastSyncDate is kept under
// "lastSync.key". Changing a key's spelling makes existing values unreachable, and for a versioned
// setting its counter too. Stored and value kinds may differ as well: textSize is stored as Json
// but handled as Int. A text default comes after the integer one, so such rows fill that with 0.
const std::vector<SettingSpec> kCatalogue = {
        {A::compactMode, "compactMode", "compactMode.key", S::Int, V::Int, C::SentSync, 1},
        {A::calWorkWeek, "calWorkWeek", "calWorkWeek.key", S::Text, V::Text, C::SentSync, 0, ""},
        {A::remindersInNMinutes, "remindersInNMinutes", "remindersInNMinutes.key", S::Int, V::Int, C::SentSync, 1},
        {A::calWorkTime, "calWorkTime", "calWorkTime.key", S::Text, V::Text, C::SentSync, 0, "08:00-20:00"},
        {A::stopwatch, "stopwatch", "stopwatch.key", S::Int, V::Int, C::SentSync, 1},
        {A::language, "language", "language.key", S::Text, V::Text, C::SentSync},
        {A::navShowEmps, "navShowEmps", "navShowEmps.key", S::Int, V::Int, C::SentSync, 1},
        {A::navShowSummary, "navShowSummary", "navShowSummary.key", S::Int, V::Int, C::SentSync, 1},
        {A::navShowOverdue, "navShowOverdue", "navShowOverdue.key", S::Int, V::Int, C::SentSync, 1},
        {A::navShowTags, "navShowTags", "navShowTags.key", S::Int, V::Int, C::SentSync, 1},
        {A::calShowWeekNumber, "calShowWeekNumber", "calShowWeekNumber.key", S::Int, V::Int, C::SentSync, 1},
        {A::calNumberOfFirstWeek, "calNumberOfFirstWeek", "calNumberOfFirstWeek.key", S::Int, V::Int, C::SentSync, 1},
        {A::navShowMarkers, "navShowMarkers", "navShowMarkers.key", S::Int, V::Int, C::SentSync, 1},
        {A::navShowFavorites, "navShowFavorites", "navShowFavorites.key", S::Int, V::Int, C::Local, 1},
        {A::navShowByMe, "navShowByMe", "navShowByMe.key", S::Int, V::Int, C::Local, 1},
        {A::navShowToMe, "navShowToMe", "navShowToMe.key", S::Int, V::Int, C::Local, 1},
        {A::showCompleted, "showCompleted", "showCompleted.key", S::Int, V::Int, C::Local, 0},
        {A::autoDownload, "autoDownload", "autoDownload.key", S::Int, V::Int, C::Local, 1},
        {A::completeSound, "completeSound", "completeSound.key", S::Int, V::Int, C::Local, 1},
        {A::enableNotifications, "enableNotifications", "enableNotifications.key", S::Int, V::Int, C::SentSync, 1},
        {A::enableMorningAndEveningNotifications, "enableMorningAndEveningNotifications",
         "enableMorningAndEveningNotifications.key", S::Int, V::Int, C::Local, 1},
        {A::morningNotificatonsTime, "morningNotificatonsTime", "morningNotificatonsTime.key", S::Text, V::Text,
         C::Local, 0, "8:00"},
        {A::eveningNotificationsTime, "eveningNotificationsTime", "eveningNotificationsTime.key", S::Text, V::Text,
         C::Local, 0, "18:00"},
        {A::siriEnabled, "siriEnabled", "siriEnabled.key", S::Int, V::Int, C::Local, 1},
        {A::continuousCreateTasks, "continuousCreateTasks", "continuousCreateTasks.key", S::Int, V::Int, C::Local, 0},
        {A::lastSyncDate, "lastSyncDate", "lastSync.key", S::Text, V::DateTime, C::Local},
        {A::currentCalendarType, "currentCalendarType", "currentCalendarType.key", S::Int, V::Int, C::Local, 0},
        {A::checklistExpanded, "checklistExpanded", "checklistExpanded.key", S::Int, V::Int, C::Local, 0},
        {A::showAddTaskAdvice, "showAddTaskAdvice", "showAddTaskAdvice.key", S::Int, V::Int, C::Local, 0},
        {A::createTaskFirst, "createTaskFirst", "createTaskFirst.key", S::Int, V::Int, C::Local, 0},
        {A::positionInOverview, "positionInOverview", "postitionInOverview.key", S::Texts, V::Texts, C::Local},
        {A::showCalendarAdvice, "showCalendarAdvice", "showCalendarAdvice.key", S::Int, V::Int, C::Local, 0},
        {A::showCalendarAdviceMonth, "showCalendarAdviceMonth", "showCalendarAdviceMonth.key", S::Int, V::Int, C::Local,
         0},
        {A::launchDate, "launchDate", "launchDate.key", S::Text, V::DateTime, C::Local},
        {A::kanbanZoomOut, "kanbanZoomOut", "kanbanZoomOut.key", S::Int, V::Int, C::Local, 0},
        {A::notificationDelay, "notificationDelay", "notificationDelay.key", S::Int, V::Int, C::Local, 0},
        {A::useAndroidPicker, "useAndroidPicker", "useAndroidPicker.key", S::Int, V::Int, C::Local, 1},
        {A::showFirstCompletedTaskSnackBar, "showFirstCompletedTaskSnackBar", "showFirstCompletedTaskSnackBar.key",
         S::Int, V::Int, C::Local, 0},
        {A::pressStatus, "pressStatus", "pressStatus.key", S::Int, V::Int, C::SentSync, 0},
        {A::themeMode, "themeMode", "themeMode.key", S::Int, V::Int, C::Local, 0},
        {A::textSize, "textSize", "textSizeByAccount.key", S::Json, V::Int, C::Local, 1},
        {A::showCalendarRepeats, "showCalendarRepeats", "showCalendarRepeats.key", S::Int, V::Int, C::Local, 0},
        {A::showRepeats, "showRepeats", "showRepeats.key", S::Int, V::Int, C::SentSync, 0},
        {A::filterColors, "filterColors", "filterColors.key", S::Text, V::Text, C::SentSync, 0, ""},
        {A::checklistShowCompleted, "checklistShowCompleted", "checklistShowCompleted.key", S::Int, V::Int, C::SentSync,
         0},
        {A::tasklistWidgetType, "tasklistWidgetType", "taskListWidgetType.key", S::Json, V::WidgetType, C::Local},
        {A::smartInput, "smartInput", "smartInput.key", S::Int, V::Int, C::Local, 1},
        {A::createWidgetType, "createWidgetType", "createWidgetType.key", S::Int, V::Int, C::Local, 0},
        {A::enableMailNotify, "enableMailNotify", "enableMailNotify.key", S::Int, V::Int, C::SentSync, 0},
        {A::addTaskToBegin, "addTaskToBegin", "addTaskToBegin.key", S::Int, V::Int, C::Sent, 0},
        {A::achievementData, "achievementData", "achievementData.key", S::Json, V::Achievements, C::UsnOnly},
        {A::serverAchievement, "serverAchievement", "serverAchievement.key", S::Text, V::Text, C::Awards, 0, ""},
        {A::enableReport, "enableReport", "enableReport.key", S::Int, V::Int, C::SentSync, 0},
        {A::taskPropertiesFullscreen, "taskPropertiesFullscreen", "taskPropertiesFullscreen.key", S::Int, V::Int,
         C::Local, 1},
        {A::taskDescriptionFully, "taskDescriptionFully", "taskDescriptionFully.key", S::Int, V::Int, C::Local, 1},
        {A::taskNameFully, "taskNameFully", "taskNameFully.key", S::Int, V::Int, C::Local, 0},
        {A::taskCreationSettings, "taskCreationSettings", "taskCreationSettings", S::Json, V::TaskCreation,
         C::SentSync},
        {A::inAppEvents, "inAppEvents", "inAppEvents", S::Text, V::Text, C::SentSync, 0, ""},
        {A::voicePlaybackSpeed, "voicePlaybackSpeed", "voicePlaybackSpeed", S::Real, V::Real, C::Local},
        {A::searchShowCompleted, "searchShowCompleted", "searchShowCompleted", S::Bool, V::Bool, C::Local},
        {A::macDailyPlannerWidth, "macDailyPlannerWidth", "macDailyPlannerWidth.key", S::Real, V::Real, C::Local},
        {A::subtaskDateMode, "subtaskDateMode", "subtaskDateMode", S::Text, V::SubtaskMode, C::Local},
};
} // namespace

QString SettingSpec::usnKey() const {
    // Local and Awards settings stop here, so an empty result means there is no counter to read or
    // raise, and must not be used as a key.
    if (!versioned()) return {};
    QString base = keyText();
    const bool dotted = base.endsWith(QStringLiteral(".key"));
    // Cuts the four characters of ".key" so that only the base name is changed; the suffix comes
    // back at the end. "compactMode.key" becomes "usnCompactMode.key", while "inAppEvents", which
    // has no suffix, becomes "usnInAppEvents".
    if (dotted) base.chop(4);
    // Needs a base of at least one character, which every key in the table has. A key made of
    // ".key" alone would leave nothing to index.
    base[0] = base[0].toUpper();
    return QStringLiteral("usn") + base + (dotted ? QStringLiteral(".key") : QString());
}

// Gives the table itself, not a copy, in enum order.
const std::vector<SettingSpec> &settingsCatalogue() { return kCatalogue; }

const SettingSpec &settingSpec(SettingsArgument argument) {
    const auto index = static_cast<std::size_t>(argument);
    // The size test comes first, so a value cast from a number beyond the enum never reaches the
    // indexing. The second test catches a table out of step with the enum: if two rows were
    // swapped, both settings would throw instead of silently using each other's key. If an enum
    // value were added in the middle without its row, every setting from there on would throw.
    if (index >= kCatalogue.size() || kCatalogue[index].argument != argument)
        throw ArgumentError(QStringLiteral("Unknown setting"));
    return kCatalogue[index];
}

// The catalogue has default fields only for Int and Text values, so the default of this list
// setting is kept in a function. Its entries are texts, not numbers, to match the Texts kind under
// which positionInOverview is stored.
QStringList defaultPositionInOverview() {
    return {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
            QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
}

} // namespace vel
