/*
 * Splits project storage into a helper and the class that overrides ProjectsService, which holds
 * the helper through a shared_ptr. Both keep the database by reference, so the SqfliteService has
 * to outlive them. The operations that wait are coroutines taking their arguments by value: the
 * copies live in the coroutine frame, so a caller may drop its own while the work is suspended.
 */
#pragma once

#include "data/repository/database/sqflite_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/storages/user_storage/user_storage.h"

namespace vel {

class ProjectHelper {
public:
    ProjectHelper(SqfliteService &db, std::shared_ptr<EmployeesService> employees, std::shared_ptr<UserStorage> users)
        : _db(db), _employees(std::move(employees)), _users(std::move(users)) {}

    // The optional tells a missing member list from an empty one: with {} the caller gives no
    // list, with QList<User>{} it gives a list of nobody.
    QCoro::Task<QList<Persons>> getProjectMembers(Project project, std::optional<QList<User>> organizationMembers = {});
    // On the connection of a read or job at hand.
    static QSet<QString> getUnreadProjectUids(sqlite::Connection &db, const QString &login);
    // The key of the unread projects' kept figure, which the projects' read shares.
    static QString unreadProjectsKey(const QString &login) { return QStringLiteral("unreadProjects|") + login; }
    // An unread value of nullopt is not the same as an empty set, which states that no project is
    // unread.
    QCoro::Task<QList<ProjectElement>> projectsFromDatabase(QString login, std::optional<QSet<QString>> unread);
    QCoro::Task<QList<User>> loadOrganizationMembers();
    QString readUserLogin() const;
    QString readUserUid() const;
    QString readUserName() const;
    SqfliteService &db() const { return _db; }

private:
    // Not owned, unlike the two shared pointers below.
    SqfliteService &_db;
    std::shared_ptr<EmployeesService> _employees;
    std::shared_ptr<UserStorage> _users;
};

class ProjectsServiceImpl final : public ProjectsService {
public:
    ProjectsServiceImpl(SqfliteService &db, std::shared_ptr<ProjectHelper> helper)
        : _db(db), _helper(std::move(helper)) {}

    QCoro::Task<std::optional<ProjectElement>> getProject(QString uid) override;
    QCoro::Task<QList<Project>> getAllProjects() override;
    QCoro::Task<QList<ProjectElement>> loadAllProjects() override;
    QCoro::Task<QList<ProjectElement>> loadOwnProjects(std::optional<QSet<QString>> unreadProjectUids = {}) override;
    QCoro::Task<QList<ProjectElement>> loadSharedProjects(std::optional<QSet<QString>> unreadProjectUids) override;
    QCoro::Task<QSet<QString>> getUnreadProjectUids() override;
    // parentUid defaults to a null string but uid to no value, so a uid chosen by the caller can
    // be told from none given.
    QCoro::Task<bool> addProject(QString color, QList<Persons> members, bool favorite, bool quiet, QString name,
                                 QString parentUid = {}, std::optional<QString> uid = {}) override;
    QCoro::Task<bool> updateProject(ProjectElement element, QString login) override;
    QCoro::Task<> updateProjectCollapsed(QString uid, bool collapsed) override;
    QCoro::Task<bool> updateFavoriteProjectOrders(RealOrderMap orders) override;
    QCoro::Task<bool> moveProjectWithNormalizedOrders(qint64 order, QString parentUid, IntOrderMap normalizedOrders,
                                                      QString selectedItemUID) override;
    QCoro::Task<bool> leaveSharedProject(QString uid) override;
    QCoro::Task<bool> deleteProject(QString uid) override;

private:
    QCoro::Task<QList<ProjectElement>> loadFiltered(bool own, std::optional<QSet<QString>> unread);

    SqfliteService &_db;
    std::shared_ptr<ProjectHelper> _helper;
};

} // namespace vel
