#pragma once

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/models/boards/board_elements.h"

#include <QCoroTask>
#include <QSet>
#include <algorithm>
#include <memory>

namespace vel {

// Boards in their order, equal orders as they came.
inline void sortByOrder(QList<BoardElement> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const BoardElement &a, const BoardElement &b) { return a.order < b.order; });
}

// What removing the cards of some boards took away, inside the caller's transaction.
struct RemovedCards {
    QStringList cardUids;
    QStringList messageUids;
    QStringList cardFileUids;
    QStringList freedFileUids; // Files rows no remaining card or task file names any more
};

class BoardsHelper {
public:
    BoardsHelper(std::shared_ptr<UserStorage> users, SqfliteService &db) : _users(std::move(users)), _db(db) {}

    QCoro::Task<QList<BoardElement>> fetchBoardsFromDb(BoardType type);

    static bool isMine(const Board &board, const QString &email);
    static bool checkIfBoardIsShared(const Board &board, const QString &email);
    static bool isMyBoardSharedToOthers(const Board &board, const QString &email);
    BoardElement toElement(const Board &board, const QString &email, bool treeReader) const;
    QList<BoardElement> processBoards(const QList<Board> &boards, const QString &email) const;

    // One before the smallest board order; read inside the job that stores the new board.
    static qint64 getBoardsNewOrder(sqlite::Connection &db);
    QCoro::Task<double> getMaxFavoriteOrder();

    // Removes the cards of the boards with their messages and card files, and the Files rows and
    // tombstones of stored files that nothing else names; inside the caller's transaction.
    static RemovedCards removeCardsOf(sqlite::Connection &db, const QStringList &boardUids);
    // Deletes the stored folders of freed files (only uid-shaped names under the databases folder).
    void deleteFolders(const QStringList &fileUids) const;
    // Own job and transaction; an empty list on failure.
    QCoro::Task<QStringList> removeAllCardsFromBoard(QStringList boardUids);

    std::optional<QString> login() const;
    std::shared_ptr<UserStorage> users() const { return _users; }
    SqfliteService &db() const { return _db; }

private:
    std::shared_ptr<UserStorage> _users;
    SqfliteService &_db;
};

} // namespace vel
