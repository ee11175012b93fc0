#pragma once

#include "data/repository/database/models/board_model.h"
#include "domain/models/favorite_element/favorite_element.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>

namespace vel {

// The favourite boards and projects in the user's favourite order, for the overview tiles and
// the boards and projects pages. Two favourites that share an order are renumbered 0, 1, 2 …
// and the new orders are stored (and sent).
class FavoriteService {
public:
    virtual ~FavoriteService() = default;
    // Empty when nobody is signed in.
    virtual QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> getFavoriteBoards() = 0;
    // unreadProjects: the uids of projects with unread tasks.
    virtual QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>>
    getFavoriteProjects(QSet<QString> unreadProjects) = 0;
};

// A board counts as shared when any of its admins, writers or readers lists an e-mail.
bool isMyBoardSharedToOthers(const Board &board, const QString &login);

} // namespace vel
