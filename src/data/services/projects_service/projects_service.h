/*
 * Contract for reading projects as flat rows or as trees of elements, and for creating, editing,
 * moving, leaving and deleting them. The own and shared loaders accept a set of unread project
 * uids already at hand and work it out themselves when none is given. Searching loaded trees and
 * favourites stands apart as plain functions without database access.
 */
#pragma once

#include "data/repository/database/models/organisation_models.h"
#include "domain/models/elements/elements.h"
#include "domain/models/favorite_element/favorite_element.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vel {

using IntOrderMap = std::vector<std::pair<QString, qint64>>;
using RealOrderMap = std::vector<std::pair<QString, double>>;

// The data layer of projects: trees of project elements with unread marks, members and changes.
class ProjectsService {
public:
    virtual ~ProjectsService() = default;
    // Gives nullopt when there is no saved login, the uid is empty or the project is not stored.
    virtual QCoro::Task<std::optional<ProjectElement>> getProject(QString uid) = 0;
    // Flat rows as stored. A failed read is thrown on to the caller, whereas loadAllProjects turns
    // it into an empty list.
    virtual QCoro::Task<QList<Project>> getAllProjects() = 0;
    virtual QCoro::Task<QList<ProjectElement>> loadAllProjects() = 0;
    virtual QCoro::Task<QList<ProjectElement>> loadOwnProjects(std::optional<QSet<QString>> unreadProjectUids = {}) = 0;
    virtual QCoro::Task<QList<ProjectElement>> loadSharedProjects(std::optional<QSet<QString>> unreadProjectUids) = 0;
    virtual QCoro::Task<QSet<QString>> getUnreadProjectUids() = 0;
    virtual QCoro::Task<bool> addProject(QString color, QList<Persons> members, bool favorite, bool quiet, QString name,
                                         QString parentUid = {}, std::optional<QString> uid = {}) = 0;
    // element carries the complete edited state, since its fields are written whether they changed
    // or not. login decides whether the creator's own address is left out of the stored members.
    virtual QCoro::Task<bool> updateProject(ProjectElement element, QString login) = 0;
    virtual QCoro::Task<> updateProjectCollapsed(QString uid, bool collapsed) = 0;
    virtual QCoro::Task<bool> updateFavoriteProjectOrders(RealOrderMap orders) = 0;
    virtual QCoro::Task<bool> moveProjectWithNormalizedOrders(qint64 order, QString parentUid,
                                                              IntOrderMap normalizedOrders,
                                                              QString selectedItemUID) = 0;
    virtual QCoro::Task<bool> leaveSharedProject(QString uid) = 0;
    virtual QCoro::Task<bool> deleteProject(QString uid) = 0;
};

namespace ProjectTrees {
QList<ProjectElement> searchProjects(const QList<ProjectElement> &elements, const QString &query);
QList<std::shared_ptr<const FavoriteElement>>
searchFavoriteProjects(const QList<std::shared_ptr<const FavoriteElement>> &elements, const QString &query);
} // namespace ProjectTrees

} // namespace vel
