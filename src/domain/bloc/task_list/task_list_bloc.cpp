#include "domain/bloc/task_list/task_list_bloc.h"

#include "core/async/async.h"
#include "core/async/release.h"
#include "core/async/slices.h"
#include "core/async/worker_thread.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/tasks_service/task_list_release.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/task_list/task_status_queue.h"
#include "domain/stream/event_buses.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>
#include <typeinfo>

namespace vel {

namespace {

const QString kSmart = QStringLiteral("[Smart Update]");

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

bool isClosing(int s) { return s == 1 || s == 5 || s == 7 || s == 8; }
bool isCompleting(int s) { return s == 1 || s == 7; }

QString statusName(int s) {
    switch (s) {
    case 0: return QStringLiteral("notBegin");
    case 1: return QStringLiteral("completed");
    case 3: return QStringLiteral("note");
    case 4: return QStringLiteral("inWork");
    case 5: return QStringLiteral("readyToApprove");
    case 6: return QStringLiteral("paused");
    case 7: return QStringLiteral("canceled");
    case 8: return QStringLiteral("rejected");
    case 9: return QStringLiteral("refine");
    default: return QStringLiteral("unknown(%1)").arg(s);
    }
}

QStringList uidsOf(const QList<TaskElement> &tasks) {
    QStringList out;
    for (const auto &t : tasks) out << t.uid;
    return out;
}

int visibleCount(const TaskMap &map) {
    int n = 0;
    map.forEachUnordered([&](const QString &, const TaskRef &t) { n += t->element().canShow ? 1 : 0; });
    return n;
}

QList<TaskRef> collectSubtree(const TaskRef &root) {
    QList<TaskRef> out;
    QList<TaskRef> stack{root};
    QSet<const TaskNode *> seen;
    while (!stack.isEmpty()) {
        TaskRef t = stack.takeLast();
        if (seen.contains(t.get())) continue;
        seen.insert(t.get());
        out.push_back(t);
        for (const TaskRef &c : t->subElements()) stack.push_back(c);
    }
    return out;
}

// From this many loaded rows on, the nodes of a list are built on a worker.
constexpr qsizetype kNodesOnWorkerFrom = 1000;
// The rows of each owner a new list reads first, to show its first screen while the whole list
// is read: more than a tall window shows.
constexpr int kFirstScreenRows = 80;

struct LoadedNodes {
    TaskMap flatMap;
    QList<TaskRef> mine, others;
    UniqueUids expanded;
    int visible = 0; // tasks whose canShow flag is set
};

// The expanded uids of the list shown before a load, to be kept when the load expands the same.
struct ShownExpanded {
    QStringList list;
    std::optional<QSet<QString>> set;
};

// The nodes of a loaded list: the roots carry their trees; every flat element maps to the node in
// a tree (in load order), the tree members that the flat list lacks follow. Expanded uids equal
// to those shown before are the shown list and set themselves (their data shared), so that the
// views see at a glance that nothing opened or closed.
LoadedNodes buildLoadedNodes(const TaskListResult &result, const ShownExpanded &shown = {}) {
    LoadedNodes out;
    TaskMap map;
    auto indexTree = [&](const TaskRef &root) {
        for (const TaskRef &n : collectSubtree(root)) map.insert(n->uid(), n);
    };
    for (const TaskElement &r : result.mine) {
        out.mine << TaskNode::fromElement(r);
        indexTree(out.mine.back());
    }
    for (const TaskElement &r : result.others) {
        out.others << TaskNode::fromElement(r);
        indexTree(out.others.back());
    }
    for (const TaskElement &f : result.flat) {
        TaskRef n = map.value(f.uid);
        out.flatMap.insert(f.uid, n ? n : TaskNode::fromElement(f));
    }
    for (const QString &k : map.keys())
        if (!out.flatMap.contains(k)) out.flatMap.insert(k, map.value(k));
    QStringList expanded;
    for (const TaskElement &f : result.flat)
        if (f.collapsed) expanded << f.uid;
    out.expanded = UniqueUids::of(expanded);
    if (shown.set && *shown.set == out.expanded.set) {
        out.expanded.set = *shown.set;
        if (shown.list == out.expanded.list) out.expanded.list = shown.list;
    }
    out.visible = visibleCount(out.flatMap);
    return out;
}

// A shown list as a worker may compare it: the map and the root lists are copies that share
// their data, and each node is known by its address, its element's immutable snapshot and its
// children (the list shared with the node's own): the nodes themselves belong to the loop and
// are never read on the worker.
struct ShownList {
    struct Node {
        const TaskNode *node = nullptr;
        std::shared_ptr<const TaskElement> element;
        QList<TaskRef> children;
    };
    TaskMap map;
    QList<TaskRef> mine, others;
    QStringList expanded;
    std::vector<Node> nodes;
};

ShownList shownListOf(const LoadedTaskByParameterState &s) {
    ShownList out{s.flatMap, s.mySortedList, s.foreignSortedList, s.unwrapedTasks, {}};
    out.nodes.reserve(size_t(s.flatMap.size()));
    s.flatMap.forEachUnordered([&](const QString &, const TaskRef &n) {
        out.nodes.push_back({n.get(), n->shareElement(), n->subElements()});
    });
    return out;
}

// A list read again as a worker finds it against the shown one.
struct ShownComparison {
    // The same tasks under the same keys, with the same children and roots in the same order and
    // the same expanded tasks.
    bool sameShape = false;
    // Of those, the tasks whose fields differ (a task whose discussion came in since the list was
    // shown): the shown node and the node built from the read, which lives as long as the built
    // nodes. Only fields that leave the task where it is may differ.
    std::vector<std::pair<const TaskNode *, const TaskNode *>> changed;
};

// Changed tasks up to this many are given their new fields in place; more make a new state.
constexpr size_t kChangedInPlaceAtMost = 64;

// Whether a task read again can take the place of its shown element in place: its section, its
// parent, whether it shows and its unsent mark are as shown (the first three decide where and
// whether its row is, and a node takes over every field but the last).
bool staysWhereItIs(const TaskElement &shown, const TaskElement &read) {
    return shown.uid == read.uid && shown.parentUid == read.parentUid && shown.type == read.type &&
            shown.canShow == read.canShow && shown.needSendObject == read.needSendObject;
}

// Nodes built from a list read again against the shown list: whether they have its shape (the
// order of the flat map and of the expanded list is the read's: a list read again lists its tasks
// in another order than its first load, and nothing shows it), and which of its tasks have other
// fields. Runs on a worker.
ShownComparison compareWithShown(const LoadedNodes &built, const ShownList &shown) {
    ShownComparison out;
    if (built.flatMap.size() != shown.map.size() || qsizetype(shown.nodes.size()) != shown.map.size() ||
        built.mine.size() != shown.mine.size() || built.others.size() != shown.others.size() ||
        built.expanded.set != QSet<QString>(shown.expanded.cbegin(), shown.expanded.cend()))
        return out;
    QHash<const TaskNode *, const ShownList::Node *> byNode;
    byNode.reserve(qsizetype(shown.nodes.size()));
    for (const ShownList::Node &n : shown.nodes) byNode.insert(n.node, &n);
    const auto uidOf = [&](const TaskRef &n) -> const QString * {
        const ShownList::Node *o = byNode.value(n.get());
        return o ? &o->element->uid : nullptr;
    };
    const auto same = [&](const TaskNode *old, const TaskNode &made) {
        const ShownList::Node *o = byNode.value(old);
        if (!o || o->children.size() != made.subElements().size()) return false;
        for (qsizetype i = 0; i < o->children.size(); ++i) {
            const QString *uid = uidOf(o->children[i]);
            if (!uid || *uid != made.subElements()[i]->uid()) return false;
        }
        if (*o->element == made.element()) return true;
        if (out.changed.size() >= kChangedInPlaceAtMost || !staysWhereItIs(*o->element, made.element())) return false;
        out.changed.emplace_back(old, &made);
        return true;
    };
    bool all = true;
    shown.map.forEachUnordered([&](const QString &k, const TaskRef &old) {
        const TaskNode *made = all ? built.flatMap.find(k) : nullptr;
        all = made && same(old.get(), *made);
    });
    if (!all) return out;
    const auto sameRoots = [&](const QList<TaskRef> &old, const QList<TaskRef> &made) {
        for (qsizetype i = 0; i < old.size(); ++i) {
            const QString *uid = uidOf(old[i]);
            if (!uid || *uid != made[i]->uid() || shown.map.find(*uid) != old[i].get() ||
                built.flatMap.find(*uid) != made[i].get())
                return false;
        }
        return true;
    };
    out.sameShape = sameRoots(shown.mine, built.mine) && sameRoots(shown.others, built.others);
    if (!out.sameShape) out.changed.clear();
    return out;
}

void fireBus(std::shared_ptr<const AppEvent> e) { TasksEventBus::instance().fire(std::move(e)); }

// The event that hands a packet's rows to other screens. The rows were read on the database's
// thread, and a long text among them (a description of thousands of lines) is a block of that
// thread's heap: the last of the listeners lets go of the event on the loop, and freeing such a
// block there makes the C library tidy that heap's small free blocks first, tens of thousands of
// them after a long read, while the loop waits. So the event is let go of on a pool thread.
std::shared_ptr<const AppEvent> snapshotsEvent(QList<TaskElement> snapshots) {
    return std::shared_ptr<const TasksUpdatedFromSyncEvent>(
            new TasksUpdatedFromSyncEvent(std::move(snapshots)), [](const TasksUpdatedFromSyncEvent *e) {
                async::releaseOnWorker(std::unique_ptr<const TasksUpdatedFromSyncEvent>(e));
            });
}

bool sameOrder(double a, double b) { return a == b; } // NaN never equals

// The shown trees that a packet touches, each found from one of its tasks: its root up the parent
// links of the flat map, the root's members by a walk down its tree. A packet names a few tasks
// of a list of tens of thousands, and an index of every tree would hold the loop for a walk over
// all of them. A tree that is not as its links say (a member met twice, a member that is not the
// flat map's node of its uid, a task that the walk from its root does not reach) breaks the
// index, and whoever asked gives up.
class TouchedTrees {
public:
    explicit TouchedTrees(const LoadedTaskByParameterState &s) : _s(s) {}
    bool broken() const { return _broken; }

    // The root of the shown tree that holds a node, or null (none holds it, or the index broke).
    const TaskNode *rootOf(const TaskNode *node) {
        if (!node || _broken) return nullptr;
        if (auto it = _rootOf.constFind(node); it != _rootOf.cend()) return *it;
        const TaskNode *top = node;
        QSet<const TaskNode *> seen;
        for (;;) {
            if (seen.contains(top)) {
                _broken = true; // parent links in a cycle
                return nullptr;
            }
            seen.insert(top);
            if (top->parentUid().isEmpty()) break;
            const TaskNode *up = mapNode(top->parentUid());
            if (!up) break;
            top = up;
        }
        if (!isRoot(top) || !index(top)) return nullptr;
        auto it = _rootOf.constFind(node);
        if (it != _rootOf.cend()) return *it;
        _broken = true; // the links lead to a tree that does not hold the node
        return nullptr;
    }
    // The members of a root's tree in walk order (none for a node that is no shown root).
    QList<const TaskNode *> membersOf(const TaskNode *root) {
        if (!root || _broken || !isRoot(root) || !index(root)) return {};
        return _members.value(root);
    }

private:
    const TaskNode *mapNode(const QString &uid) const {
        if (const TaskNode *n = _s.flatMap.find(uid)) return n;
        const auto key = _s.flatMap.findKey(uid);
        return key ? _s.flatMap.find(*key) : nullptr;
    }
    // Compares node addresses only: no task of the root lists is read.
    bool isRoot(const TaskNode *node) {
        if (auto it = _isRoot.constFind(node); it != _isRoot.cend()) return *it;
        auto isNode = [node](const TaskRef &r) { return r.get() == node; };
        const bool root = std::any_of(_s.mySortedList.cbegin(), _s.mySortedList.cend(), isNode) ||
                std::any_of(_s.foreignSortedList.cbegin(), _s.foreignSortedList.cend(), isNode);
        _isRoot.insert(node, root);
        return root;
    }
    bool index(const TaskNode *root) {
        if (_members.contains(root)) return true;
        QList<const TaskNode *> &members = _members[root];
        std::vector<const TaskNode *> walk{root};
        while (!walk.empty()) {
            const TaskNode *m = walk.back();
            walk.pop_back();
            if (_rootOf.contains(m) || mapNode(m->uid()) != m) {
                _broken = true;
                return false;
            }
            _rootOf.insert(m, root);
            members << m;
            for (const TaskRef &c : m->subElements()) walk.push_back(c.get());
        }
        return true;
    }

    const LoadedTaskByParameterState &_s;
    QHash<const TaskNode *, const TaskNode *> _rootOf;
    QHash<const TaskNode *, QList<const TaskNode *>> _members;
    QHash<const TaskNode *, bool> _isRoot;
    bool _broken = false;
};

// Whether one of the shown roots has the uid. The root lists are compared with the flat map's node
// of the uid first, which reads no task; only when none is that node are the roots' uids read, in
// slices side by side.
bool isShownRoot(const LoadedTaskByParameterState &s, const QString &uid) {
    const TaskNode *node = s.flatMap.find(uid);
    auto isNode = [&](const TaskRef &r) { return r.get() == node; };
    if (node &&
        (std::any_of(s.mySortedList.cbegin(), s.mySortedList.cend(), isNode) ||
         std::any_of(s.foreignSortedList.cbegin(), s.foreignSortedList.cend(), isNode)))
        return true;
    std::atomic<bool> found = false;
    for (const QList<TaskRef> *list : {&s.mySortedList, &s.foreignSortedList}) {
        const QList<TaskRef> &roots = *list;
        async::inSlices(size_t(roots.size()), async::slicesFor(size_t(roots.size())),
                        [&](size_t, size_t from, size_t to) {
                            for (size_t i = from; i < to && !found; ++i)
                                if (roots[qsizetype(i)]->uid() == uid) found = true;
                        });
    }
    return found;
}

// The place of an order among roots in ascending order: after every root not above it.
qsizetype upperBoundByOrder(const QList<TaskRef> &roots, double order) {
    qsizetype lo = 0, hi = roots.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (orderLess(order, roots[mid]->orderNew())) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// The keys of the shown tasks whose parent uid is one of `parents`, in the map's hash order. The
// walk goes in slices side by side, as above.
QStringList childrenOf(const TaskMap &map, const CaselessUidSet &parents) {
    std::vector<std::pair<const QString *, const TaskNode *>> entries;
    entries.reserve(size_t(map.size()));
    map.forEachUnordered([&](const QString &k, const TaskRef &t) { entries.emplace_back(&k, t.get()); });
    const size_t slices = async::slicesFor(entries.size(), 4096, 16);
    std::vector<QStringList> found(slices);
    async::inSlices(entries.size(), slices, [&](size_t slice, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const QString &parent = entries[i].second->parentUid();
            if (!parent.isEmpty() && parents.contains(parent)) found[slice] << *entries[i].first;
        }
    });
    for (size_t slice = 1; slice < slices; ++slice) found[0] << found[slice];
    return std::move(found[0]);
}

} // namespace

TaskListBloc::TaskListBloc(TaskListBlocServices services)
    : Bloc(std::make_shared<TaskListBlocInitialState>()), _s(services) {
    _expandedStore = std::make_shared<ExpandedTasksStore>([this](const QStringList &uids) {
        auto job = _s.userStorage.setExpandedTasks(uids);
        async::detach(std::move(job), QStringLiteral("setExpandedTasks"));
    });
    if (!_s.settingsService.getCanShow()) {
        auto job = _s.settingsService.setCanShow(1);
        async::detach(std::move(job), QStringLiteral("setCanShow"));
    }
    using T = state::Transformer;
#define VEL_ON(Event, method, ...) \
    on<Event>([this](const Event &e, Emit &emit) { return method(e, emit); } __VA_OPT__(, ) __VA_ARGS__)
    VEL_ON(LoadTaskListByParameterEvent, loadByParameter, T::Restartable);
    VEL_ON(UpdateTaskListByUidEvent, updateTaskListByUid);
    VEL_ON(UpdateChildParentNamesEvent, updateChildParentNames);
    VEL_ON(ApplyLocalTaskStatusEvent, applyLocalTaskStatus);
    VEL_ON(UpdateTaskStatusEvent, updateTaskStatus);
    VEL_ON(UpdateTaskNotifyDetailsEvent, updateTaskNotifyDetails);
    VEL_ON(WrapTaskEvent, wrapTask);
    VEL_ON(UnwrapTaskEvent, unwrapTask);
    VEL_ON(ChangeTermTasksEvent, changeTerm);
    VEL_ON(FastChangeDateEvent, fastChangeDate);
    VEL_ON(ChangeSharedUsersEvent, changeSharedUsers);
    VEL_ON(AssignTaskEvent, assignTask);
    VEL_ON(ReadTaskEvent, readTask);
    VEL_ON(DeleteTasksEvent, deleteTask);
    VEL_ON(DeleteMultiChoiceTasksEvent, deleteMultiChoiceTasks);
    VEL_ON(ChangeTasksProjectEvent, changeTasksProject);
    VEL_ON(ChangeTasksColorEvent, changeTasksColor);
    VEL_ON(ChangeTasksTagEvent, changeTasksTag);
    on<ChangeUnreadTasksEvent>(
            [this](const ChangeUnreadTasksEvent &e, Emit &emit) { return changeReadStatus(false, e.tasks, emit); });
    on<ChangeReadTasksEvent>(
            [this](const ChangeReadTasksEvent &e, Emit &emit) { return changeReadStatus(true, e.tasks, emit); });
    on<AppendTaskEvent>([](const AppendTaskEvent &, Emit &) -> QCoro::Task<> { co_return; });
    VEL_ON(PrependTaskEvent, prependTask);
    VEL_ON(MoveTaskEvent, moveTask);
    VEL_ON(PasteSubTaskCutEvent, pasteSubtaskFromCut);
    VEL_ON(PasteSubTaskCopyEvent, pasteSubtaskFromCopy);
    VEL_ON(ToggleShowCompletedEvent, toggleShowCompleted);
    VEL_ON(PasteTaskCutEvent, pasteTaskFromCut);
    VEL_ON(PasteTaskCopyEvent, pasteTaskFromCopy);
    VEL_ON(SortTaskListEvent, sortTasks);
    VEL_ON(ClearTaskListEvent, clearTaskList);
    VEL_ON(UpdateTasksAfterTagRemovedEvent, updateTasksAfterTagRemoved);
    VEL_ON(UpdateTasksAfterMarkerRemovedEvent, updateTasksAfterMarkerRemoved);
    VEL_ON(UpdateTasksAfterProjectRemovedEvent, updateTasksAfterProjectRemoved);
    VEL_ON(UpdateTasksAfterEntityUpdatedEvent, updateTasksAfterEntityUpdated);
    VEL_ON(HandleSyncDataChangedEvent, handleSyncDataChanged, T::Sequential);
    VEL_ON(AddExistingTaskEvent, addExistingTask);
    VEL_ON(ClearTaskListDeletedTasksEvent, clearTaskListDeletedTasks);
    VEL_ON(DragAndDropEvent, dragAndDrop, T::Sequential);
#undef VEL_ON
    _syncSub = _s.syncService.listenSyncEvents([this](const SyncEvents &e) { onSyncEvent(e); });
    _tasksSub = TasksEventBus::instance().listen([this](const std::shared_ptr<const AppEvent> &e) { onBusEvent(e); });
    _canShow = _s.settingsService.getCanShow().value_or(1);
}

TaskListBloc::~TaskListBloc() {
    *_alive = false;
    _syncSub.cancel();
    _tasksSub.cancel();
    // The last list goes with the holder: freed off the main loop once the base lets go of it.
    releaseTaskListStateLater(state());
}

void TaskListBloc::onChange(const TaskListStatePtr &current, const TaskListStatePtr &next) {
    if (current != next) releaseTaskListStateLater(current);
}

QCoro::Task<> TaskListBloc::close() {
    _syncSub.cancel();
    _tasksSub.cancel();
    co_await Bloc::close();
}

void TaskListBloc::onEvent(const TaskListEvent &event) {
    if (std::holds_alternative<HandleSyncDataChangedEvent>(event)) {
        ++_syncEventCount;
    } else {
        ++_otherEventCount;
        if (std::holds_alternative<LoadTaskListByParameterEvent>(event)) ++_loadEventCount;
    }
}

// ---------------------------------------------------------------------------------------------
// Small steps

QString TaskListBloc::login() const { return _s.userStorage.readUserLogin().value_or(QString()); }

std::shared_ptr<LoadedTaskByParameterState> TaskListBloc::loadedPtr() const {
    return std::dynamic_pointer_cast<LoadedTaskByParameterState>(state());
}

MembershipContext TaskListBloc::membershipContext() const {
    MembershipContext ctx;
    ctx.login = _s.userStorage.readUserLogin();
    ctx.now = toWallClock(Clock::instance().now());
    try {
        ctx.navShowOverdue = _s.settingsService.get<qint64>(SettingsArgument::navShowOverdue);
    } catch (const std::exception &) {
        ctx.navShowOverdue = 1;
    }
    ctx.canShow = _s.settingsService.getCanShow().value_or(1);
    return ctx;
}

bool TaskListBloc::needDeleteTaskInList(const TaskElement &task, const TaskArgument &argument) const {
    return TaskListMembership::needDeleteTaskInList(task, argument, membershipContext());
}

bool TaskListBloc::needAddTask(const TaskElement &task, const TaskArgument &argument) const {
    return TaskListMembership::needAddTask(task, argument, membershipContext());
}

void TaskListBloc::logSmartUpdate(const QString &message) const { logger().info(kSmart + QLatin1Char(' ') + message); }

void TaskListBloc::addReload(const std::shared_ptr<const TaskArgument> &argument, bool shouldReset, bool inWorker) {
    LoadTaskListByParameterEvent e;
    e.argument = argument;
    e.replaceState = true;
    e.shouldReset = shouldReset;
    e.inWorker = inWorker;
    add(std::move(e));
}

bool TaskListBloc::showsOtherPeople(const LoadedTaskByParameterState &s) const {
    if (s.argument && s.argument->person()) return true;
    const QString login = _s.userStorage.readUserLogin().value_or(QString());
    bool other = false;
    s.flatMap.forEachUnordered([&](const QString &, const TaskRef &t) {
        if (other || !t) return;
        const TaskElement &e = t->element();
        other = e.performerEmail.compare(login, Qt::CaseInsensitive) != 0 ||
                e.customerEmail.compare(login, Qt::CaseInsensitive) != 0;
    });
    return other;
}

void TaskListBloc::reloadListAfterSync(const LoadedTaskByParameterState &s, const QString &reason) {
    // A load under way reads the list after this change was stored, or reads it again at its end
    // (the change came while it read): a burst of packets makes one read, none cut short.
    if (_runningLoad) {
        logger().debug(kSmart + QStringLiteral(" Полная загрузка после sync уже идёт: ") + reason);
        return;
    }
    logger().debug(kSmart + QStringLiteral(" Полная загрузка после sync: ") + reason);
    addReload(s.argument, false, false);
}

bool TaskListBloc::deferWhileOutOfSight(const QString &what) {
    if (!outOfSight()) return false;
    ++_missedChanges;
    if (!_behind) logSmartUpdate(QStringLiteral("Список не показан, прочитается при показе: ") + what);
    _behind = true;
    return true;
}

void TaskListBloc::shownAgain() {
    // A read under way either began after what was missed, or reads again at its end.
    if (!_behind || isClosed() || _runningLoad) return;
    // Nothing loaded yet: the load that comes reads the latest.
    auto s = loadedPtr();
    if (!s) return;
    logSmartUpdate(QStringLiteral("Список снова показан: перечитываем ") + taskTypeName(s->taskType()));
    addReload(s->argument, false, true);
}

void TaskListBloc::emitCopy(Emit &emit, const LoadedTaskByParameterState &s, std::optional<int> count) {
    LoadedTaskByParameterState::Changes c;
    if (count) c.tasksCount = *count;
    emit(s.copyWith(std::move(c)));
}

void TaskListBloc::announce(const QStringList &uids, const QStringList &deleted) {
    fireBus(std::make_shared<const MultipleTasksByUidUpdatedEvent>(uids, deleted));
}

QCoro::Task<> TaskListBloc::requestSync() {
    auto job = _s.syncService.sync(SyncRequest{});
    co_await std::move(job);
}

QCoro::Task<> TaskListBloc::rescheduleReminders() {
    // The planner outlives every holder: nothing of this one is touched after the first await.
    TaskNotificationPlanner &planner = _s.reminderPlanner;
    auto a = planner.scheduleTaskNotifications();
    co_await std::move(a);
    auto b = planner.scheduleDailyNotifications();
    co_await std::move(b);
}

std::optional<QString> TaskListBloc::findFlatMapUid(const TaskMap &map, const QString &uid) { return map.findKey(uid); }

QString TaskListBloc::getParentUidFromRoot(const TaskElement &task, const TaskMap &flatMap) {
    QString uid = task.uid;
    QString parent = task.parentUid;
    QSet<QString> seen{uid};
    while (!parent.isEmpty() && flatMap.contains(parent) && !seen.contains(parent)) {
        seen.insert(parent);
        uid = parent;
        parent = flatMap.value(parent)->parentUid();
    }
    return uid;
}

QSet<QString> TaskListBloc::getUidsTree(const QSet<QString> &uids, const TaskMap &flatMap) {
    QHash<QString, QStringList> children;
    for (const TaskRef &t : flatMap.values())
        if (!t->parentUid().isEmpty()) children[t->parentUid()].push_back(t->uid());
    QSet<QString> result;
    QStringList stack(uids.cbegin(), uids.cend());
    while (!stack.isEmpty()) {
        const QString uid = stack.takeLast();
        for (const QString &c : children.value(uid)) {
            if (result.contains(c) || uids.contains(c)) continue; // a cycle ends the walk
            result.insert(c);
            stack.push_back(c);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Loading

QCoro::Task<> TaskListBloc::loadByParameter(const LoadTaskListByParameterEvent &e, Emit &emit) {
    auto job = runLoad(e, emit);
    co_await std::move(job);
}

QCoro::Task<> TaskListBloc::runLoad(const LoadTaskListByParameterEvent &e, Emit &emit) {
    const int syncCount = _syncEventCount;
    // What went unread while out of sight before this read began is in it.
    const int missed = _missedChanges;
    const int generation = ++_loadGeneration;
    _runningLoad = generation;
    struct EndOfLoad {
        TaskListBloc *self;
        std::shared_ptr<bool> alive;
        int generation;
        ~EndOfLoad() {
            if (*alive && self->_runningLoad == generation) self->_runningLoad = 0;
        }
    } endOfLoad{this, _alive, generation};
    // Edits of this list (a drop, a status, a paste) that arrive while the rows are read may
    // store after the read saw the rows: such a read would put the old rows back.
    const int editCount = _otherEventCount - _loadEventCount;
    TaskListStatePtr before = state();
    if (e.shouldReset) emit(std::make_shared<TaskListBlocInitialState>(e.argument));
    const TaskType type = e.argument ? e.argument->taskType : TaskType::none;
    logger().info(QStringLiteral("Start _loadByParameter TaskList with arg : ") + taskTypeName(type));
    const auto userLogin = _s.userStorage.readUserLogin();
    if (!userLogin) co_return;
    logger().info(QStringLiteral("Start load tasks From DB"));
    TaskListResult result;
    // The loaded rows are copied into the nodes: whatever way this ends, the whole list is
    // freed off the main loop.
    struct ReleaseOffThread {
        TaskListResult &list;
        ~ReleaseOffThread() { releaseTaskListOffThread(std::move(list)); }
    } releaseResult{result};
    auto current = loadedPtr();
    // The list shown before (tens of thousands of nodes) is often held here last, once the new
    // one took its place: it is let go of on a pool thread, as the views let go of theirs.
    struct ReleaseShownOffThread {
        TaskListStatePtr &before;
        std::shared_ptr<LoadedTaskByParameterState> &current;
        ~ReleaseShownOffThread() {
            async::releaseOnWorker(std::move(before));
            async::releaseOnWorker(std::move(current));
        }
    } releaseShown{before, current};
    bool firstScreenShown = false;
    try {
        // Only the unread list loaded again re-reads what it shows: a holder that shows one list
        // after another (a list page whose column chose another list) reads a new list anew.
        if (current && current->taskType() == TaskType::unread && type == TaskType::unread) {
            logger().info(QStringLiteral("Using loadAndUpdateTasksArrays for unread type"));
            // Only the uids of the shown tasks go: the store reads them again and makes the lists
            // off the loop (copying thousands of elements here would hold it). With no tasks
            // shown the lists stay as they are, empty.
            // The uids are taken on a worker, from a copy of the map (its data shared, not
            // copied): tens of thousands of them would hold the loop. The copy goes there too.
            auto gathering = async::onWorkerThread([map = current->flatMap]() mutable {
                QStringList keys = map.keys();
                map = TaskMap();
                return keys;
            });
            QStringList uids = co_await std::move(gathering);
            // A newer load took over meanwhile: this one reads nothing.
            if (emit.isGone() || emit.isDone()) co_return;
            auto job = _s.tasksService.rereadTasks(std::move(uids), *userLogin);
            result = co_await std::move(job);
            if (emit.isGone()) co_return;
        } else {
            logger().info(QStringLiteral("Loading tasks from scratch"));
            LoadTasksRequest r;
            r.needRepeatTasks = false;
            r.useWorker = e.inWorker && type != TaskType::search;
            if (e.argument) r.argument = *e.argument;
            r.login = *userLogin;
            r.isSearchQuery = type == TaskType::search;
            bool readWhole = false;
            // A list shown anew paints its first screen first: its first rows are read and shown,
            // then the whole list (a short list comes whole from the first read).
            if (r.useWorker && (!current || current->argument != e.argument || e.shouldReset)) {
                LoadTasksRequest first = r;
                first.firstRows = kFirstScreenRows;
                auto firstJob = _s.tasksService.loadTasks(first);
                TaskListResult head = co_await std::move(firstJob);
                if (emit.isGone()) co_return;
                if (!head.partial) {
                    result = std::move(head);
                    readWhole = true;
                } else {
                    auto showing = showFirstScreen(std::move(head), e, emit, syncCount, editCount);
                    firstScreenShown = co_await std::move(showing);
                    if (emit.isGone() || emit.isDone()) co_return;
                }
            }
            if (!readWhole) {
                auto job = _s.tasksService.loadTasks(r);
                result = co_await std::move(job);
                if (emit.isGone()) co_return;
            }
        }
    } catch (const std::exception &error) {
        // A failed load never leaves the list waiting: the list that was shown comes back, or
        // the reset state says that loading ended.
        logger().error(QStringLiteral("TaskList load failed"), QString::fromUtf8(error.what()));
        if (!emit.isDone()) {
            if (asLoaded(before)) emit(before);
            else emit(std::make_shared<TaskListBlocInitialState>(e.argument, true));
        }
        throw;
    }
    logger().info(QStringLiteral("End load tasks From DB. Count tasks: %1").arg(result.flat.size()));
    auto overtaken = [&] {
        if (emit.isDone()) return true;
        const bool edited = _otherEventCount - _loadEventCount != editCount;
        // A change left unread while the list was out of sight, which a view shows by now.
        const bool missedShown = _missedChanges != missed && !outOfSight();
        if (_syncEventCount == syncCount && !edited && !missedShown) return false;
        logSmartUpdate(QStringLiteral("Изменение во время загрузки: повторяем чтение списка для ") +
                       taskTypeName(type));
        LoadTaskListByParameterEvent again = e;
        again.replaceState = true;
        add(std::move(again));
        return true;
    };
    if (overtaken()) co_return;
    // The list as read holds every change left unread before the read began.
    auto caughtUp = [&] {
        if (_missedChanges == missed) _behind = false;
    };
    // Building the nodes of a large list would hold the loop: a worker builds them (nobody sees
    // them before they are handed over) and frees the loaded rows there.
    LoadedNodes built;
    ShownExpanded shown;
    if (auto *was = loaded()) {
        shown.list = was->unwrapedTasks;
        if (const QSet<QString> *set = was->expandedSet()) shown.set = *set;
    }
    if (result.flat.size() >= kNodesOnWorkerFrom) {
        auto job = async::onWorkerThread([rows = std::move(result), shown = std::move(shown)]() mutable {
            LoadedNodes nodes = buildLoadedNodes(rows, shown);
            shown = ShownExpanded{};
            rows = TaskListResult{};
            return nodes;
        });
        built = co_await std::move(job);
        if (emit.isGone()) co_return;
        if (overtaken()) co_return;
    } else {
        built = buildLoadedNodes(result, shown);
    }
    // A list read again after a sync whose answer gave its tasks back as they were stored (a
    // sort's sync renumbers tens of thousands of them) shows what is shown: the list stays as it
    // is, and the view keeps its rows instead of making every one again. Compared on a worker;
    // the built nodes are freed there.
    if (auto *was = asLoaded(before); was && state() == before && e.replaceState && !e.shouldReset &&
        !dynamic_cast<const DeletedTaskState *>(was) && e.argument == was->argument &&
        e.navigateToToday == was->navigateToToday && !was->needShowSnackBar && was->snackBarMessage.isEmpty() &&
        was->expandedStore == _expandedStore && built.visible == was->tasksCount &&
        built.flatMap.size() == was->flatMap.size() && built.flatMap.size() >= kNodesOnWorkerFrom) {
        auto comparing = async::onWorkerThread([built = std::move(built), shown = shownListOf(*was)]() mutable {
            ShownComparison comparison = compareWithShown(built, shown);
            shown = ShownList{};
            return std::make_pair(std::move(comparison), std::move(built));
        });
        auto compared = co_await std::move(comparing);
        built = std::move(compared.second);
        if (emit.isGone() || overtaken()) {
            async::releaseOnWorker(std::move(built));
            co_return;
        }
        if (compared.first.sameShape && state() == before) {
            // A few tasks read with other fields (a task's discussion came in meanwhile) take
            // them in place, so that only their rows are made again. The nodes compared are the
            // shown ones still: the state is the same, and no change reached it meanwhile.
            for (const auto &[node, made] : compared.first.changed) {
                const TaskRef shownNode = was->flatMap.value(made->uid());
                if (shownNode.get() == node) shownNode->update(made->element());
            }
            logSmartUpdate(compared.first.changed.empty()
                                   ? QStringLiteral("Список прочитан снова без изменений: ") + taskTypeName(type)
                                   : QStringLiteral("Список прочитан снова, задач изменено на месте: %1 для ")
                                                   .arg(compared.first.changed.size()) +
                                           taskTypeName(type));
            async::releaseOnWorker(std::move(built));
            caughtUp();
            co_return;
        }
    }
    TaskMap ordered = std::move(built.flatMap);
    QList<TaskRef> mine = std::move(built.mine), others = std::move(built.others);

    current = loadedPtr();
    // A list's first screen, shown while it was read, is replaced whole.
    if (current && !e.replaceState && !firstScreenShown && !current->partial) {
        QList<QString> deletions;
        QList<TaskRef> additions, updates;
        const QStringList oldKeys = current->flatMap.keys();
        for (const QString &k : oldKeys) {
            TaskRef incoming = ordered.value(k);
            TaskRef old = current->flatMap.value(k);
            if (!incoming) {
                deletions << k;
            } else if (old->element() == incoming->element()) {
            } else if (old->parentUid() == incoming->parentUid()) {
                updates << incoming;
            } else {
                deletions << k;
                additions << incoming;
            }
        }
        for (const QString &k : ordered.keys())
            if (!current->flatMap.contains(k)) additions << ordered.value(k);
        for (const QString &k : deletions) current->remove(k);
        for (const TaskRef &t : additions) {
            t->mutableSubElements().clear();
            current->add(t);
        }
        for (const TaskRef &t : updates) current->update(t->element());
        caughtUp();
        co_return;
    }
    auto next = std::make_shared<LoadedTaskByParameterState>(e.argument, std::move(ordered), std::move(mine),
                                                             std::move(others), 0, std::move(built.expanded),
                                                             e.navigateToToday);
    next->tasksCount = built.visible;
    next->expandedStore = _expandedStore;
    next->nodesAreNew = true;
    emit(next);
    caughtUp();
}

QCoro::Task<bool> TaskListBloc::showFirstScreen(TaskListResult head, const LoadTaskListByParameterEvent &e, Emit &emit,
                                                int syncCount, int editCount) {
    // A change since the read began makes the first rows stale: the whole list, read after it,
    // is shown alone.
    const auto unchanged = [&] {
        return !emit.isDone() && _syncEventCount == syncCount && _otherEventCount - _loadEventCount == editCount;
    };
    if (!unchanged()) {
        releaseTaskListOffThread(std::move(head));
        co_return false;
    }
    LoadedNodes nodes;
    if (head.flat.size() >= kNodesOnWorkerFrom) {
        // The first rows' trees may be long.
        auto job = async::onWorkerThread([rows = std::move(head)]() mutable {
            LoadedNodes built = buildLoadedNodes(rows);
            rows = TaskListResult{};
            return built;
        });
        nodes = co_await std::move(job);
        if (emit.isGone()) co_return false;
    } else {
        nodes = buildLoadedNodes(head);
        releaseTaskListOffThread(std::move(head));
    }
    if (!unchanged()) {
        async::releaseOnWorker(std::move(nodes));
        co_return false;
    }
    auto first = std::make_shared<LoadedTaskByParameterState>(e.argument, std::move(nodes.flatMap),
                                                              std::move(nodes.mine), std::move(nodes.others), 0,
                                                              std::move(nodes.expanded), e.navigateToToday);
    first->tasksCount = nodes.visible;
    first->expandedStore = _expandedStore;
    first->nodesAreNew = true;
    first->partial = true;
    logger().info(QStringLiteral("First screen of the list shown: %1 tasks").arg(first->flatMap.size()));
    emit(first);
    co_return true;
}

// ---------------------------------------------------------------------------------------------
// Listeners

void TaskListBloc::onBusEvent(const std::shared_ptr<const AppEvent> &event) {
    if (isClosed() || !event) return;
    const QString name = state::demangledName(typeid(*event));
    logSmartUpdate(QStringLiteral("Получено событие из TasksEventBus: ") + name);
    auto s = loadedPtr();
    const QString stateName = state()->typeName();
    if (dynamic_cast<const ReorderAllTasksUpdatedEvent *>(event.get())) {
        if (!s) return;
        if (deferWhileOutOfSight(name)) return;
        logSmartUpdate(QStringLiteral("ReorderAllTasksUpdatedEvent: перезагрузка списка"));
        addReload(s->argument, true, true);
        logSmartUpdate(QStringLiteral(
                "ReorderAllTasksUpdatedEvent: Добавлен LoadTaskListByParameterEvent для перезагрузки списка"));
    } else if (auto *m = dynamic_cast<const MultipleTasksByUidUpdatedEvent *>(event.get())) {
        logSmartUpdate(QStringLiteral("MultipleTasksByUidUpdatedEvent: taskUids=%1, deletedTaskUids=%2")
                               .arg(m->changedUids.size())
                               .arg(m->deletedUids.size()));
        if (deferWhileOutOfSight(name)) return;
        HandleSyncDataChangedEvent h;
        h.change.taskUids = m->changedUids;
        h.change.deletedTaskUids = m->deletedUids;
        add(std::move(h));
        logSmartUpdate(QStringLiteral("Добавлен HandleSyncDataChangedEvent для MultipleTasksByUidUpdatedEvent"));
    } else if (dynamic_cast<const TaskListFocusedChangedAppEvent *>(event.get())) {
        if (!s) return;
        if (deferWhileOutOfSight(name)) return;
        logSmartUpdate(QStringLiteral("TaskListFocusedChangedAppEvent: перезагрузка списка, argumentTaskType=") +
                       taskTypeName(s->taskType()));
        addReload(s->argument, false, true);
        logSmartUpdate(QStringLiteral("Добавлен LoadTaskListByParameterEvent после смены фокуса приложения"));
    } else if (dynamic_cast<const OverdueInTodayUpdatedEvent *>(event.get())) {
        logSmartUpdate(QStringLiteral("OverdueInTodayUpdatedEvent: currentState=") + stateName);
        if (s && s->taskType() == TaskType::date) {
            if (deferWhileOutOfSight(name)) return;
            logSmartUpdate(QStringLiteral("OverdueInTodayUpdatedEvent принят для перезагрузки списка по дате"));
            addReload(s->argument, false, true);
            logSmartUpdate(QStringLiteral("Добавлен LoadTaskListByParameterEvent для обновления просроченных"));
        } else {
            logSmartUpdate(QStringLiteral("OverdueInTodayUpdatedEvent проигнорирован: не подходит state/taskType"));
        }
    } else if (dynamic_cast<const CanShowTaskUpdatedEvent *>(event.get())) {
        const qint64 value = _s.settingsService.getCanShow().value_or(1);
        logSmartUpdate(
                QStringLiteral("CanShowTaskUpdatedEvent: oldCanShow=%1, newCanShow=%2").arg(_canShow).arg(value));
        if (value == _canShow) {
            logSmartUpdate(QStringLiteral("Параметр CanShow не изменился, обновление пропущено"));
        } else {
            logSmartUpdate(QStringLiteral("Параметр CanShow изменился, применяем обновление"));
            updateCanShow(value);
        }
    } else if (auto *p = dynamic_cast<const TaskPropertiesUpdatedEvent *>(event.get())) {
        if (p->isFromSync || !p->task) return;
        const TaskElement &task = *p->task;
        if (!p->attachmentsOnly) add(UpdateChildParentNamesEvent{{}, task.uid, task.name});
        const QString senderType = p->argument ? taskTypeName(p->argument->taskType) : QStringLiteral("null");
        logSmartUpdate(
                QStringLiteral(
                        "TaskPropertiesUpdatedEvent: taskUid=%1, isFromSync=%2, eventTaskType=%3, currentState=%4")
                        .arg(task.uid, boolText(p->isFromSync), senderType, stateName));
        if (s && !p->attachmentsOnly) trackPendingChecklistIfNeeded(*s, task);
        auto update = [&](const QString &key) {
            UpdateTaskListByUidEvent u;
            u.task = task;
            u.task.uid = key;
            u.isFromSync = p->isFromSync;
            u.filesOnly = p->attachmentsOnly;
            add(std::move(u));
        };
        if (s && !p->argument) {
            const auto key = findFlatMapUid(s->flatMap, task.uid);
            if (!key) {
                QStringList variants{task.uid};
                if (task.uid.toUpper() != task.uid) variants << task.uid.toUpper();
                logSmartUpdate(
                        QStringLiteral(
                                "TaskPropertiesUpdatedEvent: event.type отсутствует и задачи нет в flatMap, запрашиваем точечное обновление lookupUids=") +
                        variants.join(QLatin1Char(',')));
                if (deferWhileOutOfSight(name)) return;
                HandleSyncDataChangedEvent h;
                h.change.taskUids = variants;
                add(std::move(h));
            } else {
                logSmartUpdate(
                        QStringLiteral(
                                "TaskPropertiesUpdatedEvent: event.type отсутствует, задача есть в текущем списке, обновляем uid=%1, notifyCount=%2")
                                .arg(*key)
                                .arg(task.notifyDetails.size()));
                update(*key);
                logSmartUpdate(QStringLiteral("Добавлен UpdateTaskListByUidEvent для события без type uid=") + *key);
            }
        } else if (s && p->argument->taskType != s->taskType()) {
            const auto key = findFlatMapUid(s->flatMap, task.uid);
            if (!key) {
                logSmartUpdate(
                        QStringLiteral(
                                "TaskPropertiesUpdatedEvent: задачи нет в текущем списке, добавляем существующую uid=") +
                        task.uid);
                add(AddExistingTaskEvent{{}, task});
                logSmartUpdate(QStringLiteral("Добавлен AddExistingTaskEvent для задачи uid=") + task.uid);
            } else {
                logSmartUpdate(
                        QStringLiteral(
                                "TaskPropertiesUpdatedEvent: задача есть в текущем списке, но тип изменился, обновляем uid=") +
                        *key);
                update(*key);
                logSmartUpdate(QStringLiteral("Добавлен UpdateTaskListByUidEvent для задачи с измененным типом"));
            }
        } else if (s) {
            const auto key = findFlatMapUid(s->flatMap, task.uid);
            if (!key) {
                logSmartUpdate(
                        QStringLiteral("TaskPropertiesUpdatedEvent: тип совпадает, но uid=%1 нет в flatMap, пропускаем")
                                .arg(task.uid));
            } else {
                logSmartUpdate(
                        QStringLiteral(
                                "TaskPropertiesUpdatedEvent: тип совпадает и задача есть в списке, обновляем uid=") +
                        *key);
                update(*key);
                logSmartUpdate(QStringLiteral("Добавлен UpdateTaskListByUidEvent для задачи того же типа uid=") + *key);
            }
        } else {
            logSmartUpdate(
                    QStringLiteral("TaskPropertiesUpdatedEvent проигнорирован: не выполнены условия state/type"));
        }
    } else if (auto *d = dynamic_cast<const DeletedTaskUpdateEvent *>(event.get())) {
        logSmartUpdate(QStringLiteral("DeletedTaskUpdateEvent: uids=%1, currentState=%2")
                               .arg(d->deletedUids.size())
                               .arg(stateName));
        if (!s) {
            logSmartUpdate(
                    QStringLiteral("DeletedTaskUpdateEvent проигнорирован: состояние не LoadedTaskByParameterState"));
            return;
        }
        const QSet<QString> uids(d->deletedUids.cbegin(), d->deletedUids.cend());
        bool match = false;
        for (const QString &u : uids) match = match || s->flatMap.contains(u);
        if (!match)
            s->flatMap.forEachUnordered(
                    [&](const QString &, const TaskRef &t) { match = match || uids.contains(t->parentUid()); });
        if (match) {
            logSmartUpdate(
                    QStringLiteral("DeletedTaskUpdateEvent: найдены совпадения в flatMap, очищаем удаленные задачи"));
            add(ClearTaskListDeletedTasksEvent{{}, d->deletedUids});
            logSmartUpdate(QStringLiteral("Добавлен ClearTaskListDeletedTasksEvent"));
        } else {
            logSmartUpdate(
                    QStringLiteral("DeletedTaskUpdateEvent проигнорирован: нет совпадающих uid в текущем состоянии"));
        }
    } else if (auto *r = dynamic_cast<const TasksUpdatedFromProjectRemovedEvent *>(event.get())) {
        logSmartUpdate(QStringLiteral("TasksUpdatedFromProjectRemovedEvent: updatedTasks=%1").arg(r->tasks.size()));
        UpdateTasksAfterProjectRemovedEvent u;
        for (const auto &t : r->tasks)
            if (t) u.tasks << *t;
        add(std::move(u));
        logSmartUpdate(QStringLiteral("Добавлен UpdateTasksAfterProjectRemovedEvent"));
    } else if (auto *en = dynamic_cast<const EntityUpdatedEvent *>(event.get())) {
        logSmartUpdate(QStringLiteral("EntityUpdatedEvent: marker=%1, tag=%2, project=%3")
                               .arg(en->marker ? en->marker->uid : QStringLiteral("null"),
                                    en->tag ? en->tag->uid : QStringLiteral("null"),
                                    en->project ? en->project->uid : QStringLiteral("null")));
        UpdateTasksAfterEntityUpdatedEvent u;
        if (en->marker) u.marker = *en->marker;
        if (en->tag) u.tag = *en->tag;
        if (en->project) u.project = *en->project;
        add(std::move(u));
        logSmartUpdate(QStringLiteral("Добавлен UpdateTasksAfterEntityUpdatedEvent"));
    }
}

void TaskListBloc::onSyncEvent(const SyncEvents &event) {
    if (isClosed()) return;
    const QString name = state::typeNameOf(event);
    logSmartUpdate(QStringLiteral("Получено событие из syncService: ") + name);
    const auto *change = std::get_if<DataChangedEvent>(&event);
    if (!change) {
        logSmartUpdate(QStringLiteral("Событие sync проигнорировано: ") + name);
        return;
    }
    auto line = [&](const QString &head) {
        return head +
                QStringLiteral(
                        "taskUids=%1, deletedTaskUids=%2, hasTasks=%3, hasTags=%4, hasMarkers=%5, taskUids=%1, deletedTaskUids=%2")
                        .arg(change->taskUids.size())
                        .arg(change->deletedTaskUids.size())
                        .arg(boolText(change->contains(EntityType::tasks)),
                             boolText(change->contains(EntityType::tags)),
                             boolText(change->contains(EntityType::markers)));
    };
    logSmartUpdate(line(QStringLiteral("Принят DataChangedEvent из sync: ")));
    // Rows and person lists show people by their names: a change of users is read again too.
    const bool relevant = change->contains(EntityType::tasks) || change->contains(EntityType::tags) ||
            change->contains(EntityType::markers) || change->contains(EntityType::users) ||
            !change->taskUids.isEmpty() || !change->deletedTaskUids.isEmpty();
    if (!relevant) return;
    if (deferWhileOutOfSight(QStringLiteral("DataChangedEvent"))) return;
    logSmartUpdate(line(QStringLiteral("Обработан DataChangedEvent из sync: ")));
    add(HandleSyncDataChangedEvent{{}, *change});
    logSmartUpdate(QStringLiteral("Добавлен HandleSyncDataChangedEvent из sync-потока"));
}

void TaskListBloc::updateCanShow(qint64 value) {
    try {
        _canShow = value;
        if (auto s = loadedPtr(); s && !deferWhileOutOfSight(QStringLiteral("CanShowTaskUpdatedEvent")))
            addReload(s->argument, false, true);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _updateCanShow()"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Checklist protection

void TaskListBloc::trackPendingChecklistIfNeeded(const LoadedTaskByParameterState &s, const TaskElement &task) {
    TaskRef shown = s.flatMap.value(task.uid);
    if (!shown || shown->element().checkListString == task.checkListString) return;
    _pendingChecklists.insert(
            task.uid, {task.checkListString, Clock::instance().currentMSecsSinceEpoch() + kChecklistLocalProtectionMs});
}

TaskElement TaskListBloc::resolveChecklistRace(bool fromSync, const TaskElement &current, const TaskElement &incoming) {
    auto it = _pendingChecklists.find(incoming.uid);
    if (it == _pendingChecklists.end()) return incoming;
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();
    if (now > it->protectedUntilMs) {
        _pendingChecklists.erase(it);
        return incoming;
    }
    if (incoming.checkListString != it->checkListString) {
        if (current.checkListString != it->checkListString) return incoming;
        TaskElement kept = incoming;
        kept.checkListString = it->checkListString;
        const auto [all, done] = TaskElement::getChecklistCounters(kept.checkListString);
        kept.checkListAll = all;
        kept.checkListCompleted = done;
        return kept;
    }
    if (fromSync) it->protectedUntilMs = now + kChecklistSyncProtectionMs;
    return incoming;
}

// ---------------------------------------------------------------------------------------------
// Sync merge

QCoro::Task<> TaskListBloc::handleSyncDataChanged(const HandleSyncDataChangedEvent &e, Emit &emit) {
    if (_isSorting) {
        _syncDeferredDuringSort = true;
        co_return;
    }
    auto s = loadedPtr();
    if (!s) co_return;
    if (e.change.contains(EntityType::users) && showsOtherPeople(*s)) {
        // The names of the people the rows show (and the person a list is about) are read with
        // the tasks: the whole list is read again, the packet's tasks with it.
        reloadListAfterSync(*s, QStringLiteral("users"));
        co_return;
    }
    const QSet<QString> deleted(e.change.deletedTaskUids.cbegin(), e.change.deletedTaskUids.cend());
    QSet<QString> changed;
    for (const QString &u : e.change.taskUids) {
        if (!u.isEmpty() && !deleted.contains(u)) changed.insert(u);
        // Past the merge limit the list is read again whole: the rest need not be gathered (a
        // sort's sync names every task it renumbered).
        if (changed.size() > kMaxMergedUids) break;
    }
    if (changed.size() > kMaxMergedUids) {
        reloadListAfterSync(*s, QStringLiteral("large packet"));
        co_return;
    }
    if (changed.isEmpty() && deleted.isEmpty()) {
        if ((e.change.contains(EntityType::tags) || e.change.contains(EntityType::markers)) &&
            !e.change.contains(EntityType::tasks))
            reloadListAfterSync(*s, QStringLiteral("tags/markers"));
        co_return;
    }
    const auto userLogin = _s.userStorage.readUserLogin();
    if (!userLogin) co_return;
    const int syncSnap = _syncEventCount, otherSnap = _otherEventCount, loadSnap = _loadEventCount;
    const TaskListStatePtr stateSnap = state();
    auto stale = std::make_shared<bool>(false);
    auto event = std::make_shared<HandleSyncDataChangedEvent>(e);
    std::function<bool()> isCurrent = [this, stale, syncSnap, otherSnap, loadSnap, stateSnap, s, event, &emit,
                                       deleted]() {
        if (*stale) return false;
        if (emit.isDone() || isClosed() || _loadEventCount != loadSnap) {
            *stale = true;
            logger().debug(QStringLiteral("[Smart Update] Пакет отменён: контекст изменён или список закрыт"));
            return false;
        }
        if (_syncEventCount == syncSnap && _otherEventCount == otherSnap && state() == stateSnap) return true;
        *stale = true;
        if (_syncEventCount != syncSnap && !deleted.isEmpty()) {
            reloadListAfterSync(*s, QStringLiteral("[FIX] overlapping deletion packet"));
            return false;
        }
        logger().debug(
                kSmart +
                QStringLiteral(" Пакет устарел, повторное чтение: changed=%1").arg(event->change.taskUids.size()));
        Bloc::add(*event);
        return false;
    };
    const bool search = s->taskType() == TaskType::search;
    try {
        std::optional<bool> hide;
        if (search) hide = s->argument->hideCompletedInSearch();
        auto job = _s.tasksService.loadTaskSnapshots(QStringList(changed.cbegin(), changed.cend()), *userLogin, hide,
                                                     search);
        QList<TaskElement> snapshots = co_await std::move(job);
        if (emit.isGone()) co_return;
        if (!isCurrent()) co_return;
        bool needTrees = !deleted.isEmpty();
        QSet<QString> snapUpper;
        for (const auto &t : snapshots) snapUpper.insert(t.uid.toUpper());
        // The parent and root indexes cost a pass over every shown task: built on first use only.
        // The parent index holds only the packet's uids (in upper case) that a shown task has as
        // its parent.
        std::optional<QHash<QString, QList<TaskNode *>>> parentsIndex;
        auto isParent = [&](const QString &uid) {
            if (!parentsIndex) parentsIndex = parentsAmong(s->flatMap, changed, snapshots);
            return parentsIndex->contains(uid.toUpper());
        };
        for (const QString &u : changed) {
            if (snapUpper.contains(u.toUpper())) continue;
            if (findFlatMapUid(s->flatMap, u) || isParent(u)) needTrees = true;
        }
        // Whether a shown task is a root: the first few asked by a pass over the root lists (far
        // cheaper than indexing tens of thousands of uids), later ones by an index.
        std::optional<QSet<QString>> rootsIndex;
        int rootsAsked = 0;
        auto isRoot = [&](const QString &uid) {
            if (!rootsIndex && ++rootsAsked <= 8) return isShownRoot(*s, uid);
            if (!rootsIndex) {
                rootsIndex.emplace();
                for (const TaskRef &r : s->mySortedList) rootsIndex->insert(r->uid());
                for (const TaskRef &r : s->foreignSortedList) rootsIndex->insert(r->uid());
            }
            return rootsIndex->contains(uid);
        };
        QHash<QString, QString> names;
        QList<std::pair<QString, TaskElement>> updates;
        const TaskArgument &arg = *s->argument;
        // One context for the whole packet: reading the clock and the settings per task would
        // cost more than the rules themselves.
        const MembershipContext ctx = membershipContext();
        auto leaves = [&](const TaskElement &t) { return TaskListMembership::needDeleteTaskInList(t, arg, ctx); };
        for (TaskElement t : snapshots) {
            names.insert(t.uid.toUpper(), t.name);
            const auto key = findFlatMapUid(s->flatMap, t.uid);
            if (!key) {
                if (!isParent(t.uid)) needTrees = true;
                else if (!t.parentUid.isEmpty() || t.isRepeated) needTrees = true;
                else if (!leaves(t)) needTrees = true;
                continue;
            }
            const TaskElement &o = s->flatMap.value(*key)->element();
            if (t.uid != *key) t.uid = *key;
            if (o.parentUid != t.parentUid || !sameOrder(o.orderNew, t.orderNew) ||
                o.customerEmail != t.customerEmail || o.performerEmail != t.performerEmail) {
                needTrees = true;
            } else if (o.sharedEmails == t.sharedEmails && o.status == t.status && o.canShow == t.canShow &&
                       !o.isRepeated && !t.isRepeated) {
                if ((leaves(o) || leaves(t)) && isRoot(*key)) needTrees = true;
            } else {
                needTrees = true;
            }
            updates.push_back({*key, t});
        }
        SyncTrees trees;
        if (needTrees) {
            auto job2 = loadSyncTrees(s, snapshots, changed, deleted, *userLogin, isCurrent);
            auto result = co_await std::move(job2);
            if (emit.isGone()) co_return;
            if (!isCurrent()) co_return;
            if (!result) {
                reloadListAfterSync(*s, QStringLiteral("incomplete hierarchy/filter/repeat"));
                co_return;
            }
            trees = std::move(*result);
        }
        const QSet<QString> &x = trees.replaced;
        // The expanded set of a long list holds tens of thousands of uids: the merge notes only
        // what it opens and closes (the last word on a uid counts) and leaves the rest as it is.
        const QSet<QString> *keptSet = s->expandedSet();
        std::optional<QSet<QString>> madeSet;
        if (!keptSet) madeSet.emplace(s->unwrapedTasks.cbegin(), s->unwrapedTasks.cend());
        const QSet<QString> &expandedBefore = keptSet ? *keptSet : *madeSet;
        QHash<QString, bool> opened; // uid -> expanded after the merge
        for (const QString &k : x) opened.insert(k, false);
        // The new trees' nodes, made here; they go into the map after the replaced uids leave it.
        QList<TaskRef> newOwn, newOthers;
        std::vector<std::pair<QString, TaskRef>> newNodes;
        for (const TaskElement &root : trees.newRoots) {
            TaskRef node = TaskNode::fromElement(root);
            (root.customerEmail == *userLogin ? newOwn : newOthers).push_back(node);
            for (const TaskRef &n : collectSubtree(node)) {
                TaskRef shownNode;
                if (const auto key = findFlatMapUid(s->flatMap, n->uid())) shownNode = s->flatMap.value(*key);
                if (shownNode) n->update(resolveChecklistRace(true, shownNode->element(), n->element()));
                newNodes.emplace_back(n->uid(), n);
                if (n->element().collapsed) opened.insert(n->uid(), true);
            }
        }
        // The tasks updated in place keep their place; each is expanded after the merge as its
        // snapshot says (the update takes every field over but the checklist's).
        for (const auto &[k, t] : updates)
            if (!x.contains(k) && s->flatMap.contains(k)) opened.insert(k, t.collapsed);
        bool expandedChanged = false;
        for (auto it = opened.cbegin(); it != opened.cend() && !expandedChanged; ++it)
            expandedChanged = it.value() != expandedBefore.contains(it.key());
        // The shown roots are in order: each new root goes after the last one not above its
        // order, found by a search that reads a handful of roots (a sort would read them all).
        auto placeIn = [](const QList<TaskRef> &roots, const QList<TaskRef> &added) {
            std::vector<std::pair<qsizetype, TaskRef>> placed;
            placed.reserve(size_t(added.size()));
            for (const TaskRef &n : added) placed.emplace_back(upperBoundByOrder(roots, n->orderNew()), n);
            std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) {
                return a.first != b.first ? a.first < b.first : orderLess(a.second->orderNew(), b.second->orderNew());
            });
            return placed;
        };
        // G, own and others: the shown map and root lists with the replaced trees out and the new
        // ones in. Tens of thousands of entries to copy: done on a worker from copies that share
        // their data (a replaced root is known by its node, so no task is read there), with the
        // expanded uids after the merge. A packet that changes no tree and opens nothing keeps
        // them as they are.
        std::optional<QSet<QString>> keptCopy;
        if (expandedChanged && keptSet) keptCopy = *keptSet;
        struct Merged {
            TaskMap map;
            QList<TaskRef> own, others;
            std::optional<UniqueUids> expanded;
        };
        Merged merged{s->flatMap, s->mySortedList, s->foreignSortedList, {}};
        // The count of visible tasks follows the packet: the tasks that go, come and change.
        int visible = s->tasksCount;
        for (const QString &k : x)
            if (const TaskNode *n = s->flatMap.find(k)) visible -= n->element().canShow ? 1 : 0;
        for (const auto &[uid, n] : newNodes) visible += n->element().canShow ? 1 : 0;
        if (!x.isEmpty() || !newNodes.empty() || expandedChanged) {
            auto merging = async::onWorkerThread([merged = std::move(merged), x, gone = trees.replacedNodes,
                                                  ownPlaced = placeIn(s->mySortedList, newOwn),
                                                  othersPlaced = placeIn(s->foreignSortedList, newOthers),
                                                  newNodes = std::move(newNodes),
                                                  before = expandedChanged ? s->unwrapedTasks : QStringList(),
                                                  keptCopy = std::move(keptCopy), opened, expandedChanged]() mutable {
                for (const QString &k : x) merged.map.remove(k);
                for (auto &[uid, n] : newNodes) merged.map.insert(uid, std::move(n));
                auto place = [&](QList<TaskRef> &roots, std::vector<std::pair<qsizetype, TaskRef>> &placed) {
                    bool changes = !placed.empty();
                    for (qsizetype i = 0; i < roots.size() && !changes; ++i) changes = gone.contains(roots[i].get());
                    if (!changes) return;
                    QList<TaskRef> out;
                    out.reserve(roots.size() + qsizetype(placed.size()));
                    size_t p = 0;
                    for (qsizetype i = 0; i < roots.size(); ++i) {
                        while (p < placed.size() && placed[p].first == i) out << std::move(placed[p++].second);
                        if (!gone.contains(roots[i].get())) out << roots[i];
                    }
                    while (p < placed.size()) out << std::move(placed[p++].second);
                    roots = std::move(out);
                };
                place(merged.own, ownPlaced);
                place(merged.others, othersPlaced);
                if (expandedChanged) merged.expanded = expandedAfter(before, keptCopy ? &*keptCopy : nullptr, opened);
                return std::move(merged);
            });
            merged = co_await std::move(merging);
            if (emit.isGone()) co_return;
            if (!isCurrent()) co_return;
        }
        TaskMap &g = merged.map;
        QList<TaskRef> &own = merged.own, &others = merged.others;
        std::vector<const TaskNode *> updatedNodes;
        for (const auto &[k, t] : updates) {
            if (x.contains(k)) continue;
            TaskRef node = g.value(k);
            if (!node) continue;
            visible += (t.canShow ? 1 : 0) - (node->element().canShow ? 1 : 0);
            node->update(resolveChecklistRace(true, node->element(), t));
            updatedNodes.push_back(node.get());
        }
        // The new parent names: the children of the packet's shown tasks, the children of its
        // tasks that are not shown (found among all shown tasks when the packet was read), and the
        // new trees' tasks.
        std::vector<std::pair<TaskNode *, QString>> renamed;
        auto renameIfNamed = [&](TaskNode *n) {
            const TaskElement &el = n->element();
            if (el.parentUid.isEmpty()) return;
            auto it = names.constFind(el.parentUid.toUpper());
            if (it != names.cend() && *it != el.parentName) renamed.emplace_back(n, *it);
        };
        for (const TaskNode *parent : updatedNodes)
            for (const TaskRef &c : parent->subElements()) renameIfNamed(c.get());
        if (parentsIndex)
            for (auto it = parentsIndex->cbegin(); it != parentsIndex->cend(); ++it)
                for (TaskNode *c : it.value())
                    if (g.find(c->uid()) == c) renameIfNamed(c);
        for (const QList<TaskRef> *roots : {&newOwn, &newOthers})
            for (const TaskRef &r : *roots)
                for (const TaskRef &m : collectSubtree(r)) renameIfNamed(m.get());
        for (const auto &[node, name] : renamed) node->setParentName(name);
        LoadedTaskByParameterState::Changes c;
        c.tasksCount = visible;
        c.flatMap = std::move(g);
        c.mySortedList = std::move(own);
        c.foreignSortedList = std::move(others);
        QStringList expandedList;
        if (expandedChanged) {
            // The shown order first, then the tasks opened now.
            UniqueUids expanded = std::move(*merged.expanded);
            expandedList = expanded.list;
            c.unwrapedTasks = std::move(expanded.list);
            c.unwrapedSet = std::move(expanded.set);
        }
        // Unchanged, the list (free of duplicates) and its set go to the new state as they are.
        emit(s->copyWith(std::move(c)));
        if (expandedChanged) (*_expandedStore)(expandedList);
        logger().debug(kSmart +
                       QStringLiteral(" Применён пакет: changed=%1, updated=%2, replaced=%3")
                               .arg(changed.size())
                               .arg(updates.size())
                               .arg(x.size()));
        // Other screens refresh from the rows as read; one event carries the whole packet.
        if (!snapshots.isEmpty()) fireBus(snapshotsEvent(std::move(snapshots)));
    } catch (const std::exception &error) {
        logger().error(kSmart + QStringLiteral(" Ошибка пакетного обновления: ") + state::demangledName(typeid(error)),
                       QString::fromUtf8(error.what()));
        isCurrent();
    }
}

// The expanded uids after a merge: those expanded before (free of duplicates) in their order but
// the ones closed now, then the ones opened now (`opened`: uid to expanded after the merge). A
// long list expands tens of thousands of tasks: the list is filtered in slices side by side, and
// its set made from the one kept with the list before, when there is one, meanwhile.
UniqueUids TaskListBloc::expandedAfter(const QStringList &before, const QSet<QString> *beforeSet,
                                       const QHash<QString, bool> &opened) {
    const size_t slices = async::slicesFor(size_t(before.size()));
    std::vector<QStringList> kept(slices);
    QSet<QString> set;
    async::inSlices(slices + 1, slices + 1, [&](size_t slice, size_t, size_t) {
        if (slice == slices) {
            if (!beforeSet) return;
            set = *beforeSet;
            for (auto it = opened.cbegin(); it != opened.cend(); ++it)
                if (it.value()) set.insert(it.key());
                else set.remove(it.key());
            return;
        }
        const qsizetype from = before.size() * qsizetype(slice) / qsizetype(slices);
        const qsizetype to = before.size() * qsizetype(slice + 1) / qsizetype(slices);
        kept[slice].reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            auto it = opened.constFind(before[i]);
            if (it == opened.cend() || it.value()) kept[slice] << before[i];
        }
    });
    for (size_t slice = 1; slice < slices; ++slice) kept[0] << kept[slice];
    QStringList list = std::move(kept[0]);
    const QSet<QString> *was = beforeSet;
    std::optional<QSet<QString>> made;
    if (!was) made.emplace(before.cbegin(), before.cend());
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
        if (it.value() && !(was ? *was : *made).contains(it.key())) list << it.key();
    if (!beforeSet) return UniqueUids::of(list);
    return UniqueUids{std::move(list), std::move(set)};
}

// Of the packet's uids (the changed ones and the snapshots'), those that a shown task has as its
// parent, in upper case. Tens of thousands of shown tasks lie all over memory, and a walk over
// them waits on it: the walk goes in slices side by side (the loop waits for it, so the nodes
// stay as they are), and copies no uid but those found.
QHash<QString, QList<TaskNode *>> TaskListBloc::parentsAmong(const TaskMap &map, const QSet<QString> &changed,
                                                             const QList<TaskElement> &snapshots) {
    CaselessUidSet asked(changed.cbegin(), changed.cend());
    for (const auto &t : snapshots) asked.insert(t.uid);
    std::vector<TaskNode *> nodes;
    nodes.reserve(size_t(map.size()));
    map.forEachUnordered([&](const QString &, const TaskRef &t) { nodes.push_back(t.get()); });
    const size_t slices = async::slicesFor(nodes.size());
    std::vector<QHash<QString, QList<TaskNode *>>> found(slices);
    async::inSlices(nodes.size(), slices, [&](size_t slice, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const QString &parent = nodes[i]->parentUid();
            if (!parent.isEmpty() && asked.contains(parent)) found[slice][parent.toUpper()] << nodes[i];
        }
    });
    for (size_t slice = 1; slice < slices; ++slice)
        for (auto it = found[slice].cbegin(); it != found[slice].cend(); ++it) found[0][it.key()] << it.value();
    return std::move(found[0]);
}

QCoro::Task<std::optional<TaskListBloc::SyncTrees>>
TaskListBloc::loadSyncTrees(std::shared_ptr<LoadedTaskByParameterState> s, QList<TaskElement> snapshots,
                            QSet<QString> changed, QSet<QString> deleted, QString userLogin,
                            std::function<bool()> isCurrent) {
    const auto alive = _alive;
    static const QSet<TaskType> supported{TaskType::today,   TaskType::date,    TaskType::week,     TaskType::month,
                                          TaskType::project, TaskType::inFocus, TaskType::progress, TaskType::paused,
                                          TaskType::unread,  TaskType::search,  TaskType::shared};
    const TaskType type = s->taskType();
    if (!supported.contains(type)) co_return std::nullopt;
    for (const auto &t : snapshots)
        if (t.isRepeated) co_return std::nullopt;
    if (type == TaskType::search) {
        // A search whose text holds a LIKE wildcard character is reloaded whole.
        QString text;
        if (const auto *q = std::get_if<SearchQuery>(&s->argument->currentValue)) text = q->text;
        else if (const auto *t = std::get_if<QString>(&s->argument->currentValue)) text = *t;
        if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'))) co_return std::nullopt;
    }
    // Index the shown trees: each member's root, and each root's members in walk order. A member
    // met twice (in two trees, or on a cycle) or that is not the flat map's node ends the tree
    // load. Keyed by node, which hashes far cheaper than uids.
    TouchedTrees shown(*s);
    // The root of a shown task, by its flat map key.
    auto rootOf = [&](const QString &key) -> std::optional<QString> {
        const TaskNode *root = shown.rootOf(s->flatMap.find(key));
        if (!root) return std::nullopt;
        return root->uid();
    };
    // W: the flat map with the packet applied, as an overlay over the shown elements (copying
    // every shown element would cost more than the whole merge).
    QHash<QString, TaskElement> patched;
    QHash<QString, QString> addedUpper; // upper-case form of a key that only the packet brings
    QSet<QString> removedKeys;
    auto inW = [&](const QString &k) {
        return !removedKeys.contains(k) && (patched.contains(k) || s->flatMap.contains(k));
    };
    auto findW = [&](const QString &uid) -> std::optional<QString> {
        if (inW(uid)) return uid;
        if (auto k = s->flatMap.findKey(uid); k && inW(*k)) return k;
        auto it = addedUpper.constFind(uid.toUpper());
        if (it != addedUpper.cend() && inW(*it)) return *it;
        return std::nullopt;
    };
    auto elementW = [&](const QString &k) -> const TaskElement & {
        auto it = patched.constFind(k);
        return it != patched.cend() ? *it : s->flatMap.value(k)->element();
    };
    QSet<QString> snapUpper;
    for (TaskElement t : snapshots) {
        const QString key = findW(t.uid).value_or(t.uid);
        t.uid = key;
        if (!s->flatMap.contains(key)) addedUpper.insert(key.toUpper(), key);
        patched.insert(key, std::move(t));
        snapUpper.insert(key.toUpper());
    }
    QSet<QString> removedUpper;
    for (const QString &d : deleted) removedUpper.insert(d.toUpper());
    for (const QString &c : changed)
        if (!snapUpper.contains(c.toUpper())) removedUpper.insert(c.toUpper());
    for (const QString &r : removedUpper)
        if (auto k = findW(r)) {
            removedKeys.insert(*k);
            patched.remove(*k);
        }
    QSet<QString> changedOrDeletedUpper = removedUpper;
    for (const QString &c : changed) changedOrDeletedUpper.insert(c.toUpper());
    const CaselessUidSet changedOrDeleted(changedOrDeletedUpper.cbegin(), changedOrDeletedUpper.cend());

    QStringList oldRoots;
    QSet<QString> oldRootSet;
    QStringList stack;
    auto addOldRoot = [&](const QString &r) {
        if (oldRootSet.contains(r)) return;
        oldRootSet.insert(r);
        oldRoots << r;
        stack << r;
    };
    // Every shown task whose uid or parent uid is in the packet: the tasks themselves by lookup,
    // the children by one pass over the parent links.
    bool giveUp = false;
    auto touch = [&](const QString &key) {
        if (auto r = rootOf(key)) addOldRoot(*r);
        else giveUp = true;
    };
    for (const QString &u : changedOrDeletedUpper)
        if (auto k = s->flatMap.findKey(u)) touch(*k);
    // A shown task's children are in its own tree; only the children of the packet's tasks that
    // are not shown (a deleted parent, one that left the list) are looked for among all tasks.
    QSet<QString> notShownUpper;
    for (const QString &u : changedOrDeletedUpper)
        if (!s->flatMap.findKey(u)) notShownUpper.insert(u);
    if (!notShownUpper.isEmpty())
        for (const QString &k : childrenOf(s->flatMap, CaselessUidSet(notShownUpper.cbegin(), notShownUpper.cend())))
            touch(k);
    if (shown.broken()) co_return std::nullopt;
    if (giveUp) co_return std::nullopt;
    // A shown root is its own root in the index.
    auto isShownRoot = [&](const QString &uid) { return rootOf(uid) == uid; };
    QHash<QString, QString> memo;
    auto newRootOf = [&](const QString &uid) -> std::optional<QString> {
        auto start = findW(uid);
        if (!start) return std::nullopt;
        QStringList walk;
        QSet<QString> seen;
        QString cur = *start;
        std::optional<QString> found;
        for (;;) {
            if (seen.contains(cur)) return std::nullopt;
            if (memo.contains(cur)) {
                found = memo.value(cur);
                break;
            }
            seen.insert(cur);
            walk << cur;
            const TaskElement &t = elementW(cur);
            if (t.parentUid.isEmpty()) {
                found = cur;
                break;
            }
            if (auto p = findW(t.parentUid)) {
                if (*p != t.parentUid) {
                    logger().debug(QStringLiteral(
                            "[Smart Update] [FIX] Несовпадение регистра связи, требуется полная загрузка"));
                    return std::nullopt;
                }
                cur = *p;
                continue;
            }
            TaskRef shown = s->flatMap.value(cur);
            if (shown && isShownRoot(cur) && shown->parentUid() == t.parentUid &&
                !removedUpper.contains(t.parentUid.toUpper())) {
                found = cur;
                break;
            }
            return std::nullopt;
        }
        for (const QString &v : walk) memo.insert(v, *found);
        return found;
    };
    QStringList newRoots;
    QSet<QString> newRootSet;
    auto addNewRoot = [&](const QString &r) {
        if (!newRootSet.contains(r)) {
            newRootSet.insert(r);
            newRoots << r;
        }
    };
    for (const TaskElement &t : snapshots) {
        auto r = newRootOf(t.uid);
        if (!r) co_return std::nullopt;
        addNewRoot(*r);
        if (auto old = rootOf(*r)) addOldRoot(*old);
    }
    SyncTrees out;
    QSet<QString> replaced;
    while (!stack.isEmpty()) {
        const QString root = stack.takeLast();
        const QList<const TaskNode *> members = shown.membersOf(s->flatMap.find(root));
        if (shown.broken()) co_return std::nullopt;
        for (const TaskNode *member : members) {
            const QString &m = member->uid();
            replaced.insert(m);
            out.replacedNodes.insert(member);
            if (member->element().isRepeated) co_return std::nullopt;
            if (!inW(m)) continue;
            auto r = newRootOf(m);
            if (!r) co_return std::nullopt;
            addNewRoot(*r);
            if (auto old = rootOf(*r); old && !oldRootSet.contains(*old)) addOldRoot(*old);
        }
    }
    logger().debug(kSmart +
                   QStringLiteral(" Деревья пакета: old=%1, new=%2").arg(oldRoots.size()).arg(newRoots.size()));
    out.replaced = replaced;
    QSet<QString> taken;
    const bool search = type == TaskType::search;
    std::optional<bool> hide;
    if (search) hide = s->argument->hideCompletedInSearch();
    // All trees in one read off the main loop; the currency test before and after it stands for
    // the tests around each tree (nothing changed in between, or the whole load is dropped).
    if (!isCurrent()) co_return std::nullopt;
    auto job = _s.tasksService.loadTaskTreesForRefresh(newRoots, userLogin, hide, search);
    QList<TaskListResult> read = co_await std::move(job);
    if (!*alive) co_return {};
    if (!isCurrent()) co_return std::nullopt;
    if (read.size() != newRoots.size()) co_return std::nullopt;
    for (qsizetype i = 0; i < newRoots.size(); ++i) {
        const QString &root = newRoots[i];
        const TaskListResult &tree = read[i];
        const QList<TaskElement> roots = tree.mine + tree.others;
        if (roots.isEmpty()) continue; // the whole tree left the list or is gone
        if (roots.size() != 1 || roots.front().uid != root) co_return std::nullopt;
        for (const auto &f : tree.flat)
            if (f.isRepeated) co_return std::nullopt;
        QList<TaskElement> walk{roots.front()};
        while (!walk.isEmpty()) {
            TaskElement t = walk.takeLast();
            if (needDeleteTaskInList(t, *s->argument)) {
                for (auto it = t.subElements.crbegin(); it != t.subElements.crend(); ++it) walk.push_back(*it);
                continue;
            }
            QList<TaskElement> sub{t};
            while (!sub.isEmpty()) {
                const TaskElement m = sub.takeLast();
                if (taken.contains(m.uid)) co_return std::nullopt;
                if (findFlatMapUid(s->flatMap, m.uid) && !replaced.contains(*findFlatMapUid(s->flatMap, m.uid)))
                    co_return std::nullopt;
                taken.insert(m.uid);
                for (const auto &c : m.subElements) sub.push_back(c);
            }
            out.newRoots << t;
        }
    }
    co_return out;
}

// ---------------------------------------------------------------------------------------------
// Entity updates, removals, clearing

QCoro::Task<> TaskListBloc::updateTasksAfterEntityUpdated(const UpdateTasksAfterEntityUpdatedEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    if (e.project) {
        for (const TaskRef &t : s->flatMap.values())
            if (t->element().projectUid == e.project->uid && t->element().projectName != e.project->name) {
                t->mutableElement().projectName = e.project->name;
                t->notify();
            }
        emit(s->copyWith({}));
        s = loadedPtr();
    }
    if (e.tag) {
        for (const TaskRef &t : s->flatMap.values()) {
            auto tags = t->element().tags;
            bool hit = false;
            for (auto &tag : tags)
                if (tag.tagUid == e.tag->uid) {
                    tag = TagByTaskElement{e.tag->color, e.tag->name, e.tag->uid};
                    hit = true;
                }
            if (hit) {
                t->mutableElement().tags = tags;
                t->notify();
            }
        }
        emit(s->copyWith({}));
        s = loadedPtr();
    }
    if (e.marker) {
        const MarkerElement &m = *e.marker;
        for (const TaskRef &t : s->flatMap.values()) {
            TaskElement &el = t->mutableElement();
            if (el.markerUid == m.uid) {
                el.colorName = m.name;
                el.foregroundColor = m.foregroundColor;
                el.backgroundColor = m.backgroundColor;
                t->notify();
            }
            if (el.userMarkerUid == m.uid) {
                el.userColorName = m.name;
                el.userForegroundColor = m.foregroundColor;
                el.userBackgroundColor = m.backgroundColor;
                t->notify();
            }
        }
        emit(s->copyWith({}));
    }
}

QCoro::Task<> TaskListBloc::clearTaskListDeletedTasks(const ClearTaskListDeletedTasksEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    QSet<QString> d(e.uids.cbegin(), e.uids.cend());
    d.unite(getUidsTree(d, s->flatMap));
    for (const QString &u : d) {
        _pendingChecklists.remove(u);
        _lastRepeatCreationAt.remove(u);
        _repeatCreationsInProgress.remove(u);
    }
    TaskMap map = s->flatMap;
    for (const QString &u : d) {
        TaskRef t = map.value(u);
        if (!t) continue;
        if (TaskRef parent = map.value(t->parentUid())) {
            QList<TaskRef> children = parent->subElements();
            children.removeIf([&](const TaskRef &c) { return c->uid() == u; });
            parent->setSubElements(std::move(children));
        }
    }
    for (const QString &u : d) map.remove(u);
    LoadedTaskByParameterState::Changes c;
    auto drop = [&](QList<TaskRef> list) {
        list.removeIf([&](const TaskRef &t) { return d.contains(t->uid()); });
        return list;
    };
    c.mySortedList = drop(s->mySortedList);
    c.foreignSortedList = drop(s->foreignSortedList);
    QStringList expanded = s->unwrapedTasks;
    expanded.removeIf([&](const QString &u) { return d.contains(u); });
    c.unwrapedTasks = expanded;
    c.tasksCount = int(map.size());
    c.flatMap = std::move(map);
    emit(s->copyWith(std::move(c)));
}

QCoro::Task<> TaskListBloc::updateTasksAfterProjectRemoved(const UpdateTasksAfterProjectRemovedEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    TaskMap map = s->flatMap;
    for (const TaskElement &t : e.tasks) {
        TaskRef node = TaskNode::fromElement(t);
        if (TaskRef old = map.value(t.uid)) node->mutableSubElements() = old->subElements();
        map.insert(t.uid, node);
    }
    auto rebuild = [&](const QList<TaskRef> &list) {
        QList<TaskRef> out;
        for (const TaskRef &t : list) out << (map.value(t->uid()) ? map.value(t->uid()) : t);
        return out;
    };
    LoadedTaskByParameterState::Changes c;
    c.mySortedList = rebuild(s->mySortedList);
    c.foreignSortedList = rebuild(s->foreignSortedList);
    c.tasksCount = int(c.mySortedList->size() + c.foreignSortedList->size());
    c.flatMap = std::move(map);
    emit(s->copyWith(std::move(c)));
}

QCoro::Task<> TaskListBloc::updateTasksAfterMarkerRemoved(const UpdateTasksAfterMarkerRemovedEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    bool any = false;
    for (const TaskRef &t : s->flatMap.values()) {
        if (t->element().markerUid != e.markerUid && t->element().userMarkerUid != e.markerUid) continue;
        TaskElement copy = t->element();
        copy.markerUid.clear();
        copy.userMarkerUid.clear();
        copy.colorName.clear();
        copy.userColorName.clear();
        copy.markerOrder = 0;
        copy.userMarkerOrder = 0;
        t->update(copy);
        any = true;
    }
    if (any) emitCopy(emit, *s, int(s->mySortedList.size() + s->foreignSortedList.size()));
}

QCoro::Task<> TaskListBloc::updateTasksAfterTagRemoved(const UpdateTasksAfterTagRemovedEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    bool any = false;
    for (const TaskRef &t : s->flatMap.values()) {
        TaskElement copy = t->element();
        if (copy.tags.removeIf([&](const TagByTaskElement &tag) { return tag.tagUid == e.tagUid; }) == 0) continue;
        t->update(copy);
        any = true;
    }
    if (any) emitCopy(emit, *s, int(s->mySortedList.size() + s->foreignSortedList.size()));
}

QCoro::Task<> TaskListBloc::clearTaskList(const ClearTaskListEvent &, Emit &emit) {
    emit(std::make_shared<TaskListBlocInitialState>());
    co_return;
}

QCoro::Task<> TaskListBloc::toggleShowCompleted(const ToggleShowCompletedEvent &, Emit &emit) {
    try {
        const qint64 old = _s.settingsService.getCanShow().value_or(1);
        const qint64 value = old == 1 ? 0 : 1;
        _canShow = value;
        auto job = _s.settingsService.setCanShow(value);
        const bool stored = co_await std::move(job);
        if (emit.isGone()) co_return;
        logger().warning(stored ? QStringLiteral("new value succesfully setted into show_complete")
                                : QStringLiteral("the new value is not setted into show_complete"));
        if (stored) {
            if (auto s = loadedPtr()) {
                LoadTaskListByParameterEvent reload;
                reload.argument = s->argument;
                reload.shouldReset = true;
                reload.inWorker = true;
                auto load = runLoad(reload, emit);
                co_await std::move(load);
                if (emit.isGone()) co_return;
            }
        }
        fireBus(std::make_shared<const CanShowTaskUpdatedEvent>());
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _toggleShowCompleted()"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Existing, new, moved and pasted tasks

void TaskListBloc::insertTree(LoadedTaskByParameterState &s, const TaskListResult &tree, bool mine) {
    const QList<TaskElement> &part = mine ? tree.mine : tree.others;
    if (part.isEmpty()) return;
    TaskRef first = TaskNode::fromElement(part.front());
    QSet<QString> treeUids;
    for (const auto &f : tree.flat) treeUids.insert(f.uid);
    for (const QString &u : treeUids) s.flatMap.remove(u);
    for (const TaskRef &n : collectSubtree(first)) s.flatMap.insert(n->uid(), n);
    QList<TaskRef> &list = mine ? s.mySortedList : s.foreignSortedList;
    list.removeIf([&](const TaskRef &t) { return treeUids.contains(t->uid()); });
    list.insert(lowerBoundByOrder(list, first->orderNew()), first);
}

QCoro::Task<> TaskListBloc::addExistingTask(const AddExistingTaskEvent &e, Emit &emit) {
    auto s = loadedPtr();
    const auto userLogin = _s.userStorage.readUserLogin();
    if (!s || !userLogin) co_return;
    const TaskElement &t = e.task;
    const bool search = s->taskType() == TaskType::search;
    LoadTasksRequest r;
    r.login = *userLogin;
    r.isSearchQuery = search;
    if (search) r.hideCompleted = s->argument->hideCompletedInSearch();
    if (!needAddTask(t, *s->argument) || s->flatMap.contains(t.parentUid)) {
        if (!s->flatMap.contains(t.parentUid)) co_return;
        r.uid = getParentUidFromRoot(t, s->flatMap);
        auto job = _s.tasksService.loadTasks(r);
        TaskListResult tree = co_await std::move(job);
        if (emit.isGone()) co_return;
        s = loadedPtr();
        if (!s) co_return;
        auto next = s->copyWith({});
        if (!tree.mine.isEmpty()) insertTree(*next, tree, true);
        else if (!tree.others.isEmpty()) insertTree(*next, tree, false);
        else co_return;
        next->tasksCount = int(next->flatMap.size());
        emit(next);
        co_return;
    }
    if (s->flatMap.contains(t.uid)) co_return;
    r.uid = t.uid;
    auto job = _s.tasksService.loadTasks(r);
    TaskListResult tree = co_await std::move(job);
    if (emit.isGone()) co_return;
    s = loadedPtr();
    if (!s) co_return;
    QStringList collapsedUids, expandedUids;
    for (const auto &f : tree.flat) (f.collapsed ? expandedUids : collapsedUids) << f.uid;
    s->wrapAll(collapsedUids);
    s->unwrapAll(expandedUids);
    if (tree.flat.isEmpty() || (tree.mine.isEmpty() && tree.others.isEmpty())) co_return;
    auto next = s->copyWith({});
    const bool mine = t.customerEmail == *userLogin && !tree.mine.isEmpty();
    insertTree(*next, tree, mine || tree.others.isEmpty());
    next->tasksCount = int(next->flatMap.size());
    emit(next);
}

QCoro::Task<> TaskListBloc::prependTask(const PrependTaskEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) throw std::runtime_error("PrependTaskEvent needs a loaded list");
    if (s->flatMap.contains(e.task.uid)) co_return;
    const auto belongs = TaskListMembership::belongsAsNewTask(e.task, *s->argument, membershipContext());
    if (!belongs) co_return;
    TaskMap map = s->flatMap;
    QList<TaskRef> mine = s->mySortedList;
    if (*belongs) {
        TaskRef node = TaskNode::fromElement(e.task);
        mine.insert(lowerBoundByOrder(mine, node->orderNew()), node);
        for (const TaskRef &n : collectSubtree(node)) map.insert(n->uid(), n);
    }
    LoadedTaskByParameterState::Changes c;
    c.tasksCount = int(map.size());
    c.flatMap = std::move(map);
    c.mySortedList = std::move(mine);
    emit(s->copyWith(std::move(c)));
}

QCoro::Task<> TaskListBloc::moveTask(const MoveTaskEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) throw std::runtime_error("MoveTaskEvent needs a loaded list");
    std::optional<double> best;
    for (const TaskRef &t : s->flatMap.values()) {
        const double o = t->orderNew();
        if (std::isnan(o)) continue;
        if (!best || (e.toTop ? o < *best : o > *best)) best = o;
    }
    const double order = best ? (e.toTop ? *best - 1 : *best + 1) : 0;
    auto job = _s.taskChanges.moveTaskDatabase(e.task.uid, order);
    co_await std::move(job);
    if (emit.isGone()) co_return;
    announce({e.task.uid});
    try {
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _moveTask()"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::pasteTaskFromCopy(const PasteTaskCopyEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) throw std::runtime_error("PasteTaskCopyEvent needs a loaded list");
    const QString me = login();
    if (me.isEmpty()) co_return;
    double start = 0;
    if (!s->mySortedList.isEmpty()) {
        start = s->mySortedList.front()->orderNew();
        for (const TaskRef &t : s->mySortedList) start = std::min(start, t->orderNew());
        start -= 1;
    }
    auto job = _s.taskChanges.pasteTaskFromCopyInDatabase(start, *s->argument, uidsOf(e.buffered), me);
    const QStringList created = co_await std::move(job);
    if (emit.isGone()) co_return;
    if (created.isEmpty()) {
        logger().error(QStringLiteral("DATABASE NOT UPDATED METHOD _pasteTaskFromCopy"));
        co_return;
    }
    announce(created);
    fireBus(std::make_shared<const TaskListUpdatedEvent>());
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::pasteTaskFromCut(const PasteTaskCutEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) throw std::runtime_error("PasteTaskCutEvent needs a loaded list");
    const QString me = login();
    if (me.isEmpty()) co_return;
    auto job = _s.taskChanges.pasteTaskFromCutInDatabase(*s->argument, uidsOf(e.buffered), me);
    const int pasted = co_await std::move(job);
    if (emit.isGone()) co_return;
    if (pasted == 1) {
        logger().error(QStringLiteral("DATABASE NOT UPDATED METHOD _pasteTaskFromCut"));
        co_return;
    }
    announce(uidsOf(e.buffered));
    fireBus(std::make_shared<const TaskListUpdatedEvent>());
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::pasteSubtaskFromCopy(const PasteSubTaskCopyEvent &e, Emit &emit) {
    const QString me = login();
    if (me.isEmpty()) co_return;
    auto job = _s.taskChanges.pasteSubtaskFromCopyInDataBase(e.parent.uid, uidsOf(e.buffered), me);
    const QStringList created = co_await std::move(job);
    if (emit.isGone()) co_return;
    if (created.isEmpty()) {
        logger().error(QStringLiteral("TaskElement database not updated"));
        co_return;
    }
    announce(created);
    fireBus(std::make_shared<const TaskListUpdatedEvent>());
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::pasteSubtaskFromCut(const PasteSubTaskCutEvent &e, Emit &emit) {
    if (login().isEmpty()) co_return;
    auto job = _s.taskChanges.pasteSubtaskFromCutInDatabase(e.parent.uid, uidsOf(e.buffered));
    const bool pasted = co_await std::move(job);
    if (emit.isGone()) co_return;
    if (!pasted) {
        logger().error(QStringLiteral("TaskElement database not updated"));
        co_return;
    }
    announce(uidsOf(e.buffered));
    fireBus(std::make_shared<const TaskListUpdatedEvent>());
    co_await requestSync();
}

// ---------------------------------------------------------------------------------------------
// Bulk edits

QCoro::Task<> TaskListBloc::changeReadStatus(bool read, const QList<TaskElement> &tasks, Emit &emit) {
    if (!loadedPtr()) co_return;
    try {
        auto job = _s.taskChanges.updateRead(read, uidsOf(tasks));
        if (!co_await std::move(job) || emit.isGone()) co_return;
        announce(uidsOf(tasks));
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _changeUnreadTasks()"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TaskListBloc::changeTasksTag(const ChangeTasksTagEvent &e, Emit &emit) {
    if (!loadedPtr()) co_return;
    try {
        QStringList tagUids;
        for (const auto &t : e.tags) tagUids << t.uid;
        auto job = _s.taskChanges.changeTags(tagUids.join(QStringLiteral("..")), uidsOf(e.tasks));
        if (!co_await std::move(job) || emit.isGone()) co_return;
        announce(uidsOf(e.tasks));
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _changeTasksTag()"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::changeTasksColor(const ChangeTasksColorEvent &e, Emit &emit) {
    if (!loadedPtr()) co_return;
    try {
        auto job = _s.taskChanges.changeTaskMarker(e.marker ? e.marker->uid : QString(), uidsOf(e.tasks));
        if (!co_await std::move(job) || emit.isGone()) co_return;
        announce(uidsOf(e.tasks));
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _changeTasksColor()"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::changeTasksProject(const ChangeTasksProjectEvent &e, Emit &emit) {
    if (!loadedPtr()) co_return;
    try {
        auto job = _s.taskChanges.changeProject(e.project ? e.project->uid : QString(), uidsOf(e.tasks));
        const bool ok = co_await std::move(job);
        if (emit.isGone()) co_return;
        announce(uidsOf(e.tasks));
        if (!ok) co_return;
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _changeTasksProject()"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::deleteMultiChoiceTasks(const DeleteMultiChoiceTasksEvent &e, Emit &emit) {
    auto job = _s.taskChanges.deleteTasksFromDatabaseRecursive(uidsOf(e.tasks));
    QStringList deletedUids = co_await std::move(job);
    if (emit.isGone()) co_return;
    // Every deleted uid is announced, descendants included, so no open list keeps a row of a
    // task that is gone.
    for (const QString &u : uidsOf(e.tasks))
        if (!deletedUids.contains(u)) deletedUids.prepend(u);
    announce({}, deletedUids);
    try {
        co_await rescheduleReminders();
        if (emit.isGone()) co_return;
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _deleteMultiChoiceTasks()"), QString::fromUtf8(error.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Sorting

namespace {

// The signed-in user's trees as a worker thread may read them: the elements are immutable
// snapshots shared with their nodes (nothing is copied on the loop), the tree is kept by index.
struct SortSnapshot {
    TaskForest forest;
};

// The node addresses one walk has met: open addressing in one block, sized for the nodes the walk
// is expected to meet (a hashed set of tens of thousands of addresses, entry by entry, took the
// better part of the walk).
class MetNodes {
public:
    explicit MetNodes(size_t expected = 0) { reset(expected); }
    // True when the node was not met before.
    bool insert(const TaskNode *node) {
        for (size_t i = slotOf(node);; i = (i + 1) & _mask) {
            if (_slots[i] == node) return false;
            if (!_slots[i]) {
                _slots[i] = node;
                if (++_size * 2 > _slots.size()) grow();
                return true;
            }
        }
    }
    bool contains(const TaskNode *node) const {
        for (size_t i = slotOf(node);; i = (i + 1) & _mask) {
            if (_slots[i] == node) return true;
            if (!_slots[i]) return false;
        }
    }

private:
    void reset(size_t expected) {
        size_t slots = 64;
        while (slots < expected * 2) slots <<= 1;
        _slots.assign(slots, nullptr);
        _mask = slots - 1;
        _size = 0;
    }
    void grow() {
        std::vector<const TaskNode *> was = std::move(_slots);
        reset(was.size());
        for (const TaskNode *node : was)
            if (node) insert(node);
    }
    size_t slotOf(const TaskNode *node) const {
        quint64 x = quint64(reinterpret_cast<quintptr>(node)) >> 4;
        x *= 0x9E3779B97F4A7C15ull;
        return size_t(x >> 32) & _mask;
    }
    std::vector<const TaskNode *> _slots;
    size_t _mask = 0;
    size_t _size = 0;
};

// The trees of `roots` (the user's own, in order) taken in pre-order: their nodes and a snapshot
// of them. A long list is taken in slices of the roots side by side, joined in order. A task met
// again (a tree that is not one) is taken once within a slice; met in two slices, nothing is
// taken and false is answered, for the caller to take the trees in one slice.
bool takeTrees(const QList<TaskRef> &roots, const QString &me, size_t expected, size_t slices,
               std::vector<TaskRef> &nodes, SortSnapshot &snapshot) {
    struct Piece {
        std::vector<TaskRef> nodes;
        SortSnapshot snapshot;
        MetNodes seen;
        size_t offset = 0;
    };
    std::vector<Piece> pieces(slices);
    async::inSlices(size_t(roots.size()), slices, [&](size_t slice, size_t from, size_t to) {
        Piece &p = pieces[slice];
        TaskForest &forest = p.snapshot.forest;
        const size_t share = expected / slices + 1;
        p.nodes.reserve(share);
        forest.elements.reserve(share);
        forest.children.reserve(share);
        p.seen = MetNodes(share);
        // Pre-order with a stack of its own: the node and its parent's index.
        std::vector<std::pair<const TaskRef *, int>> stack;
        for (size_t r = from; r < to; ++r) {
            const TaskRef &root = roots[qsizetype(r)];
            if (root->element().customerEmail != me || !p.seen.insert(root.get())) continue;
            stack.emplace_back(&root, -1);
            while (!stack.empty()) {
                const auto [node, parent] = stack.back();
                stack.pop_back();
                const int i = int(p.nodes.size());
                p.nodes.push_back(*node);
                forest.elements.push_back((*node)->shareElement());
                forest.children.emplace_back();
                if (parent < 0) forest.roots.push_back(i);
                else forest.children[size_t(parent)].push_back(i);
                const QList<TaskRef> &children = (*node)->subElements();
                for (qsizetype c = children.size() - 1; c >= 0; --c) {
                    // Marked as they are stacked: a task met again is not taken twice.
                    if (p.seen.insert(children[c].get())) stack.emplace_back(&children[c], i);
                }
            }
        }
    });
    size_t total = 0;
    for (Piece &p : pieces) {
        p.offset = total;
        total += p.nodes.size();
    }
    nodes.resize(total);
    snapshot.forest.elements.resize(total);
    snapshot.forest.children.resize(total);
    std::vector<char> twice(slices, 0);
    std::vector<std::vector<int>> pieceRoots(slices);
    async::inSlices(slices, slices, [&](size_t slice, size_t, size_t) {
        Piece &p = pieces[slice];
        for (const TaskRef &n : p.nodes)
            for (size_t other = 0; other < slice && !twice[slice]; ++other)
                if (pieces[other].seen.contains(n.get())) twice[slice] = 1;
        const int offset = int(p.offset);
        TaskForest &forest = p.snapshot.forest;
        for (size_t k = 0; k < p.nodes.size(); ++k) {
            nodes[p.offset + k] = std::move(p.nodes[k]);
            snapshot.forest.elements[p.offset + k] = std::move(forest.elements[k]);
            std::vector<int> &children = forest.children[k];
            for (int &c : children) c += offset;
            snapshot.forest.children[p.offset + k] = std::move(children);
        }
        for (int &r : forest.roots) r += offset;
        pieceRoots[slice] = std::move(forest.roots);
    });
    // What is left of the pieces (their sets above all) is freed off the loop.
    async::releaseOnWorker(std::move(pieces));
    if (std::find(twice.begin(), twice.end(), 1) != twice.end()) {
        nodes.clear();
        snapshot = SortSnapshot();
        return false;
    }
    for (std::vector<int> &r : pieceRoots)
        snapshot.forest.roots.insert(snapshot.forest.roots.end(), r.begin(), r.end());
    return true;
}

struct SortOutcome {
    bool failed = false;
    // Snapshot indices in depth-first pre-order of the sorted forest: position k gets order k.
    std::vector<int> preorder;
    // By snapshot index: its new position, -1 for none.
    std::vector<int> rank;
    // By snapshot index: its place among the sorted top-level tasks, -1 for a sub-task.
    std::vector<int> rootRank;
    int roots = 0;
    // Their uids in the order of the positions, for storing them.
    JsonTextArray stored;
    // The trees sorted, without their elements: their blocks are freed off the loop, and off the
    // way to the list's new order.
    SortSnapshot sorted;
};

// Sorts the snapshot's trees with the task service and renumbers them 0, 1, 2... in pre-order.
// Runs on a worker thread; the snapshot is released there.
SortOutcome sortSnapshot(TasksService &service, const QString &me, SortTaskType type, SortSnapshot snapshot) {
    SortSnapshot in = std::move(snapshot);
    SortOutcome out;
    const size_t count = in.forest.elements.size();
    // The uids in the order of the positions. Read in that order, tens of thousands of tasks are
    // visited all over memory: each uid is first written as JSON in the snapshot's order (about
    // the order the tasks lie in), into one text per slice, then the texts are joined in the
    // sorted order from there. The uids are written while the trees are sorted (which reads only
    // their keys), in slices beside the sort; the join follows it, in slices too.
    const size_t slices = async::slicesFor(count);
    std::vector<QString> encoded(slices);
    std::vector<std::pair<quint32, quint32>> spans(count); // by snapshot index: start and length
    std::vector<quint8> sliceOf(count, 0);
    async::inSlices(slices + 1, slices + 1, [&](size_t piece, size_t, size_t) {
        if (piece == 0) {
            out.preorder = service.sortedPreorder(me, type, in.forest);
            return;
        }
        const size_t slice = piece - 1;
        const size_t from = count * slice / slices, to = count * (slice + 1) / slices;
        QString &text = encoded[slice];
        text.reserve(qsizetype(to - from) * 39);
        for (size_t i = from; i < to; ++i) {
            const qsizetype start = text.size();
            JsonTextArray::encode(in.forest.elements[i]->uid, text);
            spans[i] = {quint32(start), quint32(text.size() - start)};
            sliceOf[i] = quint8(slice);
        }
    });
    if (out.preorder.empty() && !in.forest.roots.empty()) {
        out.failed = true;
        return out;
    }
    std::vector<char> root(count, 0);
    for (int r : in.forest.roots) root[size_t(r)] = 1;
    out.rank.assign(count, -1);
    out.rootRank.assign(count, -1);
    for (size_t k = 0; k < out.preorder.size(); ++k) {
        const size_t i = size_t(out.preorder[k]);
        out.rank[i] = int(k);
        if (root[i]) out.rootRank[i] = out.roots++;
    }
    const size_t sorted = out.preorder.size();
    std::vector<JsonTextArray> pieces(slices);
    async::inSlices(sorted, slices, [&](size_t slice, size_t from, size_t to) {
        JsonTextArray &piece = pieces[slice];
        piece.reserve(qsizetype(to - from));
        for (size_t k = from; k < to; ++k) {
            const size_t i = size_t(out.preorder[k]);
            piece.appendEncoded(QStringView(encoded[sliceOf[i]]).mid(spans[i].first, spans[i].second));
        }
    });
    out.stored = std::move(pieces[0]);
    out.stored.reserve(qsizetype(sorted) - out.stored.size());
    for (size_t slice = 1; slice < slices; ++slice) out.stored.append(pieces[slice]);
    // The loop sets the new orders in the elements as soon as it has the outcome: the snapshot lets
    // go of them first (in slices, they lie all over memory), or each would be copied there.
    async::inSlices(count, slices, [&](size_t, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) in.forest.elements[i].reset();
    });
    out.sorted = std::move(in);
    return out;
}

} // namespace

QCoro::Task<> TaskListBloc::sortTasks(const SortTaskListEvent &e, Emit &emit) {
    const auto *started = loaded();
    if (_isSorting || !started) co_return;
    const std::shared_ptr<bool> alive = _alive;
    _isSorting = true;
    auto finish = [this, argument = started->argument]() {
        _isSorting = false;
        if (_syncDeferredDuringSort) {
            _syncDeferredDuringSort = false;
            addReload(argument, false, false);
        }
    };
    // The menu the sort was chosen from closes and paints first: the walk over the list below
    // (milliseconds for tens of thousands of tasks) takes a turn of the loop of its own.
    auto turn = async::yieldToLoop();
    co_await turn;
    if (!*alive) co_return;
    auto s = loadedPtr();
    if (!s) {
        // The list was cleared meanwhile: nothing is sorted.
        finish();
        co_return;
    }
    const QString me = login();
    if (me.isEmpty()) {
        finish();
        co_return;
    }
    try {
        // Thousands of tasks would hold the loop for frames if they were copied, sorted and
        // renumbered here: the loop only takes shared snapshots of the elements, a worker thread
        // sorts them and answers the new pre-order, and the loop then sets the orders in place.
        SortSnapshot snapshot;
        std::vector<TaskRef> nodes;
        const size_t tasks = size_t(s->flatMap.size());
        // The walk waits on memory (the nodes lie all over it): up to as many slices as the
        // slice pool has threads.
        const size_t slices = async::slicesFor(tasks, 8192, 8);
        if (!takeTrees(s->mySortedList, me, tasks, slices, nodes, snapshot))
            takeTrees(s->mySortedList, me, tasks, 1, nodes, snapshot);
        TasksService *service = &_s.tasksService;
        auto work = async::onWorkerThread([service, me, type = e.sortType, snapshot = std::move(snapshot)]() mutable {
            return sortSnapshot(*service, me, type, std::move(snapshot));
        });
        SortOutcome outcome = co_await std::move(work);
        // The list may have been closed and freed meanwhile (its page went): nothing is left to do.
        if (!*alive) co_return;
        if (outcome.failed) {
            // The sort failed (it answers nothing for a non-empty list): the list stays as it was.
            logger().error(QStringLiteral("Error with method _sortTasks()"), QStringLiteral("sort answered no tasks"));
            finish();
            co_return;
        }
        // Nothing changes in the list until its new order is stored: every read queued after the
        // store (a reload, the sync's packet) sees it.
        auto storing = _s.tasksService.recalculateTasksOrderByUids(std::move(outcome.stored));
        const int stored = co_await std::move(storing);
        if (!*alive || stored == 1) {
            if (stored == 1) logger().error(QStringLiteral("database not updated _sortTasks"));
            // The worker made the outcome's blocks and the snapshot's: freeing them here would give
            // their pages back to the system on the loop.
            async::releaseOnWorker(std::move(outcome));
            async::releaseOnWorker(std::move(nodes));
            async::releaseOnWorker(std::move(s));
            if (!*alive) co_return; // the list that would show the stored order is gone
            finish();
            co_return;
        }
        // The stored order is shown in one emitted state. The nodes stay the shown ones (rows keep
        // them); while the list's map is the one the sort started from, every node sorted is still
        // shown; after a change, a node that left the list meanwhile is skipped, one that came in
        // keeps its order.
        std::shared_ptr<LoadedTaskByParameterState> shown;
        auto cur = loadedPtr();
        if (cur && cur->argument == s->argument) {
            const bool sameMap = cur->flatMap.sharesWith(s->flatMap);
            // While the top-level list is the one the sort started from, its own tasks are the
            // sorted trees' roots, in the order the sort gave them.
            const bool sameRoots = sameMap && cur->mySortedList.constData() == s->mySortedList.constData();
            QList<TaskRef> mine;
            if (sameRoots) mine.resize(outcome.roots);
            TaskRef *placed = sameRoots ? mine.data() : nullptr;
            // In the snapshot's order, which is the order the nodes were made in (and lie in
            // memory); a long list in slices side by side, each setting its own nodes.
            const size_t count = nodes.size();
            const size_t pieces = async::slicesFor(count);
            std::vector<std::vector<TaskNode *>> parents(pieces);
            async::inSlices(count, pieces, [&](size_t slice, size_t from, size_t to) {
                for (size_t i = from; i < to; ++i) {
                    const int k = outcome.rank[i];
                    if (k < 0) continue;
                    const TaskRef &node = nodes[i];
                    if (!sameMap && cur->flatMap.find(node->uid()) != node.get()) continue;
                    node->mutableElement().orderNew = double(k);
                    if (node->subElements().size() > 1) parents[slice].push_back(node.get());
                    if (placed && outcome.rootRank[i] >= 0) placed[outcome.rootRank[i]] = node;
                }
            });
            // Once every order is set, each parent's children are put in theirs.
            std::vector<TaskNode *> sorting;
            for (const auto &piece : parents) sorting.insert(sorting.end(), piece.begin(), piece.end());
            async::inSlices(sorting.size(), async::slicesFor(sorting.size(), 2048),
                            [&](size_t, size_t from, size_t to) {
                                for (size_t p = from; p < to; ++p) sortByOrder(sorting[p]->mutableSubElements());
                            });
            if (!sameRoots) {
                mine.reserve(cur->mySortedList.size());
                for (const TaskRef &t : cur->mySortedList)
                    if (t->element().customerEmail == me) mine << t;
                sortByOrder(mine);
            }
            LoadedTaskByParameterState::Changes c;
            c.tasksCount = int(cur->flatMap.size());
            c.mySortedList = std::move(mine);
            shown = cur->copyWith(std::move(c));
            emit(shown);
        }
        // The worker made the outcome's blocks: freeing them here would give their pages back to
        // the system on the loop. The state the sort started from, the nodes it took (their last
        // holders when the list changed meanwhile) and the states it made go the same way: the
        // sync below may well read the list anew, and the last of them would then free every task
        // on the loop when the sort ends.
        async::releaseOnWorker(std::move(outcome));
        async::releaseOnWorker(std::move(nodes));
        async::releaseOnWorker(std::move(s));
        async::releaseOnWorker(std::move(cur));
        async::releaseOnWorker(std::move(shown));
        co_await requestSync();
        if (!*alive) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _sortTasks()"), QString::fromUtf8(error.what()));
    }
    finish();
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

bool TaskListBloc::ordersAreStrict(const QList<TaskRef> &siblings) {
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        const double o = siblings[i]->orderNew();
        if (!std::isfinite(o)) return false;
        if (i > 0 && !(o > siblings[i - 1]->orderNew())) return false;
    }
    return true;
}

bool TaskListBloc::isOrderInsideBoundary(std::optional<double> previous, std::optional<double> next, double value) {
    if (!std::isfinite(value)) return false;
    if (previous && (!std::isfinite(*previous) || !(value > *previous))) return false;
    if (next && (!std::isfinite(*next) || !(value < *next))) return false;
    return true;
}

QString TaskListBloc::orderText(double value) { return TasksServiceImpl::orderText(value); }

std::optional<std::pair<double, QHash<QString, double>>>
TaskListBloc::resolveNormalizedDrop(const LoadedTaskByParameterState &s, const DragAndDropEvent &e) const {
    const QString me = login();
    if (!e.anchorItemUID || !e.insertBeforeAnchor || me.isEmpty()) return std::nullopt;
    QList<TaskRef> pool;
    if (!e.targetItemUID.isEmpty()) {
        if (TaskRef target = s.flatMap.value(e.targetItemUID)) pool = target->subElements();
    } else {
        for (const TaskRef &t : s.mySortedList)
            if (t->parentUid().isEmpty()) pool << t;
    }
    QList<TaskRef> siblings;
    for (const TaskRef &t : pool)
        if (t->element().customerEmail == me && t->uid() != e.selectedItemUID) siblings << t;
    qsizetype a = -1;
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i]->uid() == *e.anchorItemUID) a = i;
    if (a < 0) return std::nullopt;
    const qsizetype p = *e.insertBeforeAnchor ? a : a + 1;
    std::optional<double> prev, next;
    if (p > 0) prev = siblings[p - 1]->orderNew();
    if (p < siblings.size()) next = siblings[p]->orderNew();
    if (ordersAreStrict(siblings) && isOrderInsideBoundary(prev, next, e.targetItemIndex)) return std::nullopt;
    QHash<QString, double> renumbered;
    for (qsizetype k = 0; k < siblings.size(); ++k) renumbered.insert(siblings[k]->uid(), double(2 * k));
    double x = 0;
    const bool hasPrev = p > 0, hasNext = p < siblings.size();
    if (hasPrev && hasNext) x = (2.0 * (p - 1) + 2.0 * p) / 2;
    else if (hasNext) x = 2.0 * p - 1;
    else if (hasPrev) x = 2.0 * (p - 1) + 1;
    return std::make_pair(x, renumbered);
}

TaskRef TaskListBloc::detachTaskFromTreeByUid(LoadedTaskByParameterState &s, const QString &uid) {
    std::function<TaskRef(QList<TaskRef> &, bool)> search = [&](QList<TaskRef> &list, bool top) -> TaskRef {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i]->uid() == uid) {
                TaskRef hit = list[i];
                list.removeAt(i);
                return hit;
            }
            if (!list[i]->subElements().isEmpty()) {
                TaskRef owner = list[i];
                if (TaskRef hit = search(owner->mutableSubElements(), false)) {
                    owner->notify();
                    return hit;
                }
            }
        }
        Q_UNUSED(top);
        return {};
    };
    if (TaskRef hit = search(s.mySortedList, true)) return hit;
    return search(s.foreignSortedList, true);
}

TaskListBloc::HierarchyIndexes TaskListBloc::getTaskHierarchyIndexes(const QString &uid) const {
    HierarchyIndexes out;
    auto s = loaded();
    if (!s || !s->flatMap.contains(uid)) return out;
    TaskRef cur = s->flatMap.value(uid);
    QSet<QString> seen;
    while (!cur->parentUid().isEmpty()) {
        if (seen.contains(cur->uid())) return HierarchyIndexes{out.indexes, {}, {}};
        seen.insert(cur->uid());
        TaskRef parent = s->flatMap.value(cur->parentUid());
        if (!parent) return HierarchyIndexes{out.indexes, {}, {}};
        const qsizetype i = parent->subElements().indexOf(cur);
        if (i >= 0) out.indexes.prepend(int(i));
        cur = parent;
    }
    qsizetype i = s->mySortedList.indexOf(cur);
    if (i >= 0) {
        out.indexes.prepend(int(i));
        out.parentList = QStringLiteral("mySortedList");
    } else if ((i = s->foreignSortedList.indexOf(cur)) >= 0) {
        out.indexes.prepend(int(i));
        out.parentList = QStringLiteral("foreignSortedList");
    } else {
        return out;
    }
    out.rootTaskUid = cur->uid();
    return out;
}

void TaskListBloc::insertTaskByIndexes(LoadedTaskByParameterState &s, const TaskRef &task,
                                       const HierarchyIndexes &path) {
    QList<TaskRef> *top = path.parentList == QLatin1String("mySortedList") ? &s.mySortedList
            : path.parentList == QLatin1String("foreignSortedList")        ? &s.foreignSortedList
                                                                           : nullptr;
    if (!top) return;
    if (path.indexes.isEmpty()) {
        top->push_back(task);
        sortByOrder(*top);
        return;
    }
    const int first = path.indexes.front();
    if (first < 0 || first >= top->size()) return;
    TaskRef cur = (*top)[first];
    for (qsizetype k = 1; k < path.indexes.size(); ++k) {
        const int i = path.indexes[k];
        if (i < 0 || i >= cur->subElements().size()) return;
        cur = cur->subElements()[i];
    }
    task->setParentUid(cur->uid());
    QList<TaskRef> children = cur->subElements();
    children.push_back(task);
    sortByOrder(children);
    cur->setSubElements(std::move(children));
}

QCoro::Task<> TaskListBloc::writeListProperty(const DragAndDropEvent &e, const QString &uid) {
    if (!e.argument) co_return;
    const TaskArgument &a = *e.argument;
    const QDateTime today = toWallClock(Clock::instance().now());
    auto term = [&](QDateTime b, QDateTime en) { return _s.taskChanges.updateTaskTermIfEmpty(uid, b, en); };
    switch (a.taskType) {
    case TaskType::today: {
        auto job = term(TaskListMembership::startOfDay(today), TaskListMembership::endOfDay(today));
        co_await std::move(job);
        break;
    }
    case TaskType::inFocus: {
        auto job = _s.taskChanges.updateTaskFocusIfEmpty(uid);
        co_await std::move(job);
        break;
    }
    case TaskType::project: {
        auto job = _s.taskChanges.updateTaskProjectIfEmpty(uid, a.entityUid().value_or(QString()));
        co_await std::move(job);
        break;
    }
    case TaskType::marker: {
        auto job = _s.taskChanges.updateTaskMarkerIfEmpty(uid, a.entityUid().value_or(QString()));
        co_await std::move(job);
        break;
    }
    case TaskType::tag: {
        auto job = _s.taskChanges.updateTaskTagIfEmpty(uid, a.entityUid().value_or(QString()));
        co_await std::move(job);
        break;
    }
    case TaskType::date: {
        const QDateTime d = a.date() ? *a.date() : today;
        auto job = term(TaskListMembership::startOfDay(d), TaskListMembership::endOfDay(d));
        co_await std::move(job);
        break;
    }
    case TaskType::month: {
        const QDateTime d = a.date() ? *a.date() : today;
        auto job = term(QDateTime(QDate(d.date().year(), d.date().month(), 1), QTime(0, 0), Qt::UTC),
                        TaskListMembership::endOfMonth(d));
        co_await std::move(job);
        break;
    }
    case TaskType::week:
        if (const auto *w = std::get_if<WeekRange>(&a.currentValue)) {
            auto job = term(w->termBegin, w->termEnd);
            co_await std::move(job);
        }
        break;
    default: break;
    }
}

QCoro::Task<> TaskListBloc::dragAndDrop(const DragAndDropEvent &e, Emit &emit) {
    if (e.selectedItemUID == e.targetItemUID) {
        logger().error(QStringLiteral("UID дропнутой таски равен parentUID"));
        co_return;
    }
    auto s = loadedPtr();
    if (!s) {
        logger().error(QStringLiteral("Состояние не LoadedTaskByParameterState"));
        co_return;
    }
    TaskRef dragged = s->flatMap.value(e.selectedItemUID);
    if (!dragged) co_return;
    // A drop onto the dragged task's own descendant is refused before anything changes.
    if (!e.targetItemUID.isEmpty()) {
        for (const TaskRef &n : collectSubtree(dragged))
            if (n->uid() == e.targetItemUID) {
                logger().error(QStringLiteral("Нельзя переместить задачу внутрь её подзадачи"));
                co_return;
            }
    }
    const auto resolved = resolveNormalizedDrop(*s, e);
    const double x = resolved ? resolved->first : e.targetItemIndex;
    QHash<QString, double> renumbered = resolved ? resolved->second : QHash<QString, double>();
    for (auto it = renumbered.cbegin(); it != renumbered.cend(); ++it)
        if (TaskRef t = s->flatMap.value(it.key())) t->setOrderNew(it.value());
    dragged->setOrderNew(x);
    const QString text = orderText(x);
    TaskRef detached = detachTaskFromTreeByUid(*s, e.selectedItemUID);
    s->notify();
    TaskRef task = detached ? detached : dragged;
    task->setOrderNew(x);
    task->setParentUid(e.targetItemUID);
    s->flatMap.insert(task->uid(), task);
    const HierarchyIndexes path = getTaskHierarchyIndexes(e.targetItemUID);
    if (!path.indexes.isEmpty()) {
        insertTaskByIndexes(*s, task, path);
    } else {
        const QString me = login();
        QList<TaskRef> all = s->mySortedList;
        all.push_back(task);
        QList<TaskRef> notMine, mine;
        for (const TaskRef &t : all) (t->element().customerEmail == me ? mine : notMine).push_back(t);
        sortByOrder(notMine);
        sortByOrder(mine);
        s->sort(notMine + mine);
    }
    auto moveJob = _s.taskChanges.moveTaskWithNormalizedOrders(e.targetItemUID, renumbered, e.selectedItemUID, x);
    const bool moved = co_await std::move(moveJob);
    if (emit.isGone()) co_return;
    if (!moved) {
        logger().error(QStringLiteral("Не удалось сохранить положение задачи после DragAndDropEvent"));
        LoadTaskListByParameterEvent reload;
        reload.argument = s->argument;
        reload.inWorker = false;
        auto load = runLoad(reload, emit);
        co_await std::move(load);
        co_return;
    }
    // List properties follow only a stored move.
    if (e.targetItemUID.isEmpty() && !(e.argument && e.argument->taskType == TaskType::tag && login().isEmpty())) {
        auto job = writeListProperty(e, e.selectedItemUID);
        co_await std::move(job);
        if (emit.isGone()) co_return;
    }
    if (!e.targetItemUID.isEmpty() && !s->unwrapedTasks.contains(e.targetItemUID)) {
        s->unwrap(e.targetItemUID);
        auto job = _s.tasksService.updateTaskCollapsed(false, e.targetItemUID);
        if (!co_await std::move(job))
            logger().error(QStringLiteral("Не удалось сохранить раскрытие родителя после DragAndDropEvent"));
        if (emit.isGone()) co_return;
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype before = point < 0 ? text.size() : point;
    const qsizetype after = point < 0 ? 0 : text.size() - point - 1;
    std::shared_ptr<LoadedTaskByParameterState> renumberedState;
    if (before > 6 || after > 6) {
        TaskMap map = s->flatMap;
        QList<TaskRef> sortedMine = s->mySortedList;
        sortByOrder(sortedMine);
        for (qsizetype k = 0; k < sortedMine.size(); ++k) sortedMine[k]->setOrderNew(double(k));
        LoadedTaskByParameterState::Changes c;
        c.flatMap = map;
        c.mySortedList = sortedMine;
        renumberedState = s->copyWith(std::move(c));
        emit(renumberedState);
        QList<TaskElement> all;
        for (const TaskRef &t : s->flatMap.values()) all << t->element();
        std::stable_sort(all.begin(), all.end(),
                         [](const TaskElement &a, const TaskElement &b) { return orderLess(a.orderNew, b.orderNew); });
        auto job = _s.tasksService.reorderTasks(all, login());
        co_await std::move(job);
        if (emit.isGone()) co_return;
    }
    // The drop's own state as changed in place (the renumbered copy keeps the foreign tasks'
    // place ahead of the user's ones out of account); a state another event put in meanwhile wins.
    auto cur = loadedPtr();
    const LoadedTaskByParameterState &base = cur && cur != s && cur != renumberedState ? *cur : *s;
    auto next = std::make_shared<LoadedTaskByParameterState>(s->argument, base.flatMap, base.mySortedList,
                                                             base.foreignSortedList, visibleCount(base.flatMap),
                                                             base.unwrapedTasks);
    next->expandedStore = _expandedStore;
    emit(next);
    fireBus(std::make_shared<const TaskListUpdatedEvent>());
    QStringList named{e.selectedItemUID};
    if (!e.targetItemUID.isEmpty()) named << e.targetItemUID;
    announce(named);
    auto syncRun = [](TaskListBloc *self) -> QCoro::Task<> {
        try {
            co_await self->requestSync();
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("Ошибка фоновой синхронизации после DragAndDropEvent"),
                           QString::fromUtf8(error.what()));
        }
    };
    auto bg = syncRun(this);
    async::detach(std::move(bg), QStringLiteral("syncAfterDragAndDrop"));
}

// ---------------------------------------------------------------------------------------------
// Status

void TaskListBloc::applyLocalStatusToTaskSubtree(LoadedTaskByParameterState &s, Emit &emit, bool isUndo,
                                                 const QString &uid, int status) {
    TaskRef root = s.flatMap.value(uid);
    if (!root) return;
    const bool completed = isCompleting(status);
    const bool canShow = !isClosing(status);
    for (const TaskRef &n : collectSubtree(root)) {
        TaskElement copy = n->element();
        const int before = copy.status;
        copy.status = isUndo ? copy.prevStatus : status;
        copy.isCompleted = completed;
        copy.canShow = canShow;
        copy.prevStatus = before;
        n->update(copy);
        n->mutableElement().prevStatus = before;
    }
    emit(s.copyWith({}));
}

QCoro::Task<> TaskListBloc::applyLocalTaskStatus(const ApplyLocalTaskStatusEvent &e, Emit &emit) {
    if (auto s = loadedPtr()) applyLocalStatusToTaskSubtree(*s, emit, e.isUndo, e.uid, e.status);
    co_return;
}

bool TaskListBloc::shouldSkipRepeatCreation(const QString &uid) {
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();
    for (auto it = _lastRepeatCreationAt.begin(); it != _lastRepeatCreationAt.end();)
        it = now - it.value() > 5000 ? _lastRepeatCreationAt.erase(it) : std::next(it);
    if (_repeatCreationsInProgress.contains(uid)) return true;
    auto it = _lastRepeatCreationAt.constFind(uid);
    return it != _lastRepeatCreationAt.cend() && now - it.value() < 5000;
}

void TaskListBloc::rollbackFailedStatusUpdate(const QString &uid, const std::optional<TaskElement> &stored,
                                              Emit &emit) {
    TaskStatusQueue::instance().cancelUpdate(uid);
    TaskStatusQueue::instance().takeWithdrawn(uid);
    QStringList uids{uid};
    auto s = loadedPtr();
    TaskRef root = s ? s->flatMap.value(uid) : TaskRef();
    if (root) {
        uids.clear();
        for (const TaskRef &n : collectSubtree(root)) uids << n->uid();
    }
    if (stored && root) {
        for (const TaskRef &n : collectSubtree(root)) {
            TaskElement copy = n->element();
            if (n == root) {
                copy.status = stored->status;
                copy.prevStatus = stored->prevStatus;
                copy.isCompleted = stored->isCompleted;
                copy.canShow = stored->canShow;
            } else {
                copy.status = copy.prevStatus;
                copy.isCompleted = isCompleting(copy.status);
                copy.canShow = !isClosing(copy.status);
            }
            n->update(copy);
            n->mutableElement().prevStatus = copy.prevStatus;
        }
        emit(s->copyWith({}));
    }
    announce(uids);
}

QCoro::Task<> TaskListBloc::updateTaskStatus(const UpdateTaskStatusEvent &e, Emit &emit) {
    if (!e.isUndo && _statusUpdatesInProgress.contains(e.uid)) {
        // The row already shows this change: it runs after the one being stored, never dropped.
        logger().info(QStringLiteral("Отложено повторное обновление статуса для задачи ") + e.uid);
        _statusUpdatesWaiting.insert(e.uid, e);
        co_return;
    }
    const QString me = login();
    // An undo of a change that was withdrawn before it ran: nothing was stored, so only the row
    // goes back to the status it had; the stored previous status belongs to an older change.
    if (e.isUndo && TaskStatusQueue::instance().takeWithdrawn(e.uid)) {
        if (auto s = loadedPtr())
            if (TaskRef t = s->flatMap.value(e.uid)) {
                TaskElement copy = t->element();
                copy.status = e.status;
                copy.isCompleted = isCompleting(e.status);
                copy.canShow = !isClosing(e.status);
                t->update(copy);
                emit(s->copyWith({}));
            }
        co_return;
    }
    if (!e.isUndo) _statusUpdatesInProgress.insert(e.uid);
    std::optional<TaskElement> stored;
    bool storedOk = false;
    QStringList changedUids;
    try {
        auto s = loadedPtr();
        TaskRef node = s ? s->flatMap.value(e.uid) : TaskRef();
        if (node)
            for (const TaskRef &n : collectSubtree(node)) changedUids << n->uid();
        else changedUids << e.uid;
        if ((isClosing(e.status) || e.isUndo) && node)
            applyLocalStatusToTaskSubtree(*s, emit, e.isUndo, e.uid, e.status);
        auto getJob = _s.taskChanges.getTask(e.uid, me);
        stored = co_await std::move(getJob);
        if (emit.isGone()) co_return;
        if (!stored) {
            logger().error(QStringLiteral("Task is null or status is the same"));
            rollbackFailedStatusUpdate(e.uid, std::nullopt, emit);
        } else {
            if (isCompleting(e.status)) {
                qint64 first = 0;
                try {
                    first = _s.settingsService.get<qint64>(SettingsArgument::showFirstCompletedTaskSnackBar);
                } catch (const std::exception &) {}
                if (emit.isGone()) co_return;
                if (first == 1) {
                    auto setJob = _s.settingsService.updateParameter(SettingsArgument::showFirstCompletedTaskSnackBar,
                                                                     qint64(0));
                    async::detach(std::move(setJob), QStringLiteral("showFirstCompletedTaskSnackBar"));
                    fireBus(std::make_shared<const FirstTaskCompletionEvent>(FirstCompletionPhase::started));
                    auto confirm = [](TaskChangeOperations *ops, QString uid, QString login,
                                      int status) -> QCoro::Task<> {
                        auto wait = TimerSource::instance().delay(3000);
                        co_await std::move(wait);
                        auto again = ops->getTask(uid, login);
                        const auto t = co_await std::move(again);
                        if (t && t->status == status)
                            fireBus(std::make_shared<const FirstTaskCompletionEvent>(FirstCompletionPhase::confirmed));
                    };
                    auto c = confirm(&_s.taskChanges, e.uid, me, e.status);
                    async::detach(std::move(c), QStringLiteral("firstCompletion"));
                }
            }
            const bool repeat =
                    stored->isRepeated && isCompleting(e.status) && stored->customerEmail == me && e.createRepeat;
            bool skipped = false;
            if (repeat) {
                if (shouldSkipRepeatCreation(stored->uid)) {
                    logger().info(QStringLiteral("Пропущено повторное создание повтора для задачи %1 со статусом %2")
                                          .arg(stored->uid)
                                          .arg(e.status));
                    skipped = true;
                } else {
                    _repeatCreationsInProgress.insert(stored->uid);
                    logger().debug(
                            QStringLiteral(
                                    "[TaskListBloc._updateTaskStatus] prepare repeat sourceUid=%1 status=%2 statusName=%3 customerEmail=%4 currentUserEmail=%5")
                                    .arg(stored->uid)
                                    .arg(e.status)
                                    .arg(statusName(e.status), maskEmail(stored->customerEmail), maskEmail(me)));
                    try {
                        auto prep = _s.taskChanges.prepareRepeatTaskForCompletion(*stored);
                        TaskElement next = co_await std::move(prep);
                        if (emit.isGone()) co_return;
                        auto done = _s.taskChanges.completeTaskAndRepeat(!isClosing(e.status),
                                                                         toWallClock(Clock::instance().now()), next,
                                                                         e.status, stored->uid, me);
                        const TaskRepeatCompletion r = co_await std::move(done);
                        if (emit.isGone()) co_return;
                        storedOk = r.status == RepeatCompletionStatus::created ||
                                r.status == RepeatCompletionStatus::skippedDuplicate;
                        if (r.status == RepeatCompletionStatus::created) changedUids << r.repeatUid;
                        if (storedOk)
                            _lastRepeatCreationAt.insert(stored->uid, Clock::instance().currentMSecsSinceEpoch());
                        logger().info(
                                QStringLiteral(
                                        "[TaskListBloc._updateTaskStatus] repeat completion sourceUid=%1 repeatUid=%2 status=%3 statusName=%4 repeatStatus=%5")
                                        .arg(stored->uid, r.repeatUid)
                                        .arg(e.status)
                                        .arg(statusName(e.status))
                                        .arg(repeatCompletionStatusName(r.status).section(QLatin1Char('.'), -1)));
                    } catch (...) {
                        if (emit.isGone()) co_return;
                        _repeatCreationsInProgress.remove(stored->uid);
                        throw;
                    }
                    _repeatCreationsInProgress.remove(stored->uid);
                }
            } else {
                auto job = _s.taskChanges.updateTaskStatusInDatabase(
                        !isClosing(e.status), toWallClock(Clock::instance().now()), e.isUndo, e.status, e.uid, me);
                storedOk = co_await std::move(job);
                if (emit.isGone()) co_return;
            }
            if (!skipped) {
                if (storedOk) {
                    TaskStatusQueue::instance().confirmUpdate(e.uid);
                    fireBus(std::make_shared<const TaskListUpdatedEvent>());
                    fireBus(std::make_shared<const TaskStatusUpdatedAppEvent>(e.uid));
                    announce(changedUids);
                    if (isClosing(e.status))
                        _s.achievements.addValue(AchievmentType::completed100Tasks, changedUids.size());
                    if (isCompleting(e.status)) {
                        auto job = _s.reminderPlanner.cancelNotification(e.uid);
                        co_await std::move(job);
                        if (emit.isGone()) co_return;
                    } else {
                        co_await rescheduleReminders();
                        if (emit.isGone()) co_return;
                    }
                    co_await requestSync();
                    if (emit.isGone()) co_return;
                } else {
                    rollbackFailedStatusUpdate(e.uid, stored, emit);
                }
            }
        }
    } catch (const std::exception &error) {
        if (emit.isGone()) co_return;
        logger().error(
                QStringLiteral("[TaskListBloc._updateTaskStatus] failed uid=%1 status=%2").arg(e.uid).arg(e.status),
                QString::fromUtf8(error.what()));
        if (storedOk) announce(changedUids);
        else rollbackFailedStatusUpdate(e.uid, stored, emit);
    }
    if (!e.isUndo) {
        _statusUpdatesInProgress.remove(e.uid);
        auto it = _statusUpdatesWaiting.find(e.uid);
        if (it != _statusUpdatesWaiting.end()) {
            UpdateTaskStatusEvent next = *it;
            _statusUpdatesWaiting.erase(it);
            add(std::move(next));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Single-task edits

QCoro::Task<> TaskListBloc::deleteTask(const DeleteTasksEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s || !s->flatMap.contains(e.uid)) co_return;
    auto job = _s.taskChanges.deleteTaskFromDatabase(e.uid);
    bool ok = false;
    try {
        ok = co_await std::move(job);
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("database not updated _deleteTask"), QString::fromUtf8(error.what()));
        throw;
    }
    if (!ok) {
        // Nothing was deleted: the list, the parent's sub-tasks included, stays as it was.
        logger().error(QStringLiteral("database not updated _deleteTask"));
        throw std::runtime_error("database not updated _deleteTask");
    }
    s = loadedPtr();
    if (!s) co_return;
    TaskRef removed = s->flatMap.value(e.uid);
    TaskMap map = s->flatMap;
    QList<TaskRef> mine = s->mySortedList;
    QList<TaskRef> others = s->foreignSortedList;
    map.remove(e.uid);
    if (removed && removed->parentUid().isEmpty()) {
        mine.removeIf([&](const TaskRef &t) { return t->uid() == e.uid; });
        others.removeIf([&](const TaskRef &t) { return t->uid() == e.uid; });
    } else if (removed) {
        if (TaskRef parent = map.value(removed->parentUid())) {
            QList<TaskRef> children = parent->subElements();
            children.removeIf([&](const TaskRef &t) { return t->uid() == e.uid; });
            parent->setSubElements(std::move(children));
        }
    }
    auto next = std::make_shared<DeletedTaskState>(s->argument, map, mine, others, int(map.size()), s->unwrapedTasks);
    next->expandedStore = _expandedStore;
    emit(next);
    try {
        co_await rescheduleReminders();
        if (emit.isGone()) co_return;
        fireBus(std::make_shared<const DeletedTaskUpdateEvent>(QStringList{e.uid}));
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _deleteTask()"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::readTask(const ReadTaskEvent &e, Emit &emit) {
    const QString me = login();
    auto s = loadedPtr();
    if (me.isEmpty() || !s) co_return;
    TaskRef t = s->flatMap.value(e.uid);
    if (!t) co_return;
    try {
        const bool wasUnread = !t->element().isRead;
        t->mutableElement().isRead = !t->element().isRead;
        t->notify();
        emit(s->copyWith({}));
        if (wasUnread) {
            auto job = _s.taskChanges.setRead(e.uid, me);
            const int stored = co_await std::move(job);
            if (emit.isGone()) co_return;
            if (stored != 0) {
                fireBus(std::make_shared<const TaskListUpdatedEvent>());
                co_await requestSync();
            }
        }
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method setRead() [TaskListBloc]"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::assignTask(const AssignTaskEvent &e, Emit &emit) {
    const QString me = login();
    const QString email = e.personEmail.value_or(me);
    auto job = _s.taskChanges.changeTaskPerformer(email, uidsOf(e.tasks));
    if (!co_await std::move(job) || emit.isGone()) co_return;
    announce(uidsOf(e.tasks));
    co_await rescheduleReminders();
    if (emit.isGone()) co_return;
    fireBus(std::make_shared<const TaskListUpdatedEvent>());
    if (e.personEmail && !e.personEmail->isEmpty() && *e.personEmail != me)
        _s.achievements.addValue(AchievmentType::firstEmployeeAssigned, 1);
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::changeSharedUsers(const ChangeSharedUsersEvent &e, Emit &emit) {
    if (!loadedPtr()) co_return;
    try {
        auto job = _s.taskChanges.changeTaskShared(e.emails.join(QStringLiteral("..")), uidsOf(e.tasks));
        if (!co_await std::move(job) || emit.isGone()) co_return;
        announce(uidsOf(e.tasks));
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _changeSharedUsers()"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::fastChangeDate(const FastChangeDateEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    TaskRef t = s->flatMap.value(e.task.uid);
    if (!t) co_return;
    const QDate today = toWallClock(Clock::instance().now()).date();
    // Calendar-day arithmetic: "tomorrow" is the next calendar day, whatever the zone does.
    const QDate day = e.toToday ? today : today.addDays(1);
    const QDateTime begin(day, t->element().termBegin.time(), Qt::UTC);
    const QDateTime end(day, t->element().termEnd.time(), Qt::UTC);
    auto job = _s.taskChanges.changeTaskDates(begin, end, QSet<QString>{e.task.uid});
    if (!co_await std::move(job) || emit.isGone()) co_return;
    _s.achievements.addValue(AchievmentType::fiveRemindersSet, 1);
    co_await rescheduleReminders();
    if (emit.isGone()) co_return;
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::changeTerm(const ChangeTermTasksEvent &e, Emit &emit) {
    if (!loadedPtr()) co_return;
    try {
        const QDateTime begin = e.termBegin.value_or(emptyTaskBegin());
        const QDateTime end = e.termEnd.value_or(emptyTaskEnd());
        const QStringList uids = uidsOf(e.tasks);
        auto job = _s.taskChanges.changeTaskDates(begin, end, QSet<QString>(uids.cbegin(), uids.cend()));
        if (!co_await std::move(job) || emit.isGone()) co_return;
        if (begin.date().year() != 1900 && end.date().year() != 9000) {
            _s.achievements.addValue(AchievmentType::fiveRemindersSet, 1);
            if (begin.secsTo(end) > 13LL * 86400 + 86399)
                _s.achievements.addValue(AchievmentType::twoWeekTaskCreated, 1);
        }
        co_await rescheduleReminders();
        if (emit.isGone()) co_return;
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method updateTaskDate() [TaskListBloc]"),
                       QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> TaskListBloc::unwrapTask(const UnwrapTaskEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    s->unwrap(e.uid);
    auto job = _s.tasksService.updateTaskCollapsed(false, e.uid);
    co_await std::move(job);
    if (emit.isGone()) co_return;
    if (!e.uid.isEmpty()) announce({e.uid});
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::wrapTask(const WrapTaskEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    s->wrap(e.uid);
    auto job = _s.tasksService.updateTaskCollapsed(true, e.uid);
    co_await std::move(job);
    if (emit.isGone()) co_return;
    announce({e.uid});
    co_await requestSync();
}

QCoro::Task<> TaskListBloc::updateTaskNotifyDetails(const UpdateTaskNotifyDetailsEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s) co_return;
    try {
        auto job = _s.taskChanges.updateTaskNotifyDetails(e.notifyDetails, e.task.uid);
        if (co_await std::move(job) == 0 || emit.isGone()) co_return;
        TaskElement copy = e.task;
        copy.notifyDetails = e.notifyDetails;
        add(UpdateTaskListByUidEvent{{}, copy, false, false});
        co_await rescheduleReminders();
        if (emit.isGone()) co_return;
        fireBus(std::make_shared<const TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(copy),
                                                                   s->argument, false, false));
        fireBus(std::make_shared<const TaskListUpdatedEvent>());
        co_await requestSync();
        if (emit.isGone()) co_return;
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("[TaskSwipeAction] update notifyDetails ERROR taskUid=") + e.task.uid,
                       QString::fromUtf8(error.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// In-place update of one task

QCoro::Task<> TaskListBloc::updateChildParentNames(const UpdateChildParentNamesEvent &e, Emit &emit) {
    auto s = loadedPtr();
    if (!s || e.uid.isEmpty()) co_return;
    const QString upper = e.uid.toUpper();
    int count = 0;
    s->flatMap.forEachUnordered([&](const QString &, const TaskRef &t) {
        if (t->parentUid().toUpper() == upper && t->element().parentName != e.name) {
            t->setParentName(e.name);
            ++count;
        }
    });
    if (count == 0) co_return;
    logger().debug(kSmart + QStringLiteral(" Имя родителя обновлено uid=%1 children=%2").arg(e.uid).arg(count));
    emit(s->copyWith({}));
}

QCoro::Task<> TaskListBloc::updateTaskListByUid(const UpdateTaskListByUidEvent &e, Emit &emit) {
    const auto userLogin = _s.userStorage.readUserLogin();
    auto s = loadedPtr();
    if (!userLogin || !s) co_return;
    TaskRef current = s->flatMap.value(e.task.uid);
    if (!current) {
        logSmartUpdate(QStringLiteral("UpdateTaskListByUidEvent: uid=%1 не найден в flatMap, обновление пропущено")
                               .arg(e.task.uid));
        co_return;
    }
    TaskElement incoming = e.task;
    if (e.filesOnly) {
        incoming = current->element();
        incoming.countFiles = e.task.countFiles;
        incoming.status = e.task.status;
    }
    incoming = resolveChecklistRace(e.isFromSync, current->element(), incoming);
    const TaskArgument &arg = *s->argument;
    const TaskElement &cur = current->element();
    const bool inMemory = cur.uid == incoming.uid && cur.parentUid == incoming.parentUid &&
            sameOrder(cur.orderNew, incoming.orderNew) && cur.customerEmail == incoming.customerEmail &&
            !needDeleteTaskInList(cur, arg) && !needDeleteTaskInList(incoming, arg);
    auto removeFromChildren = [&](const QSet<QString> &uids) {
        if (uids.isEmpty()) return;
        s->flatMap.forEachUnordered([&](const QString &, const TaskRef &t) {
            QList<TaskRef> children = t->subElements();
            if (children.removeIf([&](const TaskRef &c) { return uids.contains(c->uid()); }) > 0)
                t->setSubElements(std::move(children));
        });
    };
    if (inMemory) {
        logSmartUpdate(
                QStringLiteral("UpdateTaskListByUidEvent: применяем in-memory update uid=%1 termBegin=%2 termEnd=%3")
                        .arg(incoming.uid, incoming.termBegin.toString(Qt::ISODate),
                             incoming.termEnd.toString(Qt::ISODate)));
        current->update(incoming);
        if (incoming.collapsed) s->unwrap(incoming.uid);
        else s->wrap(incoming.uid);
    } else if (s->flatMap.contains(incoming.parentUid) || !needDeleteTaskInList(incoming, arg)) {
        logSmartUpdate(QStringLiteral("UpdateTaskListByUidEvent: требуется reload поддерева uid=%1 rootParent=%2")
                               .arg(incoming.uid, incoming.parentUid));
        LoadTasksRequest r;
        r.login = *userLogin;
        r.uid = getParentUidFromRoot(incoming, s->flatMap);
        r.isSearchQuery = s->taskType() == TaskType::search;
        if (r.isSearchQuery) r.hideCompleted = arg.hideCompletedInSearch();
        auto job = _s.tasksService.loadTasks(r);
        const TaskListResult tree = co_await std::move(job);
        if (emit.isGone()) co_return;
        s = loadedPtr();
        if (!s) co_return;
        QStringList collapsedUids, expandedUids;
        QSet<QString> loadedUids;
        for (const auto &f : tree.flat) {
            (f.collapsed ? expandedUids : collapsedUids) << f.uid;
            loadedUids.insert(f.uid);
        }
        s->wrapAll(collapsedUids);
        s->unwrapAll(expandedUids);
        removeFromChildren(loadedUids);
        for (const QString &u : loadedUids) s->flatMap.remove(u);
        QList<TaskRef> newMine, newOthers;
        for (const auto &r0 : tree.mine) newMine << TaskNode::fromElement(r0);
        for (const auto &r0 : tree.others) newOthers << TaskNode::fromElement(r0);
        for (const TaskRef &root : newMine + newOthers)
            for (const TaskRef &n : collectSubtree(root)) s->flatMap.insert(n->uid(), n);
        for (const auto &f : tree.flat)
            if (!s->flatMap.contains(f.uid)) s->flatMap.insert(f.uid, TaskNode::fromElement(f));
        s->foreignSortedList.removeIf([&](const TaskRef &t) { return loadedUids.contains(t->uid()); });
        s->mySortedList.removeIf([&](const TaskRef &t) { return loadedUids.contains(t->uid()); });
        if (!newMine.isEmpty()) {
            TaskRef first = newMine.front();
            if (first->parentUid().isEmpty() || !s->flatMap.contains(first->parentUid()))
                s->mySortedList.insert(lowerBoundByOrder(s->mySortedList, first->orderNew()), first);
            else if (TaskRef parent = s->flatMap.value(first->parentUid())) {
                QList<TaskRef> children = parent->subElements();
                children.push_back(first);
                sortByOrder(children);
                parent->setSubElements(children);
            }
        }
        if (!newOthers.isEmpty())
            s->foreignSortedList.insert(lowerBoundByOrder(s->foreignSortedList, newOthers.front()->orderNew()),
                                        newOthers.front());
    } else {
        logSmartUpdate(
                QStringLiteral("UpdateTaskListByUidEvent: задача больше не подходит под текущий список, удаляем uid=") +
                incoming.uid);
        std::function<QList<TaskRef>(const TaskRef &)> toSave = [&](const TaskRef &n) {
            QList<TaskRef> keep, rest;
            for (const TaskRef &c : n->subElements()) {
                if (needAddTask(c->element(), arg)) keep << c;
                else rest << toSave(c);
            }
            return keep + rest;
        };
        const QList<TaskRef> kept = toSave(current);
        QSet<QString> keptUids;
        for (const TaskRef &k : kept) keptUids.insert(k->uid());
        QSet<QString> keptAll = keptUids;
        keptAll.unite(getUidsTree(keptUids, s->flatMap));
        QSet<QString> removed = getUidsTree({current->uid()}, s->flatMap);
        removed.insert(current->uid());
        QSet<QString> removedNow = removed;
        removedNow.subtract(keptAll);
        removeFromChildren(removedNow);
        for (const QString &u : removedNow) s->flatMap.remove(u);
        s->wrapAll(QStringList(removedNow.cbegin(), removedNow.cend()));
        s->mySortedList.removeIf([&](const TaskRef &t) { return removed.contains(t->uid()); });
        s->foreignSortedList.removeIf([&](const TaskRef &t) { return removed.contains(t->uid()); });
        for (const TaskRef &k : kept) {
            QList<TaskRef> &list = k->element().customerEmail == *userLogin ? s->mySortedList : s->foreignSortedList;
            list.insert(lowerBoundByOrder(list, k->orderNew()), k);
        }
    }
    LoadedTaskByParameterState::Changes c;
    c.tasksCount = int(s->flatMap.size());
    emit(s->copyWith(std::move(c)));
}

} // namespace vel
