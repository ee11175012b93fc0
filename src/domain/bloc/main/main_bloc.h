#pragma once

// The small app-wide holders of the main page and the shell: the overview's data (priority
// counters, colleague groups, the avatar file), the tap on a task-created snack bar's redirect
// action, and the debug page's inspector switch. The root view creates them at start and closes
// them with itself.
//
// None of their states compares by content: every emitted state is new and reaches the
// listeners (a serial number tells them apart), except the shared initial redirect state.

#include "domain/models/boards/board_elements.h"
#include "domain/models/elements/elements.h"
#include "domain/models/elements/priority_element.h"
#include "state/bloc.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <variant>

namespace vel {

class EmployeesService;
class MainTasksService;
class SyncService;
class UserStorage;

// The analytics events a holder reports once per install; the desktop build has no analytics
// back end, so the default sink only remembers what it was told.
class MainAnalytics {
public:
    virtual ~MainAnalytics() = default;
    virtual void reportOnce(const QString &eventName) = 0;
};

// Tells two emitted states apart even when their content is the same.
struct EmittedState {
    quint64 serial = 0;
    bool operator==(const EmittedState &o) const { return serial == o.serial; }
};

// ---- main page ------------------------------------------------------------------------------

struct LoadMainDataEvent {};
struct UpdatePriorityListEvent {};
using MainEvent = std::variant<LoadMainDataEvent, UpdatePriorityListEvent>;

struct InitialMainState : EmittedState {};
struct LoadedMainDataState : EmittedState {
    QString avatarPath;
    QList<PriorityElement> priorityList;
    QMap<int, QList<EmployeeElement>> employees; // 0 entrusted to me, 1 entrusted by me, 2 open to me
};
struct ErrorMainState : EmittedState {};
using MainState = std::variant<InitialMainState, LoadedMainDataState, ErrorMainState>;

class MainBloc : public state::Bloc<MainEvent, MainState> {
public:
    // The avatar lives in databasesFolder as "<user uid>.png". Any service may be absent in a
    // build that lacks it: the load then fails into ErrorMainState.
    MainBloc(MainAnalytics *analytics, EmployeesService *employees, MainTasksService *mainTasks, SyncService *sync,
             UserStorage *userStorage, QString databasesFolder);
    ~MainBloc() override;

    // The signed-in user's avatar file: the databases folder, "/", the stored user uid, ".png".
    QString setAvatarPath() const;

    QCoro::Task<> close() override;

private:
    using Emit = state::Emitter<MainState>;
    QCoro::Task<> loadMainData(Emit &emit);
    QCoro::Task<> updatePriorityList(Emit &emit);
    QCoro::Task<QList<PriorityElement>> priorityRows();
    template <class S>
    S next() {
        S s;
        s.serial = ++_serial;
        return s;
    }

    MainAnalytics *_analytics;
    EmployeesService *_employees;
    MainTasksService *_mainTasks;
    SyncService *_sync;
    UserStorage *_userStorage;
    QString _folder;
    state::Subscription _syncSub;
    state::Subscription _tasksSub;
    quint64 _serial = 0;
};

// ---- snack-bar redirect ------------------------------------------------------------------------

struct SnapBarRedirectTappedEvent {
    std::optional<Persons> person; // none: the task went unassigned
};
struct SnapBarRedirectConsumedEvent {};
using SnapBarRedirectEvent = std::variant<SnapBarRedirectTappedEvent, SnapBarRedirectConsumedEvent>;

// The one initial state has serial 0, so emitting it while it is current changes nothing.
struct InitialSnapBarRedirectState : EmittedState {};
struct SnackBarTappedState : EmittedState {
    std::optional<Persons> person;
};
using SnapBarRedirectState = std::variant<InitialSnapBarRedirectState, SnackBarTappedState>;

class SnapBarRedirectBloc : public state::Bloc<SnapBarRedirectEvent, SnapBarRedirectState> {
public:
    SnapBarRedirectBloc();

private:
    quint64 _serial = 0;
};

// ---- debug page ---------------------------------------------------------------------------------

struct OnChangeInspectorEvent {
    bool showInspector = false;
};
using DebugEvent = std::variant<OnChangeInspectorEvent>;

struct InitialDebugState : EmittedState {
    bool showInspector = false;
};
using DebugState = std::variant<InitialDebugState>;

class DebugBloc : public state::Bloc<DebugEvent, DebugState> {
public:
    DebugBloc();
    bool showInspector() const { return std::get<InitialDebugState>(state()).showInspector; }

private:
    quint64 _serial = 0;
};

} // namespace vel
