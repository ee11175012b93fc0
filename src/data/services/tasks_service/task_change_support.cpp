/*
 * Provides the small steps a task change is built from: checked reads of stored counters, updates
 * of one Tasks row or of many by uid, and copies of a task's messages and files. The writes run on
 * the connection they are given and open no transaction here, so steps that must stand or fall
 * together need one around them.
 */
#include "data/services/tasks_service/task_change_support.h"

#include "core/errors/errors.h"
#include "data/repository/database/helpers/sql_helpers.h"

#include <QUuid>

namespace vel::task_change {

qint64 counter(const DbRow &row, const char *column) {
    const DbValue *v = row.find(QLatin1String(column));
    if (!v || !v->isInt())
        throw FormatError(QStringLiteral("%1: stored value is not an integer").arg(QLatin1String(column)));
    return *v->toInt();
}

void updateRow(sqlite::Connection &db, const DbRow &row, const DbRow &set) {
    if (set.size() == 0) return;
    sqlite::DbParams params = sql::rowParams(set);
    // The set's values come first and the uid last, in the order of their marks in the statement;
    // the uid is the one the row was read with.
    params.push_back(row.value(QStringLiteral("uid")));
    db.execute(sql::updateSql(QStringLiteral("Tasks"), set, QStringLiteral("uid = ?")), params);
}

QString newUid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void copyDiscussion(sqlite::Connection &db, const QString &sourceUid, const QString &targetUid, const QString &login) {
    for (const QString &table : {QStringLiteral("Task_messages"), QStringLiteral("Task_files")}) {
        for (DbRow row : db.query(QStringLiteral("SELECT * FROM %1 WHERE taskUid = ?").arg(table), {sourceUid})) {
            row.set(QStringLiteral("taskUid"), targetUid);
            row.set(QStringLiteral("uid"), newUid());
            row.set(QStringLiteral("usn"), 0);
            row.set(QStringLiteral("creatorEmail"), login);
            db.execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
        }
    }
}

qint64 updateByUids(sqlite::Connection &db, const QString &set, const sqlite::DbParams &values,
                    const QStringList &uids) {
    qint64 changed = 0;
    for (const QStringList &chunk : sql::chunks(uids)) {
        // The SET values are repeated for each chunk, ahead of its uids: one value and three uids
        // bind as v, u1, u2, u3.
        sqlite::DbParams params = values;
        for (const QString &u : chunk) params.push_back(u);
        changed += db.execute(
                QStringLiteral("UPDATE Tasks SET %1 WHERE uid IN (%2)").arg(set, sql::placeholders(chunk.size())),
                params);
    }
    return changed;
}

} // namespace vel::task_change
