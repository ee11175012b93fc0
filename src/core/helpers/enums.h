#pragma once

#include <QString>
#include <optional>

// Shared enumerations passed between lists, services, sync and views. The declaration order is
// part of the contract: code branches on the index of these values. Values that are stored or
// sent are written by name (see the *Name / *FromName helpers), never by index.

namespace vel {

// The kinds of task list (TaskType) and of task counts (TaskCountFilterType) are domain records:
// domain/models/elements/task_type.h.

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

// What the task copy/cut buffer holds.
enum class TaskBufferStatus { cut, copy, empty };

// Index of a value (its position in the declaration).
template <class E>
constexpr int indexOf(E value) {
    return static_cast<int>(value);
}

QString entityTypeName(EntityType type);
std::optional<EntityType> entityTypeFromName(const QString &name);

QString boardUserRoleName(BoardUserRole role);
std::optional<BoardUserRole> boardUserRoleFromName(const QString &name);

QString editableTypeName(EditableType type);

QString taskBufferStatusName(TaskBufferStatus status);

} // namespace vel
