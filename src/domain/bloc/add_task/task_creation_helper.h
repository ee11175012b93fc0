#pragma once

// New tasks: the values a task starts with in a list (TaskCreationDefaults) and the complete
// task built from the choices of the quick add (buildNewTask). Nothing here stores anything.

#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_element.h"

#include <optional>

namespace vel {

// A new task's start values by the kind of list it is created in.
struct TaskCreationDefaults {
    QDateTime termBegin; // zone-free; the empty sentinels mean no term
    QDateTime termEnd;
    TaskType taskType = TaskType::unassembled;
    bool isFocused = false;
    std::optional<ProjectElement> project;
    std::optional<MarkerElement> marker;
    QList<TagElement> tags;
    std::optional<Persons> person;

    bool hasDate() const;
    // `now` is the zone-free wall-clock time (today's and a date list's default day).
    static TaskCreationDefaults fromArgument(const TaskArgument &argument, const QDateTime &now);
    // A new sub-task of parent added from the list `list`: no dates and not in focus; the
    // parent's project (the list's own in a project list); the list's tags only in a tag list
    // and under a parent with tags; the list's person only in a list of someone's tasks and
    // under a parent performed by someone other than `login`; no colour.
    static TaskCreationDefaults forSubtask(const TaskElement &parent, const TaskArgument &list, const QString &login,
                                           const QDateTime &now);
};

struct NewTaskOptions {
    std::optional<QDateTime> customerTermEnd;
    QString description;
    QList<MessageElement> files;
    bool isFocused = false;
    bool isRepeated = false;
    std::optional<NotifyDetails> notifyDetails;
    std::optional<double> order;
    std::optional<TaskElement> parentTask;
    std::optional<Persons> person;
    std::optional<ProjectElement> project;
    std::optional<RepeatInfo> repeatInfo;
    QList<TagElement> tags;
};

// The complete element of a new task. Absent dates become the empty sentinels; without a
// performer the task is the user's own. `now` is the creation time (zone-free).
TaskElement buildNewTask(const QString &login, const QString &userName, const QString &userUid,
                         const std::optional<MarkerElement> &marker, const QString &name,
                         const std::optional<QDateTime> &begin, const std::optional<QDateTime> &end,
                         const NewTaskOptions &options, const QDateTime &now);

} // namespace vel
