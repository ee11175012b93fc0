#include "desktop_ui/task_list/task_multi_choice.h"

#include "domain/models/elements/task_argument.h"
#include "screens/home/app_scope.h"

#include <QHash>

namespace vel {

namespace {

bool sameUids(const QList<TaskElement> &a, const QList<TaskElement> &b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].uid.compare(b[i].uid, Qt::CaseInsensitive) != 0) return false;
    return true;
}

} // namespace

bool TaskMultiChoice::Value::operator==(const Value &o) const {
    return active == o.active && listType == o.listType && dragLock == o.dragLock && sameUids(tasks, o.tasks);
}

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
        const QList<TaskElement> &given = n->chosenTasks();
        // One look-up per chosen uid (any case), the first of equal uids winning.
        QHash<QString, const TaskElement *> byUid;
        byUid.reserve(given.size());
        for (const TaskElement &t : given) {
            const QString key = t.uid.toUpper();
            if (!byUid.contains(key)) byUid.insert(key, &t);
        }
        const QStringList &uids = n->selectedTasks();
        next.tasks.reserve(uids.size());
        for (const QString &uid : uids) {
            if (const TaskElement *found = byUid.value(uid.toUpper())) {
                next.tasks << *found;
            } else {
                TaskElement t;
                t.uid = uid;
                next.tasks << t;
            }
        }
        if (const auto type = n->multiChoiceTaskType()) next.listType = TaskType(*type);
        next.dragLock = n->isDragLocked();
    }
    if (next == _value) return;
    _value = std::move(next);
    notify();
}

void TaskMultiChoice::update(bool active, QList<TaskElement> tasks, std::optional<TaskType> listType) {
    if (!_navigation) return;
    UpdateMultiChoiceEvent e;
    e.isMultiChoice = active;
    for (const TaskElement &t : tasks) e.selectedTasks << t.uid;
    e.taskType = active && listType ? std::optional<int>(int(*listType)) : std::nullopt;
    e.tasks = std::move(tasks);
    _navigation->add(std::move(e));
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
    auto listeners = _listeners;
    for (auto &l : listeners)
        if (*l.alive) l.fn();
    std::erase_if(_listeners, [](const Listener &l) { return !*l.alive; });
}

void startSelectMultiple(TaskMultiChoice &choice, const TaskArgument &argument) {
    choice.update(true, {}, argument.taskType);
}

} // namespace vel
