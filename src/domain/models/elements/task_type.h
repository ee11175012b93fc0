#pragma once

#include <QString>
#include <optional>

// The kinds of task list and of task counts. The declaration order is part of the contract: code
// branches on the index of these values. Values that are stored or sent are written by name.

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
    monthCalendar,  // 17  the weeks that cover a month
    week,           // 18
    fiveMonths,     // 19  about five months around the date
    paused,         // 20 status 6, performer is the user
    year,           // 21
    tenYears,       // 22
    tagsAndColors,  // 23  the page of tags and colours, never a list
    search,         // 24
};
inline constexpr int kTaskTypeCount = 25;

QString taskTypeName(TaskType type);
std::optional<TaskType> taskTypeFromName(const QString &name);
std::optional<TaskType> taskTypeFromIndex(int index);

// Tasks counted per marker, tag or project.
enum class TaskCountFilterType { byMarkers, byTags, byProjects };
inline constexpr int kTaskCountFilterTypeCount = 3;
QString taskCountFilterTypeName(TaskCountFilterType type);
std::optional<TaskCountFilterType> taskCountFilterTypeFromName(const QString &name);

} // namespace vel
