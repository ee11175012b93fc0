/*
 * Each override is a plain function, not a coroutine: it passes its arguments on and returns the
 * inner service's task unawaited. The value, the exception and the moment of completion are
 * therefore the inner service's own. A test derives from the class, overrides the methods it wants
 * to answer differently, and can still reach the real answer through the inner pointer.
 */
#pragma once

// A projects service that hands every call to another one; a test overrides the answers it
// changes. Header only, for test executables that link the services layer.

#include "data/services/projects_service/projects_service.h"

#include <memory>

namespace vel::test {

class ForwardingProjectsService : public ProjectsService {
public:
    // The pointer must not be null: it is stored unchecked and every method dereferences it.
    explicit ForwardingProjectsService(std::shared_ptr<ProjectsService> inner) : in(std::move(inner)) {}
    QCoro::Task<bool> moveProjectWithNormalizedOrders(qint64 target, QString parent, IntOrderMap changed,
                                                      QString uid) override {
        return in->moveProjectWithNormalizedOrders(target, parent, changed, uid);
    }
    QCoro::Task<QSet<QString>> getUnreadProjectUids() override { return in->getUnreadProjectUids(); }
    QCoro::Task<std::optional<ProjectElement>> getProject(QString uid) override { return in->getProject(uid); }
    QCoro::Task<QList<Project>> getAllProjects() override { return in->getAllProjects(); }
    QCoro::Task<QList<ProjectElement>> loadAllProjects() override { return in->loadAllProjects(); }
    // An absent set and an empty one stay distinct on the way through; what they mean is left to
    // the inner service.
    QCoro::Task<QList<ProjectElement>> loadOwnProjects(std::optional<QSet<QString>> u) override {
        return in->loadOwnProjects(u);
    }
    QCoro::Task<QList<ProjectElement>> loadSharedProjects(std::optional<QSet<QString>> u) override {
        return in->loadSharedProjects(u);
    }
    QCoro::Task<bool> addProject(QString color, QList<Persons> members, bool favorite, bool quiet, QString name,
                                 QString parentUid, std::optional<QString> uid) override {
        return in->addProject(color, members, favorite, quiet, name, parentUid, uid);
    }
    QCoro::Task<bool> updateProject(ProjectElement e, QString login) override { return in->updateProject(e, login); }
    QCoro::Task<> updateProjectCollapsed(QString uid, bool c) override { return in->updateProjectCollapsed(uid, c); }
    QCoro::Task<bool> updateFavoriteProjectOrders(RealOrderMap o) override {
        return in->updateFavoriteProjectOrders(o);
    }
    QCoro::Task<bool> leaveSharedProject(QString uid) override { return in->leaveSharedProject(uid); }
    QCoro::Task<bool> deleteProject(QString uid) override { return in->deleteProject(uid); }
    // Public, so a test can call the wrapped service directly. Shared ownership keeps that service
    // alive at least as long as this object.
    std::shared_ptr<ProjectsService> in;
};

} // namespace vel::test
