#pragma once

#include "core/db/db_row.h"
#include "sqlite/sqlite_error.h"
#include "sqlite/sqlite_statement.h"

#include <QHash>
#include <QString>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct sqlite3;

namespace vel::sqlite {

// How a file is opened.
struct OpenOptions {
    bool readOnly = false;
    bool create = true;  // create the file when it does not exist (ignored when readOnly)
    bool noMutex = true; // one connection per thread; SQLite need not lock it (see Connection::gate)
    bool uri = false;    // accept "file:" names
    bool privateCache = true;
};

enum class TransactionMode { Deferred, Immediate, Exclusive };

// One SQLite connection. Move-only; closed on destruction. Belongs to the thread that uses it,
// unless it is opened with noMutex off and shared through its gate.
class Connection {
public:
    Connection() = default;
    explicit Connection(const QString &path, const OpenOptions &options = {});
    ~Connection();
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void open(const QString &path, const OpenOptions &options = {});
    // Finalises any statement SQLite still holds and closes; safe to call twice.
    void close();
    bool isOpen() const { return _db != nullptr; }
    const QString &path() const { return _path; }
    sqlite3 *handle() const { return _db; }
    // Tells this opening apart from every other one of the process (0 while closed): what was
    // learnt from one opening's reads is never taken for another's, even at the same address.
    quint64 openingId() const { return _db ? _openingId : 0; }

    // Runs one or more statements without parameters or results.
    void exec(const QString &sql);
    Statement prepare(const QString &sql);
    // Runs a statement with bound parameters; returns the rows changed.
    qint64 execute(const QString &sql, const DbParams &params = {});
    DbRows query(const QString &sql, const DbParams &params = {});
    // Hands each row of a query to fn as it is read, without keeping them all. fn must not run
    // the same statement text again (it is the one being stepped).
    template <class Fn>
    void forEachRow(const QString &sql, const DbParams &params, Fn &&fn) {
        std::lock_guard hold(*_gate);
        Statement &st = cachedStatement(sql);
        const std::shared_ptr<Statement> keep = _cache.value(sql); // outlives a cache clear inside fn
        st.bindAll(params);
        try {
            while (st.step()) fn(st.row());
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
    }
    // The first column of the first row, NULL when there is no row.
    DbValue scalar(const QString &sql, const DbParams &params = {});

    qint64 lastInsertRowId() const;
    qint64 changes() const;
    qint64 totalChanges() const;
    bool inTransaction() const;
    bool tableExists(const QString &table);
    int userVersion();
    void setUserVersion(int version);
    void setBusyTimeout(int ms);
    // Copies the write-ahead log into the file as far as open readers allow, waiting for no one
    // (a passive checkpoint). Housekeeping outside fault injection: no reader sees a change.
    // Answers whether the whole log was copied.
    bool checkpointPassive();
    // Lets go of the file's mapping and of this connection's page cache, once a long job on it has
    // ended. Housekeeping outside fault injection like the checkpoint: no reader sees a change.
    // With `mapAgain` bytes the connection maps the file again as it reads on (only the pages the
    // next reads touch come back); without, it reads on without a map. Answers whether all of it
    // was done.
    bool releaseMemory(qint64 mapAgain = 0);

    // The text of the last failure on this connection (SQLite's message or the injected fault).
    QString lastErrorText() const;
    int lastErrorCode() const;

    // Transactions. Prefer the RAII Transaction below or transaction().
    void begin(TransactionMode mode = TransactionMode::Deferred);
    void commit();
    void rollback();

    // Runs fn inside one transaction; commits when fn returns, rolls back when it throws.
    template <class Fn>
    auto transaction(Fn &&fn, TransactionMode mode = TransactionMode::Deferred);
    // Runs fn inside a savepoint; released when fn returns, rolled back (and released) when it throws.
    template <class Fn>
    auto savepoint(const QString &name, Fn &&fn);

    // Serialises a connection shared between threads: each call above and each step of a
    // statement takes it for its own length, a transaction or savepoint from its start to its end;
    // a thread that runs several statements as one unit holds it meanwhile. Recursive, so the
    // holder's own calls go through; a connection of one thread never waits on it.
    std::recursive_mutex &gate() const { return *_gate; }
    const std::shared_ptr<std::recursive_mutex> &sharedGate() const { return _gate; }

    // A counter its users advance when what the file holds changes hands (another account, or
    // nobody): work made before a change can tell that it is stale. Any thread may read it.
    quint64 ownerGeneration() const { return _ownerGeneration.load(); }
    void advanceOwnerGeneration() { ++_ownerGeneration; }

    // Internal: record an error for lastErrorText() and throw it.
    [[noreturn]] void raise(int rc, const QString &sql) const;
    void noteError(int code, const QString &text) const {
        _lastErrorCode = code;
        _lastError = text;
    }

private:
    // execute(), query() and scalar() reuse prepared statements by their text; each use resets
    // the statement first and runs it to its end (or reads one row) before returning.
    Statement &cachedStatement(const QString &sql);
    void clearStatementCache();

    sqlite3 *_db = nullptr;
    quint64 _openingId = 0;
    QString _path;
    QHash<QString, std::shared_ptr<Statement>> _cache;
    mutable QString _lastError;
    mutable int _lastErrorCode = 0;
    std::shared_ptr<std::recursive_mutex> _gate = std::make_shared<std::recursive_mutex>();
    std::atomic<quint64> _ownerGeneration{0};
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection &conn, TransactionMode mode = TransactionMode::Deferred);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();
    bool isActive() const { return _active; }

private:
    Connection &_conn;
    std::unique_lock<std::recursive_mutex> _hold;
    bool _active = false;
};

// A named savepoint that rolls back to its start (and releases) unless released.
class Savepoint {
public:
    Savepoint(Connection &conn, const QString &name);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();
    void rollback();
    bool isActive() const { return _active; }

private:
    Connection &_conn;
    std::unique_lock<std::recursive_mutex> _hold;
    QString _name;
    bool _active = false;
};

// Statements collected and then run in order inside one transaction, without results.
class Batch {
public:
    Batch &add(const QString &sql, const DbParams &params = {});
    Batch &execute(const QString &sql, const DbParams &params = {}) { return add(sql, params); }
    int size() const { return int(_items.size()); }
    bool isEmpty() const { return _items.empty(); }
    void clear() { _items.clear(); }
    // Runs every statement in one transaction of its own (or inside the caller's open one);
    // nothing of the batch remains when one statement fails. Returns the total rows changed.
    qint64 commit(Connection &conn, TransactionMode mode = TransactionMode::Deferred);
    // Runs the statements on conn without opening a transaction.
    qint64 apply(Connection &conn);

private:
    std::vector<std::pair<QString, DbParams>> _items;
};

// A savepoint or transaction name is checked to be a plain identifier (it is spliced into SQL).
bool isPlainIdentifier(const QString &name);

template <class Fn>
auto Connection::transaction(Fn &&fn, TransactionMode mode) {
    Transaction tx(*this, mode);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        fn();
        tx.commit();
    } else {
        auto result = fn();
        tx.commit();
        return result;
    }
}

template <class Fn>
auto Connection::savepoint(const QString &name, Fn &&fn) {
    Savepoint sp(*this, name);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        fn();
        sp.release();
    } else {
        auto result = fn();
        sp.release();
        return result;
    }
}

} // namespace vel::sqlite
