#pragma once

#include "core/db/db_row.h"

#include <QString>
#include <memory>
#include <mutex>
#include <QStringList>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace vel::sqlite {

class Connection;

using DbParams = std::vector<DbValue>;

// One prepared statement. Move-only; finalised on destruction. Not shared between threads.
class Statement {
public:
    Statement() = default;
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return _stmt != nullptr; }
    const QString &sql() const { return _sql; }

    // Binding; indexes are 1-based as in SQLite. Named parameters include their prefix (":uid").
    Statement &bind(int index, const DbValue &value);
    Statement &bind(const QString &name, const DbValue &value);
    // UTF-8 text bound without a QString: `bindText` gives SQLite a copy; `bindHeldText` lends
    // it the bytes, which the caller keeps as they are until the statement is reset (or bound
    // again) after its last step.
    Statement &bindText(int index, std::string_view utf8);
    Statement &bindHeldText(int index, std::string_view utf8);
    Statement &bindAll(const DbParams &params);
    int parameterCount() const;

    // Runs one step: true when a row is ready to read, false when the statement is done.
    bool step();
    // The statement the calling thread is stepping, or null: for the hooks SQLite calls from
    // inside a step, which are told nothing of the statement that set them off.
    static sqlite3_stmt *stepping();
    // Steps to the end, discarding rows; returns the rows changed.
    qint64 execute();
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int index) const;
    DbValue column(int index) const;
    DbValue column(const QString &name) const;
    // The current row's value without a copy, for scans that weigh many rows: its storage class,
    // and its number or its UTF-8 bytes (valid until the next step). Text of another class reads
    // as SQLite converts it.
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    std::string_view text(int index) const;
    // The current row as column name to value.
    DbRow row() const;
    // Steps through every remaining row.
    DbRows all();

private:
    [[noreturn]] void fail(int rc) const;

    const QStringList &names() const;

    Connection *_conn = nullptr;
    std::shared_ptr<std::recursive_mutex> _gate; // the connection's (see Connection::gate)
    sqlite3_stmt *_stmt = nullptr;
    QString _sql;
    bool _started = false;
    mutable QStringList _names; // result column names, read once
    mutable bool _uniqueNames = true;
    mutable std::shared_ptr<const DbColumnIndex> _index; // shared by the rows read, for lookups by name
};

} // namespace vel::sqlite
