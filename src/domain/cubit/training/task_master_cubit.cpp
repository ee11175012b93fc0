/*
 * Holds the picker state for one category of template tasks and turns the selected rows into
 * stored tasks. loadCategory builds the rows, and the selection and edit methods each copy the
 * loaded state, change the copy and emit it, doing nothing when no category is loaded. createTasks
 * works on a snapshot of that state: it builds the requests, stores them as one batch, announces
 * the outcome on the event bus and as a state, then syncs. Loaded and outcome states draw their
 * numbers from one shared counter.
 */
#include "domain/cubit/training/task_master_cubit.h"

#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/training_service/training_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/stream/event_buses.h"

namespace vel {

QString TaskMasterState::toString() const {
    if (const auto *l = loaded())
        return QStringLiteral("LoadedTaskMasterState(category: %1, items: %2, selected: %3)")
                .arg(int(l->category))
                .arg(l->items.size())
                .arg(l->selectedUids.size());
    if (const auto *o = outcome())
        return QStringLiteral("ShowSnackBarState(isSuccess: %1, created: %2)")
                .arg(o->isSuccess ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(o->createdUids.size());
    return QStringLiteral("TaskMasterInitialState()");
}

TaskMasterCubit::TaskMasterCubit(TrainingService &batch, SettingsService &settings, TasksService &tasks,
                                 UserStorage &users, SyncService &sync)
    : state::Cubit<TaskMasterState>(TaskMasterState{TaskMasterInitialState{}}), _batch(batch), _sync(sync),
      _settings(settings), _tasks(tasks), _users(users) {}

// Stamps a fresh serial on the state, so two emissions with the same rows and selection still
// carry different numbers.
void TaskMasterCubit::emitLoaded(LoadedTaskMasterState next) {
    next.serial = ++_serial;
    emit(TaskMasterState{std::move(next)});
}

void TaskMasterCubit::loadCategory(TaskMasterCategory category) {
    LoadedTaskMasterState s;
    s.category = category;
    s.title = TaskMasterData::title(category);
    // Read once, so all rows of the category are built from the same moment.
    const QDateTime now = Clock::instance().now();
    for (const TaskMasterItem &item : TaskMasterData::items(category)) s.items.push_back(item.toTaskElement(now));
    emitLoaded(std::move(s));
}

void TaskMasterCubit::toggleItem(const QString &uid) {
    const auto *l = state().loaded();
    if (!l) return;
    LoadedTaskMasterState s = *l;
    // removeOne returns false when the uid was not selected, and only then is it added; a second
    // toggle therefore undoes the first.
    if (!s.selectedUids.removeOne(uid)) s.selectedUids.push_back(uid);
    emitLoaded(std::move(s));
}

void TaskMasterCubit::selectAll() {
    const auto *l = state().loaded();
    if (!l) return;
    LoadedTaskMasterState s = *l;
    s.selectedUids.clear();
    for (const TaskElement &t : s.items) s.selectedUids.push_back(t.uid);
    emitLoaded(std::move(s));
}

void TaskMasterCubit::clearSelection() {
    const auto *l = state().loaded();
    if (!l) return;
    LoadedTaskMasterState s = *l;
    s.selectedUids.clear();
    emitLoaded(std::move(s));
}

// Applies the change to the row with this uid in a copy of the loaded state. An unknown uid
// changes no row, but a state with a new serial is still emitted.
void TaskMasterCubit::edit(const QString &uid, const std::function<void(TaskElement &)> &change) {
    const auto *l = state().loaded();
    if (!l) return;
    LoadedTaskMasterState s = *l;
    for (TaskElement &t : s.items)
        if (t.uid == uid) change(t);
    emitLoaded(std::move(s));
}

void TaskMasterCubit::selectRepeat(const RepeatInfo &repeat, const QString &uid) {
    edit(uid, [&](TaskElement &t) { t.repeatInfo = repeat; });
}

void TaskMasterCubit::selectDate(std::optional<QDateTime> termBegin, std::optional<QDateTime> termEnd,
                                 const QString &uid) {
    edit(uid, [&](TaskElement &t) {
        // An absent bound keeps the row's present value, so either end can be moved alone.
        if (termBegin) t.termBegin = *termBegin;
        if (termEnd) t.termEnd = *termEnd;
    });
}

void TaskMasterCubit::selectProject(const ProjectElement &project, const QString &uid) {
    edit(uid, [&](TaskElement &t) {
        t.projectUid = project.uid;
        t.projectName = project.name;
    });
}

void TaskMasterCubit::revertProject(const QString &uid) {
    edit(uid, [](TaskElement &t) {
        t.projectUid.clear();
        t.projectName.clear();
    });
}

QCoro::Task<> TaskMasterCubit::createTasks() {
    // Taken before the first suspension: the cubit may be gone when a co_await resumes, so the
    // flag is checked before members are touched again.
    const auto alive = lifetime();
    const auto *l = state().loaded();
    if (!l) co_return;
    // A copy, because the state can be replaced while the coroutine is suspended, which would
    // leave the pointer unusable.
    const LoadedTaskMasterState batch = *l;
    QList<TaskElement> rows;
    // Walks the items rather than the selection, so tasks are created in list order whatever order
    // they were ticked in.
    for (const TaskElement &t : batch.items)
        if (batch.isSelected(t.uid)) rows.push_back(t);
    const QString login = _users.readUserLogin().value_or(QString());
    const QString projectUid = Uuids::randomUpper();
    bool needsProject = false;
    // One new project serves every row without its own. With three rows of which one has a
    // project, the other two share projectUid; if all have one, no project uid or title is passed
    // on.
    for (const TaskElement &t : rows) needsProject = needsProject || t.projectUid.isEmpty();
    QStringList created;
    bool ok = true;
    try {
        const SettingValue top = _settings.getParameter(SettingsArgument::addTaskToBegin);
        const bool atTop = std::holds_alternative<qint64>(top) && std::get<qint64>(top) == 1;
        QList<CreateTaskRequest> requests;
        if (!rows.isEmpty()) {
            auto read = _tasks.getOrderForNewTask(atTop, login);
            double order = co_await std::move(read);
            if (!*alive) co_return;
            for (const TaskElement &row : rows) {
                CreateTaskRequest r;
                r.login = login;
                r.uid = Uuids::randomUpper();
                r.parentUid = row.parentUid;
                r.name = row.name;
                r.termBegin = row.termBegin;
                r.termEnd = row.termEnd;
                if (row.repeatInfo) r.series = *row.repeatInfo;
                // The flag is dropped from the series, leaving just the other values of the rule
                // in the request.
                r.series.remove(QStringLiteral("isRepeated"));
                r.projectUid = row.projectUid.isEmpty() ? projectUid : row.projectUid;
                r.orderNew = order;
                // Only the first order is read; the rest are counted from it. Starting at 5, three
                // rows get 5, 4, 3 at the top, or 5, 6, 7 otherwise.
                order += atTop ? -1.0 : 1.0;
                requests.push_back(r);
                created << r.uid;
            }
        }
        auto write = _batch.createTasks(requests, login, needsProject ? projectUid : QString(),
                                        needsProject ? batch.title : QString());
        ok = co_await std::move(write);
        if (!*alive) co_return;
        // The uids were collected before the write, so they must be dropped when it reports
        // failure.
        if (!ok) created.clear();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method createTasks() [TaskMasterCubit]"), errorText(e));
        ok = false;
        created.clear();
    }
    // Needed again here because an exception thrown out of a co_await skips the checks inside the
    // try block.
    if (!*alive) co_return;
    // Listeners hear only of what exists: a failed batch stored nothing.
    auto &bus = TasksEventBus::instance();
    if (ok) bus.fire<ProjectPickerUpdatedEvent>();
    // Fired on failure too, then with an empty list of created uids.
    bus.fire<MultipleTasksByUidUpdatedEvent>(created, QStringList{});
    if (ok) bus.fire<MasterTaskCreatedEvent>();
    // Emitted before the sync, so the outcome shown depends on local storing alone and doesn't
    // wait for the server.
    emit(TaskMasterState{ShowSnackBarState{ok, created, ++_serial}});
    if (!ok) co_return;
    // What was stored goes to the server; a failed sync is only logged, the tasks stay stored and
    // go with the next one.
    SyncService &sync = _sync;
    // From here on only locals and the logger are used, so no lifetime check is needed after this
    // await.
    try {
        SyncRequest request;
        auto job = sync.sync(request);
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[TaskMaster] sync after creating tasks failed"), errorText(e));
    }
}

} // namespace vel
