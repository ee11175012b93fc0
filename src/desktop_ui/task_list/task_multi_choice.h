#pragma once

// The multi-selection of task lists as the lists read and write it: whether it is on, the chosen
// tasks, the type of the list that owns the choice and the drag lock. The value itself lives in
// the multi-choice part of the app's NavigationBloc, so one selection survives a rebuild of its
// list and the shell (its add button, its back action) sees the same selection the list shows.
// Writers replace the whole value (the drag lock resets with every write).

#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/models/elements/task_element.h"
#include "domain/models/elements/task_type.h"
#include "state/subscription.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

struct TaskArgument;

class TaskMultiChoice {
public:
    struct Value {
        bool active = false;
        QList<ChosenTask> tasks; // never null
        std::optional<TaskType> listType;
        bool dragLock = false;
        bool operator==(const Value &o) const;
    };

    // Over a holder of its own (tests, lists shown outside the shell).
    TaskMultiChoice();
    // Over the given holder, which must outlive this object or be destroyed first (then the
    // choice reads as idle).
    explicit TaskMultiChoice(NavigationBloc &navigation);
    ~TaskMultiChoice();
    TaskMultiChoice(const TaskMultiChoice &) = delete;
    TaskMultiChoice &operator=(const TaskMultiChoice &) = delete;

    // The app's selection: over the NavigationBloc of the installed app scope, or over a holder
    // of its own while no scope is installed.
    static TaskMultiChoice &instance();

    NavigationBloc *navigation() const { return _navigation; }
    // The chosen tasks by their uids, in order; a uid the writer gave without its task comes as a
    // task carrying that uid alone (lists look every chosen task up again by its uid).
    const Value &value() const { return _value; }
    bool isIdle() const { return !_value.active && _value.tasks.isEmpty() && !_value.listType && !_value.dragLock; }
    void update(bool active, QList<ChosenTask> tasks, std::optional<TaskType> listType);
    // Snapshots of elements the caller holds as values.
    static QList<ChosenTask> snapshots(const QList<TaskElement> &tasks);
    void setDragLock(bool locked);

    // Called at once after a write through this object, and once for each change another writer
    // of the holder made.
    [[nodiscard]] state::Subscription listen(std::function<void()> listener);

private:
    void bind(NavigationBloc *navigation);
    void refresh(); // re-reads the holder; notifies when the value changed
    void notify();

    std::unique_ptr<NavigationBloc> _own;
    QPointer<NavigationBloc> _navigation;
    state::Subscription _navigationSub;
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
