#pragma once

#include "data/services/favorite_service/favorite_service.h"

#include <functional>

namespace vel {

class SqfliteService;
class BoardsService;
class ProjectsService;

class FavoriteServiceImpl final : public FavoriteService {
public:
    // currentLogin: the signed-in login, empty when nobody is signed in.
    FavoriteServiceImpl(SqfliteService &db, BoardsService &boards, ProjectsService &projects,
                        std::function<QString()> currentLogin);

    QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> getFavoriteBoards() override;
    QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>>
    getFavoriteProjects(QSet<QString> unreadProjects) override;

private:
    // Sorts by favourite order; when two share one, stores 0, 1, 2 … in `table` one update at a
    // time and answers the renumbered copies.
    QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> ordered(QList<FavoriteElement> list, QString table);

    SqfliteService &_db;
    BoardsService &_boards;
    ProjectsService &_projects;
    std::function<QString()> _currentLogin;
};

} // namespace vel
