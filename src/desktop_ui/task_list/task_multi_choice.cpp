/*
 * Mirrors the multi-choice part of a NavigationBloc in a cached Value and tells listeners when
 * that value changes. Writes leave as events to the holder, and refresh() then reads the result
 * back, so own writes and those of others pass through one comparison. Tasks are matched by uid
 * without regard to case, while order counts. instance() picks the object that belongs to the
 * installed scope.
 */
#include "desktop_ui/task_list/task_multi_choice.h"

#include "domain/models/elements/task_argument.h"
#include "screens/home/app_scope.h"

#include <QHash>

namespace vel {

namespace {

// Tasks count as equal when their uids match, so a change to a task's other fields alone is no
// change of the choice. Unequal pointers are dereferenced, so neither list may hold a null.
bool sameUids(const QList<ChosenTask> &a, const QList<ChosenTask> &b) {
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true; // one shared list
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && a[i]->uid.compare(b[i]->uid, Qt::CaseInsensitive) != 0) return false;
    return true;
}

// The writer's tasks stand for the chosen uids one to one, in order (every write of a list).
bool givenInOrder(const QList<ChosenTask> &given, const QStringList &uids) {
    if (given.size() != uids.size()) return false;
    for (qsizetype i = 0; i < given.size(); ++i)
        if (!given[i] || given[i]->uid != uids[i]) return false;
    return true;
}

} // namespace

bool TaskMultiChoice::Value::operator==(const Value &o) const {
    return active == o.active && listType == o.listType && dragLock == o.dragLock && sameUids(tasks, o.tasks);
}

// _own is declared before _navigationSub, so on destruction the subscription goes before the
// holder it listens to.
TaskMultiChoice::TaskMultiChoice() : _own(std::make_unique<NavigationBloc>()) { bind(_own.get()); }

TaskMultiChoice::TaskMultiChoice(NavigationBloc &navigation) { bind(&navigation); }

TaskMultiChoice::~TaskMultiChoice() = default;

TaskMultiChoice &TaskMultiChoice::instance() {
    static TaskMultiChoice own;
    // One choice per holder of an installed scope, made when first asked for. They stay for the
    // life of the process (a list may still point at one whose holder went: it then reads idle).
    static std::vector<std::pair<QPointer<NavigationBloc>, std::unique_ptr<TaskMultiChoice>>> bound;
    AppScope *scope = AppScope::current();
    if (!scope || !scope->navigation) return own;
    // The QPointer of a destroyed holder turns null, so a new holder at the same address can't
    // match its old entry.
    for (auto &b : bound)
        if (b.first == scope->navigation) return *b.second;
    bound.emplace_back(scope->navigation, std::make_unique<TaskMultiChoice>(*scope->navigation));
    return *bound.back().second;
}

void TaskMultiChoice::bind(NavigationBloc *navigation) {
    _navigation = navigation;
    _navigationSub = navigation->listen([this](const NavigationState &) { refresh(); });
    refresh();
}

void TaskMultiChoice::refresh() {
    Value next;
    if (NavigationBloc *n = _navigation) {
        next.active = n->isMultiChoice();
        const QList<ChosenTask> &given = n->chosenTasks();
        const QStringList &uids = n->selectedTasks();
        if (givenInOrder(given, uids)) {
            next.tasks = given; // shared, not copied
        } else {
            // One look-up per chosen uid (any case), the first of equal uids winning.
            QHash<QString, ChosenTask> byUid;
            // For uids b1, c2 and a single given task B1, the result is the task B1 followed by a
            // bare element with uid c2.
            byUid.reserve(given.size());
            for (const ChosenTask &t : given) {
                if (!t) continue;
                const QString key = t->uid.toUpper();
                if (!byUid.contains(key)) byUid.insert(key, t);
            }
            next.tasks.reserve(uids.size());
            for (const QString &uid : uids) {
                if (ChosenTask found = byUid.value(uid.toUpper())) {
                    next.tasks << std::move(found);
                } else {
                    auto t = std::make_shared<TaskElement>();
                    t->uid = uid;
                    next.tasks << std::move(t);
                }
            }
        }
        if (const auto type = n->multiChoiceTaskType()) next.listType = TaskType(*type);
        next.dragLock = n->isDragLocked();
    }
    if (next == _value) return;
    // Stored before notifying, so a listener that calls value() reads the new state.
    _value = std::move(next);
    notify();
}

QList<ChosenTask> TaskMultiChoice::snapshots(const QList<TaskElement> &tasks) {
    QList<ChosenTask> out;
    out.reserve(tasks.size());
    for (const TaskElement &t : tasks) out << std::make_shared<const TaskElement>(t);
    return out;
}

void TaskMultiChoice::update(bool active, QList<ChosenTask> tasks, std::optional<TaskType> listType) {
    if (!_navigation) return;
    UpdateMultiChoiceEvent e;
    e.isMultiChoice = active;
    // Nulls go before the uids are collected, so both lists of the event line up and refresh() can
    // share the task list.
    tasks.removeIf([](const ChosenTask &t) { return !t; });
    e.selectedTasks.reserve(tasks.size());
    for (const ChosenTask &t : tasks) e.selectedTasks << t->uid;
    e.taskType = active && listType ? std::optional<int>(int(*listType)) : std::nullopt;
    e.tasks = std::move(tasks);
    _navigation->add(std::move(e));
    // Does nothing more if the subscription has already brought the value up to date.
    refresh();
}

void TaskMultiChoice::setDragLock(bool locked) {
    if (!_navigation || _navigation->isDragLocked() == locked) return;
    _navigation->add(UpdateDragLockEvent{locked});
    refresh();
}

state::Subscription TaskMultiChoice::listen(std::function<void()> listener) {
    auto alive = std::make_shared<bool>(true);
    _listeners.push_back({alive, std::move(listener)});
    return state::Subscription(alive);
}

void TaskMultiChoice::notify() {
    // Works on a copy, because a listener may call listen() and grow the vector. The alive flag is
    // read just before each call, so a listener cancelled earlier in the round is skipped.
    auto listeners = _listeners;
    for (auto &l : listeners)
        if (*l.alive) l.fn();
    std::erase_if(_listeners, [](const Listener &l) { return !*l.alive; });
}

void startSelectMultiple(TaskMultiChoice &choice, const TaskArgument &argument) {
    choice.update(true, {}, argument.taskType);
}

} // namespace vel
