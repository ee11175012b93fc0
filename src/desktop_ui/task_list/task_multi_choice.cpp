#include "desktop_ui/task_list/task_multi_choice.h"

#include "domain/models/elements/task_argument.h"

namespace vel {

TaskMultiChoice &TaskMultiChoice::instance() {
    static TaskMultiChoice choice;
    return choice;
}

void TaskMultiChoice::update(bool active, QList<TaskElement> tasks, std::optional<TaskType> listType) {
    _value = Value{active, std::move(tasks), active ? listType : std::nullopt, false};
    notify();
}

void TaskMultiChoice::setDragLock(bool locked) {
    if (_value.dragLock == locked) return;
    _value.dragLock = locked;
    notify();
}

state::Subscription TaskMultiChoice::listen(std::function<void()> listener) {
    auto alive = std::make_shared<bool>(true);
    _listeners.push_back({alive, std::move(listener)});
    return state::Subscription(alive);
}

void TaskMultiChoice::notify() {
    auto listeners = _listeners;
    for (auto &l : listeners)
        if (*l.alive) l.fn();
    std::erase_if(_listeners, [](const Listener &l) { return !*l.alive; });
}

void startSelectMultiple(TaskMultiChoice &choice, const TaskArgument &argument) {
    choice.update(true, {}, argument.taskType);
}

} // namespace vel
