#pragma once

#include "core/db/db_row.h"
#include "data/repository/database/models/organisation_models.h"
#include "domain/models/boards/board_elements.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <optional>

namespace vel {

// The user's organisation: colleagues, the user's own name and phone, departments and the task
// counters of the main page's colleague groups.
class EmployeesService {
public:
    virtual ~EmployeesService() = default;
    virtual QCoro::Task<QList<Persons>> getOrganizationMembers() = 0;
    virtual QCoro::Task<DbRows> getOrganizationMembersByAssign(QString login) = 0;
    virtual QCoro::Task<DbRows> getOrganizationMembersByMap() = 0;
    virtual QCoro::Task<Persons> getOrganizationMemberByEmail(QString email) = 0;
    virtual QCoro::Task<std::optional<Persons>> getUserByUid(QString uid) = 0;
    virtual QCoro::Task<QList<Employee>> getAllEmployees() = 0;
    virtual QCoro::Task<QList<UserGroup>> getAllUserGroups() = 0;
    // 0: entrusted to me, 1: entrusted by me, 2: open to me.
    virtual QCoro::Task<QMap<int, QList<EmployeeElement>>> loadEmployeesFromDisk() = 0;
    virtual QCoro::Task<std::optional<QString>> getCurrentUserPhone() = 0;
    virtual QCoro::Task<> addEmployee(Employee employee) = 0;
    virtual QCoro::Task<> deleteEmployee(QString email) = 0;
    virtual QCoro::Task<> updateEmployeeName(QString email, QString name, QString userUid) = 0;
    virtual QCoro::Task<> updateEmployeeIsAdmin(QString email, bool isAdmin) = 0;
    virtual QCoro::Task<> updateNameCurrentUser(QString userUid, QString name) = 0;
    virtual QCoro::Task<> updatePhoneCurrentUser(QString userUid, QString phone) = 0;
    virtual QCoro::Task<> addUserGroup(UserGroup group) = 0;
    virtual QCoro::Task<> deleteUserGroup(QString uid) = 0;
    virtual QCoro::Task<> updateGroupName(QString name, QString uid) = 0;
    virtual QCoro::Task<> updateUserGroupEmails(QString emails, QString uid) = 0;
    // Several departments' member lists (uid, joined e-mails) in one transaction: a member who
    // moves is never in both departments or in neither.
    virtual QCoro::Task<> updateUserGroupsEmails(QList<std::pair<QString, QString>> uidEmails) = 0;
    virtual QCoro::Task<> reorderDepartments(QList<UserGroup> groups) = 0;
};

} // namespace vel
