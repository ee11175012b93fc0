#pragma once

// The per-row snapshot of a task's fields. Parts of a row depend on the TaskField they show;
// a new snapshot wakes only the parts whose field changed.

#include "domain/models/elements/task_element.h"

#include <QList>
#include <memory>

namespace vel {

class TaskUpdateController {
public:
    // Lists and maps are compared by identity of the shared object the task node replaces on
    // every content change; pass the node's current objects.
    struct Shared {
        const void *subElements = nullptr;
        const void *tags = nullptr;
        const void *messages = nullptr;
        const void *repeatInfo = nullptr;
    };

    static TaskUpdateController fromTask(const TaskElement &task, Shared shared);
    static TaskUpdateController fromTask(const TaskElement &task);

    // True when the field an aspect watches differs from the older snapshot.
    bool fieldChanged(const TaskUpdateController &old, TaskField aspect) const;
    // True when any of the watched fields differs.
    bool updateShouldNotify(const TaskUpdateController &old) const;
    // True when one of the dependent's aspects changed.
    bool updateShouldNotifyDependent(const TaskUpdateController &old, const QList<TaskField> &aspects) const;

    // The 50 watched aspects.
    static const QList<TaskField> &aspects();
    const TaskElement &task() const { return _task; }

private:
    TaskElement _task;
    Shared _shared;
};

} // namespace vel
