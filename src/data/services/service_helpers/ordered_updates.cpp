/*
 * Writes order values together with their version counters, and wraps such writes in one job on
 * the write queue. A caller passes commit a body that calls apply or moveItem on the connection it
 * is given; those two throw StateError to abandon the work, and commit turns the exception into a
 * rollback, a log entry and false.
 */
#include "data/services/service_helpers/ordered_updates.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/schema.h"

namespace vel {

void OrderedUpdates::apply(sqlite::Connection &db, const OrderColumn &target, const OrderEntries &entries,
                           qint64 &affected, const QString &failure, bool exactlyOne, const QString &extraSet,
                           const sqlite::DbParams &extraParams) {
    // Table and column names cannot be bound and are joined into the SQL below, so they are
    // checked against the schema before the text is built.
    schema::requireColumn(target.table, target.column);
    schema::requireColumn(target.table, target.usnColumn);
    const QString sql = QStringLiteral("UPDATE ") + target.table + QStringLiteral(" SET ") +
            (extraSet.isEmpty() ? QString() : extraSet + QStringLiteral(", ")) + target.column +
            QStringLiteral(" = ?, ") + target.usnColumn + QStringLiteral(" = COALESCE(") + target.usnColumn +
            QStringLiteral(", 0) + 1, usn = 0 WHERE uid = ?");
    for (const auto &[uid, value] : entries) {
        // Placeholders are numbered from left to right and extraSet stands first in the SET list,
        // so its parameters go in front of the value, and the uid comes last.
        sqlite::DbParams params = extraParams;
        params.emplace_back(value);
        params.emplace_back(uid);
        const qint64 n = db.execute(sql, params);
        if (exactlyOne && n != 1) throw StateError(failure);
        affected += n;
    }
}

void OrderedUpdates::moveItem(sqlite::Connection &db, const OrderColumn &target, const QString &uid,
                              const QString &parentUid, const DbValue &order, qint64 &affected,
                              const QString &failure) {
    schema::requireColumn(target.table, target.column);
    schema::requireColumn(target.table, target.usnColumn);
    // SQLite evaluates the right-hand sides against the row as it was before the update, so the
    // CASE tests still see the old parent and order. IS NOT also compares NULL properly, where !=
    // would give NULL and count no change.
    const QString sql =
            QStringLiteral("UPDATE ") + target.table +
            QStringLiteral(
                    " SET parentUidUsn = COALESCE(parentUidUsn, 0) + (CASE WHEN COALESCE(parentUid, '') != ? THEN 1 "
                    "ELSE 0 END), ") +
            target.usnColumn + QStringLiteral(" = COALESCE(") + target.usnColumn +
            QStringLiteral(", 0) + (CASE WHEN ") + target.column +
            QStringLiteral(" IS NOT ? THEN 1 ELSE 0 END), parentUid = ?, ") + target.column +
            QStringLiteral(" = ?, usn = 0 WHERE uid = ?");
    const qint64 n = db.execute(sql, {parentUid, order, parentUid, order, uid});
    if (n != 1) throw StateError(failure);
    affected += n;
}

QCoro::Task<bool> OrderedUpdates::commit(SqfliteService &db, QString operation, QString entity,
                                         std::function<void(sqlite::Connection &, qint64 &)> body) {
    // Shared with the job so that the catch block can still read the count. After a failure it
    // tells how many rows had been changed before the rollback undid them.
    auto affected = std::make_shared<qint64>(0);
    try {
        auto job = db.queue().addOffLoop([body, affected](sqlite::Connection &conn) {
            sql::inTransaction(conn, [&] { body(conn, *affected); });
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка транзакции %1: entity=%2, affectedRows=%3")
                               .arg(operation, entity)
                               .arg(*affected),
                       QString::fromUtf8(e.what()));
    }
    co_return false;
}

} // namespace vel
