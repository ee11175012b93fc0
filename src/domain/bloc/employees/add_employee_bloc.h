#pragma once

// Invites a new member by name and e-mail. The invitation is no call of its own: the member row
// is stored marked as not yet sent (invite -1), a full sync is asked for, and the server's
// verdict arrives from the sync engine's events. The holder waits for the verdict or for the end
// of a run that sent the row or broke off; a request that was dropped or skipped (offline) keeps
// it waiting,
// and a row still waiting to be sent counts as a pending invitation, so trying again waits too.

#include "data/services/achievment_service/achievment_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"
#include "state/bloc.h"

#include <memory>
#include <optional>
#include <variant>

namespace vel {

struct InitialAddEmployeeState {
    bool operator==(const InitialAddEmployeeState &) const = default;
};
struct LoadingAddEmployeeState {
    bool operator==(const LoadingAddEmployeeState &) const = default;
};
struct SuccessAddEmployeeState {
    QString email;
    bool operator==(const SuccessAddEmployeeState &) const = default;
};
struct EmployeeAlreadyAdded {
    QString email;
    bool operator==(const EmployeeAlreadyAdded &) const = default;
};
struct EmployeeInOtherOrganizationState {
    QString email;
    bool operator==(const EmployeeInOtherOrganizationState &) const = default;
};
struct ErrorAddEmployeeState {
    bool operator==(const ErrorAddEmployeeState &) const = default;
};
using AddEmployeeState = std::variant<InitialAddEmployeeState, LoadingAddEmployeeState, SuccessAddEmployeeState,
                                      EmployeeAlreadyAdded, EmployeeInOtherOrganizationState, ErrorAddEmployeeState>;

struct AddEmployeeSubmitEvent {
    QString name;  // trimmed by the sender
    QString email; // trimmed by the sender
};
struct AddEmployeeSyncResultEvent {
    QString email;
    qint64 errorCode = 0;
    QString errorString;
};
// The end of a run after the row was stored, with the row's e-mail; failed when the run broke off.
struct AddEmployeeRunEndedEvent {
    QString email;
    bool failed = false;
};
using AddEmployeeEvent = std::variant<AddEmployeeSubmitEvent, AddEmployeeSyncResultEvent, AddEmployeeRunEndedEvent>;

// Code 10, or a text naming another organisation (in any case).
bool isEmployeeInOtherOrganization(qint64 errorCode, const QString &errorString);

class AddEmployeeBloc : public state::Bloc<AddEmployeeEvent, AddEmployeeState> {
public:
    // achievements may be absent (nothing is counted then).
    AddEmployeeBloc(std::shared_ptr<AchievmentService> achievements, std::shared_ptr<SyncService> sync,
                    std::shared_ptr<EmployeesService> employees);
    ~AddEmployeeBloc() override;
    QCoro::Task<> close() override;
    std::optional<QString> pendingEmail() const { return _pendingEmail; }

private:
    QCoro::Task<> submit(AddEmployeeSubmitEvent e, state::Emitter<AddEmployeeState> &emit);
    QCoro::Task<> runEnded(AddEmployeeRunEndedEvent e, state::Emitter<AddEmployeeState> &emit);
    void onSyncEvent(const SyncEvents &e);
    void resetPending();

    std::shared_ptr<AchievmentService> _achievements;
    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<EmployeesService> _employees;
    std::optional<QString> _pendingEmail;
    bool _isWaiting = false;
    bool _stored = false;     // the pending row is in the store
    bool _runStarted = false; // a run started after it was stored
    bool _runFailed = false;  // and that run broke off
    state::Subscription _sub;
};

} // namespace vel
