/*
 * Turns sync events, task events and direct calls into updates of the task-list tile, run one at a
 * time. Requests either mark a redraw as pending or queue a control step, then wait on the latch
 * of a single drain loop. That loop runs queued controls before a pending redraw, so a redraw
 * comes after the type or project changes queued ahead of it. A generation counter tells a running
 * redraw that newer requests have overtaken it. Callbacks and suspended steps share the alive
 * flag, which outlives the cubit and is checked before members are used again.
 */
#include "domain/cubit/tiles/tasklist_widget_cubit.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/models/elements/elements.h"
#include "domain/models/tasklist_widget/tasklist_widget_type_data.h"
#include "domain/stream/event_buses.h"

namespace vel {

TasklistWidgetCubit::TasklistWidgetCubit(SettingsService &settings, SyncService *sync, TasklistWidgetUpdater &updater,
                                         const UserStorage *users)
    : state::Cubit<TasklistWidgetState>(TasklistWidgetState{}), _settings(settings), _updater(updater) {
    // Without a sync service the tile still follows the task event bus; just this subscription is
    // left out.
    if (sync)
        _syncSub = sync->listenSyncEvents([this, alive = _alive](const SyncEvents &e) {
            if (!*alive) return;
            if (std::holds_alternative<SyncFinishedEvent>(e)) {
                detachRequest(requestTaskRefresh(QStringLiteral("sync-finished")));
                return;
            }
            const auto *c = std::get_if<DataChangedEvent>(&e);
            if (!c) return;
            // Other data changes are ignored here, but the sync-finished event requests a redraw
            // whatever was changed.
            if (!c->taskUids.isEmpty() || !c->deletedTaskUids.isEmpty() || c->contains(EntityType::tasks) ||
                c->contains(EntityType::projects) || c->contains(EntityType::tags) ||
                c->contains(EntityType::markers) || c->contains(EntityType::mainData))
                detachRequest(requestTaskRefresh(QStringLiteral("sync-data")));
        });
    _tasksSub = TasksEventBus::instance().listen([this, alive = _alive](const TasksEventBus::EventPtr &e) {
        if (!*alive || !e) return;
        const AppEvent *ev = e.get();
        if (const auto *p = dynamic_cast<const TaskPropertiesUpdatedEvent *>(ev)) {
            // A property change that came from sync requests nothing here; the sync listener above
            // has its own refresh requests.
            if (!p->isFromSync) detachRequest(requestTaskRefresh(QStringLiteral("tasks")));
            return;
        }
        if (dynamic_cast<const MultipleTasksByUidUpdatedEvent *>(ev) ||
            dynamic_cast<const TaskListUpdatedEvent *>(ev) || dynamic_cast<const TaskCreatedEvent *>(ev) ||
            dynamic_cast<const DeletedTaskUpdateEvent *>(ev) ||
            dynamic_cast<const TaskListFocusedChangedAppEvent *>(ev) ||
            dynamic_cast<const ReorderAllTasksUpdatedEvent *>(ev) ||
            dynamic_cast<const OverdueInTodayUpdatedEvent *>(ev)) {
            detachRequest(requestTaskRefresh(QStringLiteral("tasks")));
            return;
        }
        if (const auto *u = dynamic_cast<const EntityUpdatedEvent *>(ev)) {
            if (u->project) detachRequest(updateWidgetFromProjectRenamed(u->project->uid, u->project->name));
            return;
        }
        if (const auto *c = dynamic_cast<const CreateWidgetTypeUpdatedEvent *>(ev)) {
            detachRequest(updateCreateWidgetType(c->type));
            return;
        }
        if (const auto *t = dynamic_cast<const TaskListWidgetTypeUpdatedEvent *>(ev)) {
            // The chosenInSettings flag becomes the refresh argument: when it is false,
            // updateWidgetType replaces the event's data with the empty type.
            if (t->data) detachRequest(updateWidgetType(*t->data, t->chosenInSettings));
            return;
        }
        if (dynamic_cast<const AppLanguageUpdatedEvent *>(ev)) {
            detachRequest(updateWidgetTypeByLanguage());
            return;
        }
        if (const auto *r = dynamic_cast<const TasksUpdatedFromProjectRemovedEvent *>(ev))
            detachRequest(updateWidgetFromProjectRemoved(r->projectUid));
    });
    // The redraw at start-up needs a stored login and the today type; a setting that holds another
    // kind of value gives a null pointer and is skipped.
    if (users && users->readUserLogin()) {
        const SettingValue v = _settings.getParameter(SettingsArgument::tasklistWidgetType);
        const auto *d = std::get_if<TaskListWidgetTypeData>(&v);
        if (d && d->type == TaskListWidgetType::today) detachRequest(updateWidget());
    }
}

// The flag is cleared before the latch opens, so whatever the latch resumes already sees that the
// cubit is gone.
TasklistWidgetCubit::~TasklistWidgetCubit() {
    *_alive = false;
    if (_drain) _drain->open();
}

void TasklistWidgetCubit::detachRequest(QCoro::Task<> job) {
    async::detach(std::move(job), QStringLiteral("Task-list tile"));
}

// Completes when the whole drain run ends, which may include controls and redraws requested by
// others in the meantime.
QCoro::Task<> TasklistWidgetCubit::updateWidget() {
    auto job = requestTaskRefresh(QStringLiteral("manual"));
    co_await std::move(job);
}

QCoro::Task<> TasklistWidgetCubit::updateWidgetTypeByLanguage() {
    // The updater's language step has nothing to do on this platform: a redraw follows.
    auto job = queueControl(
            QStringLiteral("language"), []() -> QCoro::Task<> { co_return; }, true, true);
    co_await std::move(job);
}

// The strings are taken by value because the coroutine can be suspended long after the event that
// carried them is gone.
QCoro::Task<> TasklistWidgetCubit::updateWidgetFromProjectRenamed(QString projectUid, QString newName) {
    const std::shared_ptr<bool> alive = _alive;
    Work work = [this, alive, projectUid, newName]() -> QCoro::Task<> {
        auto read = _updater.getWidgetTypeData();
        const TaskListWidgetTypeData data = co_await std::move(read);
        // The type is read when the step runs, not when it is queued, so a type change queued
        // earlier already counts. A rename of a project the tile doesn't show ends here without a
        // redraw.
        if (!*alive || data.type != TaskListWidgetType::project || data.uid != projectUid) co_return;
        // This runs inside the drain: the redraw is only marked pending (awaiting the drain here
        // would wait for itself); the drain runs it after this step.
        if (!isClosed()) {
            ++_generation;
            _refreshPending = true;
            _source = QStringLiteral("project-renamed");
        }
        auto rename = _updater.updateWidgetFromProjectRenamed(projectUid, newName);
        co_await std::move(rename);
    };
    auto job = queueControl(QStringLiteral("project-renamed"), std::move(work), false, false);
    co_await std::move(job);
}

// Unlike a rename, a removal always outdates the running redraw and asks for a new one, whichever
// project the tile shows.
QCoro::Task<> TasklistWidgetCubit::updateWidgetFromProjectRemoved(QString projectUid) {
    Work work = [this, projectUid]() -> QCoro::Task<> {
        auto job = _updater.updateWidgetFromProjectRemoved(projectUid);
        co_await std::move(job);
    };
    auto job = queueControl(QStringLiteral("project-removed"), std::move(work), true, true);
    co_await std::move(job);
}

QCoro::Task<> TasklistWidgetCubit::updateCreateWidgetType(int kind) {
    Work work = [this, kind]() -> QCoro::Task<> {
        auto job = _updater.updateCreateWidgetType(kind);
        co_await std::move(job);
    };
    auto job = queueControl(QStringLiteral("create-type"), std::move(work), false, false);
    co_await std::move(job);
}

QCoro::Task<> TasklistWidgetCubit::updateWidgetType(TaskListWidgetTypeData data, bool refresh) {
    if (!refresh) {
        // Signing out: the tile is emptied and a pending redraw dropped.
        _refreshPending = false;
        data = TaskListWidgetTypeData{TaskListWidgetType::empty, std::nullopt, QStringLiteral("empty")};
    }
    // The setting is stored before the updater is told. If storing throws, safeWidgetUpdate logs
    // it and the updater call is skipped. The alive check is needed because the cubit may be
    // destroyed during the write.
    Work work = [this, alive = _alive, data]() -> QCoro::Task<> {
        auto store = _settings.updateParameter(SettingsArgument::tasklistWidgetType, SettingValue(data));
        co_await std::move(store);
        if (!*alive) co_return;
        auto job = _updater.updateWidgetType(data);
        co_await std::move(job);
    };
    auto job = queueControl(QStringLiteral("type"), std::move(work), true, refresh);
    co_await std::move(job);
}

// Requests collapse into one flag. If three arrive while a redraw of generation 5 runs, the
// counter reaches 8, that redraw is outdated, and one rerun with generation 8 serves all three
// callers.
QCoro::Task<> TasklistWidgetCubit::requestTaskRefresh(QString source) {
    if (isClosed()) co_return;
    ++_generation;
    _refreshPending = true;
    _source = source;
    auto job = startDrain();
    co_await std::move(job);
}

// With invalidateTasks a redraw in progress becomes outdated at once; without it, that redraw
// stays current and the control simply runs after it.
QCoro::Task<> TasklistWidgetCubit::queueControl(QString label, Work work, bool invalidateTasks, bool refreshTasks) {
    if (isClosed()) co_return;
    if (invalidateTasks) ++_generation;
    _controls.emplace_back(label, std::move(work));
    if (refreshTasks) {
        _refreshPending = true;
        _source = label;
    }
    auto job = startDrain();
    co_await std::move(job);
}

// Joins the running drain or starts one. The local latch pointer matters: a drain that finishes
// without suspending has already reset _drain by the time detach returns.
QCoro::Task<> TasklistWidgetCubit::startDrain() {
    std::shared_ptr<async::Latch> done = _drain;
    if (!done) {
        done = std::make_shared<async::Latch>();
        _drain = done;
        auto loop = drain(done);
        async::detach(std::move(loop), QStringLiteral("Task-list tile drain"));
    }
    if (done->isOpen()) co_return;
    auto waiting = done->wait();
    co_await waiting;
}

// Work is held by value because a coroutine lambda reads its captures from the lambda object,
// which must live until the job ends. A caught exception is logged, so the drain goes on with the
// next entry.
QCoro::Task<> TasklistWidgetCubit::safeWidgetUpdate(Work work) {
    try {
        auto job = work();
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Не удалось обновить виджет задач"), errorText(e));
    }
}

QCoro::Task<> TasklistWidgetCubit::drain(std::shared_ptr<async::Latch> done) {
    const std::shared_ptr<bool> alive = _alive;
    bool first = true;
    while (*alive && !isClosed() && (!_controls.empty() || _refreshPending)) {
        if (!_controls.empty()) {
            // The entry leaves the queue before the await, since new controls may be added or the
            // queue cleared while the step is suspended.
            std::pair<QString, Work> entry = std::move(_controls.front());
            _controls.pop_front();
            logger().debug(QStringLiteral("Widget control: ") + entry.first);
            _controlsRun << entry.first;
            auto step = safeWidgetUpdate(std::move(entry.second));
            co_await std::move(step);
            continue;
        }
        // Cleared before the redraw, not after it, so that a request arriving during the await
        // sets it again and causes another pass.
        _refreshPending = false;
        const quint64 generation = _generation;
        logger().debug(QStringLiteral("Widget refresh %1: %2")
                               .arg(first ? QStringLiteral("start") : QStringLiteral("rerun"), _source));
        first = false;
        ++_redraws;
        std::function<bool()> isCurrent = [this, alive, generation] {
            return *alive && !isClosed() && _generation == generation;
        };
        Work redraw = [this, isCurrent]() { return _updater.updateWidget(isCurrent); };
        auto step = safeWidgetUpdate(std::move(redraw));
        co_await std::move(step);
    }
    // The cubit's members no longer exist here; only the latch, which this coroutine co-owns, may
    // be touched.
    if (!*alive) {
        done->open();
        co_return;
    }
    _refreshPending = false;
    _controls.clear();
    // Reset before opening: a resumed waiter that makes a new request must find no drain and start
    // its own, not join this finished one.
    _drain.reset();
    done->open();
}

// A step already running is not interrupted; its redraw check turns false, and the drain finds
// nothing left to do when the step returns.
void TasklistWidgetCubit::onClosing() {
    ++_generation;
    _refreshPending = false;
    _controls.clear();
    _syncSub = {};
    _tasksSub = {};
}

} // namespace vel
