/*
 * Builds a single UPDATE from the switches that were given and runs it on the database queue.
 */
#include "data/services/project_switches_service/project_switches_service_impl.h"

#include "data/repository/database/sqflite_service.h"
#include "sqlite/sqlite_connection.h"

namespace vel {

QCoro::Task<bool> ProjectSwitchesServiceImpl::storeSwitches(QString projectUid, std::optional<bool> favorite,
                                                            std::optional<bool> quiet) {
    if (!favorite && !quiet) co_return false;
    // The column list comes from these two fixed switches only; values are bound.
    QStringList sets;
    // Filled in the order of the placeholders: favourite, quiet, and last the uid for the WHERE
    // clause.
    sqlite::DbParams values;
    if (favorite) {
        // COALESCE lets a NULL counter start from 0, so the first change stores 1; NULL + 1 would
        // stay NULL.
        sets << QStringLiteral("isFavorite = ?, isFavoriteUsn = COALESCE(isFavoriteUsn, 0) + 1");
        values.push_back(*favorite ? 1 : 0);
    }
    if (quiet) {
        sets << QStringLiteral("isQuite = ?, isQuiteUsn = COALESCE(isQuiteUsn, 0) + 1");
        values.push_back(*quiet ? 1 : 0);
    }
    values.push_back(projectUid);
    const QString sql =
            QStringLiteral("UPDATE Projects SET %1, usn = 0 WHERE uid = ?").arg(sets.join(QStringLiteral(", ")));
    auto job = _db.queue().addOffLoop([sql, values](sqlite::Connection &db) { return db.execute(sql, values) > 0; });
    co_return co_await std::move(job);
}

} // namespace vel
