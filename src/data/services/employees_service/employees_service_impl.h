/*
 * Declares the employees service, a set of coroutine methods that read and change organization
 * members, employees and user groups, and the helper that gives the service its login, its
 * database and one preference. The service owns the helper through a shared pointer. The helper
 * holds the user storage the same way but the database only by reference, so the database must
 * outlive every holder of the helper.
 */
#pragma once

#include "data/repository/database/sqflite_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <functional>
#include <memory>

namespace vel {

// The login and the counting queries of the employees service.
class EmployeesHelper {
public:
    // `canShowSetting` gives the "canShowTask.key" preference (1 when unset).
    EmployeesHelper(SqfliteService &db, std::shared_ptr<UserStorage> users, std::function<int()> canShowSetting = {});
    QString readUserLogin() const;
    // The test matters because calling an empty std::function throws std::bad_function_call.
    int canShow() const { return _canShow ? _canShow() : 1; }
    SqfliteService &db() const { return _db; }

private:
    SqfliteService &_db;
    std::shared_ptr<UserStorage> _users;
    std::function<int()> _canShow;
};

class EmployeesServiceImpl final : public EmployeesService {
public:
    explicit EmployeesServiceImpl(std::shared_ptr<EmployeesHelper> helper);

    QCoro::Task<QList<Persons>> getOrganizationMembers() override;
    // Arguments come by value throughout, since a coroutine can still need them after the caller's
    // temporaries are gone.
    QCoro::Task<DbRows> getOrganizationMembersByAssign(QString login) override;
    QCoro::Task<DbRows> getOrganizationMembersByMap() override;
    QCoro::Task<Persons> getOrganizationMemberByEmail(QString email) override;
    QCoro::Task<std::optional<Persons>> getUserByUid(QString uid) override;
    QCoro::Task<QList<Employee>> getAllEmployees() override;
    QCoro::Task<QList<UserGroup>> getAllUserGroups() override;
    QCoro::Task<QMap<int, QList<EmployeeElement>>> loadEmployeesFromDisk() override;
    QCoro::Task<std::optional<QString>> getCurrentUserPhone() override;
    QCoro::Task<> addEmployee(Employee employee) override;
    QCoro::Task<> deleteEmployee(QString email) override;
    QCoro::Task<> updateEmployeeName(QString email, QString name, QString userUid) override;
    QCoro::Task<> updateEmployeeIsAdmin(QString email, bool isAdmin) override;
    QCoro::Task<> updateNameCurrentUser(QString userUid, QString name) override;
    QCoro::Task<> updatePhoneCurrentUser(QString userUid, QString phone) override;
    QCoro::Task<> addUserGroup(UserGroup group) override;
    QCoro::Task<> deleteUserGroup(QString uid) override;
    // The name comes first and the uid second. Both are QString, so a swapped call still compiles.
    QCoro::Task<> updateGroupName(QString name, QString uid) override;
    QCoro::Task<> updateUserGroupEmails(QString emails, QString uid) override;
    // Here the uid is the first of each pair, the reverse of the argument order in
    // updateUserGroupEmails.
    QCoro::Task<> updateUserGroupsEmails(QList<std::pair<QString, QString>> uidEmails) override;
    QCoro::Task<> reorderDepartments(QList<UserGroup> groups) override;

    // The stored phone: the phone without any earlier time-zone suffix, a blank and
    // ("TimeZone: <signed whole hours>") for the given offset from UTC in seconds.
    static QString phoneWithTimeZone(const QString &phone, int offsetSeconds);

private:
    std::shared_ptr<EmployeesHelper> _helper;
};

} // namespace vel
