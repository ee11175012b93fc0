#pragma once

#include "core/errors/errors.h"

#include <QString>

namespace vel::sqlite {

// A statement failed. Carries SQLite's result code (primary and extended) beside the text.
class SqliteError : public DatabaseError {
public:
    SqliteError(int code, const QString &message, const QString &sql = {})
        : DatabaseError(sql.isEmpty() ? message : message + QStringLiteral(" (sql: ") + sql + QLatin1Char(')')),
          _code(code), _text(message), _sql(sql) {}
    // The extended result code (SQLITE_CONSTRAINT_UNIQUE and so on); primaryCode() masks it.
    int code() const noexcept { return _code; }
    int primaryCode() const noexcept { return _code & 0xff; }
    const QString &text() const noexcept { return _text; }
    const QString &sql() const noexcept { return _sql; }
    bool isInjected() const noexcept { return _code == -1; }

private:
    int _code;
    QString _text;
    QString _sql;
};

// Counts the failures of this process in which SQLite found a file damaged (SQLITE_CORRUPT or
// SQLITE_NOTADB), on any connection: a file that showed damage is checked again at its next
// opening.
class DamageReports {
public:
    static qint64 count();
    // Called by the wrapper for every failure it raises.
    static void note(int code);
};

// Fault injection for tests: the N-th database access from now on (counted across every
// connection of the process) fails with an SqliteError as if SQLite had refused it. An access
// is one statement execution: the first step of a prepared statement, or one exec() text
// (BEGIN, COMMIT and batches included).
class FaultInjection {
public:
    // Arms the hook: the n-th access from now (1 = the next one) fails. n <= 0 disarms.
    static void failNthAccess(int n);
    // Like failNthAccess, but every access from the n-th on fails until clear().
    static void failFromNthAccess(int n);
    static void clear();
    // Accesses counted since the last arm or clear (counted whether armed or not).
    static qint64 accessCount();
    // Called by the wrapper before each access; throws when the hook fires.
    static void onAccess(const QString &sql);
};

// Restores the hook when a test scope ends.
class ScopedFault {
public:
    explicit ScopedFault(int n, bool sticky = false) {
        if (sticky) FaultInjection::failFromNthAccess(n);
        else FaultInjection::failNthAccess(n);
    }
    ~ScopedFault() { FaultInjection::clear(); }
    ScopedFault(const ScopedFault &) = delete;
    ScopedFault &operator=(const ScopedFault &) = delete;
};

} // namespace vel::sqlite
