/*
 * Loads the main overview and keeps it current as sync and task events arrive. Both subscriptions
 * only add events; the handlers then read the rows and emit a new state. A full load reads
 * counters, colleagues and the avatar path, while the lighter update replaces the counters in a
 * state already loaded. After each await the handlers ask whether they may still emit before they
 * go on. Two small blocs at the end hold a tapped snack bar's person and the inspector switch.
 */
#include "domain/bloc/main/main_bloc.h"

#include "core/async/abandoned.h"
#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/main_tasks_service/main_tasks_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_buses.h"

namespace vel {

namespace {
const QString kLoadFailed = QStringLiteral("Error with method _loadMainData() [MainBloc]");

// Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not be null;
// both callers pass one just caught.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

// The services may be null: without sync there is no subscription, and a missing tasks or
// employees service shows up later as a failed load.
MainBloc::MainBloc(MainAnalytics *analytics, EmployeesService *employees, MainTasksService *mainTasks,
                   SyncService *sync, UserStorage *userStorage, QString databasesFolder)
    : Bloc(InitialMainState{}), _analytics(analytics), _employees(employees), _mainTasks(mainTasks), _sync(sync),
      _userStorage(userStorage), _folder(std::move(databasesFolder)) {
    on<LoadMainDataEvent>([this](const LoadMainDataEvent &, Emit &emit) { return loadMainData(emit); });
    on<UpdatePriorityListEvent>(
            [this](const UpdatePriorityListEvent &, Emit &emit) { return updatePriorityList(emit); });
    if (_sync) {
        _syncSub = _sync->listenSyncEvents([this](const SyncEvents &event) {
            if (const auto *changed = std::get_if<DataChangedEvent>(&event)) {
                // Other changed entity types are ignored, so a sync that leaves the main data
                // alone causes no reload.
                if (changed->contains(EntityType::mainData)) add(LoadMainDataEvent{});
            } else if (std::holds_alternative<EmployeePhotoChangedEvent>(event)) {
                add(LoadMainDataEvent{});
            }
        });
    }
    _tasksSub = TasksEventBus::instance().listen([this](const TasksEventBus::EventPtr &event) {
        const AppEvent *e = event.get();
        // A date change of tasks is a TaskDatesUpdatedEvent; other uid updates do not move counters.
        if (dynamic_cast<const TaskDatesUpdatedEvent *>(e) || dynamic_cast<const TaskListUpdatedEvent *>(e) ||
            dynamic_cast<const OverdueInTodayUpdatedEvent *>(e) || dynamic_cast<const CanShowTaskUpdatedEvent *>(e)) {
            // The first event refreshes the counters and has no effect unless data is loaded; the
            // second reads everything and can also lead out of the initial or error state.
            add(UpdatePriorityListEvent{});
            add(LoadMainDataEvent{});
        }
    });
}

MainBloc::~MainBloc() = default;

// Only builds the path and does not look whether the file exists. Folder "/data" and uid "42" give
// "/data/42.png"; with no uid the name is just ".png".
QString MainBloc::setAvatarPath() const {
    const QString uid = _userStorage ? _userStorage->readUserUid().value_or(QString()) : QString();
    return _folder + QLatin1Char('/') + uid + QStringLiteral(".png");
}

// The exception for a missing service surfaces where the task is awaited, inside the callers' try
// blocks, and so ends in the error state.
QCoro::Task<QList<PriorityElement>> MainBloc::priorityRows() {
    if (!_mainTasks) throw StateError(QStringLiteral("The main tasks service is not available"));
    auto rows = _mainTasks->getPriorityElements();
    co_return co_await std::move(rows);
}

// Collects everything in locals and emits once at the end, so views never see new counters beside
// old colleagues from a half-finished load.
QCoro::Task<> MainBloc::loadMainData(Emit &emit) {
    // Set only by the catch-all. The other ways out of the try block return or rethrow, so it is
    // never null where it is described below.
    std::exception_ptr failure;
    try {
        auto rowsJob = priorityRows();
        QList<PriorityElement> rows = co_await std::move(rowsJob);
        // Asked straight after the await, before any member is used, because the holder may have
        // gone while this was suspended.
        if (emit.isGone()) co_return;
        // The figures are read off the main loop: a holder closed meanwhile is left alone.
        if (emit.isDone()) co_return;
        if (!_employees) throw StateError(QStringLiteral("The employees service is not available"));
        // Nobody signed in has no colleagues: the overview still loads, with empty groups.
        QMap<int, QList<EmployeeElement>> groups;
        const std::optional<QString> login = _userStorage ? _userStorage->readUserLogin() : std::nullopt;
        if (login && !login->isEmpty()) {
            auto groupsJob = _employees->loadEmployeesFromDisk();
            groups = co_await std::move(groupsJob);
            // The second await needs the same two checks again, since the earlier answers are out
            // of date.
            if (emit.isGone()) co_return;
            if (emit.isDone()) co_return;
        }
        const QString path = setAvatarPath();
        // Must stay ahead of the move of `rows` below, because `ready` points into that list. The
        // report needs a completed row with a known count above zero: a missing count or 0 sends
        // nothing.
        const auto ready = std::find_if(rows.cbegin(), rows.cend(),
                                        [](const PriorityElement &p) { return p.type == PriorityType::completed; });
        if (ready != rows.cend() && ready->count && *ready->count > 0 && _analytics)
            _analytics->reportOnce(QStringLiteral("get_task_ready"));
        auto s = next<LoadedMainDataState>();
        s.avatarPath = path;
        s.priorityList = std::move(rows);
        s.employees = std::move(groups);
        emit(std::move(s));
        co_return;
    } catch (const async::Abandoned &) {
        // Caught ahead of the catch-all, so an abandoned wait passes through and is neither logged
        // nor shown as an error.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that arrives once the emitter is done is dropped without a log entry.
    if (emit.isDone()) co_return;
    logger().error(kLoadFailed, describe(failure));
    emit(next<ErrorMainState>());
}

// Reads only the counters. In any state other than the loaded one the rows are discarded, as there
// is no avatar path or colleague list to put beside them.
QCoro::Task<> MainBloc::updatePriorityList(Emit &emit) {
    std::exception_ptr failure;
    try {
        auto rowsJob = priorityRows();
        QList<PriorityElement> rows = co_await std::move(rowsJob);
        if (emit.isGone()) co_return;
        if (emit.isDone()) co_return;
        // The state as it is now: a load that finished meanwhile gave the avatar and colleagues.
        if (const auto *loaded = std::get_if<LoadedMainDataState>(&state())) {
            auto s = next<LoadedMainDataState>();
            s.avatarPath = loaded->avatarPath;
            s.employees = loaded->employees;
            s.priorityList = std::move(rows);
            emit(std::move(s));
        }
        co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (emit.isDone()) co_return;
    logger().error(kLoadFailed, describe(failure));
    // A failed counter update also replaces a loaded overview with the error state.
    emit(next<ErrorMainState>());
}

QCoro::Task<> MainBloc::close() {
    // Both subscriptions end before the base class closes, so no late sync or task event is added
    // to a closing bloc.
    _syncSub.cancel();
    _tasksSub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

// A tap publishes the person, and the consumed event puts the initial state back once the redirect
// has been handled.
SnapBarRedirectBloc::SnapBarRedirectBloc() : Bloc(InitialSnapBarRedirectState{}) {
    using Emit = state::Emitter<SnapBarRedirectState>;
    on<SnapBarRedirectTappedEvent>([this](const SnapBarRedirectTappedEvent &e, Emit &emit) -> QCoro::Task<> {
        SnackBarTappedState s;
        // Counts up with each tap, so two taps on the same person carry different serials.
        s.serial = ++_serial;
        s.person = e.person;
        emit(std::move(s));
        co_return;
    });
    on<SnapBarRedirectConsumedEvent>([](const SnapBarRedirectConsumedEvent &, Emit &emit) -> QCoro::Task<> {
        emit(InitialSnapBarRedirectState{});
        co_return;
    });
}

DebugBloc::DebugBloc() : Bloc(InitialDebugState{}) {
    using Emit = state::Emitter<DebugState>;
    on<OnChangeInspectorEvent>([this](const OnChangeInspectorEvent &e, Emit &emit) -> QCoro::Task<> {
        // Starts from a fresh state, so the switch comes from the event alone, and the serial
        // rises even when the value repeats.
        InitialDebugState s;
        s.serial = ++_serial;
        s.showInspector = e.showInspector;
        emit(std::move(s));
        co_return;
    });
}

} // namespace vel
