#pragma once

#include "domain/models/elements/task_element.h"
#include "domain/models/elements/task_type.h"

#include <QList>
#include <memory>
#include <vector>

namespace vel {

// What every task-list load returns: (flat, (mine, others)).
struct TaskListResult {
    QList<TaskElement> flat;   // every element loaded, in load order
    QList<TaskElement> mine;   // roots the user is the customer of (my, byMe), with sub-trees
    QList<TaskElement> others; // every other root, with sub-trees, by orderNew
    // Only the start of a longer list was read (what fills a screen): the rest follows in
    // another read.
    bool partial = false;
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

// Trees of tasks by index, in a form a worker thread may read while the lists go on: immutable
// elements (their own subElements are not read), the children of each element by index, and the
// roots.
struct TaskForest {
    std::vector<std::shared_ptr<const TaskElement>> elements;
    std::vector<std::vector<int>> children;
    std::vector<int> roots;
};

} // namespace vel
