#pragma once

// The organisation's members and departments as the employees page shows them: loaded from the
// local store, grouped by department, filtered by a search text, and every change the page and
// its dialogs make (departments, membership, roles, the own name, removals, the combined profile
// save). Each change is checked against the signed-in user's rights, written to the store and
// handed to the sync engine without waiting for it. Events are handled one at a time, so a load
// that read before a write can never overwrite what the write showed.

#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/employees/employee_roles.h"
#include "state/bloc.h"

#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vel {

enum class EmployeeProfileSaveStatus { saving, success, failure };

struct EmployeeProfileSaveResult {
    QString requestId;
    EmployeeProfileSaveStatus status = EmployeeProfileSaveStatus::saving;
    bool operator==(const EmployeeProfileSaveResult &) const = default;
};

// One group of the list: a department (none: the members without department) and its members.
struct EmployeeGroup {
    std::optional<UserGroup> department;
    QList<Employee> employees;
    bool operator==(const EmployeeGroup &) const = default;
};

struct OverviewEmployeeElement {
    QString uid; // empty without a user row
    QString name;
    QString email;
    bool operator==(const OverviewEmployeeElement &) const = default;
};

struct InitialEmployeesSettingsState {
    bool operator==(const InitialEmployeesSettingsState &) const = default;
};
struct ErrorEmployeesSettingsState {
    bool operator==(const ErrorEmployeesSettingsState &) const = default;
};
struct LoadedEmployeesSettingsState {
    QList<Employee> employees;
    QList<OverviewEmployeeElement> overviewEmployees; // by lower-cased name
    QList<EmployeeGroup> groups;
    QList<UserGroup> departments; // by orderNew
    QString searchText;
    std::optional<EmployeeProfileSaveResult> profileSaveResult;
    bool operator==(const LoadedEmployeesSettingsState &) const = default;
};
using EmployeesSettingsState =
        std::variant<InitialEmployeesSettingsState, LoadedEmployeesSettingsState, ErrorEmployeesSettingsState>;

struct LoadAllEmployeesFromDbEvent {};
struct SearchEmployeesEvent {
    QString text;
};
struct AddDepartmentEvent {
    QString name;
};
struct UpdateDepartmentNameEvent {
    QString uid;
    QString name;
};
struct DeleteDepartmentEvent {
    QString uid;
};
struct ReorderDepartmentsEvent {
    QList<UserGroup> departments;
};
struct ChangeUserDepartmentEvent {
    QList<UserGroup> departments;
    std::optional<QString> departmentUid;
    QString email;
};
struct UpdateEmployeeNameEvent {
    QString uid;
    QString name;
};
struct UpdateEmployeeIsAdminEvent {
    QString email;
    bool isAdmin = false;
};
struct EmployeesSettingsDeleteEvent {
    QString email;
    // Told whether the removal was stored (false also when it was not allowed).
    std::function<void(bool stored)> done;
};
struct SaveEmployeeProfileEvent {
    QString requestId;
    QString uid; // empty without a user row
    QString email;
    std::optional<QString> name;
    std::optional<bool> isAdmin;
    bool departmentChanged = false;
    std::optional<QString> departmentUid;
};
using EmployeesSettingsEvent =
        std::variant<LoadAllEmployeesFromDbEvent, SearchEmployeesEvent, AddDepartmentEvent, UpdateDepartmentNameEvent,
                     DeleteDepartmentEvent, ReorderDepartmentsEvent, ChangeUserDepartmentEvent, UpdateEmployeeNameEvent,
                     UpdateEmployeeIsAdminEvent, EmployeesSettingsDeleteEvent, SaveEmployeeProfileEvent>;

// Groups the members for a search text: matches of the trimmed, lower-cased query on name or
// e-mail; each member once, under the first department (in order) whose list holds it; the
// group without department first when it has members; departments without matches are left out
// while searching.
QList<EmployeeGroup> groupEmployees(const QList<Employee> &employees, const QList<UserGroup> &departments,
                                    const QString &searchText);

class EmployeesSettingsBloc : public state::Bloc<EmployeesSettingsEvent, EmployeesSettingsState> {
public:
    EmployeesSettingsBloc(std::shared_ptr<SyncService> sync, std::shared_ptr<UserStorage> users,
                          std::shared_ptr<EmployeesService> employees);
    ~EmployeesSettingsBloc() override;
    QCoro::Task<> close() override;

protected:
    void onEvent(const EmployeesSettingsEvent &event) override;

private:
    using Emit = state::Emitter<EmployeesSettingsState>;
    QCoro::Task<> handle(EmployeesSettingsEvent event, Emit &emit);
    // Reads both lists and emits the loaded state (or the error state); false on a failure.
    QCoro::Task<bool> load(Emit &emit);
    LoadedEmployeesSettingsState build(QList<Employee> employees, QList<UserGroup> departments,
                                       QList<OverviewEmployeeElement> overview, QString searchText) const;
    QCoro::Task<> addDepartment(AddDepartmentEvent e, Emit &emit);
    QCoro::Task<> renameDepartment(UpdateDepartmentNameEvent e, Emit &emit);
    QCoro::Task<> deleteDepartment(DeleteDepartmentEvent e, Emit &emit);
    QCoro::Task<> reorderDepartments(ReorderDepartmentsEvent e, Emit &emit);
    QCoro::Task<> changeDepartment(ChangeUserDepartmentEvent e, Emit &emit);
    QCoro::Task<> renameSelf(UpdateEmployeeNameEvent e, Emit &emit);
    QCoro::Task<> setAdmin(UpdateEmployeeIsAdminEvent e, Emit &emit);
    QCoro::Task<> deleteMember(EmployeesSettingsDeleteEvent e, Emit &emit);
    QCoro::Task<> saveProfile(SaveEmployeeProfileEvent e, Emit &emit);
    // The writes of a membership change from the member's first department to the target.
    QList<std::pair<QString, QString>> membershipWrites(const QList<UserGroup> &departments,
                                                        const std::optional<QString> &targetUid,
                                                        const QString &email) const;
    // The stored record's name is changed too; a missing record is a failure.
    QCoro::Task<> writeOwnName(const Employee &member, QString name);
    void startSync(bool full);
    bool refused(bool allowed, const QString &what) const;

    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<UserStorage> _users;
    std::shared_ptr<EmployeesService> _employees;
    std::optional<EmployeeProfileSaveResult> _saveResult;
    bool _saveBusy = false;      // a save is queued or running
    QSet<QString> _ignoredSaves; // request ids that arrived while one was
    state::Subscription _sub;
};

} // namespace vel
