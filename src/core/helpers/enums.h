#pragma once

#include <QString>
#include <optional>

// Shared enumerations passed between lists, services, sync and views. The declaration order is
// part of the contract: code branches on the index of these values. Values that are stored or
// sent are written by name (see the *Name / *FromName helpers), never by index.

namespace vel {

// The kind of a task list. 25 values, in this order.
enum class TaskType {
    today,          // 0  tasks of the current day
    progress,       // 1  in progress (status 4), performer is the user
    overdue,        // 2
    unread,         // 3
    unassembled,    // 4  the inbox
    inFocus,        // 5
    readyToApprove, // 6  status 5, given by the user to someone else
    none,           // 7  tasks of a project (same selection as project)
    project,        // 8
    marker,         // 9
    tag,            // 10
    toMe,           // 11
    byMe,           // 12
    employee,       // 13
    shared,         // 14
    date,           // 15
    month,          // 16
    monthCalendar,  // 17
    week,           // 18
    fiveMonths,     // 19
    paused,         // 20 status 6, performer is the user
    year,           // 21
    tenYears,       // 22
    tagsAndColors,  // 23
    search,         // 24
};
inline constexpr int kTaskTypeCount = 25;

// The kinds of data that a data-changed event of the sync service reports.
enum class EntityType { tasks, projects, boards, tags, markers, users, cards, mainData };
inline constexpr int kEntityTypeCount = 8;

// The signed-in user's role on a board, as the board screens use it. The member records of a
// board carry their own role enumeration (owner, admin, writer, reader); the two map by name.
enum class BoardUserRole { owner, admin, reader, writer };
inline constexpr int kBoardUserRoleCount = 4;

// The field an inline rich-text editor edits.
enum class EditableType { name };

// How the task services count visible, non-note tasks per group.
enum class TaskCountFilterType { byMarkers, byTags, byProjects };
inline constexpr int kTaskCountFilterTypeCount = 3;

// What the task copy/cut buffer holds.
enum class TaskBufferStatus { cut, copy, empty };

// Index of a value (its position in the declaration).
template <class E>
constexpr int indexOf(E value) { return static_cast<int>(value); }

QString taskTypeName(TaskType type);
std::optional<TaskType> taskTypeFromName(const QString &name);
std::optional<TaskType> taskTypeFromIndex(int index);

QString entityTypeName(EntityType type);
std::optional<EntityType> entityTypeFromName(const QString &name);

QString boardUserRoleName(BoardUserRole role);
std::optional<BoardUserRole> boardUserRoleFromName(const QString &name);

QString editableTypeName(EditableType type);

QString taskCountFilterTypeName(TaskCountFilterType type);
std::optional<TaskCountFilterType> taskCountFilterTypeFromName(const QString &name);

QString taskBufferStatusName(TaskBufferStatus status);

} // namespace vel
