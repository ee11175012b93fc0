/*
 * Compiles one SQL text into a SQLite statement and runs it. Values are bound first, step() then
 * moves from row to row, the column readers look at the current row, and reset() makes the
 * statement ready to run again; execute() and all() do the stepping and the reset themselves.
 * Preparing, stepping, resetting and finalising take the connection's gate. The bind and column
 * calls do not, so a thread that shares the connection holds the gate itself from its first bind
 * to its last column read. SQLite's refusals end in the connection's raise(), which records and
 * throws them.
 */
#include "sqlite/sqlite_statement.h"

#include "sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <QSet>

#include <utility>

namespace vel::sqlite {

namespace {
// One slot per thread, null while that thread is in no sqlite3_step. If A's step calls a function
// that steps B, the slot reads A, then B, then A again.
thread_local sqlite3_stmt *tSteppingNow = nullptr;
} // namespace

sqlite3_stmt *Statement::stepping() { return tSteppingNow; }

// Shares ownership of the gate, so the mutex exists for as long as the statement may need it to
// finalise; the connection itself is only pointed to.
Statement::Statement(Connection &connection, const QString &sql)
    : _conn(&connection), _gate(connection.sharedGate()), _sql(sql) {
    std::lock_guard hold(*_gate);
    if (!connection.isOpen()) throw StateError(QStringLiteral("database connection is closed"));
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), text.constData(), int(text.size()), &_stmt, &tail);
    if (rc != SQLITE_OK) {
        _stmt = nullptr;
        connection.raise(rc, sql);
    }
}

// The early return also covers a moved-from statement, whose _gate is null and could not be
// locked.
Statement::~Statement() {
    if (!_stmt) return;
    std::lock_guard hold(*_gate);
    sqlite3_finalize(_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : _conn(other._conn), _gate(std::move(other._gate)), _stmt(std::exchange(other._stmt, nullptr)),
      _sql(std::move(other._sql)), _started(other._started), _names(std::move(other._names)),
      _uniqueNames(other._uniqueNames), _index(std::move(other._index)) {}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        // The old statement is finalised under its own gate, and the lock ends with this block:
        // replacing _gate while it is held could destroy a locked mutex.
        if (_stmt) {
            std::lock_guard hold(*_gate);
            sqlite3_finalize(_stmt);
        }
        _conn = other._conn;
        _gate = std::move(other._gate);
        _stmt = std::exchange(other._stmt, nullptr);
        _sql = std::move(other._sql);
        _started = other._started;
        _names = std::move(other._names);
        _uniqueNames = other._uniqueNames;
        _index = std::move(other._index);
    }
    return *this;
}

void Statement::fail(int rc) const { _conn->raise(rc, _sql); }

Statement &Statement::bind(int index, const DbValue &value) {
    int rc = SQLITE_OK;
    std::visit(
            [&](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    rc = sqlite3_bind_null(_stmt, index);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    rc = sqlite3_bind_int64(_stmt, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    rc = sqlite3_bind_double(_stmt, index, v);
                } else if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray u = v.toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, since u is gone when this
                    // branch ends.
                    rc = sqlite3_bind_text64(_stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                             SQLITE_UTF8);
                } else {
                    rc = sqlite3_bind_blob64(_stmt, index, v.constData(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT);
                }
            },
            value.storage());
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

namespace {
int bindUtf8(sqlite3_stmt *stmt, int index, std::string_view utf8, void (*lifetime)(void *)) {
    // A null pointer would bind NULL: empty text stays text.
    const char *bytes = utf8.data() ? utf8.data() : "";
    return sqlite3_bind_text64(stmt, index, bytes, sqlite3_uint64(utf8.size()), lifetime, SQLITE_UTF8);
}
} // namespace

Statement &Statement::bindText(int index, std::string_view utf8) {
    if (const int rc = bindUtf8(_stmt, index, utf8, SQLITE_TRANSIENT); rc != SQLITE_OK) fail(rc);
    return *this;
}

// SQLite keeps the pointer instead of a copy: the caller's bytes must stay alive and unchanged
// until the parameter is bound again or cleared, or the statement is finalised. A reset does not
// let go of them.
Statement &Statement::bindHeldText(int index, std::string_view utf8) {
    if (const int rc = bindUtf8(_stmt, index, utf8, SQLITE_STATIC); rc != SQLITE_OK) fail(rc);
    return *this;
}

// The name includes its prefix as written in the SQL, such as ":id". SQLite numbers parameters
// from 1, so 0 means not found.
Statement &Statement::bind(const QString &name, const DbValue &value) {
    const int index = sqlite3_bind_parameter_index(_stmt, name.toUtf8().constData());
    if (index == 0) throw ArgumentError(QStringLiteral("no parameter %1 in statement").arg(name));
    return bind(index, value);
}

Statement &Statement::bindAll(const DbParams &params) {
    if (int(params.size()) > parameterCount())
        throw ArgumentError(QStringLiteral("%1 values for %2 parameters").arg(params.size()).arg(parameterCount()));
    // Value 0 goes to parameter 1. With fewer values than parameters, the remaining ones keep
    // their earlier binding, or NULL if they never had one.
    for (size_t i = 0; i < params.size(); ++i) bind(int(i) + 1, params[i]);
    return *this;
}

int Statement::parameterCount() const { return _stmt ? sqlite3_bind_parameter_count(_stmt) : 0; }

bool Statement::step() {
    // Null after a move, and also for a text without any SQL (empty or only a comment), which
    // SQLite prepares without an error.
    if (!_stmt) throw StateError(QStringLiteral("statement is not prepared"));
    std::lock_guard hold(*_gate);
    // Only the first step of a run counts as an access: a query of three rows takes four steps but
    // counts once. _started stays true after the last row, until reset() or a failure clears it.
    if (!_started) {
        try {
            FaultInjection::onAccess(_sql);
        } catch (const SqliteError &e) {
            _conn->noteError(e.code(), e.text());
            throw;
        }
        _started = true;
    }
    int rc;
    {
        // A statement stepped from inside another's step (a function of the SQL calling back) is
        // the one stepping until it returns.
        struct Stepping {
            sqlite3_stmt *outer;
            explicit Stepping(sqlite3_stmt *now) : outer(std::exchange(tSteppingNow, now)) {}
            ~Stepping() { tSteppingNow = outer; }
        } stepping{_stmt};
        rc = sqlite3_step(_stmt);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Resetting before the throw ends the failed run, so a later step() starts afresh and counts
    // as a new access.
    sqlite3_reset(_stmt);
    _started = false;
    fail(rc);
}

qint64 Statement::execute() {
    std::lock_guard hold(*_gate);
    while (step()) {}
    // Read while the gate is still held, so no other thread's write through this connection can
    // replace the count. SQLite leaves it untouched for statements other than INSERT, UPDATE and
    // DELETE.
    const qint64 changed = sqlite3_changes64(_conn->handle());
    reset();
    return changed;
}

void Statement::reset() {
    if (!_stmt) return;
    std::lock_guard hold(*_gate);
    sqlite3_reset(_stmt);
    _started = false;
}

// A reset keeps the bound values; this sets them all back to NULL.
void Statement::clearBindings() {
    if (_stmt) sqlite3_clear_bindings(_stmt);
}

int Statement::columnCount() const { return _stmt ? sqlite3_column_count(_stmt) : 0; }

QString Statement::columnName(int index) const { return QString::fromUtf8(sqlite3_column_name(_stmt, index)); }

DbValue Statement::column(int index) const {
    switch (sqlite3_column_type(_stmt, index)) {
    case SQLITE_INTEGER: return DbValue(qint64(sqlite3_column_int64(_stmt, index)));
    case SQLITE_FLOAT: return DbValue(sqlite3_column_double(_stmt, index));
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, index));
        // Asked after sqlite3_column_text, so that it is the length of the UTF-8 form just
        // fetched.
        const int n = sqlite3_column_bytes(_stmt, index);
        return DbValue(QString::fromUtf8(p, n));
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(_stmt, index));
        const int n = sqlite3_column_bytes(_stmt, index);
        return DbValue(QByteArray(p, n));
    }
    default: return {};
    }
}

// Ask before reading the value in another type: SQLite leaves the column type undefined after a
// conversion.
Statement::Kind Statement::kind(int index) const {
    switch (sqlite3_column_type(_stmt, index)) {
    case SQLITE_INTEGER: return Kind::Integer;
    case SQLITE_FLOAT: return Kind::Real;
    case SQLITE_TEXT: return Kind::Text;
    case SQLITE_BLOB: return Kind::Blob;
    default: return Kind::Null;
    }
}

// SQLite converts where the types differ: NULL reads as 0, the text "12" as 12.
qint64 Statement::integer(int index) const { return sqlite3_column_int64(_stmt, index); }

double Statement::real(int index) const { return sqlite3_column_double(_stmt, index); }

// The view points into SQLite's own memory and ends with the next step, reset or finalise, or a
// conversion of the column. NULL gives a view without data; kind() tells it from empty text.
std::string_view Statement::text(int index) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, index));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(_stmt, index))) : std::string_view();
}

// The first match wins, unlike in row(): for columns id = 1 and id = 2 this gives 1, while the row
// keeps 2.
DbValue Statement::column(const QString &name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i) == name) return column(i);
    throw ArgumentError(QStringLiteral("no column %1 in result").arg(name));
}

const QStringList &Statement::names() const {
    const int n = columnCount();
    if (_names.size() != n) {
        _names.clear();
        for (int i = 0; i < n; ++i) _names << columnName(i);
        // The names id, name, id make a set of 2 against a list of 3, so they are not unique and
        // get no index.
        _uniqueNames = QSet<QString>(_names.begin(), _names.end()).size() == _names.size();
        _index = _uniqueNames ? std::make_shared<const DbColumnIndex>(_names) : nullptr;
    }
    return _names;
}

DbRow Statement::row() const {
    const QStringList &n = names();
    DbRow r;
    r.reserve(n.size());
    for (int i = 0; i < n.size(); ++i) {
        // A result with repeated names (joins) keeps the last value under each name.
        if (_uniqueNames) r.append(n[i], column(i));
        else r.set(n[i], column(i));
    }
    // Rows share the one index built in names() instead of each building its own.
    if (_uniqueNames) r.setColumnIndex(_index);
    return r;
}

// Holds the gate over the whole loop, so other threads cannot step or reset this statement between
// two rows.
DbRows Statement::all() {
    std::lock_guard hold(*_gate);
    DbRows rows;
    while (step()) rows.push_back(row());
    reset();
    return rows;
}

} // namespace vel::sqlite
