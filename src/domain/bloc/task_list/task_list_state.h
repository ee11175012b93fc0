#pragma once

// The states of a task list holder. States are change-notifying objects compared by identity:
// the holder emits a new state object when it rebuilds a list and otherwise changes the current
// one (and its shared TaskNodes) in place, which then notify their listeners.

#include "domain/bloc/task_list/task_node.h"
#include "domain/models/elements/task_argument.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

class TaskListState {
public:
    virtual ~TaskListState() = default;
    virtual QString typeName() const = 0;

    [[nodiscard]] state::Subscription listen(std::function<void()> listener);
    void notify();

private:
    struct Listener {
        std::shared_ptr<bool> alive;
        std::function<void()> fn;
    };
    std::vector<Listener> _listeners;
};
using TaskListStatePtr = std::shared_ptr<TaskListState>;

class TaskListBlocInitialState : public TaskListState {
public:
    explicit TaskListBlocInitialState(std::shared_ptr<const TaskArgument> arg = {}, bool loadFailed = false)
        : argument(std::move(arg)), loadFailed(loadFailed) {}
    QString typeName() const override { return QStringLiteral("TaskListBlocInitialState"); }
    std::shared_ptr<const TaskArgument> argument; // the list being loaded after a reset
    bool loadFailed = false;                      // the load after the reset failed: stop waiting
};

// Where the expanded-task list is stored (the identity store's "expandedTasks.key").
using ExpandedTasksStore = std::function<void(const QStringList &)>;

class LoadedTaskListState : public TaskListState {
public:
    QStringList unwrapedTasks;
    TaskMap flatMap;
    QList<TaskRef> mySortedList;
    QList<TaskRef> foreignSortedList;
    bool needShowSnackBar = false;
    QString snackBarMessage;
    int tasksCount = 0;
    bool navigateToToday = false;
    std::shared_ptr<ExpandedTasksStore> expandedStore;

    // ---- Tree operations (in place) ----
    void add(const TaskRef &task);
    void update(const TaskElement &task);
    void remove(const QString &uid);
    void sort(const QList<TaskRef> &roots);
    // The expanded list has set semantics: a uid is held at most once.
    void unwrap(const QString &uid);
    void unwrapAll(const QStringList &uids);
    void wrap(const QString &uid);
    void wrapAll(const QStringList &uids);
    void storeExpanded() const;

    // The root node of every shown tree, own then others.
    QList<TaskRef> roots() const { return mySortedList + foreignSortedList; }

    // The expanded uids as a set, when it was made with the list as it is now, else null. A long
    // list expands tens of thousands of tasks: the set is made once, with the list, and whoever
    // needs it asks here. Any change of the list in place (unwrap, wrap, an assignment) leaves
    // the set behind: the list no longer shares its data with the one the set was made from.
    const QSet<QString> *expandedSet() const {
        return _expandedSetOf.isSharedWith(unwrapedTasks) ? &_expandedSet : nullptr;
    }
    // Keeps `set` as the set of unwrapedTasks as it is now; `set` holds exactly its uids.
    void keepExpandedSet(QSet<QString> set) {
        _expandedSet = std::move(set);
        _expandedSetOf = unwrapedTasks;
    }

protected:
    LoadedTaskListState() = default;

private:
    QSet<QString> _expandedSet;
    QStringList _expandedSetOf;
};

// Expanded uids free of duplicates, with their set (made off the loop for a long list).
struct UniqueUids {
    QStringList list;
    QSet<QString> set;
    // The uids in their order, the first of equal ones kept.
    static UniqueUids of(const QStringList &uids);
};

class LoadedTaskByParameterState : public LoadedTaskListState {
public:
    LoadedTaskByParameterState(std::shared_ptr<const TaskArgument> argument, TaskMap flatMap, QList<TaskRef> mine,
                               QList<TaskRef> others, int tasksCount, QStringList unwrapedTasks,
                               bool navigateToToday = false);
    // With expanded uids already free of duplicates: nothing of them is looked at again.
    LoadedTaskByParameterState(std::shared_ptr<const TaskArgument> argument, TaskMap flatMap, QList<TaskRef> mine,
                               QList<TaskRef> others, int tasksCount, UniqueUids unwrapedTasks,
                               bool navigateToToday = false);
    QString typeName() const override { return QStringLiteral("LoadedTaskByParameterState"); }

    struct Changes {
        std::optional<std::shared_ptr<const TaskArgument>> argument;
        std::optional<TaskMap> flatMap;
        std::optional<QList<TaskRef>> foreignSortedList;
        std::optional<QList<TaskRef>> mySortedList;
        std::optional<bool> navigateToToday;
        std::optional<int> tasksCount;
        std::optional<QStringList> unwrapedTasks;
        // With unwrapedTasks free of duplicates: its set, made by the caller.
        std::optional<QSet<QString>> unwrapedSet;
    };
    std::shared_ptr<LoadedTaskByParameterState> copyWith(Changes changes) const;

    std::shared_ptr<const TaskArgument> argument;
    TaskType taskType() const { return argument ? argument->taskType : TaskType::none; }
    // Every node was made for this state by a load (none is shared with a state emitted before
    // it), so a view taking it over has nothing to carry over from the rows it showed. Copies
    // share their nodes and do not say so.
    bool nodesAreNew = false;
    // Only the start of the list, what fills a screen, shown while the whole list is read: the
    // whole list's state follows (a load that ends otherwise leaves it for the load after).
    bool partial = false;
};

class DeletedTaskState : public LoadedTaskByParameterState {
public:
    using LoadedTaskByParameterState::LoadedTaskByParameterState;
    QString typeName() const override { return QStringLiteral("DeletedTaskState"); }
};

// Lets go of a state that its holder replaced or left behind. Two loop turns later (the views
// have had the next state delivered by then), a state that nothing else holds any more is
// destroyed on a pool thread, together with the task nodes that only it held: freeing the tens
// of thousands of nodes of a large list would be felt on the main loop. A state still held
// elsewhere is freed by its last holder as usual.
void releaseTaskListStateLater(TaskListStatePtr state);

inline LoadedTaskByParameterState *asLoaded(const TaskListStatePtr &s) {
    return dynamic_cast<LoadedTaskByParameterState *>(s.get());
}

} // namespace vel
