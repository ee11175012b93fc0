/*
 * Reads the user's boards from the local database, builds them into trees and clears boards of
 * their cards. A fetch runs its query on the database, repairs the order and parent values of the
 * user's own boards through queued jobs, then hands the rows to processBoards, which nests them.
 * Card removal runs inside a transaction and reports what it took away, so that folders on disk
 * are deleted only after the database work has succeeded. The small SQL helpers at the top split
 * long uid lists into chunks.
 */
#include "data/services/boards_service/boards_helper.h"

#include "core/errors/error_text.h"
#include "core/helpers/member_list.h"
#include "core/helpers/safe_path.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/service_helpers/card_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace vel {

namespace {

QStringList columnTexts(const DbRows &rows, const QString &name) {
    QStringList out;
    for (const auto &r : rows) out << r.value(name).textOr();
    return out;
}

// Records removed uids in the given table. A uid that is already there is skipped by OR IGNORE, so
// recording it twice raises no error.
void tombstones(sqlite::Connection &db, const QString &table, const QStringList &uids) {
    const QString sql = QStringLiteral("INSERT OR IGNORE INTO ") + table + QStringLiteral(" (uid) VALUES (?)");
    for (const auto &u : uids) db.execute(sql, {u});
}

// The table and key names are pasted into the SQL because SQLite cannot bind identifiers, so
// callers must pass fixed names. The values themselves are bound.
void deleteIn(sqlite::Connection &db, const QString &table, const QString &key, const QStringList &values) {
    for (const auto &chunk : sql::chunks(values))
        db.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + key + QStringLiteral(" IN (") +
                           sql::placeholders(chunk.size()) + QLatin1Char(')'),
                   sql::toParams(chunk));
}

// The select text must end with the column to match, since " IN (...)" is appended directly to it.
// Rows come back chunk by chunk, so an ORDER BY cannot be used here.
DbRows selectIn(sqlite::Connection &db, const QString &select, const QStringList &values) {
    DbRows out;
    for (const auto &chunk : sql::chunks(values)) {
        DbRows part = db.query(select + QStringLiteral(" IN (") + sql::placeholders(chunk.size()) + QLatin1Char(')'),
                               sql::toParams(chunk));
        for (auto &r : part) out.push_back(std::move(r));
    }
    return out;
}

} // namespace

// A missing storage, a missing login and an empty login all give nullopt, so callers have one case
// to check.
std::optional<QString> BoardsHelper::login() const {
    auto l = _users ? _users->readUserLogin() : std::nullopt;
    if (!l || l->isEmpty()) return std::nullopt;
    return l;
}

// The comparison is exact, including letter case, and so matches the creatorEmail = ? query of the
// own list.
bool BoardsHelper::isMine(const Board &board, const QString &email) { return board.creatorEmail == email; }

bool BoardsHelper::checkIfBoardIsShared(const Board &board, const QString &email) {
    return MemberList::contains(board.admins, email) || MemberList::contains(board.writes, email) ||
            MemberList::contains(board.reads, email);
}

// The owner may stand in the member texts of their own board, and that alone does not count as
// sharing. With owner ann and writes holding only ann the result is false; once bob is added to
// reads it is true.
bool BoardsHelper::isMyBoardSharedToOthers(const Board &board, const QString &email) {
    if (!isMine(board, email)) return false;
    for (const QString *text : {&board.admins, &board.writes, &board.reads})
        for (const auto &e : MemberList::split(*text))
            if (!MemberList::sameEmail(e, email)) return true;
    return false;
}

BoardElement BoardsHelper::toElement(const Board &b, const QString &email, bool treeReader) const {
    BoardElement e;
    e.uid = b.uid;
    e.name = b.name;
    e.creatorEmail = b.creatorEmail;
    e.color = b.color;
    e.comment = b.comment;
    e.stock = b.stock;
    // For the tree, a board that names itself as parent is given an empty parent, which makes
    // processBoards treat it as top-level.
    e.parentUid = treeReader && b.parentUid == b.uid ? QString() : b.parentUid;
    e.order = b.orderNew;
    e.favorite = b.favorite;
    e.collapsed = b.collapsed == 1;
    e.isShared = checkIfBoardIsShared(b, email);
    e.isSharedToOthers = isMyBoardSharedToOthers(b, email);
    // The cover is a file named after the board uid in the databases folder. It is looked up on
    // disk for each element, and a uid that gives no usable path leaves the cover fields
    // untouched.
    if (const auto cover = safe_path::join(_db.databasePath(), b.uid + QStringLiteral(".png"));
        cover && QFileInfo(*cover).isFile()) {
        e.hasCover = true;
        e.coverPath = *cover;
    }
    return e;
}

QList<BoardElement> BoardsHelper::processBoards(const QList<Board> &boards, const QString &email) const {
    QHash<QString, BoardElement> byUid;
    QStringList order;
    for (const Board &b : boards) {
        // The first of several rows with the same uid wins; the seen set below applies the same
        // rule to the links.
        if (byUid.contains(b.uid)) continue;
        byUid.insert(b.uid, toElement(b, email, true));
        order << b.uid;
    }
    // Children are attached bottom-up so that every sub-tree is complete when it is copied in.
    QHash<QString, QStringList> children;
    // Holds the boards that hang under another board of this list. A board whose parent is not in
    // the list is not linked and becomes a root.
    QSet<QString> linked;
    QSet<QString> seen;
    for (const Board &b : boards) {
        if (seen.contains(b.uid)) continue;
        seen.insert(b.uid);
        if (!b.parentUid.isEmpty() && b.parentUid != b.uid && byUid.contains(b.parentUid)) {
            children[b.parentUid] << b.uid;
            linked.insert(b.uid);
        }
    }
    // The building set holds the uids on the current path from the root down, and reached holds
    // every uid placed so far. The first stops endless recursion in a ring, the second finds
    // boards that no root led to.
    QSet<QString> building, reached;
    std::function<BoardElement(const QString &)> build = [&](const QString &uid) {
        BoardElement e = byUid.value(uid);
        building.insert(uid);
        reached.insert(uid);
        // In a ring of A under B and B under A, build(A) adds B, and B then skips A because A is
        // still being built. The result is A with B inside.
        for (const auto &c : children.value(uid))
            if (!building.contains(c)) e.subElements.append(build(c));
        building.remove(uid);
        sortByOrder(e.subElements);
        return e;
    };
    QList<BoardElement> roots;
    for (const auto &uid : order) {
        const BoardElement &e = byUid[uid];
        if (e.parentUid.isEmpty() || !byUid.contains(e.parentUid) || !linked.contains(uid)) roots.append(build(uid));
    }
    // Boards whose parents lead round in a ring (A under B, B under A) reach no top-level board;
    // the first of each ring in list order is shown on top so that none of them vanishes.
    for (const auto &uid : order)
        if (!reached.contains(uid)) roots.append(build(uid));
    sortByOrder(roots);
    return roots;
}

// Returns an empty list when nobody is logged in. Database errors are logged and thrown on, so a
// caller can tell a failure from having no boards.
QCoro::Task<QList<BoardElement>> BoardsHelper::fetchBoardsFromDb(BoardType type) {
    try {
        const auto email = login();
        if (!email) co_return {};
        // On the database thread: a user with many boards never holds the main loop here.
        auto reading = _db.read([type, login = *email](sqlite::Connection &db) {
            DbRows rows;
            switch (type) {
            case BoardType::own:
                rows = db.query(QStringLiteral("SELECT * FROM Boards WHERE creatorEmail = ?"), {login});
                break;
            case BoardType::general:
                // Whole entries only, ignoring the case of ASCII letters (the same rule as isShared).
                rows = db.query(QStringLiteral("SELECT * FROM Boards WHERE ") + MemberList::sqlContains("admins") +
                                        QStringLiteral(" OR ") + MemberList::sqlContains("writes") +
                                        QStringLiteral(" OR ") + MemberList::sqlContains("reads"),
                                {login, login, login});
                break;
            case BoardType::favorites:
                rows = db.query(QStringLiteral("SELECT * FROM Boards WHERE favorite = 1"));
                break;
            }
            return rows;
        });
        const DbRows rows = co_await std::move(reading);
        QList<Board> boards;
        for (const auto &r : rows) boards.append(Board::fromMap(r));
        // Only the own list writes repairs back; the general and favorites lists are just read.
        if (type == BoardType::own) {
            // One board with an unsuitable order is enough to renumber all of the user's boards.
            const bool renumber = std::any_of(boards.begin(), boards.end(), [&](const Board &b) {
                return isMine(b, *email) && CardRows::needsRenumbering(b.orderNew, 6);
            });
            if (renumber) {
                QList<Board> mine, others;
                for (const auto &b : boards) (isMine(b, *email) ? mine : others).append(b);
                // The stable sort keeps boards with equal orders in the sequence they were read.
                // Orders 0.5, 0.5 and 3 are stored as 1, 2 and 3.
                std::stable_sort(mine.begin(), mine.end(),
                                 [](const Board &a, const Board &b) { return a.orderNew < b.orderNew; });
                for (int i = 0; i < mine.size(); ++i) {
                    const QString uid = mine[i].uid;
                    const double number = i + 1;
                    // The uid and number are captured by value because the job runs away from this
                    // loop. Each update is awaited before the next is queued.
                    auto job = _db.queue().addOffLoop([uid, number](sqlite::Connection &c) {
                        c.execute(
                                QStringLiteral(
                                        "UPDATE Boards SET orderNew = ?, orderNewUsn = orderNewUsn + 1 WHERE uid = ?"),
                                {number, uid});
                    });
                    co_await std::move(job);
                }
                boards = mine + others;
            }
            // Collects own boards that are their own parent, so that their stored parent can be
            // emptied in one job.
            QStringList selfParented;
            for (const auto &b : boards)
                if (b.parentUid == b.uid && isMine(b, *email)) selfParented << b.uid;
            if (!selfParented.isEmpty()) {
                auto job = _db.queue().addOffLoop([selfParented](sqlite::Connection &c) {
                    for (const auto &chunk : sql::chunks(selfParented))
                        c.execute(QStringLiteral(
                                          "UPDATE Boards SET parentUid = '', parentUidUsn = parentUidUsn + 1, usn = 0 "
                                          "WHERE uid IN (") +
                                          sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                  sql::toParams(chunk));
                });
                co_await std::move(job);
            }
        }
        // The boards in memory still carry the self-parent just cleared in the database; toElement
        // hides it for the tree.
        co_return processBoards(boards, *email);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method fetchBoardsFromDb() [BoardsHelper]"), what(e));
        throw;
    }
}

// A smallest order of 1 gives 0, which places the new board first. An empty table counts as 1 and
// also gives 0. Fractions are cut off before subtracting, so 2.7 gives 1.
qint64 BoardsHelper::getBoardsNewOrder(sqlite::Connection &db) {
    const DbValue v = db.scalar(QStringLiteral("SELECT MIN(orderNew) FROM Boards"));
    const double smallest = v.isNull() ? 1.0 : v.realOr(1.0);
    return qint64(smallest) - 1;
}

// Favorite boards and projects share one numbering, so the next number must exceed both maxima: 3
// and 5 give 6, and two empty tables give 1.
QCoro::Task<double> BoardsHelper::getMaxFavoriteOrder() {
    const QString column = QStringLiteral("favoriteOrder");
    auto boardsMax = _db.getMaxValueByTableAndColumn(column, QStringLiteral("Boards"));
    const auto boards = co_await std::move(boardsMax);
    auto projectsMax = _db.getMaxValueByTableAndColumn(column, QStringLiteral("Projects"));
    const auto projects = co_await std::move(projectsMax);
    co_return std::max(boards.value_or(0.0), projects.value_or(0.0)) + 1.0;
}

// Works from the outside in: card files, messages, then the cards, and last the stored files. The
// uids are read before each delete because they are needed for the tombstones and the result.
RemovedCards BoardsHelper::removeCardsOf(sqlite::Connection &db, const QStringList &boardUids) {
    RemovedCards out;
    out.cardUids = columnTexts(selectIn(db, QStringLiteral("SELECT uid FROM Cards WHERE board"), boardUids), "uid");
    if (out.cardUids.isEmpty()) return out;
    const DbRows files =
            selectIn(db, QStringLiteral("SELECT uid, fileUid FROM Card_files WHERE cardUid"), out.cardUids);
    out.cardFileUids = columnTexts(files, "uid");
    QStringList fileUids;
    // The file uids must be gathered before the Card_files rows go, as those rows are the link to
    // the stored files. Empty uids and repeats are dropped.
    for (const auto &f : files) {
        const QString u = f.value("fileUid").textOr();
        if (!u.isEmpty() && !fileUids.contains(u)) fileUids << u;
    }
    deleteIn(db, QStringLiteral("Card_files"), QStringLiteral("uid"), out.cardFileUids);
    tombstones(db, QStringLiteral("Card_file_rem"), out.cardFileUids);
    out.messageUids = columnTexts(
            selectIn(db, QStringLiteral("SELECT uid FROM Card_messages WHERE cardUid"), out.cardUids), "uid");
    deleteIn(db, QStringLiteral("Card_messages"), QStringLiteral("uid"), out.messageUids);
    tombstones(db, QStringLiteral("Card_message_rem"), out.messageUids);
    deleteIn(db, QStringLiteral("Cards"), QStringLiteral("uid"), out.cardUids);
    tombstones(db, QStringLiteral("Card_rem"), out.cardUids);
    // A copied board or column names the same stored files: a file goes only with its last user.
    for (const auto &u : fileUids) {
        // This check relies on the Card_files rows of the removed cards being gone already;
        // otherwise they would count as users and no file would ever be freed.
        const bool stillUsed =
                !db.query(QStringLiteral(
                                  "SELECT 1 FROM Card_files WHERE fileUid = ? UNION ALL SELECT 1 FROM Task_files WHERE "
                                  "fileUid = ? LIMIT 1"),
                          {u, u})
                         .empty();
        if (stillUsed) continue;
        db.execute(QStringLiteral("DELETE FROM Files WHERE uid = ?"), {u});
        db.execute(QStringLiteral("INSERT OR IGNORE INTO File_rem (uid) VALUES (?)"), {u});
        out.freedFileUids << u;
    }
    return out;
}

void BoardsHelper::deleteFolders(const QStringList &fileUids) const {
    for (const auto &u : fileUids) {
        const auto folder = safe_path::join(_db.databasePath(), u, safe_path::Kind::Uid);
        // A uid that does not resolve to a path is skipped with a warning, and the remaining
        // folders are still deleted.
        if (!folder) {
            logger().warning(QStringLiteral("[BoardsHelper] skipped a stored file with an unusable uid"));
            continue;
        }
        QDir dir(*folder);
        if (dir.exists()) dir.removeRecursively();
    }
}

// An empty result means either that the boards had no cards or that the removal failed; the error
// is only logged.
QCoro::Task<QStringList> BoardsHelper::removeAllCardsFromBoard(QStringList boardUids) {
    try {
        auto job = _db.queue().addOffLoop([boardUids](sqlite::Connection &db) {
            return sql::inTransaction(db, [&] { return removeCardsOf(db, boardUids); });
        });
        const RemovedCards removed = co_await std::move(job);
        // Folders cannot be rolled back, so they are deleted only after the awaited job has
        // finished. If the job throws, this line is skipped and the files stay on disk.
        deleteFolders(removed.freedFileUids);
        co_return removed.cardUids;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method removeAllCardsFromBoard() [BoardsHelper]"), what(e));
    }
    co_return {};
}

} // namespace vel
