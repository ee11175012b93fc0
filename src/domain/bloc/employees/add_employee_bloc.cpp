/*
 * Carries one invitation from the submit to its outcome. submit() stores the row, keeps its e-mail
 * as the pending one and asks for a full sync; onSyncEvent() turns the engine's events into events
 * of this holder, so the outcome is decided in handlers. Two things can end the wait: the server's
 * answer for the pending e-mail, or the end of a run, which runEnded() judges by the stored row.
 * Whichever settles it calls resetPending(), and the other then finds nothing waiting and is
 * dropped.
 */
#include "domain/bloc/employees/add_employee_bloc.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"

namespace vel {

namespace {
// submit() writes this mark and runEnded() looks for it afterwards: a row that still has it was
// not taken along by the run.
constexpr qint64 kInviteToSend = -1;
} // namespace

bool isEmployeeInOtherOrganization(qint64 errorCode, const QString &errorString) {
    if (errorCode == 10) return true;
    // The Russian fragment stops before the word's ending, so its case forms match as well. Code 7
    // with "Belongs to Another Organization" gives true through the text alone.
    const QString t = errorString.toLower();
    return t.contains(QStringLiteral("другой организац")) || t.contains(QStringLiteral("another organization")) ||
            t.contains(QStringLiteral("other organization"));
}

AddEmployeeBloc::AddEmployeeBloc(std::shared_ptr<AchievmentService> achievements, std::shared_ptr<SyncService> sync,
                                 std::shared_ptr<EmployeesService> employees)
    : Bloc(InitialAddEmployeeState{}), _achievements(std::move(achievements)), _sync(std::move(sync)),
      _employees(std::move(employees)) {
    on<AddEmployeeSubmitEvent>([this](const AddEmployeeSubmitEvent &e, auto &emit) { return submit(e, emit); });
    on<AddEmployeeSyncResultEvent>([this](const AddEmployeeSyncResultEvent &e, auto &emit) -> QCoro::Task<> {
        // An answer for an e-mail that a newer submit has replaced, or that is already settled,
        // changes nothing.
        if (!_pendingEmail || *_pendingEmail != e.email) co_return;
        const bool other = isEmployeeInOtherOrganization(e.errorCode, e.errorString);
        // Cleared before the state goes out, so listeners that ask for pendingEmail() no longer
        // see the settled invitation.
        resetPending();
        // Code 0 is tested first and wins over whatever the text says.
        if (e.errorCode == 0) emit(SuccessAddEmployeeState{e.email});
        else if (other) emit(EmployeeInOtherOrganizationState{e.email});
        else emit(ErrorAddEmployeeState{});
        co_return;
    });
    on<AddEmployeeRunEndedEvent>([this](const AddEmployeeRunEndedEvent &e, auto &emit) { return runEnded(e, emit); });
    if (_sync) _sub = _sync->listenSyncEvents([this](const SyncEvents &e) { onSyncEvent(e); });
}

AddEmployeeBloc::~AddEmployeeBloc() { _sub.cancel(); }

QCoro::Task<> AddEmployeeBloc::close() {
    // The callback holds a bare pointer to this holder, so it is cut off before the base class
    // starts closing.
    _sub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

void AddEmployeeBloc::resetPending() {
    _pendingEmail.reset();
    _isWaiting = false;
    _stored = false;
    _runStarted = false;
    _runFailed = false;
}

void AddEmployeeBloc::onSyncEvent(const SyncEvents &e) {
    if (!_isWaiting || !_pendingEmail) return;
    if (const auto *answer = std::get_if<AddEmployeeResultEvent>(&e)) {
        if (answer->email == *_pendingEmail)
            add(AddEmployeeSyncResultEvent{answer->email, answer->errorCode, answer->errorString});
    } else if (std::holds_alternative<SyncStartedEvent>(e)) {
        // A run that began before the row was stored may have read the members without it, so its
        // end must not count as an outcome.
        if (_stored) {
            _runStarted = true;
            _runFailed = false;
        }
    } else if (std::holds_alternative<SyncFailedEvent>(e)) {
        // Only noted here; the wait ends with the finish event. Started, failed, finished gives a
        // run end with failed = true, while a new start clears the mark.
        if (_runStarted) _runFailed = true;
    } else if (std::holds_alternative<SyncFinishedEvent>(e)) {
        if (_runStarted) add(AddEmployeeRunEndedEvent{*_pendingEmail, _runFailed});
    }
}

QCoro::Task<> AddEmployeeBloc::submit(AddEmployeeSubmitEvent e, state::Emitter<AddEmployeeState> &emit) {
    try {
        auto read = _employees->getAllEmployees();
        const QList<Employee> members = co_await std::move(read);
        if (emit.isGone()) co_return;
        std::optional<Employee> existing;
        for (const auto &m : members)
            if (m.email == e.email) existing = m;
        // A member already sent is added; a row still waiting to be sent is this very invitation,
        // asked for again.
        if (existing && existing->invite != kInviteToSend) {
            emit(EmployeeAlreadyAdded{e.email});
            co_return;
        }
        resetPending();
        _pendingEmail = e.email;
        _isWaiting = true;
        emit(LoadingAddEmployeeState{});
        if (!existing) {
            Employee row;
            row.name = e.name;
            row.email = e.email;
            row.invite = kInviteToSend;
            row.orderInt = 0;
            auto store = _employees->addEmployee(row);
            co_await std::move(store);
            if (emit.isGone()) co_return;
            if (_achievements) _achievements->addValue(AchievmentType::threeEmployeesAdded, 1);
        }
        // A newer submit may have taken over the pending fields during the awaits; its row must
        // not be marked stored on behalf of this one.
        if (_pendingEmail == e.email) _stored = true;
        if (_sync) {
            SyncRequest request;
            request.isFullSync = true;
            auto run = _sync->sync(request);
            co_await std::move(run);
        }
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error with method _addEmployee()"), what(ex));
        if (emit.isGone()) co_return;
        // Nothing is pending when the first read failed, and that is reported too. When another
        // e-mail is pending, the error is only logged, so the newer request keeps waiting.
        if (_pendingEmail == e.email || !_pendingEmail) {
            resetPending();
            emit(ErrorAddEmployeeState{});
        }
    }
}

QCoro::Task<> AddEmployeeBloc::runEnded(AddEmployeeRunEndedEvent e, state::Emitter<AddEmployeeState> &emit) {
    if (!_isWaiting || _pendingEmail != e.email) co_return;
    // A run that broke off ends the wait: the row stays stored and a later run sends it.
    if (e.failed) {
        resetPending();
        emit(ErrorAddEmployeeState{});
        co_return;
    }
    try {
        auto read = _employees->getAllEmployees();
        const QList<Employee> members = co_await std::move(read);
        if (emit.isGone()) co_return;
        // The server's answer may have settled the invitation, or a new submit replaced it, while
        // the members were being read.
        if (emit.isGone() || !_isWaiting || _pendingEmail != e.email) co_return;
        for (const auto &m : members)
            if (m.email == e.email && m.invite == kInviteToSend) {
                // That run did not send the row (a small run, or one that stopped before its
                // member step): the next full run will.
                _runStarted = false;
                co_return;
            }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _addEmployee()"), what(ex));
        if (emit.isGone()) co_return;
    }
    // The row is no longer waiting to be sent, yet no answer settled the invitation, so the wait
    // ends as an error.
    resetPending();
    emit(ErrorAddEmployeeState{});
}

} // namespace vel
