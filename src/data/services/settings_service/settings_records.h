#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// What happens to the dates of sub-tasks when their task's dates change; stored by name.
enum class SubtaskDateMode { ask, move, keep };
QString subtaskDateModeName(SubtaskDateMode mode);
std::optional<SubtaskDateMode> subtaskDateModeFromName(const QString &name);

// One achievement's progress: counted up to (and past) its completed value.
struct AchievementItem {
    QString id;
    qint64 value = 0;
    qint64 completedValue = 0;

    AchievementItem copyWith(qint64 newValue) const { return {id, newValue, completedValue}; }
    nlohmann::ordered_json toJson() const;
    // A missing id reads as an empty text, a missing value or completed value as 0; a present
    // field of the wrong JSON type fails with a FormatError.
    static AchievementItem fromJson(const nlohmann::ordered_json &json);
    bool operator==(const AchievementItem &) const = default;
};

// The achievement counters, stored as {"items": [...]}.
struct AchievementData {
    QList<AchievementItem> items;

    // Every item whose id equals id (ignoring case) raised by count.
    AchievementData addValue(const QString &id, qint64 count) const;
    nlohmann::ordered_json toJson() const;
    // "items" missing or null gives an empty list; anything else of the wrong shape fails.
    static AchievementData fromJson(const nlohmann::ordered_json &json);
    // The ten achievements, each at value 0.
    static AchievementData defaults();
    bool operator==(const AchievementData &) const = default;
};

// The ten achievements that the application counts (the system's own spelling of the type).
enum class AchievmentType {
    firstTaskCreated,
    tenTasksCreated,
    fiveRemindersSet,
    fiveRepeatedTasksCreated,
    firstEmployeeAssigned,
    threeEmployeesAdded,
    firstSharedBoardCreated,
    focusedTask,
    twoWeekTaskCreated,
    completed100Tasks,
};
// The achievement item id counted by a type.
QString achievementId(AchievmentType type);

} // namespace vel
