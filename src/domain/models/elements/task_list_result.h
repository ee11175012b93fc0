#pragma once

#include "domain/models/elements/task_element.h"
#include "domain/models/elements/task_type.h"

#include <QList>

namespace vel {

// What every task-list load returns: (flat, (mine, others)).
struct TaskListResult {
    QList<TaskElement> flat;   // every element loaded, in load order
    QList<TaskElement> mine;   // roots the user is the customer of (my, byMe), with sub-trees
    QList<TaskElement> others; // every other root, with sub-trees, by orderNew
    bool isEmpty() const { return flat.isEmpty() && mine.isEmpty() && others.isEmpty(); }
    bool operator==(const TaskListResult &) const = default;
};

enum class SortTaskType { name, date, createDate, color };
QString sortTaskTypeName(SortTaskType type); // "SortTaskType.<name>"

struct SortedTasks {
    QList<TaskElement> myFlatTasks;
    QList<TaskElement> myTasks;
    bool operator==(const SortedTasks &) const = default;
};

} // namespace vel
