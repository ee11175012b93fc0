#include "data/services/search_service/search_service_impl.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/service_helpers/card_rows.h"
#include "data/services/service_helpers/db_reads.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_search_rows.h"

namespace vel {

// The search answers as the user types: its reads go before the reads already waiting for the
// database thread.

namespace {
const QString kLike = QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QCoro::Task<bool> SearchServiceImpl::anyMatch(QString table, bool withComment, QString text) {
    // The table names come from this file only.
    const QString p = searchPattern(text);
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE name_lc").arg(table) + kLike;
    sqlite::DbParams params{p};
    if (withComment) {
        sql += QStringLiteral(" OR comment_lc") + kLike;
        params.push_back(p);
    }
    auto reading = readRowsNow(_db, sql + QStringLiteral(" LIMIT 1"), std::move(params));
    co_return !(co_await std::move(reading)).empty();
}

QCoro::Task<bool> SearchServiceImpl::searchProjects(QString text) {
    auto match = anyMatch(QStringLiteral("Projects"), false, text);
    co_return co_await std::move(match);
}
QCoro::Task<bool> SearchServiceImpl::searchMarkers(QString text) {
    auto match = anyMatch(QStringLiteral("Markers"), false, text);
    co_return co_await std::move(match);
}
QCoro::Task<bool> SearchServiceImpl::searchTags(QString text) {
    auto match = anyMatch(QStringLiteral("Tags"), false, text);
    co_return co_await std::move(match);
}
QCoro::Task<bool> SearchServiceImpl::hasColumns(QString text) {
    auto match = anyMatch(QStringLiteral("Stages"), false, text);
    co_return co_await std::move(match);
}
QCoro::Task<bool> SearchServiceImpl::searchBoards(QString text) {
    auto match = anyMatch(QStringLiteral("Boards"), true, text);
    co_return co_await std::move(match);
}
QCoro::Task<bool> SearchServiceImpl::hasCards(QString text) {
    auto match = anyMatch(QStringLiteral("Cards"), true, text);
    co_return co_await std::move(match);
}

QCoro::Task<bool> SearchServiceImpl::searchTasks(bool hideCompleted, QString text, QString login) {
    // The rows found stay with the reading connection: the list of the results that follows
    // reads them without looking for the text again. Once the file changed since the search
    // opened, finding them reads every task's copies again: not through the memory map.
    auto reading = _db.interactiveReadUnmapped([hideCompleted, text, login](sqlite::Connection &db) {
        const std::shared_ptr<const TaskRowids> rows = findSearchedTasks(db, text);
        if (rows->empty()) return false;
        if (!hideCompleted) return true;
        // A few rows at a time: a text that finds many tasks mostly finds a visible one first.
        constexpr size_t kRowsAtOnce = 256;
        for (size_t from = 0; from < rows->size(); from += kRowsAtOnce) {
            SqlQuery q;
            q.add(QStringLiteral("SELECT 1 FROM Tasks t WHERE "))
                    .add(task_conditions::searchedRows(rowidsJson(*rows, from, kRowsAtOnce)))
                    .add(QStringLiteral(" AND "))
                    .add(task_conditions::visibility(login))
                    .add(QStringLiteral(" LIMIT 1"));
            if (!db.query(q.sql, q.params).empty()) return true;
        }
        return false;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<> SearchServiceImpl::prepareTaskSearch() {
    const std::shared_ptr<bool> preparing = _preparing;
    if (*preparing) co_return;
    *preparing = true;
    struct Done {
        const std::shared_ptr<bool> &flag;
        ~Done() { *flag = false; }
    } done{preparing};
    try {
        // Every task's row is read once: not through the memory map (see interactiveReadUnmapped).
        auto reading = _db.interactiveReadUnmapped([](sqlite::Connection &db) { prepareSearchedTasks(db); });
        co_await std::move(reading);
    } catch (const std::exception &e) {
        // The search then reads the copies from the file.
        logger().warning(QStringLiteral("[SearchService] task search not prepared: ") + errorText(e));
    }
}

void SearchServiceImpl::endTaskSearch() { releaseSearchedTasks(); }

QCoro::Task<QList<SearchStage>> SearchServiceImpl::searchColumns(QString text, QString login) {
    auto reading = readRowsNow(
            _db,
            QStringLiteral(
                    "SELECT s.*, b.name AS boardName, b.creatorEmail AS boardCreatorEmail FROM Stages s LEFT JOIN "
                    "Boards b ON b.uid = s.boardUid WHERE s.name_lc") +
                    kLike + QStringLiteral(" ORDER BY s.orderNew"),
            {searchPattern(text)});
    const DbRows rows = co_await std::move(reading);
    QList<SearchStage> out;
    for (const DbRow &row : rows) out.push_back(SearchStage::fromMap(row, login));
    co_return out;
}

QCoro::Task<QList<CardElement>> SearchServiceImpl::searchCards(QString text, QString login) {
    const QString p = searchPattern(text);
    // Every joined name comes from a sub-select, so a login with two rows never doubles a card.
    auto reading = readRowsNow(
            _db,
            QStringLiteral(
                    "SELECT c.*, "
                    "(SELECT title FROM Users WHERE login = c.creatorEmail LIMIT 1) AS creatorName, "
                    "(SELECT uid FROM Users WHERE login = c.creatorEmail LIMIT 1) AS creatorUid, "
                    "(SELECT name FROM Employees WHERE email = c.creatorEmail LIMIT 1) AS employeeCreatorName, "
                    "(SELECT name FROM Employees WHERE email = c.user LIMIT 1) AS performerName, "
                    "(SELECT uid FROM Users WHERE login = c.user LIMIT 1) AS performerUid, "
                    "(SELECT fileUid FROM Card_files WHERE uid = c.coverFile LIMIT 1) AS coverFileUid, "
                    "(SELECT fileName FROM Card_files WHERE uid = c.coverFile LIMIT 1) AS coverFileName, "
                    "b.name AS boardName, b.creatorEmail AS boardCreatorEmail, "
                    "(SELECT COUNT(DISTINCT m.uid) FROM Card_messages m WHERE m.cardUid = c.uid) AS countMessages, "
                    "(SELECT COUNT(DISTINCT f.uid) FROM Card_files f WHERE f.cardUid = c.uid) AS countFiles "
                    "FROM Cards c LEFT JOIN Boards b ON b.uid = c.board WHERE c.name_lc") +
                    kLike + QStringLiteral(" OR c.comment_lc") + kLike + QStringLiteral(" ORDER BY c.orderNew"),
            {p, p});
    const DbRows rows = co_await std::move(reading);
    QList<CardElement> out;
    try {
        for (const DbRow &row : rows) {
            CardElement element = CardRows::toElement(Card::fromMap(row));
            // Only someone else's board is named by its creator.
            if (element.boardCreatorEmail == login) element.boardCreatorEmail.clear();
            out.push_back(std::move(element));
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method searchCards [CardServiceImpl]"), errorText(e));
    }
    co_return out;
}

} // namespace vel
