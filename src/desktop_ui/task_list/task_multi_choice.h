#pragma once

// The multi-selection of task lists: whether it is on, the chosen tasks, the type of the list that
// owns the choice and the drag lock. It outlives the list views that show it, so one selection
// survives a rebuild of its list and other views can read it. Writers replace the whole value
// (the drag lock resets with every write).

#include "domain/models/elements/task_element.h"
#include "domain/models/elements/task_type.h"
#include "state/subscription.h"

#include <QList>
#include <functional>
#include <optional>
#include <vector>

namespace vel {

struct TaskArgument;

class TaskMultiChoice {
public:
    struct Value {
        bool active = false;
        QList<TaskElement> tasks;
        std::optional<TaskType> listType;
        bool dragLock = false;
    };

    // The one selection of the app (tests make their own).
    static TaskMultiChoice &instance();

    const Value &value() const { return _value; }
    bool isIdle() const { return !_value.active && _value.tasks.isEmpty() && !_value.listType && !_value.dragLock; }
    void update(bool active, QList<TaskElement> tasks, std::optional<TaskType> listType);
    void setDragLock(bool locked);

    [[nodiscard]] state::Subscription listen(std::function<void()> listener);

private:
    void notify();
    Value _value;
    struct Listener {
        std::shared_ptr<bool> alive;
        std::function<void()> fn;
    };
    std::vector<Listener> _listeners;
};

// "Select multiple" of a list's actions: an empty selection owned by that very list (the Today
// list writes its own type, so its selection is not dropped as belonging to another list).
void startSelectMultiple(TaskMultiChoice &choice, const TaskArgument &argument);

} // namespace vel
