/*
 * Wraps a SQLite handle with cached statements, error reporting and scoped transactions. Statement
 * text passes through exec() or through cachedStatement(), and a failed call ends in raise(),
 * which records the error, counts file damage and throws. Transaction and Savepoint hold the
 * connection's gate from construction until they end, so other threads using the gate cannot slip
 * statements in between; their own calls lock it again on the same thread, so it has to be
 * re-entrant. Batch runs its items inside one or the other. The fault injection and damage
 * counters are shared by the whole process.
 */
#include "sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <atomic>

namespace vel::sqlite {

namespace {
std::atomic<qint64> g_accesses{0};
std::atomic<qint64> g_failAt{0};
std::atomic<bool> g_sticky{false};
// Only grows; clearing the fault injection leaves it alone.
std::atomic<qint64> g_damage{0};

// Runs a statement text directly, outside fault injection, ignoring failure. Used only where a
// failure can do no more harm (rolling back after an error, from destructors).
void quietExec(sqlite3 *db, const char *sql) {
    if (db) sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}
} // namespace

// Arming restarts the count, so 1 fails the very next access; zero or less disarms.
void FaultInjection::failNthAccess(int n) {
    g_accesses = 0;
    g_sticky = false;
    g_failAt = n > 0 ? n : 0;
}

// With n = 3, accesses 1 and 2 pass, and the third and all later ones fail until the injection is
// cleared or armed anew.
void FaultInjection::failFromNthAccess(int n) {
    g_accesses = 0;
    g_sticky = n > 0;
    g_failAt = n > 0 ? n : 0;
}

void FaultInjection::clear() {
    g_failAt = 0;
    g_sticky = false;
    g_accesses = 0;
}

qint64 DamageReports::count() { return g_damage.load(); }

void DamageReports::note(int code) {
    // The low byte of an extended code is its primary code: 267 & 0xff is 11, SQLITE_CORRUPT, so
    // the extended variants count as damage too.
    const int primary = code & 0xff;
    if (code > 0 && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) ++g_damage;
}

qint64 FaultInjection::accessCount() { return g_accesses.load(); }

void FaultInjection::onAccess(const QString &sql) {
    // Counted even when no fault is armed, so accessCount() can tell how many accesses an
    // operation makes.
    const qint64 n = ++g_accesses;
    const qint64 at = g_failAt.load();
    if (at <= 0) return;
    if (n == at || (g_sticky && n > at)) {
        // A one-shot fault disarms itself before throwing, so the clean-up or retry that follows
        // runs normally.
        if (!g_sticky) g_failAt = 0;
        throw SqliteError(-1, QStringLiteral("injected fault at database access %1").arg(n), sql);
    }
}

bool isPlainIdentifier(const QString &name) {
    // Ends in \z because $ would also accept a name followed by a newline.
    static const QRegularExpression rx(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
    return rx.match(name).hasMatch();
}

// ---- Connection ----

Connection::Connection(const QString &path, const OpenOptions &options) { open(path, options); }

Connection::~Connection() { close(); }

// The source's cached statements were prepared against the source object, so they are dropped, not
// moved. The new connection starts with an empty cache; the source is left closed, with opening id
// 0.
Connection::Connection(Connection &&other) noexcept
    : _db((other.clearStatementCache(), std::exchange(other._db, nullptr))),
      _openingId(std::exchange(other._openingId, 0)), _path(std::move(other._path)),
      _lastError(std::move(other._lastError)), _lastErrorCode(other._lastErrorCode) {}

Connection &Connection::operator=(Connection &&other) noexcept {
    if (this != &other) {
        // Closes this object's own handle before it is overwritten; without the self-check above,
        // a self-move would close the connection.
        close();
        other.clearStatementCache();
        _db = std::exchange(other._db, nullptr);
        _openingId = std::exchange(other._openingId, 0);
        _path = std::move(other._path);
        _lastError = std::move(other._lastError);
        _lastErrorCode = other._lastErrorCode;
    }
    return *this;
}

void Connection::open(const QString &path, const OpenOptions &options) {
    // Reopening drops the previous database first, so a failed open leaves the connection closed,
    // not on the old file.
    close();
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!options.readOnly && options.create) flags |= SQLITE_OPEN_CREATE;
    flags |= options.noMutex ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    if (options.uri) flags |= SQLITE_OPEN_URI;
    if (options.privateCache) flags |= SQLITE_OPEN_PRIVATECACHE;
    sqlite3 *db = nullptr;
    const QByteArray name = path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the message, so
        // the text is copied before the handle is closed.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (db) sqlite3_close_v2(db);
        noteError(rc, text);
        DamageReports::note(rc);
        throw SqliteError(rc, QStringLiteral("cannot open database %1: %2").arg(path, text));
    }
    sqlite3_extended_result_codes(db, 1);
    static std::atomic<quint64> openings{0};
    _db = db;
    // Numbers start at 1 and are not reused, so two openings can be told apart even if SQLite
    // returns the same handle address.
    _openingId = ++openings;
    _path = path;
}

void Connection::clearStatementCache() { _cache.clear(); }

// The key is the exact SQL text. The reference holds only until the cache is cleared, which a
// later call with another text may do.
Statement &Connection::cachedStatement(const QString &sql) {
    auto it = _cache.find(sql);
    if (it != _cache.end()) {
        Statement &st = **it;
        st.reset();
        // SQLite keeps bindings across a reset, so a parameter left unbound this time would
        // silently reuse its former value.
        st.clearBindings();
        return st;
    }
    // The whole cache goes at once: with 64 texts held, a new one leaves just itself.
    if (_cache.size() >= 64) _cache.clear();
    auto st = std::make_shared<Statement>(*this, sql);
    return **_cache.insert(sql, std::move(st));
}

void Connection::close() {
    std::lock_guard hold(*_gate);
    // Finalises the cached statements first, as each would otherwise keep the handle alive after
    // the close.
    clearStatementCache();
    if (!_db) return;
    // Statements still alive elsewhere keep the handle until they finalise (close_v2).
    sqlite3_close_v2(_db);
    _db = nullptr;
}

void Connection::raise(int rc, const QString &sql) const {
    // Read before anything else uses the handle, because the next SQLite call may overwrite its
    // error. The code thrown is the extended one, such as 2067 for a unique violation whose
    // primary code is 19.
    const QString text = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = _db ? sqlite3_extended_errcode(_db) : rc;
    noteError(code, text);
    DamageReports::note(code);
    throw SqliteError(code, text, sql);
}

void Connection::exec(const QString &sql) {
    std::lock_guard hold(*_gate);
    if (!_db) throw StateError(QStringLiteral("database connection is closed"));
    try {
        FaultInjection::onAccess(sql);
    } catch (const SqliteError &e) {
        // Recorded here and not through raise(), which would read the handle's message although
        // SQLite was never called.
        noteError(e.code(), e.text());
        throw;
    }
    const QByteArray text = sql.toUtf8();
    char *err = nullptr;
    const int rc = sqlite3_exec(_db, text.constData(), nullptr, nullptr, &err);
    // The text is not needed, since raise() takes it from the handle, but SQLite allocated it and
    // the caller must free it.
    if (err) sqlite3_free(err);
    if (rc != SQLITE_OK) raise(rc, sql);
}

Statement Connection::prepare(const QString &sql) {
    std::lock_guard hold(*_gate);
    return Statement(*this, sql);
}

qint64 Connection::execute(const QString &sql, const DbParams &params) {
    std::lock_guard hold(*_gate);
    Statement &st = cachedStatement(sql);
    st.bindAll(params);
    return st.execute();
}

DbRows Connection::query(const QString &sql, const DbParams &params) {
    std::lock_guard hold(*_gate);
    Statement &st = cachedStatement(sql);
    st.bindAll(params);
    return st.all();
}

DbValue Connection::scalar(const QString &sql, const DbParams &params) {
    std::lock_guard hold(*_gate);
    Statement &st = cachedStatement(sql);
    st.bindAll(params);
    DbValue v = st.step() ? st.column(0) : DbValue();
    // The value is taken out first, then the reset ends the read; a cached statement left on a row
    // would keep its read transaction open.
    st.reset();
    return v;
}

qint64 Connection::lastInsertRowId() const { return _db ? sqlite3_last_insert_rowid(_db) : 0; }
qint64 Connection::changes() const { return _db ? sqlite3_changes64(_db) : 0; }
qint64 Connection::totalChanges() const { return _db ? sqlite3_total_changes64(_db) : 0; }
bool Connection::inTransaction() const { return _db && sqlite3_get_autocommit(_db) == 0; }

bool Connection::tableExists(const QString &table) {
    return !query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {table}).empty();
}

int Connection::userVersion() { return int(scalar(QStringLiteral("PRAGMA user_version")).intOr(0)); }

void Connection::setUserVersion(int version) { exec(QStringLiteral("PRAGMA user_version = %1").arg(version)); }

void Connection::setBusyTimeout(int ms) {
    if (_db) sqlite3_busy_timeout(_db, ms);
}

bool Connection::checkpointPassive() {
    std::lock_guard hold(*_gate);
    if (!_db) return false;
    int logged = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    // True only when the whole log was copied: 10 frames logged and 7 copied gives false. Outside
    // WAL mode both counts are -1, which would compare equal without the check on logged.
    return rc == SQLITE_OK && logged >= 0 && copied == logged;
}

bool Connection::releaseMemory(qint64 mapAgain) {
    std::lock_guard hold(*_gate);
    if (!_db) return false;
    const bool unmapped = sqlite3_exec(_db, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Each step runs even if the one before it failed; the result is true only when all succeeded.
    const bool released = sqlite3_db_release_memory(_db) == SQLITE_OK;
    // The limit is kept without mapping anything now: the next read maps the file again.
    const QByteArray limit = "PRAGMA mmap_size = " + QByteArray::number(mapAgain);
    const bool limited = mapAgain <= 0 || sqlite3_exec(_db, limit.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    return unmapped && released && limited;
}

QString Connection::lastErrorText() const { return _lastError; }
int Connection::lastErrorCode() const { return _lastErrorCode; }

void Connection::begin(TransactionMode mode) {
    switch (mode) {
    case TransactionMode::Deferred: exec(QStringLiteral("BEGIN DEFERRED")); break;
    case TransactionMode::Immediate: exec(QStringLiteral("BEGIN IMMEDIATE")); break;
    case TransactionMode::Exclusive: exec(QStringLiteral("BEGIN EXCLUSIVE")); break;
    }
}

void Connection::commit() { exec(QStringLiteral("COMMIT")); }

void Connection::rollback() {
    // Never fails towards the caller: a rollback follows an error already being reported.
    std::lock_guard hold(*_gate);
    // SQLite ends the transaction by itself after some errors, and a ROLLBACK would then fail.
    if (inTransaction()) quietExec(_db, "ROLLBACK");
}

// ---- Transaction ----

Transaction::Transaction(Connection &conn, TransactionMode mode) : _conn(conn), _hold(conn.gate()) {
    _conn.begin(mode);
    // Set only once BEGIN has succeeded. If it throws, there is nothing to roll back and the _hold
    // member gives the gate back.
    _active = true;
}

Transaction::~Transaction() {
    if (_active) _conn.rollback();
}

void Transaction::commit() {
    if (!_active) return;
    try {
        _conn.commit();
    } catch (...) {
        // A failed COMMIT may leave the transaction open; end it so the connection stays usable.
        _conn.rollback();
        _active = false;
        _hold.unlock();
        throw;
    }
    _active = false;
    _hold.unlock();
}

void Transaction::rollback() {
    if (!_active) return;
    _active = false;
    // The gate is released after the ROLLBACK, so no waiting thread can join the transaction being
    // undone.
    _conn.rollback();
    _hold.unlock();
}

// ---- Savepoint ----

Savepoint::Savepoint(Connection &conn, const QString &name) : _conn(conn), _hold(conn.gate()), _name(name) {
    // The name is spliced into the SQL text, where an identifier cannot be bound, so it is checked
    // before any statement runs.
    if (!isPlainIdentifier(name)) throw ArgumentError(QStringLiteral("bad savepoint name: %1").arg(name));
    _conn.exec(QStringLiteral("SAVEPOINT ") + _name);
    _active = true;
}

Savepoint::~Savepoint() { rollback(); }

void Savepoint::release() {
    if (!_active) return;
    try {
        _conn.exec(QStringLiteral("RELEASE SAVEPOINT ") + _name);
    } catch (...) {
        // Undoes the work, clears _active and unlocks the gate, so the destructor then has nothing
        // left to do.
        rollback();
        throw;
    }
    _active = false;
    _hold.unlock();
}

void Savepoint::rollback() {
    if (!_active) return;
    _active = false;
    const QByteArray name = _name.toUtf8();
    quietExec(_conn.handle(), ("ROLLBACK TO SAVEPOINT " + name).constData());
    // ROLLBACK TO undoes the changes but leaves the savepoint in place; without the release, an
    // outermost savepoint would keep its transaction open.
    quietExec(_conn.handle(), ("RELEASE SAVEPOINT " + name).constData());
    _hold.unlock();
}

// ---- Batch ----

Batch &Batch::add(const QString &sql, const DbParams &params) {
    _items.emplace_back(sql, params);
    return *this;
}

// Runs the items in the order added and stops at the first that throws. Earlier items are then
// undone only by a surrounding transaction or savepoint, which commit() supplies.
qint64 Batch::apply(Connection &conn) {
    qint64 changed = 0;
    for (const auto &[sql, params] : _items) changed += conn.execute(sql, params);
    return changed;
}

qint64 Batch::commit(Connection &conn, TransactionMode mode) {
    // SQLite refuses a BEGIN inside a transaction. On this path mode is not used, and the changes
    // become permanent only with the caller's own commit. The items stay in the batch either way,
    // so a second commit applies them again.
    if (conn.inTransaction()) {
        // Inside the caller's transaction: a savepoint keeps the batch all-or-nothing.
        return conn.savepoint(QStringLiteral("vel_batch"), [&] { return apply(conn); });
    }
    return conn.transaction([&] { return apply(conn); }, mode);
}

} // namespace vel::sqlite
