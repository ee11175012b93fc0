/*
 * Declares the asynchronous boards service over a shared BoardsHelper, a database service held by
 * reference and an optional employees service. Reads give lists or optionals and the edits mostly
 * give a success flag, each inside a QCoro task, so a caller has a result only after awaiting it.
 * Arguments are taken by value, which lets a suspended task keep its own copies. The image evictor
 * is a callback handed in after construction.
 */
#pragma once

#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/employees_service/employees_service.h"

#include <functional>

namespace vel {

class BoardsServiceImpl final : public BoardsService {
public:
    // The employees service may be left out and is then a null pointer, so code that uses it has
    // to allow for that. The database is kept by reference and is not owned.
    BoardsServiceImpl(std::shared_ptr<BoardsHelper> helper, SqfliteService &db,
                      std::shared_ptr<EmployeesService> employees = {});
    // The view toolkit's image cache entry of a replaced cover file is dropped through this.
    void setImageEvictor(std::function<void(const QString &)> evict) { _evict = std::move(evict); }

    QCoro::Task<QList<Board>> getAllBoards() override;
    QCoro::Task<QList<BoardElement>> getOwnBoards(bool needFlatList = false) override;
    QCoro::Task<QList<BoardElement>> getSharedBoards() override;
    QCoro::Task<QList<BoardElement>> getFavoritesBoards() override;
    QCoro::Task<std::optional<Board>> getBoardByUID(QString uid) override;
    QCoro::Task<std::optional<Board>> getBoardFromCache(QString uid) override;
    QCoro::Task<std::optional<BoardElement>> getBoardElementByUID(QString uid, QString email) override;
    QCoro::Task<QList<Persons>> getBoardMembers(std::optional<QString> boardUid) override;
    QCoro::Task<qint64> getBoardCardsCount(QString uid) override;
    QCoro::Task<QList<Stage>> getAllStages() override;

    // A default argument is chosen by the static type at the call, not by the override that runs,
    // so the stock default here and the one in BoardsService have to stay equal.
    QCoro::Task<std::optional<QString>> addBoard(QList<Persons> admins, QList<Persons> writers, QList<Persons> readers,
                                                 QString name, QString description, bool favorite,
                                                 std::optional<QString> parentUid, std::optional<QString> color,
                                                 qint64 stock = 0) override;
    QCoro::Task<std::optional<QString>> addNestedBoard(QList<Persons> admins, QList<Persons> writers,
                                                       QList<Persons> readers, QString name, QString description,
                                                       bool favorite, QString parentUid, QString color) override;
    QCoro::Task<bool> updateBoardInDb(QString uid, QList<Persons> admins, QList<Persons> writers,
                                      QList<Persons> readers, QString name, QString description, bool favorite,
                                      QString color, qint64 stock) override;
    QCoro::Task<> updateBoardCollapsed(QString uid, bool collapsed) override;
    QCoro::Task<bool> toggleFavoriteBoard(BoardElement element, QString uid) override;
    QCoro::Task<bool> updateFavoriteBoardOrders(OrderMap orders) override;
    QCoro::Task<bool> moveBoardWithNormalizedOrders(QString parentUid, OrderMap normalizedOrders,
                                                    QString selectedItemUID, double order) override;
    QCoro::Task<> setBoardCover(BoardPhotoModel photo, bool coverExisted) override;
    QCoro::Task<> resetBoardUsn(QString uid) override;
    QCoro::Task<bool> leaveFromBoard(QList<BoardElement> shownBoards, QString uid) override;
    QCoro::Task<bool> deleteBoard(QString uid) override;
    QCoro::Task<bool> duplicateBoard(QString namePrefix, QString uid) override;

private:
    QCoro::Task<double> newTopLevelOrder();

    // Shared with whoever else holds the helper; this object keeps it alive for its own lifetime.
    std::shared_ptr<BoardsHelper> _helper;
    // Must outlive this object and its unfinished tasks.
    SqfliteService &_db;
    std::shared_ptr<EmployeesService> _employees;
    // Empty until setImageEvictor is called. Calling an empty std::function throws
    // std::bad_function_call, so test it before use.
    std::function<void(const QString &)> _evict;
};

} // namespace vel
