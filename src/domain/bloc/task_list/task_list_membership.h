#pragma once

// Whether a task belongs to an open list, decided in memory from the task, the list's argument,
// the signed-in login and two settings. Dates are zone-free wall-clock values.

#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_element.h"

#include <QDateTime>
#include <optional>

namespace vel {

struct MembershipContext {
    std::optional<QString> login;
    QDateTime now;             // the current wall-clock time (zone-free)
    qint64 navShowOverdue = 1; // 0: overdue tasks are shown in Today
    qint64 canShow = 1;        // 1: completed tasks are hidden
};

class TaskListMembership {
public:
    static bool needAddTask(const TaskElement &task, const TaskArgument &argument, const MembershipContext &ctx);
    static bool needDeleteTaskInList(const TaskElement &task, const TaskArgument &argument,
                                     const MembershipContext &ctx);
    static bool isTaskInRange(const TaskElement &task, const QDateTime &start, const QDateTime &end,
                              const MembershipContext &ctx);
    static bool isTaskOverdueInToday(const TaskElement &task, const MembershipContext &ctx);
    // The rule of a new task shown by PrependTaskEvent; none: nothing is emitted.
    static std::optional<bool> belongsAsNewTask(const TaskElement &task, const TaskArgument &argument,
                                                const MembershipContext &ctx);

    static bool hasNoDates(const TaskElement &task);
    static bool involvesMe(const TaskElement &task, const MembershipContext &ctx);
    static bool matchesSearch(const TaskElement &task, const TaskArgument &argument);
    static QDateTime startOfDay(const QDateTime &d);
    static QDateTime endOfDay(const QDateTime &d);
    static QDateTime endOfMonth(const QDateTime &d);
};

} // namespace vel
