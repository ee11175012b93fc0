#pragma once

#include "core/db/db_row.h"
#include "sqlite/sqlite_connection.h"

#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::sql {

// Uid lists in statements are cut into chunks of at most this many bound arguments.
inline constexpr int kChunkSize = 400;

// Consecutive chunks of at most `size` items, in list order. An empty list gives no chunk.
std::vector<QStringList> chunks(const QStringList &items, int size = kChunkSize);
// "?, ?, ?" with n placeholders.
QString placeholders(qsizetype n);
sqlite::DbParams toParams(const QStringList &items);

// The insert of a row map into a table of the schema ("INSERT OR REPLACE" / "OR IGNORE" / plain).
// The table and every column are checked against the schema's own lists.
enum class Conflict { None, Replace, Ignore };
QString insertSql(const QString &table, const DbRow &row, Conflict conflict = Conflict::Replace);
// "UPDATE [OR REPLACE] T SET a = ?, b = ? WHERE <where>"; the where clause is the caller's fixed text.
QString updateSql(const QString &table, const DbRow &row, const QString &where, Conflict conflict = Conflict::None);
sqlite::DbParams rowParams(const DbRow &row);

// The texts as one JSON array, for a statement that reads a long list through json_each(?).
QString jsonArray(const QStringList &values);

// Escapes % and _ (and the escape character) for "LIKE ? ESCAPE '\'".
QString escapeLike(const QString &text);

// The columns an UPDATE's SET list names, when its text is a plain update of one table
// ("UPDATE [OR action] table SET a = expression, b = expression [WHERE ...]"), lower-cased, after
// the table's name (the first entry); nothing for any other text (a row value set, a WITH before
// it, a schema named), of which any column may change.
std::optional<std::vector<std::string>> setListOf(std::string_view sql);

// Runs fn inside a transaction, or inside a savepoint when the connection already has one open.
template <class Fn>
auto inTransaction(sqlite::Connection &conn, Fn &&fn, const QString &savepoint = QStringLiteral("vel_tx")) {
    if (conn.inTransaction()) return conn.savepoint(savepoint, std::forward<Fn>(fn));
    return conn.transaction(std::forward<Fn>(fn));
}

} // namespace vel::sql
