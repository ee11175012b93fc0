#pragma once

// What the employees screens show about a member and what the signed-in user may change on that
// member's profile. Department member lists are the members' e-mails joined by "..".

#include "data/repository/database/models/organisation_models.h"
#include "data/storages/user_storage/user_storage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vel {

enum class SettingRoleType { user, admin, owner };

// ---- department member lists ----------------------------------------------------------------

// The entries of a member list; an empty text is one empty entry.
QStringList departmentMembers(const QString &emails);
// Whether the e-mail is one whole entry of the list (case-sensitive).
bool departmentHolds(const QString &emails, const QString &email);
// The list with the e-mail appended (unchanged when it holds it already).
QString departmentWith(const QString &emails, const QString &email);
// The list without the e-mail's first occurrence; removing the last member leaves "".
QString departmentWithout(const QString &emails, const QString &email);
// The first department, in the given order, whose list holds the e-mail.
std::optional<UserGroup> departmentOf(const QList<UserGroup> &departments, const QString &email);

// ---- the signed-in user ---------------------------------------------------------------------

struct SignedInRoles {
    bool isOwner = false;
    bool isAdmin = false;                // also true for the owner
    std::optional<QString> currentEmail; // the stored current-user record's e-mail
    std::optional<QString> ownerEmail;   // the workspace owner's e-mail of the account info
    std::optional<QString> login;        // the signed-in login
    static SignedInRoles read(const UserStorage &users);
};

// owner when the e-mail is the workspace owner's (exact text), else admin by the flag, else user.
SettingRoleType roleOf(const Employee &employee, const std::optional<QString> &ownerEmail);

// The rules of one profile view, computed once when it opens.
struct EmployeeProfilePermissions {
    bool isSelf = false;
    bool canEditName = false;
    bool canEditRole = false;
    bool canEditDepartment = false;
    bool canDelete = false;
    static EmployeeProfilePermissions of(const Employee &employee, bool readOnly, const SignedInRoles &roles);
};

} // namespace vel
