#pragma once

#include "data/repository/database/models/board_model.h"
#include "domain/models/boards/board_elements.h"
#include "domain/models/favorite_element/favorite_element.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vel {

// Map entries in the caller's order (board uid, new order).
using OrderMap = std::vector<std::pair<QString, double>>;

// The data layer of kanban boards: the three board lists as trees, single boards, members,
// and every board change.
class BoardsService {
public:
    virtual ~BoardsService() = default;

    virtual QCoro::Task<QList<Board>> getAllBoards() = 0;
    virtual QCoro::Task<QList<BoardElement>> getOwnBoards(bool needFlatList = false) = 0;
    virtual QCoro::Task<QList<BoardElement>> getSharedBoards() = 0;
    virtual QCoro::Task<QList<BoardElement>> getFavoritesBoards() = 0;
    virtual QCoro::Task<std::optional<Board>> getBoardByUID(QString uid) = 0;
    virtual QCoro::Task<std::optional<Board>> getBoardFromCache(QString uid) = 0;
    virtual QCoro::Task<std::optional<BoardElement>> getBoardElementByUID(QString uid, QString email) = 0;
    virtual QCoro::Task<QList<Persons>> getBoardMembers(std::optional<QString> boardUid) = 0;
    virtual QCoro::Task<qint64> getBoardCardsCount(QString uid) = 0;
    virtual QCoro::Task<QList<Stage>> getAllStages() = 0;

    virtual QCoro::Task<std::optional<QString>> addBoard(QList<Persons> admins, QList<Persons> writers,
                                                         QList<Persons> readers, QString name, QString description,
                                                         bool favorite, std::optional<QString> parentUid,
                                                         std::optional<QString> color, qint64 stock = 0) = 0;
    virtual QCoro::Task<std::optional<QString>> addNestedBoard(QList<Persons> admins, QList<Persons> writers,
                                                               QList<Persons> readers, QString name,
                                                               QString description, bool favorite, QString parentUid,
                                                               QString color) = 0;
    virtual QCoro::Task<bool> updateBoardInDb(QString uid, QList<Persons> admins, QList<Persons> writers,
                                              QList<Persons> readers, QString name, QString description, bool favorite,
                                              QString color, qint64 stock) = 0;
    virtual QCoro::Task<> updateBoardCollapsed(QString uid, bool collapsed) = 0;
    virtual QCoro::Task<bool> toggleFavoriteBoard(BoardElement element, QString uid) = 0;
    virtual QCoro::Task<bool> updateFavoriteBoardOrders(OrderMap orders) = 0;
    virtual QCoro::Task<bool> moveBoardWithNormalizedOrders(QString parentUid, OrderMap normalizedOrders,
                                                            QString selectedItemUID, double order) = 0;
    virtual QCoro::Task<> setBoardCover(BoardPhotoModel photo, bool coverExisted) = 0;
    virtual QCoro::Task<> resetBoardUsn(QString uid) = 0;
    // True only when the user's own entry was found and removed from a member text.
    virtual QCoro::Task<bool> leaveFromBoard(QList<BoardElement> shownBoards, QString uid) = 0;
    virtual QCoro::Task<bool> deleteBoard(QString uid) = 0;
    virtual QCoro::Task<bool> duplicateBoard(QString namePrefix, QString uid) = 0;
};

// Pure helpers of the board lists.
namespace BoardTrees {
// Every element followed by its flattened sub-elements (pre-order); elements keep their lists.
QList<BoardElement> flatList(const QList<BoardElement> &elements);
// The highest elements whose name or comment contains the text (case-insensitive).
QList<BoardElement> searchBoards(const QList<BoardElement> &elements, const QString &text);
QList<std::shared_ptr<const FavoriteElement>>
searchFavoriteBoards(const QList<std::shared_ptr<const FavoriteElement>> &elements, const QString &text);
} // namespace BoardTrees

} // namespace vel
