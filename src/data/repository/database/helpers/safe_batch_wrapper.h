#pragma once

#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/schema.h"
#include "sqlite/sqlite_connection.h"

#include <QCoroTask>

namespace vel {

// Collects statements for one batch and submits it only when something was added. Table and
// column names are checked against the schema; values are always bound.
class SafeBatchWrapper {
public:
    SafeBatchWrapper() = default;
    explicit SafeBatchWrapper(sqlite::Batch batch) : _batch(std::move(batch)) {}

    // DELETE FROM table WHERE <where> (the where clause is the caller's fixed text).
    void deleteWhere(const QString &table, const QString &where, const sqlite::DbParams &args) {
        schema::requireTable(table);
        ++_count;
        _batch.add(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + where, args);
    }
    // Inserts a row map, replacing a row with the same key.
    void insert(const QString &table, const DbRow &row) {
        const QString sql = sql::insertSql(table, row, sql::Conflict::Replace);
        ++_count;
        _batch.add(sql, sql::rowParams(row));
    }
    // Updates with a row map, replacing on conflict.
    void update(const QString &table, const DbRow &row, const QString &where, const sqlite::DbParams &args) {
        const QString sql = sql::updateSql(table, row, where, sql::Conflict::Replace);
        sqlite::DbParams params = sql::rowParams(row);
        params.insert(params.end(), args.begin(), args.end());
        ++_count;
        _batch.add(sql, params);
    }

    qint64 count() const { return _count; }

    // Commits the batch (inside the caller's transaction when one is open) when it holds anything.
    QCoro::Task<> commit(sqlite::Connection &conn) {
        if (_count > 0) _batch.commit(conn);
        co_return;
    }
    void commitSync(sqlite::Connection &conn) {
        if (_count > 0) _batch.commit(conn);
    }

private:
    sqlite::Batch _batch;
    qint64 _count = 0;
};

} // namespace vel
