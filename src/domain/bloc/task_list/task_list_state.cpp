/*
 * Holds a loaded task list and keeps its views in step as tasks change. flatMap finds a task by
 * uid, root tasks sit in mySortedList or foreignSortedList, and child tasks hang under their
 * parent's subElements. All of them share the same task objects, so an edit in place shows
 * everywhere; a change to the root lists calls notify, while a change among children goes through
 * the parent. copyWith derives the next state from the current one, and releaseTaskListStateLater
 * disposes of a state no longer needed.
 */
#include "domain/bloc/task_list/task_list_state.h"

#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QSet>
#include <QThreadPool>

#include <cmath>

namespace vel {

void releaseTaskListStateLater(TaskListStatePtr state) {
    QObject *context = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the caller's reference
    // is simply dropped on return.
    if (!state || !context) return;
    // Two queued hops let events already waiting in the loop run first and give up their own
    // references. The pointer is moved from hop to hop, so the wait adds no owner.
    QMetaObject::invokeMethod(
            context,
            [context, state = std::move(state)]() mutable {
                QMetaObject::invokeMethod(
                        context,
                        [state = std::move(state)]() mutable {
                            // Only this thread copies states, so a count of one cannot grow meanwhile.
                            if (state.use_count() != 1) return;
                            // As the last owner, hand the state to a pool thread, so that
                            // destroying a large task tree does not block this one. If another
                            // owner remains, the return above just drops this reference.
                            QThreadPool::globalInstance()->start([held = std::move(state)]() mutable { held.reset(); });
                        },
                        Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

// The listener and the returned Subscription share one flag. Once it turns false, notify skips the
// listener and later erases it.
state::Subscription TaskListState::listen(std::function<void()> listener) {
    auto alive = std::make_shared<bool>(true);
    _listeners.push_back({alive, std::move(listener)});
    return state::Subscription(alive);
}

void TaskListState::notify() {
    if (_listeners.empty()) return;
    std::erase_if(_listeners, [](const Listener &l) { return !*l.alive; });
    // Iterate over a copy, because a listener may call listen and reallocate the vector. Listeners
    // added during the round are first called in the next one, and the flag is tested again
    // because an earlier listener may have cancelled a later one.
    const auto snapshot = _listeners;
    for (const auto &l : snapshot)
        if (*l.alive) l.fn();
}

void LoadedTaskListState::add(const TaskRef &task) {
    flatMap.insert(task->uid(), task);
    if (task->parentUid().isEmpty()) {
        const QString uid = task->uid();
        // Drop an older entry with this uid before looking for the position, so that the task
        // appears once and the index fits the shortened list.
        mySortedList.removeIf([&](const TaskRef &t) { return t->uid() == uid; });
        mySortedList.insert(lowerBoundByOrder(mySortedList, task->orderNew()), task);
        notify();
        return;
    }
    // A child is placed under its parent without notify, as the root lists do not change. If the
    // parent is not loaded, the task is reachable only through flatMap.
    if (TaskRef parent = flatMap.value(task->parentUid())) {
        QList<TaskRef> children = parent->subElements();
        children.removeIf([&](const TaskRef &t) { return t->uid() == task->uid(); });
        children.push_back(task);
        sortByOrder(children);
        parent->setSubElements(std::move(children));
    }
}

void LoadedTaskListState::update(const TaskElement &task) {
    TaskRef current = flatMap.value(task.uid);
    if (!current) return;
    // Read the old values now: current->update overwrites them, and the comparison would then find
    // no difference.
    const double oldOrder = current->orderNew();
    const int oldStatus = current->element().status;
    const bool shouldSort = !(oldOrder == task.orderNew);
    logger().debug(
            QStringLiteral(
                    "[TaskCompletionFlow] task list state update uid=%1 shouldSort=%2 oldOrder=%3 newOrder=%4 oldStatus=%5 newStatus=%6")
                    .arg(task.uid, shouldSort ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(oldOrder)
                    .arg(task.orderNew)
                    .arg(oldStatus)
                    .arg(task.status));
    current->update(task);
    // With the same order no list is rearranged and the list's listeners are not called; the
    // change lives in the shared task object alone.
    if (!shouldSort) return;
    if (current->parentUid().isEmpty()) {
        // The update may have changed the task's type as well, so the roots are pooled and divided
        // again before sorting.
        QList<TaskRef> all = mySortedList + foreignSortedList;
        mySortedList.clear();
        foreignSortedList.clear();
        for (const TaskRef &t : all) {
            const auto type = t->element().type;
            (type == TaskAssignmentType::my || type == TaskAssignmentType::byMe ? mySortedList : foreignSortedList)
                    .push_back(t);
        }
        sortByOrder(mySortedList);
        sortByOrder(foreignSortedList);
        notify();
    } else if (TaskRef parent = flatMap.value(current->parentUid())) {
        QList<TaskRef> children = parent->subElements();
        sortByOrder(children);
        parent->setSubElements(std::move(children));
    }
}

void LoadedTaskListState::remove(const QString &uid) {
    TaskRef current = flatMap.value(uid);
    if (!current) return;
    if (current->parentUid().isEmpty()) {
        flatMap.remove(uid);
        mySortedList.removeIf([&](const TaskRef &t) { return t->uid() == uid; });
        // The root may be in either list, since update moves roots between them by type.
        foreignSortedList.removeIf([&](const TaskRef &t) { return t->uid() == uid; });
        notify();
        return;
    }
    if (TaskRef parent = flatMap.value(current->parentUid())) {
        QList<TaskRef> children = parent->subElements();
        children.removeIf([&](const TaskRef &t) { return t->uid() == uid; });
        parent->setSubElements(std::move(children));
        flatMap.remove(uid);
    }
}

// Takes the caller's order as it is; foreignSortedList and flatMap stay untouched.
void LoadedTaskListState::sort(const QList<TaskRef> &roots) {
    mySortedList = roots;
    notify();
}

void LoadedTaskListState::storeExpanded() const {
    // The first test is for the pointer, the second for an empty function inside it.
    if (expandedStore && *expandedStore) (*expandedStore)(unwrapedTasks);
}

void LoadedTaskListState::unwrap(const QString &uid) {
    // An already expanded task returns early, which avoids both a duplicate and a needless store.
    if (unwrapedTasks.contains(uid)) return;
    unwrapedTasks.push_back(uid);
    storeExpanded();
}

void LoadedTaskListState::unwrapAll(const QStringList &uids) {
    // The set replaces a list scan per uid, and the store runs once at the end: [a, b] with [b, c,
    // c] becomes [a, b, c].
    QSet<QString> shown(unwrapedTasks.cbegin(), unwrapedTasks.cend());
    for (const QString &uid : uids)
        if (!shown.contains(uid)) {
            shown.insert(uid);
            unwrapedTasks.push_back(uid);
        }
    storeExpanded();
}

void LoadedTaskListState::wrap(const QString &uid) {
    unwrapedTasks.removeAll(uid);
    storeExpanded();
}

void LoadedTaskListState::wrapAll(const QStringList &uids) {
    const QSet<QString> gone(uids.cbegin(), uids.cend());
    unwrapedTasks.removeIf([&](const QString &u) { return gone.contains(u); });
    storeExpanded();
}

// Returns the list and the set of the same uids together: [a, b, a] gives the list [a, b] in order
// of first appearance.
UniqueUids UniqueUids::of(const QStringList &uids) {
    // Set semantics: the first of equal uids stays (a set, so that thousands of expanded tasks
    // cost no quadratic scan).
    UniqueUids out;
    out.set.reserve(uids.size());
    out.list.reserve(uids.size());
    for (const QString &u : uids)
        if (!out.set.contains(u)) {
            out.set.insert(u);
            out.list.push_back(u);
        }
    // A list without duplicates is kept as it was given (its data shared, not copied).
    if (out.list.size() == uids.size()) out.list = uids;
    return out;
}

LoadedTaskByParameterState::LoadedTaskByParameterState(std::shared_ptr<const TaskArgument> arg, TaskMap map,
                                                       QList<TaskRef> mine, QList<TaskRef> others, int count,
                                                       QStringList expanded, bool toToday)
    : LoadedTaskByParameterState(std::move(arg), std::move(map), std::move(mine), std::move(others), count,
                                 UniqueUids::of(expanded), toToday) {}

LoadedTaskByParameterState::LoadedTaskByParameterState(std::shared_ptr<const TaskArgument> arg, TaskMap map,
                                                       QList<TaskRef> mine, QList<TaskRef> others, int count,
                                                       UniqueUids expanded, bool toToday)
    : argument(std::move(arg)) {
    // Assigned in the body because these are fields of the base class, which an initializer list
    // cannot name.
    flatMap = std::move(map);
    mySortedList = std::move(mine);
    foreignSortedList = std::move(others);
    tasksCount = count;
    unwrapedTasks = std::move(expanded.list);
    keepExpandedSet(std::move(expanded.set));
    navigateToToday = toToday;
}

// Fields absent from the changes keep their current value. The containers are copied but the task
// objects are shared, so a later edit to a task shows in both states. Listeners are not carried
// over.
std::shared_ptr<LoadedTaskByParameterState> LoadedTaskByParameterState::copyWith(Changes c) const {
    UniqueUids expanded;
    // A list that comes with its set is taken as already unique, so the caller must supply a
    // matching pair. A list alone is cleaned first, and a set alone is ignored.
    if (c.unwrapedTasks && c.unwrapedSet) expanded = {std::move(*c.unwrapedTasks), std::move(*c.unwrapedSet)};
    else if (c.unwrapedTasks) expanded = UniqueUids::of(*c.unwrapedTasks);
    auto next = std::make_shared<LoadedTaskByParameterState>(
            c.argument.value_or(argument), c.flatMap ? std::move(*c.flatMap) : flatMap,
            c.mySortedList ? std::move(*c.mySortedList) : mySortedList,
            c.foreignSortedList ? std::move(*c.foreignSortedList) : foreignSortedList,
            c.tasksCount.value_or(tasksCount), std::move(expanded), c.navigateToToday.value_or(navigateToToday));
    if (!c.unwrapedTasks) {
        // Already free of duplicates; the set goes with it while it still holds.
        next->unwrapedTasks = unwrapedTasks;
        if (const QSet<QString> *set = expandedSet()) next->keepExpandedSet(*set);
    }
    // The constructor does not take these two, so they are copied by hand; a further field of this
    // sort needs its own line here or it falls back to its default.
    next->expandedStore = expandedStore;
    next->partial = partial;
    return next;
}

} // namespace vel
