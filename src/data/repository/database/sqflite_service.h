#pragma once

#include "core/db/db_row.h"
#include "data/repository/database/helpers/db_worker.h"
#include "data/repository/database/helpers/kept_answer_codec.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/helpers/task_row_changes.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_log_folder.h"

#include "core/async/abandoned.h"
#include "core/async/shared_task.h"
#include "core/utils/clock/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <atomic>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace vel {

// The table names of the schema, and the list that the clearing at sign-out walks.
struct NameTables {
    static QStringList getAllValues();
};

// Named arguments of getElementsByTableName.
struct ElementsQuery {
    std::optional<QString> tableName;
    std::optional<QString> customQuery;
    sqlite::DbParams params;
    bool addQueue = true; // accepted for callers that pass it; reads always run directly
};

// The single owner of the local database file `local_database.db` of one thread: opens it,
// configures the connection, brings the schema to version 38, owns the serial write queue, and
// offers the generic reads, writes and deletions the data services use.
class SqfliteService {
public:
    static constexpr int kVersion = 38;
    static QString databaseFileName() { return QStringLiteral("local_database.db"); }
    // The memory map of the connections that read the file (the main one, the read lane, the
    // list worker's, a sort's), in bytes: reads come from the system's file cache without a
    // system call each. Mapped pages count to the program's resident memory, once for every
    // connection that touched them: a file that held no task when it was opened (the first
    // download fills it) is read without a map until the next start, so that the session that
    // downloads the account does not hold the whole new file on top of its own memory.
    static qint64 readMapSize();
    // Sets readMapSize on a connection.
    static void applyReadMap(sqlite::Connection &db);

    // A standalone, unopened instance (workers and tests make their own).
    SqfliteService();
    ~SqfliteService();
    SqfliteService(const SqfliteService &) = delete;
    SqfliteService &operator=(const SqfliteService &) = delete;

    // The calling thread's single instance, created unopened on first use.
    static SqfliteService &instance();

    // The application support folder the start-up opens the database in (private to the user).
    static QString defaultDirectory();
    // Where an old copy of the file may lie from an earlier release; moved in on first open.
    static QString defaultLegacyDatabasesFolder();
    void setLegacyDatabasesFolder(const QString &folder) { _legacyFolder = folder; }
    // The page check of an existing file (requireIntact) runs on a worker thread while the
    // calling loop turns, instead of in the opening thread (the program's start sets this; the
    // opening then completes later rather than at once). A file in write-ahead mode is checked
    // while the program goes on with it: until the check has passed, nothing is folded from the
    // log into the file (the file stays as it was should the check fail), and the caller learns
    // the outcome from pageCheck().
    void setCheckOffLoop(bool offLoop) { _checkOffLoop = offLoop; }
    // Completes once the page check that runs beside the opening has passed (at once when none
    // runs): the log is folded into the file again from then on. Throws the DatabaseError that
    // names the damage when it failed; the connection then writes nothing more (its writes fail),
    // and nothing of the log is ever folded into the damaged file.
    QCoro::Task<> pageCheck();
    // Whether a page check runs beside the opening and has not ended yet.
    bool pageCheckPending() const;
    // While a page check runs beside an opening, no connection of the process folds the log into
    // the file.
    static bool foldsHeld();

    // Opens `<path>/local_database.db`, creating or upgrading it to version 38. Fails when called
    // a second time on the same instance, also after a failed first call.
    QCoro::Task<> initDatabase(QString path);
    QCoro::Task<qint64> getVersion();
    // Empties every table of NameTables (and Employees_rem) and unbinds the sync session, in one
    // transaction, as a job of the write queue (so it waits for a running guarded write and never
    // lands inside its transaction). Never call it from inside a job of the queue.
    QCoro::Task<> clearDB();
    // Binds the sync-session guard (TaskSyncSession::bindSync) as a job of the write queue, for
    // the same reason. Never call it from inside a job of the queue.
    QCoro::Task<> bindSyncSession(std::optional<QString> login, bool onlyIfMissing = false);
    // Workers: disposes of the write queue and then closes the connection.
    QCoro::Task<> close();

    bool isOpen() const { return _database != nullptr; }
    // Whether the opening read every page of the file (an existing file that this program did not
    // close cleanly last time, or that changed since).
    bool checkedAtOpen() const { return _checkedAtOpen; }
    const QString &databasePath() const;
    QString databaseFile() const { return databasePath() + QLatin1Char('/') + databaseFileName(); }
    sqlite::Connection &database() const;
    // Copies the connection's log into the file beside it, while it writes (none on a worker's
    // opening): a long run of writes takes it over for its length (see LogFolder).
    const std::shared_ptr<sqlite::LogFolder> &logFolder() const { return _logFolder; }
    WriteQueue &queue() const;

    // Runs fn(connection) as one unit on the database thread (in the calling thread where the
    // connection has none) and answers its value in the main loop. It runs after every job of the
    // write queue added before it has ended: it never sees the state before a write queued ahead
    // of it, nor the rows of a job's open transaction. For callers that outlive the wait
    // (services and holders of the whole session), like WriteQueue::addOffLoop. Never from inside
    // a job of the queue (it would wait for that job): a job uses readInJob.
    template <class F>
    auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        using R = std::invoke_result_t<F, sqlite::Connection &>;
        // The database thread may outlive the service by a job it still runs, and answer this
        // read then: the caller does not go on with a service that has gone.
        const std::shared_ptr<const bool> alive = _alive;
        {
            auto turn = queue().afterQueuedJobs();
            co_await std::move(turn);
        }
        if constexpr (std::is_void_v<R>) {
            auto run = readInJob(std::move(fn));
            co_await std::move(run);
            if (!*alive) throw async::Abandoned{"database service"};
        } else {
            auto run = readInJob(std::move(fn));
            R value = co_await std::move(run);
            if (!*alive) throw async::Abandoned{"database service"};
            co_return value;
        }
    }

    // A read that callers asking the same question share: one that finds a read of the same key
    // whose statements have not begun yet, with no job added to the write queue since it was
    // asked for, waits for that read's answer instead of queuing its own (it is the answer its own
    // read would give). Keys name one question (its parameters included) and one answer type.
    // Several parts of the window ask the same figures at start and after each change; a busy
    // database thread would otherwise weigh every task once per asker.
    template <class F>
    auto sharedRead(QString key, F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        return sharedOrKeptRead(std::move(key), std::move(fn), false);
    }

    // A shared read whose answer is also kept with the state of the file it was read in (see
    // FileState): a later read of the key that finds the file as it was answers the kept value
    // without running fn again, so that the refreshes a sync run or a shown list sets off while
    // nothing was stored cost no walk over the tasks. For figures that depend on the file alone
    // (and on what the key names). An answer with a KeptAnswerCodec also outlives the program:
    // still true when the file is closed cleanly, it is written beside the file, and the next
    // opening that finds the file as it was closed (and writes nothing while it opens) answers it
    // until the file changes, so that a start reads none of the figures the last session read.
    template <class F>
    auto keptRead(QString key, F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        return sharedOrKeptRead(std::move(key), std::move(fn), true);
    }

    // A kept read of a figure that reads only the tables of kFigureTables, and of Tasks no text
    // of kFigureBlindColumns (a name, a comment, the send marks): its answer stays kept across
    // writes that change nothing else (another device renaming a thousand tasks), and is read
    // again after any other change of those tables or any write by another connection.
    template <class F>
    auto keptFigureRead(QString key, F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        return sharedOrKeptRead(std::move(key), std::move(fn), true, true);
    }
    static const QStringList kFigureTables;
    static const QStringList kFigureBlindColumns;

    // keptFigureRead's answer of `key` for the next start, also where this session never read it
    // after the file's last change (or never read it at all): a clean close that has no answer of
    // the key still true of the file reads it then with fn (the same question as the kept read's),
    // so that the next start answers it without a walk over the tasks when the file is as it was
    // closed. For figures every start comes to ask sooner or later.
    template <class F>
    void carryFigureAtClose(const QString &key, F fn) {
        using R = std::invoke_result_t<F, sqlite::Connection &>;
        static_assert(KeptAnswerCodec<R>::kKept, "a figure carried to the next start needs a codec");
        _closingFigures.insert_or_assign(key,
                                         [fn = std::move(fn)](sqlite::Connection &db) -> std::optional<CarriedAnswer> {
                                             CarriedAnswer out{carriedTag<R>(), true, {}};
                                             QDataStream stream(&out.bytes, QIODevice::WriteOnly);
                                             stream.setVersion(QDataStream::Qt_6_0);
                                             KeptAnswerCodec<R>::write(stream, fn(db));
                                             return out;
                                         });
    }

    // What a connection's file holds, as far as one can tell without reading it: the same state
    // twice means that nothing was written in between, by this connection (its count of changed
    // rows), by another one (SQLite's data version) or to the schema, and that the connection and
    // its account are the same.
    // With `figure`, the changes counted are only those the figure watch sees (when the
    // connection has one that is current), not every row written.
    struct FileState {
        quint64 opening = 0, owner = 0;
        qint64 changes = 0, dataVersion = 0, schemaVersion = 0, figures = -1, marks = 0, marked = 0;
        static FileState of(sqlite::Connection &db, bool figure = false);
        bool operator==(const FileState &) const = default;
    };

private:
    template <class F>
    auto sharedOrKeptRead(QString key, F fn, bool keep, bool figure = false)
            -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        using R = std::invoke_result_t<F, sqlite::Connection &>;
        static_assert(!std::is_void_v<R>, "a shared read answers a value");
        struct Entry {
            quint64 addedAt = 0;
            std::atomic<bool> began{false};
            async::SharedTask<R> answer;
        };
        const auto found = _sharedReads.find(key);
        if (found != _sharedReads.end() && found->second.type == typeid(R)) {
            auto entry = std::static_pointer_cast<Entry>(found->second.entry);
            if (!entry->began && entry->addedAt == queue().jobsAdded()) {
                auto joined = entry->answer.result();
                co_return co_await std::move(joined);
            }
        }
        auto entry = std::make_shared<Entry>();
        entry->addedAt = queue().jobsAdded();
        _sharedReads.insert_or_assign(key, SharedReadEntry{typeid(R), entry});
        std::shared_ptr<KeptValue<R>> kept;
        if (keep) kept = keptSlot<R>(key, figure);
        auto body = [entry, kept, figure, fn = std::move(fn)](sqlite::Connection &db) -> R {
            entry->began = true;
            if (!kept) return fn(db);
            return keptAnswer(db, figure, *kept, fn);
        };
        auto reading = read(std::move(body));
        entry->answer = async::SharedTask<R>::start(std::move(reading));
        auto answer = entry->answer.result();
        R value = co_await std::move(answer);
        const auto now = _sharedReads.find(key);
        if (now != _sharedReads.end() && now->second.entry == entry) _sharedReads.erase(now);
        co_return value;
    }

    // The last answer of a kept read and the state of the file it was read in; the database
    // thread reads and writes it.
    template <class R>
    struct KeptValue {
        std::mutex lock;
        std::optional<FileState> state;
        std::optional<R> value;
    };
    // The kept answer of `key` (created on first use, with the answer carried from the last
    // session when there is one); in the calling loop.
    template <class R>
    std::shared_ptr<KeptValue<R>> keptSlot(const QString &key, bool figure) {
        const auto slot = _keptReads.find(key);
        if (slot != _keptReads.end() && slot->second.type == typeid(R))
            return std::static_pointer_cast<KeptValue<R>>(slot->second.entry);
        auto kept = std::make_shared<KeptValue<R>>();
        SharedReadEntry entry{typeid(R), kept};
        if constexpr (KeptAnswerCodec<R>::kKept) {
            const QByteArray tag = carriedTag<R>();
            if (const auto carried = _carried.find(key); carried != _carried.end()) {
                const std::optional<FileState> &opened = figure ? _openedFigure : _openedPlain;
                R value{};
                QDataStream in(carried->second.bytes);
                in.setVersion(QDataStream::Qt_6_0);
                if (opened && carried->second.tag == tag && carried->second.figure == figure &&
                    KeptAnswerCodec<R>::read(in, value) && in.atEnd()) {
                    kept->state = *opened;
                    kept->value = std::move(value);
                }
                _carried.erase(carried);
            }
            entry.carry = [kept, figure, tag](sqlite::Connection &db) -> std::optional<CarriedAnswer> {
                std::lock_guard lock(kept->lock);
                if (!kept->value || kept->state != FileState::of(db, figure)) return std::nullopt;
                CarriedAnswer out{tag, figure, {}};
                QDataStream stream(&out.bytes, QIODevice::WriteOnly);
                stream.setVersion(QDataStream::Qt_6_0);
                KeptAnswerCodec<R>::write(stream, *kept->value);
                return out;
            };
        }
        _keptReads.insert_or_assign(key, std::move(entry));
        return kept;
    }
    // What a carried answer's type is called in the file: another type, or another build's
    // layout of it, is not taken.
    template <class R>
    static QByteArray carriedTag() {
        return QByteArray(typeid(R).name()) + '/' + QByteArray::number(qulonglong(sizeof(R)));
    }
    // On the database thread: the kept answer where the file is as it was read, else fn's, kept
    // unless the file changed while fn read it.
    template <class R, class F>
    static R keptAnswer(sqlite::Connection &db, bool figure, KeptValue<R> &kept, F &fn) {
        const FileState before = FileState::of(db, figure);
        {
            std::lock_guard lock(kept.lock);
            if (kept.value && kept.state == before) return *kept.value;
        }
        R value = fn(db);
        std::lock_guard lock(kept.lock);
        if (FileState::of(db, figure) == before) {
            kept.state = before;
            kept.value = value;
        } else {
            kept.state.reset();
            kept.value.reset();
        }
        return value;
    }

public:
    // keptFigureRead's kept answer of `key`, for a read that needs the figure among its own
    // statements (in one unit with them): taken in the calling loop, then answered on the
    // database thread by answer(db, fn) with the value kept where the file is as it was, or with
    // fn's, kept in turn. keptFigureRead(key) and the slot find what the other kept; fn must
    // answer the same question as theirs.
    template <class R>
    class FigureSlot {
    public:
        template <class F>
        R answer(sqlite::Connection &db, F fn) const {
            return keptAnswer(db, true, *_kept, fn);
        }

    private:
        friend class SqfliteService;
        explicit FigureSlot(std::shared_ptr<KeptValue<R>> kept) : _kept(std::move(kept)) {}
        std::shared_ptr<KeptValue<R>> _kept;
    };
    template <class R>
    FigureSlot<R> figureSlot(const QString &key) {
        return FigureSlot<R>(keptSlot<R>(key, true));
    }

public:
    // A kept walk over the task rows (the rows and counts of KeptTaskCounts and KeptTaskRows) that
    // outlives the program as the kept answers do: carryRows(key, tag, save) keeps `save`, run on
    // the connection's thread just before a clean close, and what it answers is written beside
    // the file under the key. The next opening that finds the file as it was closed (and writes
    // nothing while it opens) notes the rows changed from then on, and takeCarriedRows(key, tag)
    // answers the state with the mark of that opening once (none after, nor for another tag): the
    // walk then reads only the rows changed since the opening. Both in the calling loop.
    struct CarriedRows {
        QByteArray bytes;
        task_row_changes::Mark mark;
    };
    std::optional<CarriedRows> takeCarriedRows(const QString &key, const QByteArray &tag);
    void carryRows(const QString &key, const QByteArray &tag,
                   std::function<std::optional<QByteArray>(sqlite::Connection &)> save);

public:
    // The same for a job of the write queue that runs its statements on the database thread in
    // several steps (the loop turns between them): no wait for the queue.
    template <class F>
    auto readInJob(F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        return runOn(queue().thread(), database(), std::move(fn), false);
    }

    // A read the user waits for (the search as it is typed, its results, a task opened): it keeps
    // read's promise (it runs after every job of the write queue added before it has ended, and
    // never sees a job's open transaction), but on a second connection of the file, reading
    // only, on a thread of its own, as one read transaction. It never waits behind the reads
    // given to the database thread before it (the refreshes that follow each sync), and they go
    // on beside it: in write-ahead mode a reader sees every committed write and runs beside the
    // writer. Where the service has no database thread it is a plain read.
    template <class F>
    auto interactiveRead(F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        using R = std::invoke_result_t<F, sqlite::Connection &>;
        const std::shared_ptr<ReadLane> lane = _lane;
        if (!lane) {
            auto plain = read(std::move(fn));
            if constexpr (std::is_void_v<R>) {
                co_await std::move(plain);
                co_return;
            } else {
                co_return co_await std::move(plain);
            }
        }
        {
            auto turn = queue().afterQueuedJobs();
            co_await std::move(turn);
        }
        // The service closed its reading connection meanwhile: nobody is left to answer.
        if (!lane->thread) throw async::Abandoned{"reading connection"};
        auto run = runOn(lane->thread.get(), *lane->connection, std::move(fn), true);
        if constexpr (std::is_void_v<R>) {
            co_await std::move(run);
            releaseLaneWhenQuiet();
        } else {
            R value = co_await std::move(run);
            releaseLaneWhenQuiet();
            co_return value;
        }
    }
    // The same for a read that passes over most of the file once (the search's copies of every
    // task's name and description): it reads without the memory map, through the connection's
    // small page cache, so that the pages it passes over (a hundred megabytes and more at 100 000
    // tasks) stay in the system's file cache rather than being counted a second time in the
    // program's resident memory, beside the main connection's map, for as long as the search and
    // the task opened from it last. The reads after it map again what they read. (Where the reads
    // are plain reads of the main connection, its map stays: the whole session reads through it.)
    template <class F>
    auto interactiveReadUnmapped(F fn) -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        if (!_lane) return interactiveRead(std::move(fn));
        return interactiveRead([fn = std::move(fn)](sqlite::Connection &db) mutable {
            return withoutReadMap(db, [&] { return fn(db); });
        });
    }
    // How long the interactive reads' connection keeps what it read after the last of them: the
    // pages of the file it mapped (a search reads every task's row, a hundred megabytes and more
    // at 100 000 tasks, a second copy beside the main connection's in the program's resident
    // memory) and its page cache. A burst of reads (a search typed, the tasks it found opened)
    // keeps them warm; once it is over they go, and the next read maps again what it reads.
    static constexpr int kLaneQuietMs = 5000;
    // The thread of the interactive reads' connection (none where they are plain reads).
    DbThread *readingThread() const { return _lane ? _lane->thread.get() : nullptr; }

    // Inside a write job: throws StaleWriteError (and logs) unless the database still belongs to
    // the account the write was made for. A database never bound to an account takes any write.
    static void requireOwnedBy(sqlite::Connection &db, const QString &login);

    // ---- Generic reads and writes ----
    QCoro::Task<DbRows> getElementsByTableName(ElementsQuery query);
    QCoro::Task<DbRows> getModels(QStringList uids);
    QCoro::Task<DbRow> getModel(QString tableName, QString uid);
    QCoro::Task<DbRows> getTaskById(QString uid);
    // A task and all its descendants, depth-first, parents first; inside the caller's transaction.
    static DbRows getRelatedElements(const QString &uid, sqlite::Connection &transaction);

    template <class M>
    QCoro::Task<qint64> insertModel(const M &model) {
        return insertRow(model.tableName, model.toMap());
    }
    QCoro::Task<qint64> insertRow(QString tableName, DbRow row);

    // Reads the row, changes the model and writes it back, all inside one queued job.
    template <class M>
    QCoro::Task<qint64> updateModelByUid(QString tableName, QString uid, std::function<M(const DbRow &)> fromMap,
                                         std::function<void(M &)> change, std::function<DbRow(const M &)> toMap) {
        return updateRowByUid(std::move(tableName), std::move(uid), [=](const DbRow &row) {
            M model = fromMap(row);
            change(model);
            return toMap(model);
        });
    }
    QCoro::Task<qint64> updateRowByUid(QString tableName, QString uid, std::function<DbRow(const DbRow &)> rewrite);

    QCoro::Task<> updateTaskNeedSendObject(QStringList uids);
    QCoro::Task<std::optional<double>> getMinValueByTableAndColumn(QString column, QString table);
    QCoro::Task<std::optional<double>> getMaxValueByTableAndColumn(QString column, QString table);
    QCoro::Task<double> getOrderForNewTask(bool atTop, QString login);
    QCoro::Task<> reorderAllTasks(QString login);
    QCoro::Task<bool> canShowTask(QString uid, QString login, QStringList visited = {});
    // The same on a connection at hand (inside a job or a read).
    static bool canShowTaskOn(sqlite::Connection &db, QString uid, const QString &login, QStringList visited = {});

    // ---- Deletion and tombstones ----
    QCoro::Task<qint64> insertToRem(QString remTable, QStringList uids);
    QCoro::Task<qint64> deleteByUid(QString cardUid);
    QCoro::Task<qint64> deleteByUids(QString table, QStringList uids);
    // Deletes the rows and records their keys in the tombstone table, in one job and one
    // transaction: a row is never gone locally while its deletion is not recorded.
    QCoro::Task<qint64> deleteByUidsWithTombstones(QString table, QStringList uids, QString remTable);
    // Finds the roots and every descendant by parentUid and deletes them, in one job. With a
    // tombstone table, the found uids are recorded there in the same transaction.
    QCoro::Task<QStringList> deleteByUidRecursive(QString table, QStringList rootUids,
                                                  std::optional<QString> remTable = std::nullopt);

    // ---- Hooks of the opening (public for tests and workers) ----
    static void _onConfigure(sqlite::Connection &db);
    static void _createTables(sqlite::Connection &db, int version);
    static void _onUpgrade(sqlite::Connection &db, int oldVersion, int newVersion);
    static void _createChatHistoryIndexes(sqlite::Connection &db);
    static void _createSyncNewObjectsIndexes(sqlite::Connection &db);
    // Creates every index and change-tracking trigger of the current schema that is missing.
    static void _ensureIndexesAndTriggers(sqlite::Connection &db);
    static bool _columnExists(sqlite::Connection &db, const QString &table, const QString &column);
    static void addLowercaseColumn(sqlite::Connection &db, bool withComment, const QString &table);
    static void backfillLowercaseColumns(sqlite::Connection &db, const std::optional<QString> &commentColumn,
                                         bool withComment, const QString &nameColumn, const QString &table);
    // Opens a connection to the file with the configure hook and the schema steps; a shared one
    // may be used from several threads through its gate.
    // `holdFolds`: nothing of the log is folded into the file by this connection, not at a commit
    // nor when it closes, until released (see pageCheck).
    static std::unique_ptr<sqlite::Connection> openConfigured(const QString &file, bool shared = false,
                                                              bool holdFolds = false);
    // Reads every page of an existing database file (SQLite's quick check) and throws a
    // DatabaseError naming the damage when the file is damaged. It only reads: a damaged file is
    // left exactly as it is. initDatabase runs it on an existing file.
    static void requireIntact(const QString &file);

private:
    // Runs fn(conn) as one unit on the thread (where it is called when there is none), holding the
    // connection's gate, inside a read transaction when asked (several statements then see one
    // state of the file), and answers in the calling loop.
    template <class F>
    static auto runOn(DbThread *thread, sqlite::Connection &conn, F fn, bool snapshot)
            -> QCoro::Task<std::invoke_result_t<F, sqlite::Connection &>> {
        using R = std::invoke_result_t<F, sqlite::Connection &>;
        if (!thread) co_return fn(conn);
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
        auto run = thread->run([&]() {
            try {
                std::lock_guard unit(conn.gate());
                std::optional<sqlite::Transaction> tx;
                if (snapshot) tx.emplace(conn);
                if constexpr (std::is_void_v<R>) {
                    fn(conn);
                    value.emplace(true);
                } else {
                    value.emplace(fn(conn));
                }
                if (tx) tx->commit();
            } catch (...) {
                error = std::current_exception();
            }
        });
        co_await run;
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<R>) co_return std::move(*value);
    }

    // (Re)starts the wait after which the lane lets go of its mapping and cache (kLaneQuietMs).
    void releaseLaneWhenQuiet();
    // Runs fn with the connection's memory map off, and sets the map's limit back afterwards
    // (nothing is mapped until a later read needs it). Called first thing in a read transaction:
    // SQLite leaves the map as it is while the connection holds a page of it, and a deferred
    // transaction holds none until its first read.
    template <class G>
    static auto withoutReadMap(sqlite::Connection &db, G fn) -> std::invoke_result_t<G> {
        db.exec(QStringLiteral("PRAGMA mmap_size = 0"));
        struct MapAgain {
            sqlite::Connection &db;
            ~MapAgain() {
                try {
                    applyReadMap(db);
                } catch (...) {} // the next read then goes without a map; it reads the same rows
            }
        } again{db};
        return fn();
    }
    // The second connection of the main loop's service, for interactive reads, and its thread.
    struct ReadLane {
        std::unique_ptr<sqlite::Connection> connection;
        std::unique_ptr<DbThread> thread;
        // Ends the thread (callers still waiting unwind with async::Abandoned), then closes the
        // connection; before the main connection closes, so that the main one is the last and
        // folds the log into the file.
        void close();
    };
    // The lane's connection (none when it cannot be opened: interactive reads then go to the
    // main connection).
    static std::unique_ptr<sqlite::Connection> openLaneConnection(const QString &file);
    // The connections of an opening, made and made ready on the thread that opens them.
    struct Opened {
        std::unique_ptr<sqlite::Connection> database;
        std::unique_ptr<sqlite::Connection> lane; // with a database thread of its own only
        // With readStates: whether the opening wrote to the file, and its states after it.
        bool wrote = false;
        std::optional<FileState> plain, figure;
        std::optional<task_row_changes::Mark> rows; // where the noted changes of Tasks begin
    };
    static Opened openPrepared(const QString &file, bool ownThread, bool holdFolds, bool readStates);

    void moveLegacyCopy(const QString &target);
    // What runs once the connection has closed: records the clean close of the file, with the
    // answers to carry (see carrier).
    std::function<void(const QByteArray &)> closeHook() const;
    // Made in the calling loop, run on the connection's thread just before it closes: the kept
    // answers still true of the file, as the file beside it holds them.
    std::function<QByteArray(sqlite::Connection &)> carrier() const;
    // At an opening that found the file as it was closed: takes the answers carried from the
    // last session; they are given to the reads once the opening has written nothing.
    void takeCarried(const QString &file);
    void acceptCarried(const Opened &opened);

    // A kept answer as the file of carried answers holds it.
    struct CarriedAnswer {
        QByteArray tag;
        bool figure = false;
        QByteArray bytes;
    };
    struct SharedReadEntry {
        std::type_index type;
        std::shared_ptr<void> entry;
        // For a kept answer with a codec: the answer to carry into the next session, on the
        // connection's thread, when it is still true of the file.
        std::function<std::optional<CarriedAnswer>(sqlite::Connection &)> carry = {};
    };
    std::unordered_map<QString, SharedReadEntry> _sharedReads; // the shared reads not yet answered
    std::unordered_map<QString, SharedReadEntry> _keptReads;   // the last answer of each shared read
    // The figures a clean close reads when no answer of theirs is still true (carryFigureAtClose).
    std::unordered_map<QString, std::function<std::optional<CarriedAnswer>(sqlite::Connection &)>> _closingFigures;
    // The answers carried from the last session not yet asked for, and the state of the file
    // they are true of (as each kind of kept read sees it); none when nothing was carried.
    std::unordered_map<QString, CarriedAnswer> _carried;
    qint64 _carriedSchema = -1;
    std::optional<FileState> _openedPlain, _openedFigure;
    std::optional<task_row_changes::Mark> _openedRows;

    // Temporary triggers on the connection that count the changes a figure can see (see
    // keptFigureRead); without them every figure is read again after any write.
    static void watchFigures(sqlite::Connection &db);

    // False from the moment the service starts to go.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::optional<QString> _databasePath;
    std::unique_ptr<sqlite::Connection> _database;
    // Outlives the connection's last commit: its hook stays with the connection.
    std::shared_ptr<sqlite::LogFolder> _logFolder;
    std::unique_ptr<WriteQueue> _queue;
    std::shared_ptr<ReadLane> _lane;
    std::shared_ptr<TimerHandle> _laneQuiet; // pending while the lane holds what it read
    QString _legacyFolder;
    bool _checkOffLoop = false;
    bool _checkedAtOpen = false;
    struct PendingCheck;
    std::shared_ptr<PendingCheck> _pendingCheck;
    qint64 _damageAtOpen = 0;
};

// Finds the uids of the roots and all their descendants in a parentUid tree (each once).
QStringList findHierarchy(sqlite::Connection &db, const QString &table, const QStringList &rootUids);

} // namespace vel
