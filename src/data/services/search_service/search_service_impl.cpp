#include "data/services/search_service/search_service_impl.h"

#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/task_list_query.h"

namespace vel {

namespace {
const QString kLike = QStringLiteral(" LIKE ? ESCAPE '\\'");
}

bool SearchServiceImpl::anyMatch(const QString &table, bool withComment, const QString &text) {
    // The table names come from this file only.
    const QString p = searchPattern(text);
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE name_lc").arg(table) + kLike;
    sqlite::DbParams params{p};
    if (withComment) {
        sql += QStringLiteral(" OR comment_lc") + kLike;
        params.push_back(p);
    }
    return !_db.database().query(sql + QStringLiteral(" LIMIT 1"), params).empty();
}

QCoro::Task<bool> SearchServiceImpl::searchProjects(QString text) {
    co_return anyMatch(QStringLiteral("Projects"), false, text);
}
QCoro::Task<bool> SearchServiceImpl::searchMarkers(QString text) {
    co_return anyMatch(QStringLiteral("Markers"), false, text);
}
QCoro::Task<bool> SearchServiceImpl::searchTags(QString text) {
    co_return anyMatch(QStringLiteral("Tags"), false, text);
}
QCoro::Task<bool> SearchServiceImpl::hasColumns(QString text) {
    co_return anyMatch(QStringLiteral("Stages"), false, text);
}
QCoro::Task<bool> SearchServiceImpl::searchBoards(QString text) {
    co_return anyMatch(QStringLiteral("Boards"), true, text);
}
QCoro::Task<bool> SearchServiceImpl::hasCards(QString text) { co_return anyMatch(QStringLiteral("Cards"), true, text); }

QCoro::Task<bool> SearchServiceImpl::searchTasks(bool hideCompleted, QString text, QString login) {
    SqlQuery q;
    q.add(QStringLiteral("SELECT 1 FROM Tasks t WHERE ")).add(task_conditions::search(text));
    if (hideCompleted) q.add(QStringLiteral(" AND ")).add(task_conditions::visibility(login));
    q.add(QStringLiteral(" LIMIT 1"));
    co_return !_db.database().query(q.sql, q.params).empty();
}

QCoro::Task<QList<SearchStage>> SearchServiceImpl::searchColumns(QString text, QString login) {
    const DbRows rows = _db.database().query(
            QStringLiteral(
                    "SELECT s.*, b.name AS boardName, b.creatorEmail AS boardCreatorEmail FROM Stages s LEFT JOIN "
                    "Boards b ON b.uid = s.boardUid WHERE s.name_lc") +
                    kLike + QStringLiteral(" ORDER BY s.orderNew"),
            {searchPattern(text)});
    QList<SearchStage> out;
    for (const DbRow &row : rows) out.push_back(SearchStage::fromMap(row, login));
    co_return out;
}

} // namespace vel
