/*
 * Keeps the shown trees of projects and tags and the list of colour markers in step with what the
 * services store. Events added by views, the sync service and the task event bus run as coroutines
 * that call a service, queue a reload and then ask for a sync. Collapse flags and drops are shown
 * before they are written: flags wait in a pending map that is laid over reloaded trees, and drops
 * are counted so that a read begun before one cannot put the old order back. After a co_await the
 * holder may have been destroyed, so emit.isGone() or the shared alive flag is checked before its
 * members are used again.
 */
#include "domain/bloc/organisation/organisation_blocs.h"

#include "core/extensions/string_extension.h"
#include "core/utils/logger/logger.h"
#include "domain/models/change_project_owner/change_project_owner_request.h"
#include "domain/bloc/organisation/order_moves.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"

#include <algorithm>

namespace vel {

namespace {

// Without a sync service this completes at once, so handlers can call it unconditionally. A
// failure of the sync is thrown to the caller, which has to catch it.
QCoro::Task<> requestSync(std::shared_ptr<SyncService> sync) {
    if (!sync) co_return;
    auto job = sync->sync(SyncRequest{});
    co_await std::move(job);
}

// A sync started without waiting for it (after a drop); its failure is logged.
void syncInBackground(std::shared_ptr<SyncService> sync, QString after) {
    // The pointer and the text are passed as parameters, not captured: the lambda object dies at
    // the end of this statement, while the coroutine keeps its own copies of the parameters until
    // it finishes. Nobody awaits the task, so exceptions have to be caught inside it.
    [](std::shared_ptr<SyncService> s, QString what) -> QCoro::Task<> {
        try {
            auto job = requestSync(s);
            co_await std::move(job);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Ошибка фоновой синхронизации после ") + what, QString::fromUtf8(e.what()));
        }
    }(std::move(sync), std::move(after));
}

// Flattening first finds favourites at any depth. Own projects come before shared ones, so when a
// uid is in both trees the own copy is kept and the shared one is skipped.
QList<ProjectElement> favoritesOf(const QList<ProjectElement> &own, const QList<ProjectElement> &shared) {
    QList<ProjectElement> all = orders::flattenProjects(own) + orders::flattenProjects(shared);
    QList<ProjectElement> out;
    QSet<QString> seen;
    // Taken by value, because the children are cleared below and the trees must keep theirs. The
    // favourites form a flat list in which each project stands alone.
    for (ProjectElement p : all) {
        if (!p.favorite || seen.contains(p.uid)) continue;
        seen.insert(p.uid);
        p.children.clear();
        out.push_back(p);
    }
    // Stable, so favourites with equal orders keep their tree order: with A=2, B=1 and C=1 in tree
    // order the result is B, C, A.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.favoriteOrder < b.favoriteOrder; });
    return out;
}

// Lays collapse flags that are not yet stored over a tree just read, so that a reload does not
// flip an item back to its stored flag. The hash has no defined order, which does not matter here:
// it holds one value per uid, and each pass changes the flag of a single item.
template <class T>
QList<T> applyPendingTo(QList<T> tree, const QHash<QString, bool> &pending,
                        QList<T> (*with)(const QList<T> &, const QString &, bool)) {
    for (auto it = pending.begin(); it != pending.end(); ++it) tree = with(tree, it.key(), it.value());
    return tree;
}

// Writes the newest collapse flag of one item until none is pending: at most one writer runs
// per item, and a value set while a write runs is written by the next pass.
struct CollapseWrites {
    // Shared with the holder, whose destructor sets it to false. The two raw pointers below may be
    // used only while it is true.
    std::shared_ptr<bool> alive;
    // The newest flag wanted for each uid. It belongs to the holder, and an entry stays until that
    // value has been written and synced.
    QHash<QString, bool> *pending;
    // Uids that have a running writer. The holder inserts the uid before it starts the writer, and
    // the writer removes it at its end.
    QSet<QString> *inFlight;
    // Stores one flag through the service of projects or tags. It must not rely on the holder,
    // which can go while the write runs.
    std::function<QCoro::Task<>(QString, bool)> write;
    std::shared_ptr<SyncService> sync;
    QString errorText;
};

// Takes its arguments by value, since they must outlive the caller's frame across the awaits. Each
// pass takes the newest flag, writes it, syncs, and then decides whether the entry is settled.
QCoro::Task<> persistCollapsed(CollapseWrites w, QString uid) {
    auto alive = w.alive;
    try {
        while (*alive && w.pending->contains(uid)) {
            // A snapshot: the entry can change during the two awaits below, and the end of the
            // pass compares against what was really written.
            const bool v = w.pending->value(uid);
            auto job = w.write(uid, v);
            co_await std::move(job);
            // The pending map may have been destroyed with the holder during the write, so it must
            // not be touched before this check. The same holds after the sync.
            if (!*alive) co_return;
            auto s = requestSync(w.sync);
            co_await std::move(s);
            if (!*alive) co_return;
            // The entry goes only if it still holds the value just written. Suppose true is being
            // written and the user expands the item again: the map now holds false, the entry
            // stays, and the next pass writes false. Removing it without the comparison would lose
            // that last change.
            if (w.pending->contains(uid) && w.pending->value(uid) == v) w.pending->remove(uid);
        }
    } catch (const std::exception &e) {
        logger().error(w.errorText, QString::fromUtf8(e.what()));
    }
    // Also reached after an exception, which may have been thrown after the holder was destroyed.
    if (!*alive) co_return;
    w.inFlight->remove(uid);
    if (w.pending->contains(uid)) {
        w.inFlight->insert(uid);
        persistCollapsed(w, uid);
    }
}

// A drop on a list the holder has not read yet (a view shows it from its own read or from the
// last session): the list is read first, so that the drop is not lost. False when it could not be.
template <class Loaded, class Holder, class State>
QCoro::Task<bool> loadedForDrop(Holder &holder, state::Emitter<State> &emit, std::function<QCoro::Task<>()> read) {
    // The usual case: the list is already loaded and nothing is read. Error and initial states
    // both lead to a read.
    if (std::holds_alternative<Loaded>(holder.state())) co_return true;
    auto first = read();
    co_await std::move(first);
    // isGone() has to come first, because holder is a reference and may no longer exist after the
    // read. A read can also end without a loaded state, for instance when it failed, and then the
    // drop is given up.
    co_return !emit.isGone() && std::holds_alternative<Loaded>(holder.state());
}

} // namespace

// ---- DropWrites ---------------------------------------------------------------------------

DropWrites::DropWrites(std::function<void()> reload) { _counts->reload = std::move(reload); }

// A Write may outlive this object, because both share the counts. Clearing the callbacks means
// that a write ending later still counts down but calls nothing that belonged to the destroyed
// holder.
DropWrites::~DropWrites() {
    _counts->reload = nullptr;
    _counts->waiters.clear();
}

// Two counters with different lives: running falls again when the write ends, while shown is not
// lowered there. So a read can tell that a drop came and went entirely while it was under way.
DropWrites::Write::Write(std::shared_ptr<Counts> counts) : _counts(std::move(counts)) {
    ++_counts->running;
    ++_counts->shown;
}

// Ends the write once: the first call empties _counts, and a later one returns at the top. Only
// the last of several overlapping writes goes on to the callbacks, so with two running the first
// end lowers the count to 1 and returns.
void DropWrites::Write::end() {
    if (!_counts) return;
    // The local pointer keeps the counts alive even if a callback below destroys their owner.
    const std::shared_ptr<Counts> c = std::exchange(_counts, nullptr);
    if (--c->running > 0) return;
    // The waiters are taken out before anything is called, and the flag is cleared before the
    // reload. A callback may start another write or queue another waiter, and those must wait for
    // the next end instead of being mixed into this round.
    const auto waiters = std::exchange(c->waiters, {});
    if (std::exchange(c->heldBack, false) && c->reload) c->reload();
    for (const auto &again : waiters) again();
}

// Decides whether a list read since mark may be shown. Say the mark was 3 and a drop raised shown
// to 4: if its write still runs, the list is refused and a reload is noted for end(); if the write
// is already over, the reload is asked for at once. Either way the caller must drop its list when
// this returns false.
bool DropWrites::mayShow(quint64 mark) {
    if (_counts->running == 0 && _counts->shown == mark) return true;
    // A flag and not a counter: however many reads are refused during the writes, one reload
    // follows them.
    if (_counts->running > 0) _counts->heldBack = true;
    else if (_counts->reload) _counts->reload();
    return false;
}

// The same test for a caller that brings its own way to read again. Each refused caller is queued
// separately and called once when the last write ends, or right here if no write is running.
bool DropWrites::mayShow(quint64 mark, std::function<void()> again) {
    if (_counts->running == 0 && _counts->shown == mark) return true;
    if (_counts->running > 0) _counts->waiters.push_back(std::move(again));
    else again();
    return false;
}

// ---- ProjectsBloc -------------------------------------------------------------------------

ProjectsBloc::ProjectsBloc(std::shared_ptr<ProjectsService> projects, std::shared_ptr<SyncService> sync,
                           std::shared_ptr<TasksService> tasks, std::shared_ptr<UserStorage> users,
                           ProjectBlocType type, std::shared_ptr<UserService> userService)
    : Bloc(InitialProjectState{}), _projects(std::move(projects)), _sync(std::move(sync)), _tasks(std::move(tasks)),
      _users(std::move(users)), _type(type), _userService(std::move(userService)) {
    // When the service answers false this is logged and the steps below still run. The reload is
    // queued before the sync is awaited, so the new project does not have to wait for the sync to
    // appear, and the bus event lets project pickers read their list again.
    on<AddProjectEvent>([this](const AddProjectEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _projects->addProject(e.color, e.users, e.favorite, e.isQuiet, cleanedText(e.name), e.parentUid);
            if (!co_await std::move(job)) logger().warning(QStringLiteral("Database not updated"));
            if (emit.isGone()) co_return;
            add(LoadProjectsEvent{});
            TasksEventBus::instance().fire<ProjectPickerUpdatedEvent>();
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &ex) {
            logger().error(QStringLiteral("Error with method _addProject [ProjectsBloc]"),
                           QString::fromUtf8(ex.what()));
        }
    });
    // As with adding, a refusal is logged and the list is reloaded and synced all the same, so the
    // view ends up with what is stored.
    on<LeaveFromProjectEvent>(
            [this](const LeaveFromProjectEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
                try {
                    auto job = _projects->leaveSharedProject(e.uid);
                    if (!co_await std::move(job)) logger().warning(QStringLiteral("Can not leave project"));
                    if (emit.isGone()) co_return;
                    add(LoadProjectsEvent{});
                    auto s = requestSync(_sync);
                    co_await std::move(s);
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Error with method _leaveFromProject() [ProjectsBloc]"),
                                   QString::fromUtf8(ex.what()));
                }
            });
    // Reports through the optional done callback instead of a state: true for error code 0, false
    // for another code, an exception, or a missing session, login or user service. After the await
    // neither the holder nor emit is used, so no isGone() check is needed. Nothing is reloaded
    // here.
    on<ChangeProjectOwnerEvent>(
            [this](const ChangeProjectOwnerEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
                try {
                    const std::optional<QString> session = _users ? _users->readSessionId() : std::nullopt;
                    const std::optional<QString> login = _users ? _users->readUserLogin() : std::nullopt;
                    if (!session || !login || !_userService) {
                        if (e.done) e.done(false);
                        co_return;
                    }
                    ChangeProjectOwnerRequest request;
                    request.sessionUid = *session;
                    request.login = *login;
                    request.password = _users->readUserPassword();
                    request.uidPrj = e.projectUid;
                    request.emailNewOwner = e.newOwner.email;
                    auto job = _userService->changeProjectOwner(request.toJson());
                    const ReturnCodeResult answer = co_await std::move(job);
                    if (answer.errorCode == 0) logger().info(QStringLiteral("Владелец проекта изменен"));
                    if (e.done) e.done(answer.errorCode == 0);
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Error with method _changeProjectOwner() [ProjectsBloc]"),
                                   QString::fromUtf8(ex.what()));
                    if (e.done) e.done(false);
                }
            });
    on<LoadProjectsEvent>([this](const LoadProjectsEvent &, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
        auto job = load(emit);
        co_await std::move(job);
    });
    // Builds the picker's three groups: 0 holds the favourites from any depth as a flat sorted
    // list, 1 the own projects and 2 the shared ones. Without a login nothing is emitted, since
    // own and shared cannot be told apart.
    on<GetAllProjectsEvent>([this](const GetAllProjectsEvent &, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _projects->loadAllProjects();
            const QList<ProjectElement> all = co_await std::move(job);
            if (emit.isGone()) co_return;
            const auto login = _users ? _users->readUserLogin() : std::nullopt;
            if (!login) co_return;
            QMap<int, QList<ProjectElement>> groups;
            QList<ProjectElement> favorites;
            for (ProjectElement p : orders::flattenProjects(all))
                if (p.favorite) {
                    p.children.clear();
                    favorites.push_back(p);
                }
            std::stable_sort(favorites.begin(), favorites.end(),
                             [](const auto &a, const auto &b) { return a.favoriteOrder < b.favoriteOrder; });
            groups.insert(0, favorites);
            QList<ProjectElement> own, shared;
            // Only top-level projects are sorted into groups, and their children go with them. A
            // project that is neither created by nor shared with this login is left out of groups
            // 1 and 2, though it can still be among the favourites.
            for (const ProjectElement &p : all) {
                if (p.emailCreator == *login) own.push_back(p);
                else if (p.emails && p.emails->split(QStringLiteral("..")).contains(*login)) shared.push_back(p);
            }
            groups.insert(1, own);
            groups.insert(2, shared);
            emit(AllProjectsLoadedState{groups});
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Error with method _getAllProjectElements() [ProjectsBloc]"),
                           QString::fromUtf8(e.what()));
        }
    });
    // Stops when the service answers false, so other holders are not told of a change that was not
    // stored. On success the bus event carries a copy of the project, and the reload and the sync
    // follow.
    on<UpdateProjectEvent>([this](const UpdateProjectEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
        try {
            const auto login = _users ? _users->readUserLogin() : std::nullopt;
            if (!login) co_return;
            auto job = _projects->updateProject(e.project, *login);
            if (!co_await std::move(job)) {
                if (emit.isGone()) co_return;
                logger().warning(QStringLiteral("Database not updated"));
                co_return;
            }
            if (emit.isGone()) co_return;
            auto entity = std::make_shared<EntityUpdatedEvent>();
            entity->project = std::make_shared<const ProjectElement>(e.project);
            TasksEventBus::instance().fire(entity);
            add(LoadProjectsEvent{});
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &ex) {
            logger().error(QStringLiteral("Error with method _updateProject [ProjectsBloc]"),
                           QString::fromUtf8(ex.what()));
        }
    });
    on<DeleteProjectEvent>([this](const DeleteProjectEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _projects->deleteProject(e.uid);
            if (!co_await std::move(job)) logger().warning(QStringLiteral("Can not delete project"));
            if (emit.isGone()) co_return;
            // Tasks that pointed to the project are changed as well and announced on the bus
            // together with its uid. Without a login or a tasks service this step is skipped, and
            // the reload and the sync still follow.
            if (const auto login = _users ? _users->readUserLogin() : std::nullopt; login && _tasks) {
                auto removeJob = _tasks->removeProjectFromTasks(e.uid, *login);
                const QList<TaskElement> changed = co_await std::move(removeJob);
                if (emit.isGone()) co_return;
                std::vector<std::shared_ptr<const TaskElement>> tasks;
                for (const auto &t : changed) tasks.push_back(std::make_shared<const TaskElement>(t));
                TasksEventBus::instance().fire<TasksUpdatedFromProjectRemovedEvent>(std::move(tasks), e.uid);
            }
            add(LoadProjectsEvent{});
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &ex) {
            logger().error(QStringLiteral("Error with method _deleteProject() [ProjectsBloc]"),
                           QString::fromUtf8(ex.what()));
        }
    });
    // Shows the new flag at once and leaves the storing to a writer that runs on its own. The uid
    // may be in either tree, so both are passed through; the favourites carry no children and stay
    // as they are.
    on<UpdateProjectCollapsedEvent>(
            [this](const UpdateProjectCollapsedEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
                try {
                    // Recorded before anything else: a load that finishes during the write lays
                    // this value over its trees, and a writer already running for the uid picks it
                    // up in its next pass.
                    _pending.insert(e.uid, e.collapsed);
                    if (const auto *loaded = std::get_if<LoadedProjectsState>(&state())) {
                        LoadedProjectsState next = *loaded;
                        next.projects = orders::withProjectCollapsed(next.projects, e.uid, e.collapsed);
                        next.sharedProjects = orders::withProjectCollapsed(next.sharedProjects, e.uid, e.collapsed);
                        emit(next);
                    }
                    if (!_inFlight.contains(e.uid)) {
                        // Must come before the call. The writer removes the uid when it ends, so
                        // if it finished without suspending, an insert made afterwards would stay
                        // in the set and no later flag of this item would get a writer.
                        _inFlight.insert(e.uid);
                        persistCollapsed(e.uid);
                    }
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Error with method _updateProjectCollapsed() [ProjectsBloc]"),
                                   QString::fromUtf8(ex.what()));
                }
                // Nothing above is awaited, so this statement is what makes the lambda a
                // coroutine. Without it the function would end without returning its Task.
                co_return;
            });
    // Shows the new tree first and stores it afterwards; if the service answers false, the stored
    // trees are read again. Each drop computes its positions from the state the previous one left
    // behind, hence the Sequential registration.
    on<DropProjectEvent>(
            [this](const DropProjectEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
                try {
                    auto ready = loadedForDrop<LoadedProjectsState>(*this, emit, [this, &emit] { return load(emit); });
                    const bool haveTrees = co_await std::move(ready);
                    if (emit.isGone() || !haveTrees) co_return;
                    // Looked up after the await, because the state may have been replaced during
                    // the read. The pointer leads into the current state, so what is needed must
                    // be copied before the next emit.
                    const auto *loaded = std::get_if<LoadedProjectsState>(&state());
                    // Only the own tree is searched. A uid that exists just among the shared
                    // projects is unknown here, so the drop changes nothing.
                    auto drop = orders::dropProject(loaded->projects, e.selectedItemUID, e.parentUid, e.insertPos);
                    if (!drop) co_return;
                    LoadedProjectsState next = *loaded;
                    next.projects = drop->projects;
                    emit(next);
                    // Counted right after the emit, with no suspension between them. A load that
                    // began earlier now finds a different mark and cannot bring the old order
                    // back.
                    DropWrites::Write writing = _drops.shown();
                    // A stored drop still asks for its sync when the holder went meanwhile.
                    std::shared_ptr<SyncService> sync = _sync;
                    auto job = _projects->moveProjectWithNormalizedOrders(drop->target, e.parentUid, drop->changed,
                                                                          e.selectedItemUID);
                    if (!co_await std::move(job)) {
                        if (emit.isGone()) co_return;
                        // Has to happen before the reload: while this write counts as running,
                        // mayShow() would refuse the trees that load() reads, and the unsaved
                        // order would stay on screen.
                        writing.end();
                        logger().warning(
                                QStringLiteral("Не удалось сохранить положение проекта после DropProjectEvent"));
                        auto reload = load(emit, QStringLiteral("Ошибка восстановления проектов после DragAndDrop"));
                        co_await std::move(reload);
                        co_return;
                    }
                    syncInBackground(sync, QStringLiteral("DropProjectEvent"));
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Ошибка обработки DropProjectEvent"), QString::fromUtf8(ex.what()));
                }
            },
            state::Transformer::Sequential);
    // Follows the same path as a tree drop, but touches only the flat list of favourites; the
    // trees in the state are kept. Only the favourites whose order changed are written, and those
    // orders are doubles.
    on<DropFavoriteProjectEvent>(
            [this](const DropFavoriteProjectEvent &e, state::Emitter<ProjectsState> &emit) -> QCoro::Task<> {
                try {
                    auto ready = loadedForDrop<LoadedProjectsState>(*this, emit, [this, &emit] { return load(emit); });
                    const bool haveTrees = co_await std::move(ready);
                    if (emit.isGone() || !haveTrees) co_return;
                    const auto *loaded = std::get_if<LoadedProjectsState>(&state());
                    auto drop = orders::dropFavorite(loaded->favorites, e.selectedItemUID, e.insertPos);
                    if (!drop) co_return;
                    LoadedProjectsState next = *loaded;
                    next.favorites = drop->favorites;
                    // After this emit loaded must not be used, as the state it points into has
                    // been replaced. What is written below comes from drop, which is a separate
                    // value.
                    emit(next);
                    DropWrites::Write writing = _drops.shown();
                    std::shared_ptr<SyncService> sync = _sync;
                    auto job = _projects->updateFavoriteProjectOrders(drop->changed);
                    if (!co_await std::move(job)) {
                        if (emit.isGone()) co_return;
                        writing.end();
                        logger().warning(QStringLiteral(
                                "Не удалось сохранить порядок избранных проектов после DropFavoriteProjectEvent"));
                        auto reload = load(emit, QStringLiteral("Ошибка восстановления проектов после DragAndDrop"));
                        co_await std::move(reload);
                        co_return;
                    }
                    syncInBackground(sync, QStringLiteral("DropFavoriteProjectEvent"));
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Error with method _dragAndDropFavorite() [ProjectsBloc]"),
                                   QString::fromUtf8(ex.what()));
                }
            },
            state::Transformer::Sequential);

    // Projects are reloaded when a sync changed projects and also whenever a sync finishes, even
    // if it brought no project data. Tags and markers below react to changed data alone. Without a
    // sync service there is no subscription.
    if (_sync)
        _syncSub = _sync->listenSyncEvents([this](const SyncEvents &event) {
            if (const auto *changed = std::get_if<DataChangedEvent>(&event);
                changed && changed->contains(EntityType::projects))
                add(LoadProjectsEvent{});
            else if (std::holds_alternative<SyncFinishedEvent>(event)) add(LoadProjectsEvent{});
        });
    // The picker event reaches all project holders on the bus, and those of another type ignore
    // it. That is how a project added by one holder appears in a picker owned by another. The two
    // task events reload the trees, which also reads the unread uids anew.
    _busSub = TasksEventBus::instance().listen([this](const EventBus<AppEvent>::EventPtr &e) {
        if (dynamic_cast<const ProjectPickerUpdatedEvent *>(e.get())) {
            if (_type == ProjectBlocType::projectPicker) add(GetAllProjectsEvent{});
        } else if (dynamic_cast<const MultipleTasksByUidUpdatedEvent *>(e.get()) ||
                   dynamic_cast<const TaskListFocusedChangedAppEvent *>(e.get())) {
            add(LoadProjectsEvent{});
        }
    });
}

// Tells running collapse writers to stop touching _pending and _inFlight, which they reach through
// raw pointers.
ProjectsBloc::~ProjectsBloc() { *_alive = false; }

QList<ProjectElement> ProjectsBloc::applyPending(QList<ProjectElement> tree) const {
    return applyPendingTo<ProjectElement>(std::move(tree), _pending, &orders::withProjectCollapsed);
}

// Reads the unread uids, then the own and the shared trees, and emits them together with the
// favourites taken from both. On an exception it logs failureText, or a general text when that is
// empty, and leaves the current state alone.
QCoro::Task<> ProjectsBloc::load(state::Emitter<ProjectsState> &emit, QString failureText) {
    // Taken before the first read, so that a drop shown at any moment during the three reads is
    // noticed. A mark taken later could match even though the own tree was read before the drop.
    const quint64 dropsBefore = _drops.mark();
    try {
        auto unreadJob = _projects->getUnreadProjectUids();
        const QSet<QString> unread = co_await std::move(unreadJob);
        // The unread projects are read off the main loop: a holder gone meanwhile is left alone.
        if (emit.isGone()) co_return;
        auto ownJob = _projects->loadOwnProjects(unread);
        QList<ProjectElement> ownRows = co_await std::move(ownJob);
        if (emit.isGone()) co_return;
        QList<ProjectElement> own = applyPending(std::move(ownRows));
        auto sharedJob = _projects->loadSharedProjects(unread);
        QList<ProjectElement> sharedRows = co_await std::move(sharedJob);
        if (emit.isGone()) co_return;
        QList<ProjectElement> shared = applyPending(std::move(sharedRows));
        // No await may be put between this check and the emit, or a drop could be shown in the gap
        // and then be overwritten.
        if (!_drops.mayShow(dropsBefore)) co_return;
        emit(LoadedProjectsState{own, shared, favoritesOf(own, shared)});
    } catch (const std::exception &e) {
        logger().error(failureText.isEmpty() ? QStringLiteral("Error with method _loadProjects [ProjectsBloc]")
                                             : failureText,
                       QString::fromUtf8(e.what()));
    }
}

// Packs what the shared writer needs from this holder. After the await below no member is used,
// since the holder may be gone by then.
QCoro::Task<> ProjectsBloc::persistCollapsed(QString uid) {
    auto service = _projects;
    CollapseWrites w{_alive,
                     &_pending,
                     &_inFlight,
                     [service](QString id, bool v) -> QCoro::Task<> {
                         auto job = service->updateProjectCollapsed(id, v);
                         co_await std::move(job);
                     },
                     _sync,
                     QStringLiteral("Error with method _persistProjectCollapsed() [ProjectsBloc]")};
    // The vel:: prefix is needed: inside the class the plain name finds this member function,
    // which hides the free function of the same name.
    auto job = vel::persistCollapsed(w, uid);
    co_await std::move(job);
}

// ---- TagsBloc -----------------------------------------------------------------------------

TagsBloc::TagsBloc(std::shared_ptr<TagsService> tags, std::shared_ptr<SyncService> sync,
                   std::shared_ptr<TasksService> tasks, std::shared_ptr<UserStorage> users)
    : Bloc(InitialTagsState{}), _tags(std::move(tags)), _sync(std::move(sync)), _tasks(std::move(tasks)),
      _users(std::move(users)) {
    on<LoadTagsEvent>([this](const LoadTagsEvent &, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
        auto job = load(emit);
        co_await std::move(job);
    });
    // Unlike the project handlers, the tag handlers for adding, updating and deleting report an
    // exception as an error state instead of logging it. This covers a failed sync too, since it
    // is awaited inside the same try.
    on<AddTagEvent>([this](const AddTagEvent &e, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _tags->addTag(e.color, cleanedText(e.name));
            co_await std::move(job);
            if (emit.isGone()) co_return;
            add(LoadTagsEvent{});
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &) {
            emit(ErrorTagsState{});
        }
    });
    on<AddNestedTagEvent>([this](const AddNestedTagEvent &e, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _tags->addNestedTag(e.color, e.name, e.parentUid);
            co_await std::move(job);
            if (emit.isGone()) co_return;
            add(LoadTagsEvent{});
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &) {
            emit(ErrorTagsState{});
        }
    });
    // The bus event carries a copy of the edited tag for other listeners. It is fired without
    // waiting for the queued reload or the sync.
    on<UpdateTagEvent>([this](const UpdateTagEvent &e, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _tags->updateTag(e.tag);
            co_await std::move(job);
            if (emit.isGone()) co_return;
            add(LoadTagsEvent{});
            auto entity = std::make_shared<EntityUpdatedEvent>();
            entity->tag = std::make_shared<const TagElement>(e.tag);
            TasksEventBus::instance().fire(entity);
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &) {
            emit(ErrorTagsState{});
        }
    });
    on<DeleteTagEvent>([this](const DeleteTagEvent &e, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
        try {
            auto job = _tags->deleteTag(e.uid);
            const QStringList deleted = co_await std::move(job);
            if (emit.isGone()) co_return;
            // Nothing was deleted, so the tasks, the list and the sync are left alone.
            if (deleted.isEmpty()) co_return;
            if (const auto login = _users ? _users->readUserLogin() : std::nullopt; login && _tasks) {
                // Gathers the tasks touched by all deleted tags and announces them in one event.
                // If tags a and b go and task t1 had both while t2 had only b, the list is t1, t2,
                // with t1 named once.
                QStringList changed;
                for (const QString &uid : deleted) {
                    auto removeJob = _tasks->removeTagFromTasks(uid, *login);
                    for (const TaskElement &t : co_await std::move(removeJob))
                        if (!changed.contains(t.uid)) changed << t.uid;
                    // Checked in each round, because every removal is awaited and the next round
                    // reads _tasks from the holder.
                    if (emit.isGone()) co_return;
                }
                if (!changed.isEmpty())
                    TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(changed, QStringList{});
            }
            add(LoadTagsEvent{});
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &) {
            emit(ErrorTagsState{});
        }
    });
    // Works like the collapse handler for projects, with a single tree: record the flag, show it,
    // and start a writer unless one is running for this uid. If the tags are not loaded yet, the
    // flag is still recorded and written.
    on<UpdateTagCollapsedEvent>(
            [this](const UpdateTagCollapsedEvent &e, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
                try {
                    _pending.insert(e.uid, e.collapsed);
                    if (const auto *loaded = std::get_if<LoadedTagsState>(&state()))
                        emit(LoadedTagsState{orders::withTagCollapsed(loaded->tags, e.uid, e.collapsed)});
                    if (!_inFlight.contains(e.uid)) {
                        _inFlight.insert(e.uid);
                        persistCollapsed(e.uid);
                    }
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Error with method _updateTagCollapsed() [TagsBloc]"),
                                   QString::fromUtf8(ex.what()));
                }
                co_return;
            });
    // Computes the new tree from the loaded one, shows it, and then writes the new position
    // together with those of the other items that moved. The loading is done first if no tags are
    // loaded yet.
    on<DropTagEvent>(
            [this](const DropTagEvent &e, state::Emitter<TagsState> &emit) -> QCoro::Task<> {
                try {
                    auto ready = loadedForDrop<LoadedTagsState>(*this, emit, [this, &emit] { return load(emit); });
                    const bool haveTree = co_await std::move(ready);
                    if (emit.isGone() || !haveTree) co_return;
                    const auto *loaded = std::get_if<LoadedTagsState>(&state());
                    auto drop = orders::dropTag(loaded->tags, e.selectedItemUID, e.parentUid, e.insertPos);
                    if (!drop) co_return;
                    emit(LoadedTagsState{drop->tags});
                    DropWrites::Write writing = _drops.shown();
                    auto job = _tags->moveTagWithNormalizedOrders(drop->target, e.parentUid, drop->changed,
                                                                  e.selectedItemUID);
                    if (!co_await std::move(job)) {
                        if (emit.isGone()) co_return;
                        writing.end();
                        logger().warning(QStringLiteral("Не удалось сохранить положение метки после DropTagEvent"));
                        // Reads the tags directly instead of through load(). If this read throws,
                        // the catch below logs it and the tree stays on screen, whereas load()
                        // would replace it with the error state.
                        auto reload = _tags->getTags();
                        QList<TagElement> tree = co_await std::move(reload);
                        if (emit.isGone()) co_return;
                        // The tree comes from storage, so collapse flags still waiting to be
                        // written have to be laid over it again.
                        emit(LoadedTagsState{applyPending(std::move(tree))});
                        co_return;
                    }
                    if (emit.isGone()) co_return;
                    syncInBackground(_sync, QStringLiteral("DropTagEvent"));
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Ошибка обработки DropTagEvent"), QString::fromUtf8(ex.what()));
                }
            },
            state::Transformer::Sequential);
    if (_sync)
        _syncSub = _sync->listenSyncEvents([this](const SyncEvents &event) {
            if (const auto *changed = std::get_if<DataChangedEvent>(&event);
                changed && changed->contains(EntityType::tags))
                add(LoadTagsEvent{});
        });
}

// Stops running collapse writers from using this holder's map and set through their pointers.
TagsBloc::~TagsBloc() { *_alive = false; }

// The same guard against drops as for projects, with one read. A failure becomes the error state,
// so a drop that was waiting for this load finds no loaded state and is given up.
QCoro::Task<> TagsBloc::load(state::Emitter<TagsState> &emit) {
    const quint64 dropsBefore = _drops.mark();
    try {
        auto job = _tags->getTags();
        QList<TagElement> tree = co_await std::move(job);
        if (emit.isGone()) co_return; // the holder went while the tags were read
        if (!_drops.mayShow(dropsBefore)) co_return;
        emit(LoadedTagsState{applyPending(std::move(tree))});
    } catch (const std::exception &) {
        // The read may throw after the holder has gone, so the check is needed here as well as on
        // the normal path.
        if (emit.isGone()) co_return;
        emit(ErrorTagsState{});
    }
}

QList<TagElement> TagsBloc::applyPending(QList<TagElement> tree) const {
    return applyPendingTo<TagElement>(std::move(tree), _pending, &orders::withTagCollapsed);
}

QCoro::Task<> TagsBloc::persistCollapsed(QString uid) {
    auto service = _tags;
    CollapseWrites w{_alive,
                     &_pending,
                     &_inFlight,
                     [service](QString id, bool v) -> QCoro::Task<> {
                         auto job = service->updateTagCollapsed(id, v);
                         co_await std::move(job);
                     },
                     _sync,
                     QStringLiteral("Error with method _persistTagCollapsed() [TagsBloc]")};
    auto job = vel::persistCollapsed(w, uid);
    co_await std::move(job);
}

// ---- MarkersBloc --------------------------------------------------------------------------

MarkersBloc::MarkersBloc(std::shared_ptr<MarkersService> markers, std::shared_ptr<SyncService> sync,
                         std::shared_ptr<TasksService> tasks, std::shared_ptr<UserStorage> users)
    : Bloc(InitialMarkersState{}), _markers(std::move(markers)), _sync(std::move(sync)), _tasks(std::move(tasks)),
      _users(std::move(users)) {
    on<LoadMarkersEvent>([this](const LoadMarkersEvent &, state::Emitter<MarkersState> &emit) -> QCoro::Task<> {
        auto job = load(emit);
        co_await std::move(job);
    });
    // Removes the marker and then takes it off the tasks that used it, whose uids go out in one
    // bus event, even when the list is empty. Without a login or a tasks service only the reload
    // and the sync follow.
    on<DeleteMarkerEvent>([this](const DeleteMarkerEvent &e, state::Emitter<MarkersState> &emit) -> QCoro::Task<> {
        try {
            auto job = _markers->deleteMarker(e.uid);
            co_await std::move(job);
            if (emit.isGone()) co_return;
            if (const auto login = _users ? _users->readUserLogin() : std::nullopt; login && _tasks) {
                auto removeJob = _tasks->removeMarkerFromTasks(e.uid, *login);
                QStringList uids;
                for (const TaskElement &t : co_await std::move(removeJob)) uids << t.uid;
                if (emit.isGone()) co_return;
                TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(uids, QStringList{});
            }
            add(LoadMarkersEvent{});
            auto s = requestSync(_sync);
            co_await std::move(s);
        } catch (const std::exception &) {
            emit(ErrorMarkersState{});
        }
    });
    on<DropMarkersEvent>(
            [this](const DropMarkersEvent &e, state::Emitter<MarkersState> &emit) -> QCoro::Task<> {
                try {
                    auto ready = loadedForDrop<LoadedMarkersState>(*this, emit, [this, &emit] { return load(emit); });
                    const bool haveList = co_await std::move(ready);
                    if (emit.isGone() || !haveList) co_return;
                    const auto *loaded = std::get_if<LoadedMarkersState>(&state());
                    // Orders run downwards from n-1 to 0. With three markers whose new order from
                    // top to bottom is C, A, B, they get C=2, A=1, B=0.
                    auto drop = orders::dropMarker(loaded->markers, e.selectedItemUID, e.insertPos);
                    if (!drop) co_return;
                    emit(LoadedMarkersState{drop->markers});
                    DropWrites::Write writing = _drops.shown();
                    // A copy taken before the write, because no isGone() check follows a
                    // successful one and _sync may not be read once the holder is gone.
                    std::shared_ptr<SyncService> sync = _sync;
                    auto job = _markers->updateMarkerOrders(drop->changed);
                    if (!co_await std::move(job)) {
                        if (emit.isGone()) co_return;
                        writing.end();
                        logger().warning(QStringLiteral("Не удалось сохранить порядок цветов после DropMarkersEvent"));
                        auto reload = _markers->getMarkers();
                        auto list = co_await std::move(reload);
                        if (emit.isGone()) co_return;
                        // The read can come back without a list. The dropped order then stays on
                        // screen until a later load succeeds.
                        if (list) emit(LoadedMarkersState{*list});
                        co_return;
                    }
                    syncInBackground(sync, QStringLiteral("DropMarkersEvent"));
                } catch (const std::exception &ex) {
                    logger().error(QStringLiteral("Error with method _dragAndDrop() [MarkersBloc]"),
                                   QString::fromUtf8(ex.what()));
                }
            },
            state::Transformer::Sequential);
    if (_sync)
        _syncSub = _sync->listenSyncEvents([this](const SyncEvents &event) {
            if (const auto *changed = std::get_if<DataChangedEvent>(&event);
                changed && changed->contains(EntityType::markers))
                add(LoadMarkersEvent{});
        });
    // Other parts of the program announce a new colour on the bus. The reload does not depend on a
    // sync service being present.
    _busSub = TasksEventBus::instance().listenTo<CreateColorEvent>(
            [this](const CreateColorEvent &) { add(LoadMarkersEvent{}); });
}

// Markers have no collapse flags, so the list is shown just as it was read, after the check for
// drops. An exception turns into the error state.
QCoro::Task<> MarkersBloc::load(state::Emitter<MarkersState> &emit) {
    const quint64 dropsBefore = _drops.mark();
    try {
        auto job = _markers->getMarkers();
        auto list = co_await std::move(job);
        // A read without a list keeps the current state and is not treated as an error. If nothing
        // was loaded before, a waiting drop sees that and ends without a change.
        if (emit.isGone() || !list) co_return;
        if (!_drops.mayShow(dropsBefore)) co_return;
        emit(LoadedMarkersState{*list});
    } catch (const std::exception &) {
        if (emit.isGone()) co_return;
        emit(ErrorMarkersState{});
    }
}

} // namespace vel
