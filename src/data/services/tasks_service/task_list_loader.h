#pragma once

// Task lists as trees: the list statement, one descent per parent with children (a visited set
// ends cycles), the occurrences of repeating tasks inside the visible dates, nesting, and the
// split into the user's own roots and everyone else's. Synchronous: the worker thread and the
// main thread run the same code on their own connections.

#include "data/services/tasks_service/task_row_reader.h"
#include "domain/models/elements/task_list_result.h"

#include <QSet>

namespace vel {

struct TaskListRequest {
    std::optional<TaskArgument> argument;
    QString login;
    int canShowTask = 1;
    bool overdueInToday = false;
    bool needRepeatTasks = false;
    std::optional<QString> uid;
    bool failOnRelatedReadError = false;
    QDateTime now; // the local wall clock (zone-free) that "today" means
    // Above 0: only the start of the list, what fills a screen: the first this many rows of the
    // user's own and of the others' (see getTasksByFilter).
    int firstRows = 0;
};

// The list's trees. With firstRows, the same list cut short: its own roots are the first of the
// whole list's own roots, its others' the first of its others', each with its whole tree, and the
// result says it is partial; a list no longer than that is read whole (and is not partial).
TaskListResult getTasksByFilter(TaskRowReader &reader, const TaskListRequest &request);

struct RelatedTasks {
    QList<TaskElement> flat;     // all descendants: the direct children first, then deeper, child by child
    QList<TaskElement> children; // the direct children, each with its sub-tree
};
// The descendants of one parent that pass the visibility block (and the calendar's condition).
RelatedTasks getRelatedTasksWithFlat(TaskRowReader &reader, const std::optional<SqlQuery> &related, int canShowTask,
                                     const QString &parentUid, const QString &login, const QDateTime &now,
                                     QSet<QString> &visited);

// One copy of each repeating task performed by the user per occurrence date in the range.
QList<TaskElement> getRepeatedTasks(TaskRowReader &reader, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                                    const QString &login, const QDateTime &now);

// Nests every element whose parent is in the list under that parent; the rest are roots, and so
// is the first element of a loop of parents.
QList<TaskElement> sortElements(QList<TaskElement> elements);
// Drops the roots that also occur inside some root's tree.
QList<TaskElement> removeNestedDuplicateRoots(QList<TaskElement> roots);

} // namespace vel
