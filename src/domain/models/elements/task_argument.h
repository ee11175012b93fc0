#pragma once

#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_type.h"

#include <QDateTime>
#include <QStringList>
#include <optional>
#include <variant>

namespace vel {

// The range of a `week` list: from termBegin (with its time) to the end of termEnd's day.
struct WeekRange {
    QDateTime termBegin;
    QDateTime termEnd;
    bool operator==(const WeekRange &) const = default;
};

// The value of a `search` list: the text and whether completed tasks are hidden.
struct SearchQuery {
    QString text;
    bool hideCompleted = false;
    bool operator==(const SearchQuery &) const = default;
};

// The person a toMe, byMe or employee list is about: the login names the user record, the
// e-mail the employee record (the pickers' employee elements carry both as their e-mail).
struct TaskListPerson {
    QString login;
    QString email;
    QString name;
    bool operator==(const TaskListPerson &) const = default;
};

// What a list is about; which alternative a list kind expects is told at TaskArgument. Dates are
// zone-free wall-clock values. A plain text is accepted where callers pass one (a search text
// without its switch).
using TaskArgumentValue = std::variant<std::monostate, QDateTime, WeekRange, SearchQuery, QString, ProjectElement,
                                       TagElement, MarkerElement, TaskListPerson>;

// Selects a task list: its kind, the value the kind is about (a date for the date lists, a
// project, tag or marker for theirs, an employee for toMe/byMe/employee, a WeekRange for week, a
// SearchQuery for search, nothing for the sections), and the two filters only the calendar
// sets. Arguments are compared by identity where they are shared (std::shared_ptr); the type
// itself has no value equality.
struct TaskArgument {
    TaskType taskType = TaskType::none;
    TaskArgumentValue currentValue;
    QStringList employeeEmails;             // performer filter of the calendar
    std::optional<QStringList> projectUids; // project filter of the calendar

    TaskArgument() = default;
    TaskArgument(TaskType type, TaskArgumentValue value = {}, QStringList employees = {},
                 std::optional<QStringList> projects = std::nullopt)
        : taskType(type), currentValue(std::move(value)), employeeEmails(std::move(employees)),
          projectUids(std::move(projects)) {}

    // Same kind and value, both filters replaced (an absent project list removes that filter).
    TaskArgument copyWith(QStringList employees, std::optional<QStringList> projects) const {
        return TaskArgument(taskType, currentValue, std::move(employees), std::move(projects));
    }
    // True only for a `search` argument whose value is a SearchQuery with the switch on.
    bool hideCompletedInSearch() const {
        if (taskType != TaskType::search) return false;
        const auto *q = std::get_if<SearchQuery>(&currentValue);
        return q && q->hideCompleted;
    }

    const QDateTime *date() const { return std::get_if<QDateTime>(&currentValue); }
    // The uid of a project, tag or marker value; none for other values.
    std::optional<QString> entityUid() const;
    const TaskListPerson *person() const { return std::get_if<TaskListPerson>(&currentValue); }
};

} // namespace vel
