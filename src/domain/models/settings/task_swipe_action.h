/*
 * Converts swipe actions to their stored texts and back; the reverse searches with the forward
 * conversion, so each text is spelled in one place.
 */
#pragma once

#include <QString>
#include <optional>

namespace vel {

// What a swipe on a task row does, with the value kept in the preferences store.
enum class TaskSwipeAction { notSet, complete, setDate, setReminder, delete_ };

inline QString storageValue(TaskSwipeAction a) {
    switch (a) {
    case TaskSwipeAction::notSet: return QStringLiteral("not_set");
    case TaskSwipeAction::complete: return QStringLiteral("complete");
    case TaskSwipeAction::setDate: return QStringLiteral("set_date");
    case TaskSwipeAction::setReminder: return QStringLiteral("set_reminder");
    case TaskSwipeAction::delete_: return QStringLiteral("delete");
    }
    return {};
}

// Matching is exact and case-sensitive; an unknown text gives nullopt, not notSet.
inline std::optional<TaskSwipeAction> taskSwipeActionFromStorageValue(const QString &value) {
    // A new action must be added to this list too, or its stored text could be written but not
    // read back.
    for (auto a : {TaskSwipeAction::notSet, TaskSwipeAction::complete, TaskSwipeAction::setDate,
                   TaskSwipeAction::setReminder, TaskSwipeAction::delete_})
        if (storageValue(a) == value) return a;
    return std::nullopt;
}

} // namespace vel
