/*
 * Works out department membership and the signed-in user's rights as plain values.
 * SignedInRoles::read() takes a snapshot of the stored user and workspace, and
 * EmployeeProfilePermissions::of() compares a member with that snapshot. Nothing here refreshes a
 * snapshot, so a caller that waits in between must read it again.
 */
#include "domain/bloc/employees/employee_roles.h"

#include "core/errors/errors.h"
#include "core/helpers/user_info.h"

namespace vel {

QStringList departmentMembers(const QString &emails) { return emails.split(QStringLiteral("..")); }

bool departmentHolds(const QString &emails, const QString &email) { return departmentMembers(emails).contains(email); }

QString departmentWith(const QString &emails, const QString &email) {
    // Existing entries stay as they are, the empty one included: adding "a" to "" gives "..a", and
    // departmentWithout() turns that back into "".
    QStringList list = departmentMembers(emails);
    if (!list.contains(email)) list.append(email);
    return list.join(QStringLiteral(".."));
}

QString departmentWithout(const QString &emails, const QString &email) {
    QStringList list = departmentMembers(emails);
    list.removeOne(email);
    return list.join(QStringLiteral(".."));
}

std::optional<UserGroup> departmentOf(const QList<UserGroup> &departments, const QString &email) {
    for (const auto &d : departments)
        if (departmentHolds(d.emails, email)) return d;
    return std::nullopt;
}

SignedInRoles SignedInRoles::read(const UserStorage &users) {
    SignedInRoles r;
    std::optional<EmployeeResponse> me;
    try {
        me = users.readUserData();
    } catch (const AppError &) {
        me.reset(); // an unreadable record: nobody is owner or administrator
    }
    const std::optional<OrganisationRecord> org = users.readOrganisation();
    std::optional<StoredUserRecord> user;
    if (me) user = StoredUserRecord{me->email, me->admin};
    std::optional<StoredOrganisationRecord> organisation;
    if (org) organisation = StoredOrganisationRecord{org->ownerEmail, org->registrationDate};
    r.isOwner = UserInfo::userIsOwner(user, organisation);
    // Ownership is settled first because it implies the administrator right.
    r.isAdmin = r.isOwner || UserInfo::userIsAdmin(user, organisation);
    if (me) r.currentEmail = me->email;
    if (org) r.ownerEmail = org->ownerEmail;
    r.login = users.readUserLogin();
    return r;
}

// The owner test comes before the flag, so an owner whose row also has isAdmin set is still shown
// as owner.
SettingRoleType roleOf(const Employee &employee, const std::optional<QString> &ownerEmail) {
    if (ownerEmail && employee.email == *ownerEmail) return SettingRoleType::owner;
    return employee.isAdmin ? SettingRoleType::admin : SettingRoleType::user;
}

// An administrator who is not the owner gets, on the own profile, name and department but neither
// role nor deletion. With readOnly set, isSelf is the one value that can still be true.
EmployeeProfilePermissions EmployeeProfilePermissions::of(const Employee &employee, bool readOnly,
                                                          const SignedInRoles &roles) {
    EmployeeProfilePermissions p;
    p.isSelf = roles.currentEmail && employee.email == *roles.currentEmail;
    p.canEditName = p.isSelf && !readOnly;
    p.canEditRole = roles.isOwner && !p.isSelf && !readOnly;
    p.canEditDepartment = roles.isAdmin && !readOnly;
    const bool isWorkspaceOwner = roles.ownerEmail && employee.email == *roles.ownerEmail;
    p.canDelete = !p.isSelf && !isWorkspaceOwner && roles.isAdmin && !readOnly;
    return p;
}

} // namespace vel
