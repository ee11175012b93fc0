/*
 * Builds the signed-in user's favourite boards and projects as display elements. Both getters take
 * the same path: they ask for the login, load all records from the boards or projects service,
 * copy the favourites into elements and hand these to ordered(). That last step sorts them and,
 * when two orders are equal, writes new ones through the database queue, so a getter can also
 * write. A failure derived from std::exception is logged and leaves as a GeneralError; anything
 * else passes through unchanged.
 */
#include "data/services/favorite_service/favorite_service_impl.h"

#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/extensions/string_extension.h"
#include "core/helpers/safe_path.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/projects_service/projects_service.h"

#include <QFileInfo>
#include <algorithm>

namespace vel {

bool isMyBoardSharedToOthers(const Board &board, const QString &) {
    return !splitEmails(board.admins).isEmpty() || !splitEmails(board.writes).isEmpty() ||
            !splitEmails(board.reads).isEmpty();
}

namespace {

const QString kFailure = QStringLiteral("Error with method _fetchAndCacheFavorites() [FavoriteServiceImpl]");

// Shared with the user by someone else, or by the user with others.
bool projectShared(const Project &project, const QString &login) {
    // An absent list is treated like an empty one, which means not shared. If the list names the
    // login, the project counts only when somebody else created it; if it names others but not the
    // login, it counts whoever the creator is. The comparisons are case-sensitive.
    const QStringList users = splitEmails(project.sharedUsers.value_or(QString()));
    if (users.isEmpty()) return false;
    if (users.contains(login)) return project.creatorEmail != login;
    return true;
}

} // namespace

FavoriteServiceImpl::FavoriteServiceImpl(SqfliteService &db, BoardsService &boards, ProjectsService &projects,
                                         std::function<QString()> currentLogin)
    : _db(db), _boards(boards), _projects(projects), _currentLogin(std::move(currentLogin)) {}

QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> FavoriteServiceImpl::ordered(QList<FavoriteElement> list,
                                                                                        QString table) {
    // The stable sort keeps elements with equal orders in the sequence the service delivered them,
    // and that sequence decides their new numbers below.
    std::stable_sort(list.begin(), list.end(),
                     [](const FavoriteElement &a, const FavoriteElement &b) { return a.order < b.order; });
    bool distinct = true;
    // After sorting, equal orders stand next to each other, so comparing neighbours is enough. An
    // empty list or a single element stays distinct and causes no write.
    for (qsizetype i = 1; i < list.size(); ++i)
        if (list[i].order == list[i - 1].order) distinct = false;
    QList<std::shared_ptr<const FavoriteElement>> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        FavoriteElement e = list[i];
        // One tie renumbers the whole list: orders 3, 7, 7 become 0, 1, 2, and the first element
        // is rewritten although its own order was unique.
        if (!distinct) {
            e.order = double(i);
            // The table name is one of two fixed texts of this file.
            auto job = _db.queue().addOffLoop([table, uid = e.uidValue, i](sqlite::Connection &db) {
                // The ifnull lets a row without a counter start from 0: null becomes 1, and 4
                // becomes 5. The order, its counter and usn change in one statement, so a row
                // never holds only part of the change.
                db.execute(QStringLiteral("UPDATE %1 SET favoriteOrder = ?, favoriteOrderUsn = "
                                          "ifnull(favoriteOrderUsn, 0) + 1, usn = 0 WHERE uid = ?")
                                   .arg(table),
                           {double(i), uid});
            });
            // Each update ends before the next is queued. If one throws, the rows before it keep
            // their new orders and no list is returned.
            co_await std::move(job);
        }
        out.push_back(std::make_shared<const FavoriteElement>(std::move(e)));
    }
    co_return out;
}

QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> FavoriteServiceImpl::getFavoriteBoards() {
    try {
        const QString login = _currentLogin ? _currentLogin() : QString();
        // Leaving before the load means that without a login nothing is read and nothing is
        // renumbered.
        if (login.isEmpty()) co_return {};
        auto load = _boards.getAllBoards();
        const QList<Board> boards = co_await std::move(load);
        const QString root = _db.databasePath();
        QList<FavoriteElement> list;
        for (const Board &b : boards) {
            if (!b.favorite) continue;
            FavoriteElement e;
            e.uidValue = b.uid;
            e.nameValue = b.name;
            e.type = FavoriteType::board;
            e.isFavorite = true;
            e.order = b.favoriteOrder;
            e.color = b.color;
            e.comment = b.comment;
            e.shared = isMyBoardSharedToOthers(b, login);
            // A uid that is not a plain name has no cover on disk.
            e.coverFile = safe_path::join(root, b.uid + QStringLiteral(".png"));
            // The path may be absent, so it is tested before it is dereferenced. The flag tells
            // what was on disk at this moment and does not follow later changes.
            e.coverExists = e.coverFile && QFileInfo(*e.coverFile).isFile();
            list.push_back(std::move(e));
        }
        auto sorted = ordered(std::move(list), QStringLiteral("Boards"));
        co_return co_await std::move(sorted);
    } catch (const std::exception &e) {
        logger().error(kFailure, errorText(e));
        throw GeneralError(kFailure + QStringLiteral(": ") + errorText(e));
    }
}

QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>>
FavoriteServiceImpl::getFavoriteProjects(QSet<QString> unreadProjects) {
    try {
        const QString login = _currentLogin ? _currentLogin() : QString();
        if (login.isEmpty()) co_return {};
        auto load = _projects.getAllProjects();
        const QList<Project> projects = co_await std::move(load);
        QList<FavoriteElement> list;
        for (const Project &p : projects) {
            if (!p.isFavorite) continue;
            FavoriteElement e;
            e.uidValue = p.uid;
            e.nameValue = p.name;
            e.type = FavoriteType::project;
            e.isFavorite = true;
            e.order = p.favoriteOrder;
            e.color = p.color;
            // The flag is 0 or 1 and not a count of unread tasks.
            e.unread = unreadProjects.contains(p.uid) ? 1 : 0;
            e.shared = projectShared(p, login);
            list.push_back(std::move(e));
        }
        auto sorted = ordered(std::move(list), QStringLiteral("Projects"));
        co_return co_await std::move(sorted);
    } catch (const std::exception &e) {
        logger().error(kFailure, errorText(e));
        throw GeneralError(kFailure + QStringLiteral(": ") + errorText(e));
    }
}

} // namespace vel
