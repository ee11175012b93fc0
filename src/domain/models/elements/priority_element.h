#pragma once

#include <QString>
#include <optional>

namespace vel {

// The kind of a main-page tile.
enum class PriorityType {
    progress,
    overdue,
    unread,
    unassembled,
    inFocus,
    completed,
    sharedToMe,
    paused,
    tagsAndColors
};
QString priorityTypeName(PriorityType type); // "PriorityType.<name>"

// One main-page tile: its count, how many of it are unread, and how many notes it holds.
struct PriorityElement {
    PriorityType type = PriorityType::progress;
    std::optional<qint64> count;
    qint64 unreadCount = 0;
    std::optional<qint64> notesCount;
    bool operator==(const PriorityElement &) const = default;
};

} // namespace vel
