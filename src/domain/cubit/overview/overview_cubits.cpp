/*
 * Recounts tasks per kind when sync or task events arrive, and records which inner screens the
 * tabs show. Every count request adds its kinds to _pending and raises _generation; the first one
 * starts refreshCounts(), and those that come while it runs wait on a latch. The running loop
 * takes the pending kinds as one pass and publishes them together, provided that no newer request
 * has raised the generation. An overtaken pass is dropped and its kinds are counted again with the
 * new ones. The tab bar cubit is independent of this: its methods copy the state, change it and
 * emit it.
 */
#include "domain/cubit/overview/overview_cubits.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"

#include <QTimer>
#include <algorithm>

namespace vel {

qint64 OverviewCounterState::count(TaskCountFilterType type, const QString &uid) const {
    switch (type) {
    case TaskCountFilterType::byMarkers: return markerCounts.value(uid);
    case TaskCountFilterType::byTags: return tagCounts.value(uid);
    case TaskCountFilterType::byProjects: return projectCounts.value(uid);
    }
    // Reached only by a value outside the three kinds.
    return 0;
}

OverviewCounterCubit::OverviewCounterCubit(std::shared_ptr<TasksService> tasks, std::shared_ptr<SyncService> sync)
    : state::Cubit<OverviewCounterState>(OverviewCounterState{}), _tasks(std::move(tasks)), _sync(std::move(sync)) {
    if (_sync)
        _syncSub = _sync->listenSyncEvents([this, alive = _alive](const SyncEvents &e) {
            if (!*alive) return;
            if (std::holds_alternative<SyncFinishedEvent>(e)) {
                // The end of a sync recounts projects alone; tags and markers follow a
                // DataChangedEvent that touches one of the kinds tested below.
                auto job = requestTaskCounts({TaskCountFilterType::byProjects}, QStringLiteral("sync-finished"));
                async::detach(std::move(job), QStringLiteral("Overview counts"));
                return;
            }
            const auto *c = std::get_if<DataChangedEvent>(&e);
            if (!c) return;
            const bool relevant = c->contains(EntityType::tasks) || c->contains(EntityType::projects) ||
                    c->contains(EntityType::tags) || c->contains(EntityType::markers) ||
                    c->contains(EntityType::mainData) || !c->taskUids.isEmpty() || !c->deletedTaskUids.isEmpty();
            if (relevant) requestAll(QStringLiteral("sync"));
        });
    _busSub = TasksEventBus::instance().listen([this, alive = _alive](const TasksEventBus::EventPtr &e) {
        if (!*alive || !e) return;
        const AppEvent *ev = e.get();
        if (const auto *p = dynamic_cast<const TaskPropertiesUpdatedEvent *>(ev)) {
            // The list's own re-broadcast after merging a sync: the sync itself recounts.
            if (!p->isFromSync) requestAll(QStringLiteral("tasks"));
            return;
        }
        if (dynamic_cast<const MultipleTasksByUidUpdatedEvent *>(ev) ||
            dynamic_cast<const TaskListUpdatedEvent *>(ev) || dynamic_cast<const TaskCreatedEvent *>(ev) ||
            dynamic_cast<const TasksUpdatedFromProjectRemovedEvent *>(ev) ||
            dynamic_cast<const DeletedTaskUpdateEvent *>(ev))
            requestAll(QStringLiteral("tasks"));
    });
}

OverviewCounterCubit::~OverviewCounterCubit() {
    *_alive = false;
    // Waiters of a refresh that ends with the holder are let go on the next turn.
    for (auto &w : _waiters) QTimer::singleShot(0, [w] { w->open(); });
}

void OverviewCounterCubit::releaseWaiters() {
    // The list is emptied before the first latch opens, so a waiter that resumes inside open() and
    // registers again cannot disturb the loop.
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto &w : waiters) w->open();
}

void OverviewCounterCubit::requestAll(const QString &source) {
    auto job = requestTaskCounts(
            {TaskCountFilterType::byMarkers, TaskCountFilterType::byTags, TaskCountFilterType::byProjects}, source);
    async::detach(std::move(job), QStringLiteral("Overview counts"));
}

QCoro::Task<> OverviewCounterCubit::getTaskCounts(TaskCountFilterType type) {
    auto job = requestTaskCounts({type}, QStringLiteral("manual"));
    co_await std::move(job);
}

QCoro::Task<> OverviewCounterCubit::requestTaskCounts(std::vector<TaskCountFilterType> types, QString source) {
    if (isClosed()) co_return;
    // Also raised while a pass runs, which is how that pass learns that its numbers may be out of
    // date.
    ++_generation;
    // A kind already waiting is not queued twice: [byTags] plus a request for byTags and
    // byProjects becomes [byTags, byProjects].
    for (TaskCountFilterType t : types)
        if (std::find(_pending.begin(), _pending.end(), t) == _pending.end()) _pending.push_back(t);
    _source = source;
    const std::shared_ptr<bool> alive = _alive;
    if (_running) {
        // Served by the running refresh: wait for it to end.
        // Woken when it ends (or the holder closes or goes), not by polling the loop.
        auto done = std::make_shared<async::Latch>();
        _waiters.push_back(done);
        // Nothing of the cubit is used after this wait, because its destructor opens the latches
        // as well.
        co_await done->wait();
        co_return;
    }
    // Set before the loop starts, so that a request made during its first await joins it instead
    // of starting a second loop.
    _running = true;
    auto loop = refreshCounts();
    co_await std::move(loop);
}

QCoro::Task<> OverviewCounterCubit::refreshCounts() {
    const std::shared_ptr<bool> alive = _alive;
    bool first = true;
    while (*alive && !isClosed() && !_pending.empty()) {
        // Taking the kinds out of _pending separates this pass from requests that arrive during
        // its awaits; these fill the list again and bring another round.
        const std::vector<TaskCountFilterType> snapshot = _pending;
        _pending.clear();
        const quint64 generation = _generation;
        ++_passes;
        QStringList names;
        for (TaskCountFilterType t : snapshot) names << taskCountFilterTypeName(t);
        logger().debug(QStringLiteral("[OverviewCounterCubit] %1 source=%2 categories=%3")
                               .arg(first ? QStringLiteral("start") : QStringLiteral("repeat"), _source,
                                    names.join(QLatin1Char(','))));
        first = false;
        try {
            std::vector<std::pair<TaskCountFilterType, QHash<QString, qint64>>> counted;
            for (TaskCountFilterType t : snapshot) {
                auto count = _tasks->getTasksCountByFilter(t);
                QHash<QString, qint64> map = co_await std::move(count);
                // Checked before anything else after the await, since even isClosed() needs a
                // living cubit.
                if (!*alive) co_return;
                counted.emplace_back(t, std::move(map));
                // Once overtaken, the remaining kinds need not be counted, because the whole
                // snapshot is repeated anyway.
                if (isClosed() || _generation != generation) break;
            }
            if (isClosed()) break;
            // Example: a pass over projects starts at generation 5 and a request for tags raises
            // it to 6. The project counts are not published, and the next pass counts tags and
            // projects.
            if (_generation == generation) {
                // Kinds that were not part of this pass keep their earlier counts.
                OverviewCounterState s = state();
                for (auto &[t, map] : counted) {
                    if (t == TaskCountFilterType::byProjects) s.projectCounts = map;
                    if (t == TaskCountFilterType::byTags) s.tagCounts = map;
                    if (t == TaskCountFilterType::byMarkers) s.markerCounts = map;
                }
                emit(s);
            }
        } catch (const std::exception &e) {
            // A failed pass publishes nothing, not even the kinds it had counted. Unless a newer
            // request came in, it is not repeated until the next one.
            logger().error(QStringLiteral("Error refreshing task counts [OverviewCounterCubit]"), errorText(e));
        }
        if (!*alive) co_return;
        // A newer request arrived: count this pass's kinds again together with the new ones.
        if (!isClosed() && _generation != generation)
            for (TaskCountFilterType t : snapshot)
                if (std::find(_pending.begin(), _pending.end(), t) == _pending.end()) _pending.push_back(t);
    }
    if (!*alive) co_return;
    // Cleared before the waiters wake, so that one of them asking for another count starts a new
    // loop and does not wait for this ended one.
    _running = false;
    releaseWaiters();
}

void OverviewCounterCubit::onClosing() {
    // The raised generation makes a pass in flight stale and the emptied list gives the loop
    // nothing to repeat. The waiters are released here without waiting for that pass.
    ++_generation;
    _pending.clear();
    _syncSub = {};
    _busSub = {};
    releaseWaiters();
}

QString OverviewTabBarState::toString() const {
    auto map = [](const QMap<int, bool> &m) {
        QStringList parts;
        // Prints "true" for each key without reading the value, since withKey() stores no false
        // entries.
        for (auto it = m.begin(); it != m.end(); ++it) parts << QStringLiteral("%1: true").arg(it.key());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    };
    return QStringLiteral("OverviewTabBarState(activeTabIndex: %1, showBoards: %2, showTasksScreen: %3, "
                          "showSearchScreen: %4, showTagsAndColorsScreen: %5, showKanbanScreen: %6)")
            .arg(activeTabIndex)
            .arg(showBoards ? QStringLiteral("true") : QStringLiteral("false"), map(showTasksScreen),
                 map(showSearchScreen), showTagsAndColorsScreen ? QStringLiteral("true") : QStringLiteral("false"),
                 map(showKanbanScreen));
}

namespace overview_cubits_local {
// A closed screen loses its key instead of getting false. States then compare equal whether a tab
// was never opened or was opened and closed again.
QMap<int, bool> withKey(QMap<int, bool> m, bool on, int tab) {
    if (on) m.insert(tab, true);
    else m.remove(tab);
    return m;
}
} // namespace overview_cubits_local
using namespace overview_cubits_local;

void OverviewTabBarCubit::openKanbanScreen(bool open, int tab) {
    OverviewTabBarState s = state();
    s.showKanbanScreen = withKey(s.showKanbanScreen, open, tab);
    emit(s);
}
void OverviewTabBarCubit::openSearchScreen(bool open, int tab) {
    OverviewTabBarState s = state();
    s.showSearchScreen = withKey(s.showSearchScreen, open, tab);
    emit(s);
}
void OverviewTabBarCubit::updateShowTasksScreen(bool show, int tab) {
    OverviewTabBarState s = state();
    s.showTasksScreen = withKey(s.showTasksScreen, show, tab);
    // The tags and colours screen has one flag for all tabs, so showing or hiding a tab's tasks
    // screen closes it everywhere.
    s.showTagsAndColorsScreen = false;
    emit(s);
}
void OverviewTabBarCubit::openTagsAndColorsScreen(bool value) {
    OverviewTabBarState s = state();
    // Clears the tasks screens of every tab, also when value is false.
    s.showTasksScreen.clear();
    s.showTagsAndColorsScreen = value;
    emit(s);
}

} // namespace vel
