#include "data/repository/database/sqflite_service.h"

#include <sqlite3.h>

#include <dlfcn.h>
#include <cstring>

#include "core/async/async.h"
#include "core/async/worker_thread.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/helpers/task_positions.h"
#include "data/repository/database/helpers/task_row_changes.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/helpers/task_visibility.h"
#include "data/repository/database/schema.h"
#include "sqlite/sqlite_error.h"
#include "sqlite/sqlite_statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

QStringList NameTables::getAllValues() {
    return {QStringLiteral("Board_photo"),
            QStringLiteral("Board_rem"),
            QStringLiteral("Boards"),
            QStringLiteral("Card_file_rem"),
            QStringLiteral("Card_files"),
            QStringLiteral("Card_message_rem"),
            QStringLiteral("Card_messages"),
            QStringLiteral("Card_rem"),
            QStringLiteral("Cards"),
            QStringLiteral("Employees"),
            QStringLiteral("File_rem"),
            QStringLiteral("Marker_rem"),
            QStringLiteral("Notifications"),
            QStringLiteral("Notifications_rem"),
            QStringLiteral("Project_rem"),
            QStringLiteral("Stage_rem"),
            QStringLiteral("Stages"),
            QStringLiteral("Tag_rem"),
            QStringLiteral("Task_file_rem"),
            QStringLiteral("Task_files"),
            QStringLiteral("Task_message_rem"),
            QStringLiteral("Task_messages"),
            QStringLiteral("Task_rem"),
            QStringLiteral("Tasks"),
            QStringLiteral("User_photos"),
            QStringLiteral("Users_groups"),
            QStringLiteral("Users_groups_rem"),
            QStringLiteral("Files"),
            QStringLiteral("Grdb_migrations"),
            QStringLiteral("Markers"),
            QStringLiteral("Projects"),
            QStringLiteral("Tags"),
            QStringLiteral("Users"),
            QStringLiteral("Users_ft"),
            QStringLiteral("Users_ft_docsize"),
            QStringLiteral("Users_ft_segdir"),
            QStringLiteral("Users_ft_segments"),
            QStringLiteral("Users_ft_stat")};
}

namespace {

// The task search's index speeds a search up and holds nothing of its own: a file whose tasks
// lack the lower-case columns (one this release never made) opens without it.
void ensureSearchTextIndex(sqlite::Connection &db) {
    try {
        db.exec(schema::searchTextIndexCreateSql());
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SqfliteService] no task search index: %1").arg(errorText(e)));
    }
}

void makePrivateDir(const QString &path) {
    QDir dir;
    if (!dir.exists(path) && !dir.mkpath(path))
        throw DatabaseError(QStringLiteral("cannot create database folder %1").arg(path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void copyFileAtomically(const QString &from, const QString &to) {
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part)) throw DatabaseError(QStringLiteral("cannot copy %1 to %2").arg(from, part));
    // The copy takes its source's mode: an old copy may have been readable by others.
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        throw DatabaseError(QStringLiteral("cannot move %1 into place").arg(to));
    }
}
// What the file looked like when this program last closed it cleanly: its size and the times of
// its last write and last change, with nothing left in a write-ahead log or a rollback journal.
// A file that still looks so at the next start has not been written since, by us or by anyone,
// and its page check is not repeated.
struct FileState {
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    QByteArray text() const {
        return QByteArray::number(size) + ' ' + QByteArray::number(modified) + ' ' + QByteArray::number(changed);
    }
    bool operator==(const FileState &) const = default;
};

QString closedRecordOf(const QString &file) { return file + QStringLiteral("-closed"); }

std::optional<FileState> quietFileState(const QString &file) {
    for (const QString &side : {file + QStringLiteral("-wal"), file + QStringLiteral("-journal")}) {
        const QFileInfo f(side);
        if (f.exists() && f.size() > 0) return std::nullopt;
    }
    const QFileInfo f(file);
    if (!f.exists() || !f.isFile()) return std::nullopt;
    return FileState{f.size(), f.lastModified().toMSecsSinceEpoch(), f.metadataChangeTime().toMSecsSinceEpoch()};
}

bool matchesClosedRecord(const QString &file) {
    QFile record(closedRecordOf(file));
    if (!record.open(QIODevice::ReadOnly)) return false;
    const QByteArray kept = record.read(256).trimmed();
    const std::optional<FileState> now = quietFileState(file);
    return now && kept == now->text();
}

// The answers of the last session's kept reads, written beside the file after its clean close:
// the record's text on the first line, then the answers (see SqfliteService::carrier).
QString carriedAnswersOf(const QString &file) { return file + QStringLiteral("-kept"); }
// Larger than any session's answers: another file is not read whole.
constexpr qint64 kLargestCarriedAnswers = 64 * 1024 * 1024;

void dropClosedRecord(const QString &file) {
    for (const QString &record : {closedRecordOf(file), carriedAnswersOf(file)})
        if (QFileInfo::exists(record) && !QFile::remove(record))
            logger().warning(QStringLiteral("[SqfliteService] cannot remove %1").arg(record));
}

// Called once the connection is closed: records the file's state when nothing is left to fold
// into it, and beside it the answers to carry into the next session.
void recordCleanClose(const QString &file, const QByteArray &answers) {
    std::optional<FileState> state = quietFileState(file);
    if (!state) return;
    // File times follow a clock that may lag by a few milliseconds: the record is written once
    // the clock has passed them, so that any later write shows as a later time.
    const qint64 latest = std::max(state->modified, state->changed);
    for (int i = 0; i < 20 && QDateTime::currentMSecsSinceEpoch() <= latest + 20; ++i) QThread::msleep(5);
    if (quietFileState(file) != state) return;
    QSaveFile record(closedRecordOf(file));
    if (!record.open(QIODevice::WriteOnly) || record.write(state->text() + '\n') < 0 || !record.commit()) {
        logger().warning(QStringLiteral("[SqfliteService] cannot record the clean close of %1").arg(file));
        return;
    }
    if (answers.isEmpty()) return;
    QSaveFile carried(carriedAnswersOf(file));
    if (!carried.open(QIODevice::WriteOnly) ||
        !carried.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        carried.write(state->text() + '\n') < 0 || carried.write(answers) < 0 || !carried.commit())
        logger().warning(QStringLiteral("[SqfliteService] cannot keep the figures of %1").arg(file));
}
} // namespace

namespace {
// Openings whose page check runs beside them and has not passed yet.
std::atomic<int> g_foldsHeld{0};

// Whether the file's header says it is in write-ahead mode (its read and write versions are 2).
bool inWriteAheadMode(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 2 && header.at(19) == 2;
}

// What SQLite folds the log at when nothing else is set (pages of the log).
constexpr int kDefaultAutoFold = 1000;
} // namespace

struct SqfliteService::PendingCheck {
    QPromise<void> promise;
    QFuture<void> done;
    std::exception_ptr error; // written by the check before `done` finishes
    bool settled = false;     // the outcome was applied to the connection (on the opening's thread)
    bool holding = true;      // counted in g_foldsHeld
};

SqfliteService::SqfliteService() : _legacyFolder(defaultLegacyDatabasesFolder()) {}

SqfliteService::~SqfliteService() {
    *_alive = false;
    if (_laneQuiet) _laneQuiet->cancel();
    // A check that never passed keeps this connection from folding the log into the file when it
    // closes; other openings may fold again.
    if (_pendingCheck && std::exchange(_pendingCheck->holding, false)) g_foldsHeld.fetch_sub(1);
    if (_lane) _lane->close();
    if (_queue) {
        // A job still running (suspended) keeps the connection until it ends; it closes then.
        std::shared_ptr<sqlite::Connection> db(std::move(_database));
        _queue->disposeNow([db, folder = _logFolder, carry = carrier(), closed = closeHook()] {
            const QByteArray answers = carry(*db);
            if (folder) folder->finish();
            db->close();
            closed(answers);
        });
        _queue.reset();
    } else if (_database) {
        const QByteArray answers = carrier()(*_database);
        if (_logFolder) _logFolder->finish();
        _database->close();
        closeHook()(answers);
    }
}

SqfliteService &SqfliteService::instance() {
    thread_local std::unique_ptr<SqfliteService> self;
    if (!self) self = std::make_unique<SqfliteService>();
    return *self;
}

QString SqfliteService::defaultDirectory() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString SqfliteService::defaultLegacyDatabasesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/databases");
}

const QString &SqfliteService::databasePath() const {
    if (!_databasePath) throw StateError(QStringLiteral("database is not initialised"));
    return *_databasePath;
}

sqlite::Connection &SqfliteService::database() const {
    if (!_database) throw StateError(QStringLiteral("database is not initialised"));
    return *_database;
}

WriteQueue &SqfliteService::queue() const {
    if (!_queue) throw StateError(QStringLiteral("database is not initialised"));
    return *_queue;
}

void SqfliteService::_onConfigure(sqlite::Connection &db) {
    db.query(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.query(QStringLiteral("PRAGMA synchronous=FULL"));
    db.query(QStringLiteral("PRAGMA temp_store=MEMORY"));
    db.query(QStringLiteral("PRAGMA cache_size=-20000"));
    db.query(QStringLiteral("PRAGMA busy_timeout=5000"));
}

void SqfliteService::_createChatHistoryIndexes(sqlite::Connection &db) {
    for (const auto &i : schema::chatHistoryIndexes()) db.exec(i.sql);
}

void SqfliteService::_createSyncNewObjectsIndexes(sqlite::Connection &db) {
    for (const auto &i : schema::syncNewObjectsIndexes()) db.exec(i.sql);
}

void SqfliteService::_createTables(sqlite::Connection &db, int) {
    TaskSyncSession::createTableSync(db);
    for (const auto &t : schema::tables()) db.exec(t.createSql());
    for (const auto &i : schema::taskIndexesFirst()) db.exec(i.sql);
    for (const auto &i : schema::cardIndexes()) db.exec(i.sql);
    _createChatHistoryIndexes(db);
    _createSyncNewObjectsIndexes(db);
    for (const auto &i : schema::taskIndexesSecond()) db.exec(i.sql);
    for (const auto &t : schema::triggers()) db.exec(t.sql());
}

namespace {
constexpr qint64 kReadMapSize = qint64(1) << 30;
std::atomic<qint64> g_readMapSize{kReadMapSize};
} // namespace

qint64 SqfliteService::readMapSize() { return g_readMapSize.load(); }

void SqfliteService::applyReadMap(sqlite::Connection &db) {
    db.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(readMapSize()));
}

std::unique_ptr<sqlite::Connection> SqfliteService::openConfigured(const QString &file, bool shared, bool holdFolds) {
    auto db = std::make_unique<sqlite::Connection>();
    try {
        sqlite::OpenOptions options;
        options.noMutex = !shared;
        db->open(file, options);
        if (holdFolds) {
            sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            db->query(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
        _onConfigure(*db);
        const int version = db->userVersion();
        if (version != kVersion) {
            db->transaction(
                    [&] {
                        if (version == 0) _createTables(*db, kVersion);
                        else if (version < kVersion) _onUpgrade(*db, version, kVersion);
                        db->setUserVersion(kVersion);
                    },
                    sqlite::TransactionMode::Exclusive);
        }
        db->exec(schema::skippedRecordsCreateSql());
        db->exec(schema::repeatSeriesTimesCreateSql());
        db->exec(task_positions::createTableSql());
        ensureSearchTextIndex(*db);
    } catch (...) {
        db->close();
        throw;
    }
    return db;
}

void SqfliteService::moveLegacyCopy(const QString &target) {
    if (_legacyFolder.isEmpty()) return;
    const QString old = _legacyFolder + QLatin1Char('/') + databaseFileName();
    if (!QFileInfo::exists(old) || QFileInfo(old).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) return;
    // The old copy may be in write-ahead mode: fold its log into the file first, so the one file
    // moved holds every committed change. A log that could not be folded moves with it.
    try {
        sqlite::Connection legacy(old);
        legacy.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        legacy.close();
    } catch (const std::exception &e) {
        logger().warning(
                QStringLiteral("[SqfliteService] checkpoint of the old database failed: %1").arg(errorText(e)));
    }
    const QString oldWal = old + QStringLiteral("-wal");
    if (QFileInfo::exists(oldWal) && QFileInfo(oldWal).size() > 0)
        copyFileAtomically(oldWal, target + QStringLiteral("-wal"));
    copyFileAtomically(old, target);
    for (const QString &f : {old, oldWal, old + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(f) && !QFile::remove(f))
            throw DatabaseError(QStringLiteral("cannot delete the old database file %1").arg(f));
    }
}

bool SqfliteService::foldsHeld() { return g_foldsHeld.load() > 0; }

bool SqfliteService::pageCheckPending() const { return _pendingCheck && !_pendingCheck->settled; }

QCoro::Task<> SqfliteService::pageCheck() {
    const std::shared_ptr<PendingCheck> pending = _pendingCheck;
    if (!pending) co_return;
    const std::shared_ptr<bool> alive = _alive;
    co_await pending->done;
    if (!*alive) co_return;
    if (!pending->settled) {
        pending->settled = true;
        if (!pending->error) {
            auto release = queue().addOffLoopUnfenced([](sqlite::Connection &db) {
                sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
                db.query(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kDefaultAutoFold));
            });
            co_await std::move(release);
            if (std::exchange(pending->holding, false)) g_foldsHeld.fetch_sub(1);
        } else {
            // The folds stay held for good; what is still queued and everything later fails.
            auto refuse = queue().addOffLoopUnfenced(
                    [](sqlite::Connection &db) { db.exec(QStringLiteral("PRAGMA query_only=1")); });
            co_await std::move(refuse);
        }
    }
    if (pending->error) std::rethrow_exception(pending->error);
}

void SqfliteService::requireIntact(const QString &file) {
    constexpr int kCorrupt = 11; // SQLITE_CORRUPT
    const auto damaged = [&file](const QString &finding) {
        logger().error(QStringLiteral("[SqfliteService] the database file is damaged: %1").arg(file), finding);
        return DatabaseError(QStringLiteral("the database file is damaged (%1)").arg(finding.section(u'\n', 0, 0)));
    };
    sqlite::OpenOptions options;
    options.create = false;
    sqlite::Connection db;
    try {
        db.open(file, options);
        // The last connection to close folds the write-ahead log into the file: this one only
        // reads, and leaves the log to the connection that opens next (a damaged file then stays
        // as it was, and an intact one does not wait here for the fold and its flush to disk).
        sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        db.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        const DbRows rows = db.query(QStringLiteral("PRAGMA quick_check"));
        QStringList findings;
        for (const auto &row : rows)
            if (!row.isEmpty()) findings << row.entries().front().second.textOr();
        if (findings.isEmpty() || findings.first() != QLatin1StringView("ok")) throw damaged(findings.join(u'\n'));
    } catch (const sqlite::SqliteError &e) {
        if (e.primaryCode() == kCorrupt) throw damaged(e.text());
        throw;
    }
}

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};

// The changes that the figure watch of one opening of a connection counted, and the schema it
// was made for: after another change of the schema a column may be watched by none.
//
// A sync writes each task it gets with its visibility mark -1 and the visibility pass then writes
// the flag it computes, mostly the one the task had: a mark and a flag written back as it was are
// no change. The watch keeps each marked task's flag from before its mark (its rowid, the hook's
// alone) and counts neither the mark nor that flag's return; another flag, or anything else
// written meanwhile, counts. While some task is marked every mark or return gives the file a
// state of its own (`marks`, 0 when no task is marked).
struct FigureWatch {
    std::atomic<qint64> changes{0};
    std::atomic<qint64> marks{0};
    // Whether a change was counted since the count was last read: the count is only compared with
    // one read before it, so further writes until the next read need not be looked into (a sort
    // writes tens of thousands of tasks, each compared column by column). The hook and the reads
    // of the count both run under the connection's gate.
    std::atomic<bool> countedSinceRead{false};
    qint64 schemaVersion = -1;
    std::vector<bool> tasksColumnSeen; // by column of Tasks: whether a figure may read it
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> tasksColumnAt; // lower-cased name -> place
    // The places of the Tasks columns that an update's text sets, by text (none: any may change).
    std::unordered_map<std::string, std::optional<std::vector<int>>, TextHash, std::equal_to<>> setColumns;
    int visibilityColumn = -1;                               // canShowTask's place among the columns of Tasks
    std::unordered_map<sqlite3_int64, sqlite3_int64> marked; // rowid -> the flag before its mark
    qint64 lastMark = 0;
    void noteMarks() {
        if (!marked.empty()) {
            marks.store(++lastMark);
            return;
        }
        marks.store(0);
        // The table of a sort's fifty thousand marks goes with them.
        if (marked.bucket_count() > 1024) std::unordered_map<sqlite3_int64, sqlite3_int64>().swap(marked);
    }
    // The columns of Tasks that the statement being stepped sets, when the update the hook is told
    // of is that statement's own (not a trigger's) and its text is a plain update of Tasks; null
    // when any column may have changed. The other columns of the row are as they were.
    const std::vector<int> *columnsSetNow(sqlite3 *db, int (*depth)(sqlite3 *)) {
        if (!depth || depth(db) != 0) return nullptr;
        sqlite3_stmt *stmt = sqlite::Statement::stepping();
        if (!stmt || sqlite3_db_handle(stmt) != db) return nullptr;
        const char *text = sqlite3_sql(stmt);
        if (!text) return nullptr;
        const std::string_view sql(text);
        auto found = setColumns.find(sql);
        if (found == setColumns.end()) {
            if (setColumns.size() >= 256) setColumns.clear();
            std::optional<std::vector<int>> places;
            if (auto set = sql::setListOf(sql); set && set->front() == "tasks") {
                places.emplace();
                for (std::size_t i = 1; i < set->size() && places; ++i) {
                    const auto column = tasksColumnAt.find((*set)[i]);
                    if (column == tasksColumnAt.end()) places.reset();
                    else places->push_back(column->second);
                }
            }
            found = setColumns.emplace(std::string(sql), std::move(places)).first;
        }
        return found->second ? &*found->second : nullptr;
    }
    // A counted change: until the count is read again no write is looked into, so the marks known
    // so far are forgotten with it (a flag given back after the read to a task marked before it
    // counts, and the file's marked tasks are counted at the read).
    void count() {
        changes.fetch_add(1);
        countedSinceRead.store(true, std::memory_order_relaxed);
        marked.clear();
        noteMarks();
    }
};

std::mutex &figureWatchesLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<quint64, std::shared_ptr<FigureWatch>> &figureWatches() {
    static std::unordered_map<quint64, std::shared_ptr<FigureWatch>> watches; // by opening
    return watches;
}

std::shared_ptr<FigureWatch> figureWatchOf(quint64 opening) {
    std::lock_guard hold(figureWatchesLock());
    const auto found = figureWatches().find(opening);
    return found == figureWatches().end() ? nullptr : found->second;
}

// The pre-update hook, found in the SQLite the program runs with (builds without it have none).
using PreupdateHook = void *(*)(sqlite3 *,
                                void (*)(void *, sqlite3 *, int, const char *, const char *, sqlite3_int64,
                                         sqlite3_int64),
                                void *);
using PreupdateValue = int (*)(sqlite3 *, int, sqlite3_value **);
struct PreupdateApi {
    PreupdateHook hook = nullptr;
    PreupdateValue oldValue = nullptr, newValue = nullptr;
    int (*depth)(sqlite3 *) = nullptr;
    static const PreupdateApi &get() {
        static const PreupdateApi api = [] {
            PreupdateApi a;
            a.hook = reinterpret_cast<PreupdateHook>(dlsym(RTLD_DEFAULT, "sqlite3_preupdate_hook"));
            a.oldValue = reinterpret_cast<PreupdateValue>(dlsym(RTLD_DEFAULT, "sqlite3_preupdate_old"));
            a.newValue = reinterpret_cast<PreupdateValue>(dlsym(RTLD_DEFAULT, "sqlite3_preupdate_new"));
            a.depth = reinterpret_cast<int (*)(sqlite3 *)>(dlsym(RTLD_DEFAULT, "sqlite3_preupdate_depth"));
            if (!a.oldValue || !a.newValue) a.hook = nullptr;
            return a;
        }();
        return api;
    }
};

bool sameValue(sqlite3_value *a, sqlite3_value *b) {
    if (!a || !b) return a == b;
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b)) return false;
    switch (type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
        const void *x = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
        const void *y = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
        const int n = sqlite3_value_bytes(a);
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(x, y, size_t(n)) == 0);
    }
    }
}

// A task's visibility flag going to the mark -1 or back from it, nothing else of the row changed:
// whether the watch need not count it (see FigureWatch).
bool uncountedVisibilityWrite(FigureWatch &watch, sqlite3_int64 rowid, sqlite3_value *was, sqlite3_value *now) {
    if (!was || !now || sqlite3_value_type(was) != SQLITE_INTEGER || sqlite3_value_type(now) != SQLITE_INTEGER)
        return false;
    const sqlite3_int64 before = sqlite3_value_int64(was), after = sqlite3_value_int64(now);
    // A task marked before whose mark was taken back (its transaction rolled back) counts.
    if (after == -1) return watch.marked.try_emplace(rowid, before).second;
    if (before != -1) return false;
    const auto entry = watch.marked.find(rowid);
    if (entry == watch.marked.end()) return false;
    const bool asItWas = entry->second == after;
    watch.marked.erase(entry);
    return asItWas;
}

void figureHook(void *context, sqlite3 *db, int op, const char *schemaName, const char *table, sqlite3_int64 before,
                sqlite3_int64 after) {
    auto *watch = static_cast<FigureWatch *>(context);
    if (std::strcmp(schemaName, "main") != 0) return;
    bool watched = false;
    for (const char *name : {"Tasks", "Projects", "Markers", "Tags", "Employees", "Users", "Users_groups"})
        if (sqlite3_stricmp(table, name) == 0) watched = true;
    if (!watched || watch->countedSinceRead.load(std::memory_order_relaxed)) return;
    const bool tasks = sqlite3_stricmp(table, "Tasks") == 0;
    // An update of a task counts only when a column a figure reads changed.
    if (op == SQLITE_UPDATE && before == after && tasks) {
        const PreupdateApi &api = PreupdateApi::get();
        bool differs = false;
        bool visibilityChanged = false;
        sqlite3_value *wasVisible = nullptr, *nowVisible = nullptr;
        const auto look = [&](int i) {
            if (i < 0 || i >= int(watch->tasksColumnSeen.size()) || !watch->tasksColumnSeen[size_t(i)]) return;
            sqlite3_value *was = nullptr, *now = nullptr;
            if (api.oldValue(db, i, &was) != SQLITE_OK || api.newValue(db, i, &now) != SQLITE_OK) differs = true;
            else if (sameValue(was, now)) return;
            else if (i == watch->visibilityColumn) {
                visibilityChanged = true;
                wasVisible = was;
                nowVisible = now;
            } else differs = true;
        };
        // Only the columns the statement sets can differ: a sort's sync sets a few columns of tens of
        // thousands of tasks (their versions, their send flags, their visibility), and each of the
        // others would be read twice and compared for nothing.
        if (const std::vector<int> *set = watch->columnsSetNow(db, api.depth))
            for (std::size_t k = 0; k < set->size() && !differs; ++k) look((*set)[k]);
        else
            for (int i = 0; i < int(watch->tasksColumnSeen.size()) && !differs; ++i) look(i);
        if (!differs && !visibilityChanged) return;
        if (!differs && uncountedVisibilityWrite(*watch, before, wasVisible, nowVisible)) {
            watch->noteMarks();
            return;
        }
        // Counted: the task's later flag counts too.
        watch->marked.erase(before);
        watch->count();
        return;
    }
    if (tasks && op != SQLITE_INSERT) watch->marked.erase(before);
    watch->count();
}

// A transaction rolled back: what it wrote is gone, marks with it. Every mark is forgotten (a task
// marked in an earlier transaction and still marked then counts when its flag is written).
void figureRollback(void *context) {
    auto *watch = static_cast<FigureWatch *>(context);
    watch->marked.clear();
    watch->count();
}

} // namespace

const QStringList SqfliteService::kFigureTables = {
        QStringLiteral("Tasks"),     QStringLiteral("Projects"), QStringLiteral("Markers"),     QStringLiteral("Tags"),
        QStringLiteral("Employees"), QStringLiteral("Users"),    QStringLiteral("Users_groups")};
// Besides the texts, every version of the row and its send mark: a sync's answer that gives tasks
// back as they are stored (a sort's sync, tens of thousands) raises their versions alone.
const QStringList SqfliteService::kFigureBlindColumns = [] {
    QStringList out{QStringLiteral("name"), QStringLiteral("name_lc"), QStringLiteral("comment"),
                    QStringLiteral("comment_lc")};
    if (const schema::TableDef *tasks = schema::findTable(QStringLiteral("Tasks")))
        for (const QString &column : tasks->columnNames())
            if (task_row_changes::isVersionOrSendMark(column.toLower().toStdString())) out << column;
    return out;
}();

void SqfliteService::watchFigures(sqlite::Connection &db) {
    if (!db.isOpen()) return;
    const PreupdateApi &api = PreupdateApi::get();
    // Without the hook every figure is read again after any write.
    if (!api.hook) return;
    auto watch = std::make_shared<FigureWatch>();
    try {
        for (const DbRow &column : db.query(QStringLiteral("PRAGMA table_info(Tasks)"))) {
            const QString name = column.value(QStringLiteral("name")).textOr();
            if (name == QLatin1String("canShowTask")) watch->visibilityColumn = int(watch->tasksColumnSeen.size());
            watch->tasksColumnAt.emplace(name.toLower().toStdString(), int(watch->tasksColumnSeen.size()));
            watch->tasksColumnSeen.push_back(!kFigureBlindColumns.contains(name));
        }
        watch->schemaVersion = db.scalar(QStringLiteral("PRAGMA schema_version")).intOr(-1);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SqfliteService] no figure watch: %1").arg(errorText(e)));
        return;
    }
    // Entries are never dropped (a few bytes per opening), so the hook's watch outlives its
    // connection; a new opening has a new entry.
    api.hook(db.handle(), &figureHook, watch.get());
    sqlite3_rollback_hook(db.handle(), &figureRollback, watch.get());
    std::lock_guard hold(figureWatchesLock());
    figureWatches()[db.openingId()] = std::move(watch);
}

SqfliteService::FileState SqfliteService::FileState::of(sqlite::Connection &db, bool figure) {
    FileState s;
    if (!db.isOpen()) return s;
    std::lock_guard hold(db.gate());
    s.opening = db.openingId();
    s.owner = db.ownerGeneration();
    s.changes = db.totalChanges();
    // Straight through SQLite: these are no reads of the file's rows.
    auto pragma = [&db](const char *sql) -> qint64 {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db.handle(), sql, -1, &st, nullptr) != SQLITE_OK || !st) return -1;
        const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    };
    s.dataVersion = pragma("PRAGMA data_version");
    s.schemaVersion = pragma("PRAGMA schema_version");
    if (figure)
        if (const auto watch = figureWatchOf(s.opening); watch && watch->schemaVersion == s.schemaVersion) {
            s.changes = 0;
            s.figures = watch->changes.load();
            s.marks = watch->marks.load();
            // No task marked as far as the watch knows: the tasks that are (one whose flag came back
            // in a statement or savepoint rolled back since) tell this state from the one before.
            if (s.marks == 0) s.marked = pragma("SELECT count(*) FROM Tasks WHERE canShowTask = -1");
            watch->countedSinceRead.store(false, std::memory_order_relaxed);
        }
    return s;
}

std::function<void(const QByteArray &)> SqfliteService::closeHook() const {
    if (!_databasePath) return [](const QByteArray &) {};
    // Damage seen by any connection of the process, or a close that leaves the log behind (another
    // connection still open), leaves no record: the next opening checks the file.
    return [file = databaseFile(), damage = _damageAtOpen](const QByteArray &answers) {
        if (sqlite::DamageReports::count() == damage) recordCleanClose(file, answers);
    };
}

namespace {
constexpr quint32 kCarriedMagic = 0x76656c6b; // "velk"
constexpr qint32 kCarriedVersion = 1;
} // namespace

std::function<QByteArray(sqlite::Connection &)> SqfliteService::carrier() const {
    struct Slot {
        QString key;
        std::function<std::optional<CarriedAnswer>(sqlite::Connection &)> carry;
    };
    std::vector<Slot> slots;
    for (const auto &[key, entry] : _keptReads)
        if (entry.carry) slots.push_back({key, entry.carry});
    // Answers carried in and never asked for stay true while the file is as it was opened.
    return [slots = std::move(slots), carried = _carried, plain = _openedPlain, figure = _openedFigure,
            closing = _closingFigures](sqlite::Connection &db) -> QByteArray {
        if (!db.isOpen() || db.inTransaction()) return {};
        std::vector<std::pair<QString, CarriedAnswer>> out;
        try {
            for (const Slot &slot : slots)
                if (std::optional<CarriedAnswer> answer = slot.carry(db))
                    out.emplace_back(slot.key, std::move(*answer));
            for (const auto &[key, answer] : carried) {
                const std::optional<FileState> &opened = answer.figure ? figure : plain;
                if (opened && *opened == FileState::of(db, answer.figure)) out.emplace_back(key, answer);
            }
        } catch (const std::exception &e) {
            logger().warning(
                    QStringLiteral("[SqfliteService] no figures kept for the next start: %1").arg(errorText(e)));
            return {};
        }
        // The figures the next start will ask for that no answer above holds are read now, as
        // the file is left.
        for (const auto &[key, read] : closing) {
            if (std::any_of(out.begin(), out.end(), [&key = key](const auto &answer) { return answer.first == key; }))
                continue;
            try {
                if (std::optional<CarriedAnswer> answer = read(db)) out.emplace_back(key, std::move(*answer));
            } catch (const std::exception &e) {
                logger().warning(
                        QStringLiteral("[SqfliteService] %1 not kept for the next start: %2").arg(key, errorText(e)));
            }
        }
        if (out.empty()) return {};
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        stream << kCarriedMagic << kCarriedVersion << qint64(FileState::of(db).schemaVersion) << qint64(out.size());
        for (const auto &[key, answer] : out) stream << key << answer.tag << answer.figure << answer.bytes;
        return bytes;
    };
}

void SqfliteService::takeCarried(const QString &file) {
    _carried.clear();
    QFile kept(carriedAnswersOf(file));
    if (!kept.open(QIODevice::ReadOnly) || kept.size() > kLargestCarriedAnswers) return;
    QFile record(closedRecordOf(file));
    const QByteArray closed = record.open(QIODevice::ReadOnly) ? record.read(256).trimmed() : QByteArray();
    // Written after this very record: an older file of answers is not taken.
    if (closed.isEmpty() || kept.readLine(256).trimmed() != closed) return;
    QDataStream stream(&kept);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 version = 0;
    qint64 schema = -1, count = 0;
    stream >> magic >> version >> schema >> count;
    if (stream.status() != QDataStream::Ok || magic != kCarriedMagic || version != kCarriedVersion || count < 0) return;
    std::unordered_map<QString, CarriedAnswer> carried;
    for (qint64 i = 0; i < count; ++i) {
        QString key;
        CarriedAnswer answer;
        stream >> key >> answer.tag >> answer.figure >> answer.bytes;
        if (stream.status() != QDataStream::Ok) return;
        carried.insert_or_assign(std::move(key), std::move(answer));
    }
    _carried = std::move(carried);
    _carriedSchema = schema;
}

void SqfliteService::acceptCarried(const Opened &opened) {
    if (_carried.empty()) return;
    // The opening wrote nothing (no row, no change of the schema): the file is the one the
    // answers were true of.
    if (opened.wrote || !opened.plain || !opened.figure || opened.plain->schemaVersion != _carriedSchema) {
        logger().info(QStringLiteral("[SqfliteService] the opening changed the file; the last figures are read again"));
        _carried.clear();
        return;
    }
    _openedPlain = opened.plain;
    _openedFigure = opened.figure;
    _openedRows = opened.rows;
}

namespace {
QString carriedRowsKey(const QString &key) { return QStringLiteral("rows\x1F") + key; }
} // namespace

std::optional<SqfliteService::CarriedRows> SqfliteService::takeCarriedRows(const QString &key, const QByteArray &tag) {
    const auto carried = _carried.find(carriedRowsKey(key));
    if (carried == _carried.end()) return std::nullopt;
    std::optional<CarriedRows> out;
    if (_openedPlain && _openedRows && carried->second.tag == tag && !carried->second.figure)
        out = CarriedRows{carried->second.bytes, *_openedRows};
    _carried.erase(carried);
    return out;
}

void SqfliteService::carryRows(const QString &key, const QByteArray &tag,
                               std::function<std::optional<QByteArray>(sqlite::Connection &)> save) {
    SharedReadEntry entry{typeid(CarriedRows), nullptr};
    entry.carry = [tag, save = std::move(save)](sqlite::Connection &db) -> std::optional<CarriedAnswer> {
        std::optional<QByteArray> bytes = save(db);
        if (!bytes) return std::nullopt;
        return CarriedAnswer{tag, false, std::move(*bytes)};
    };
    _keptReads.insert_or_assign(carriedRowsKey(key), std::move(entry));
}

QCoro::Task<> SqfliteService::initDatabase(QString path) {
    if (_databasePath) throw StateError(QStringLiteral("database is already initialised"));
    _databasePath = path;
    const QString file = path + QLatin1Char('/') + databaseFileName();
    makePrivateDir(path);
    if (!QFileInfo::exists(file)) moveLegacyCopy(file);
    // A file damaged in its middle still opens and answers its first pages; every later sync
    // would fail on it. It is checked before anything is written to it (about 30 ms for 10 000
    // tasks and up to 2 s for 100 000, see the database bench), on the thread that opens the
    // database or on a worker; unless this program closed it cleanly last time, without a
    // damage seen meanwhile, and nothing has written to it since.
    _checkedAtOpen = false;
    // With the check off the loop, a file in write-ahead mode (the program's own, left by a crash)
    // is checked beside the opening instead, while the window comes up: until the check passes,
    // what this program writes only goes into the log, never into the file, and no sync runs
    // (see pageCheck).
    bool checkBeside = false;
    if (QFileInfo(file).size() > 0) {
        if (matchesClosedRecord(file)) {
            logger().info(QStringLiteral("[SqfliteService] the database file is as it was closed; no page check"));
            takeCarried(file);
        } else if (_checkOffLoop && DbThread::usableHere() && inWriteAheadMode(file)) {
            _checkedAtOpen = true;
            checkBeside = true;
        } else if (_checkOffLoop && DbThread::usableHere()) {
            _checkedAtOpen = true;
            auto check = async::onWorkerThread([file] { requireIntact(file); });
            co_await std::move(check);
        } else {
            _checkedAtOpen = true;
            requireIntact(file);
        }
    }
    // The record describes the closed file only: from here on it changes.
    dropClosedRecord(file);
    _damageAtOpen = sqlite::DamageReports::count();
    // The main loop's connection does its work on a database thread of its own where it can come
    // back to the loop; a worker's runs its jobs where it is.
    const bool ownThread = DbThread::usableHere();
    if (checkBeside) g_foldsHeld.fetch_add(1);
    // The opening reads the file's schema, and after a crash takes the whole write-ahead log in
    // first (hundreds of milliseconds on a large file, more while the log's pages are still being
    // written out): with the check off the loop it runs on a worker as well, while the loop turns.
    auto open = [file, ownThread, checkBeside, readStates = !_carried.empty()] {
        return openPrepared(file, ownThread, checkBeside, readStates);
    };
    Opened opened;
    try {
        if (_checkOffLoop && ownThread) {
            const std::shared_ptr<bool> alive = _alive;
            auto opening = async::onWorkerThread(std::move(open));
            opened = co_await std::move(opening);
            if (!*alive) {
                if (checkBeside) g_foldsHeld.fetch_sub(1);
                co_return;
            }
        } else {
            opened = open();
        }
    } catch (...) {
        if (checkBeside) g_foldsHeld.fetch_sub(1);
        throw;
    }
    _database = std::move(opened.database);
    acceptCarried(opened);
    if (checkBeside) {
        // The opening took the log in (its recovery after a crash); the check reads what it holds.
        auto pending = std::make_shared<PendingCheck>();
        pending->done = pending->promise.future();
        pending->promise.start();
        async::workerPool().start([pending, file] {
            try {
                requireIntact(file);
            } catch (...) {
                pending->error = std::current_exception();
            }
            pending->promise.finish();
        });
        _pendingCheck = std::move(pending);
    }
    if (ownThread) _logFolder = std::make_shared<sqlite::LogFolder>(file, [] { return !foldsHeld(); });
    _queue = ownThread ? std::make_unique<WriteQueue>(*_database, std::make_shared<DbThread>())
                       : std::make_unique<WriteQueue>(*_database);
    if (opened.lane) {
        _lane = std::make_shared<ReadLane>();
        _lane->connection = std::move(opened.lane);
        _lane->thread = std::make_unique<DbThread>(QStringLiteral("velora-db-read"));
    }
    co_return;
}

SqfliteService::Opened SqfliteService::openPrepared(const QString &file, bool ownThread, bool holdFolds,
                                                    bool readStates) {
    Opened out;
    out.database = openConfigured(file, ownThread, holdFolds);
    sqlite::Connection &db = *out.database;
    // A sort recorded and not yet written into its rows (the program stopped meanwhile) is
    // written before anything reads them. One that cannot be written now stays recorded for the
    // next sort or the next start.
    try {
        if (task_positions::writeRecorded(db))
            logger().info(QStringLiteral("[SqfliteService] wrote the order of a sort recorded before the last stop"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[SqfliteService] cannot write a recorded sort"), errorText(e));
    }
    // Reads come from the system's file cache through a memory map, as the list worker's do;
    // not yet in the session whose first download fills the file (see readMapSize).
    bool holdsTasks = true;
    try {
        holdsTasks = !db.query(QStringLiteral("SELECT 1 FROM Tasks LIMIT 1")).empty();
    } catch (const std::exception &e) {
        logger().warning(
                QStringLiteral("[SqfliteService] cannot tell whether the file holds tasks: %1").arg(errorText(e)));
    }
    g_readMapSize = holdsTasks ? kReadMapSize : 0;
    applyReadMap(db);
    watchFigures(db);
    // What the file was as the opening left it, for the answers carried from the last close.
    if (readStates) {
        out.wrote = db.totalChanges() != 0;
        out.plain = FileState::of(db);
        out.figure = FileState::of(db, true);
        out.rows = task_row_changes::mark(db);
    }
    if (ownThread) out.lane = openLaneConnection(file);
    return out;
}

std::unique_ptr<sqlite::Connection> SqfliteService::openLaneConnection(const QString &file) {
    try {
        sqlite::OpenOptions options;
        options.create = false;
        options.noMutex = false; // opened here, used on its own thread
        auto connection = std::make_unique<sqlite::Connection>(file, options);
        sqlite::Connection &db = *connection;
        db.setBusyTimeout(5000);
        db.exec(QStringLiteral("PRAGMA query_only = 1"));
        db.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        // Its pages come from the system's file cache through the memory map, as the main
        // connection's do; its own cache stays small.
        db.exec(QStringLiteral("PRAGMA cache_size = -8000"));
        applyReadMap(db);
        return connection;
    } catch (const std::exception &e) {
        // Interactive reads are then plain reads of the main connection.
        logger().warning(QStringLiteral("[SqfliteService] no reading connection: %1").arg(errorText(e)));
    }
    return nullptr;
}

void SqfliteService::releaseLaneWhenQuiet() {
    const std::weak_ptr<ReadLane> weak = _lane;
    if (weak.expired()) return;
    if (_laneQuiet) _laneQuiet->cancel();
    _laneQuiet = TimerSource::instance().singleShot(kLaneQuietMs, [weak] {
        const std::shared_ptr<ReadLane> lane = weak.lock();
        if (!lane || !lane->thread) return;
        const auto release = [](std::shared_ptr<ReadLane> lane) -> QCoro::Task<> {
            auto run = lane->thread->run([lane] {
                if (!lane->connection->releaseMemory(readMapSize()))
                    logger().warning(QStringLiteral("[SqfliteService] the reading connection kept its memory"));
            });
            co_await run;
        };
        async::detach(release(lane), QStringLiteral("[SqfliteService] the reading connection's release"));
    });
}

void SqfliteService::ReadLane::close() {
    thread.reset();
    if (connection) connection->close();
}

QCoro::Task<qint64> SqfliteService::getVersion() {
    auto reading = read([](sqlite::Connection &c) { return qint64(c.userVersion()); });
    co_return co_await std::move(reading);
}

QCoro::Task<> SqfliteService::clearDB() {
    // A job of the queue: a guarded write that holds its transaction across an await finishes
    // (or rolls back) first, and the clearing never lands inside it.
    auto job = queue().addOffLoopUnfenced([](sqlite::Connection &db) {
        // Deleted rows stay readable in the freed pages of the file and in the write-ahead log
        // until something overwrites them: the pages freed now are zeroed, the file is rebuilt
        // without its free pages, and the log is folded in and cut to nothing. Nothing of the
        // account that signed out can then be read from the files.
        db.query(QStringLiteral("PRAGMA secure_delete=ON"));
        struct SecureDeleteOff {
            sqlite::Connection &db;
            ~SecureDeleteOff() {
                try {
                    db.query(QStringLiteral("PRAGMA secure_delete=OFF"));
                } catch (...) {}
            }
        } off{db};
        db.transaction([&] {
            TaskSyncSession::bindSync(db, std::nullopt, false);
            QSet<QString> existing;
            for (const auto &r : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
                existing.insert(r.value(QStringLiteral("name")).textOr());
            QStringList names = NameTables::getAllValues();
            // Pending employee removals belong to the account that signs out: a later account must
            // never send them.
            names << QStringLiteral("Employees_rem") << QStringLiteral("Skipped_records")
                  << QStringLiteral("Repeat_series_times") << task_positions::tableName();
            for (const auto &name : names)
                if (existing.contains(name)) db.exec(QStringLiteral("DELETE FROM ") + name);
        });
        db.exec(QStringLiteral("VACUUM"));
        const DbRows folded = db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // busy = 1: a reader kept the log from being cut (its frames are folded in all the same
        // once it lets go); the next checkpoint cuts it.
        if (!folded.empty() && folded.front().value(QStringLiteral("busy")).intOr(0) != 0)
            logger().warning(QStringLiteral("[SqfliteService] the write-ahead log could not be cut after clearing"));
    });
    co_await std::move(job);
}

void SqfliteService::requireOwnedBy(sqlite::Connection &db, const QString &login) {
    const DbRows rows = db.query(QStringLiteral("SELECT login FROM Task_sync_session WHERE slot = 1"));
    if (rows.empty()) return;
    const DbValue owner = rows.front().value(QStringLiteral("login"));
    if (owner.isText() && owner.textOr() == TaskSyncSession::normalizeLogin(login)) return;
    logger().warning(QStringLiteral("DB Queue: refused a write made for an account that is no longer signed in"));
    throw StaleWriteError();
}

QCoro::Task<> SqfliteService::bindSyncSession(std::optional<QString> login, bool onlyIfMissing) {
    auto job = queue().addOffLoopUnfenced(
            [login, onlyIfMissing](sqlite::Connection &db) { TaskSyncSession::bindSync(db, login, onlyIfMissing); });
    co_await std::move(job);
}

QCoro::Task<> SqfliteService::close() {
    if (_queue) co_await _queue->dispose();
    if (_lane) _lane->close();
    _queue.reset();
    if (_database) {
        const QByteArray answers = carrier()(*_database);
        if (_logFolder) _logFolder->finish();
        _database->close();
        closeHook()(answers);
    }
    _database.reset();
}

// ---- Generic reads and writes ----

QCoro::Task<DbRows> SqfliteService::getElementsByTableName(ElementsQuery q) {
    QString sqlText;
    if (q.tableName) {
        schema::requireTable(*q.tableName);
        sqlText = QStringLiteral("SELECT * FROM ") + *q.tableName;
        q.params.clear();
    } else if (q.customQuery) {
        sqlText = *q.customQuery;
    } else {
        throw ArgumentError(QStringLiteral("getElementsByTableName needs a table or a query"));
    }
    auto rows =
            read([sqlText, params = std::move(q.params)](sqlite::Connection &db) { return db.query(sqlText, params); });
    co_return co_await std::move(rows);
}

QCoro::Task<DbRows> SqfliteService::getModels(QStringList uids) {
    if (uids.isEmpty()) co_return DbRows();
    auto rows = read([uids = std::move(uids)](sqlite::Connection &db) {
        DbRows out;
        for (const auto &chunk : sql::chunks(uids)) {
            DbRows part = db.query(QStringLiteral("SELECT * FROM Tasks WHERE uid in (") +
                                           sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                   sql::toParams(chunk));
            out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
        return out;
    });
    co_return co_await std::move(rows);
}

QCoro::Task<DbRow> SqfliteService::getModel(QString tableName, QString uid) {
    schema::requireTable(tableName);
    auto reading = read([tableName, uid](sqlite::Connection &db) {
        DbRows rows = db.query(QStringLiteral("SELECT * FROM ") + tableName + QStringLiteral(" WHERE uid = ?"), {uid});
        return rows.empty() ? DbRow() : std::move(rows.front());
    });
    co_return co_await std::move(reading);
}

QCoro::Task<DbRows> SqfliteService::getTaskById(QString uid) {
    ElementsQuery q;
    q.customQuery = QStringLiteral("select * from Tasks t where t.uid = ?");
    q.params = {uid};
    co_return co_await getElementsByTableName(std::move(q));
}

DbRows SqfliteService::getRelatedElements(const QString &uid, sqlite::Connection &tx) {
    QSet<QString> seen;
    DbRows result;
    std::function<void(const DbRows &)> visit = [&](const DbRows &rows) {
        for (const auto &row : rows) {
            const QString u = row.value(QStringLiteral("uid")).textOr();
            if (seen.contains(u)) continue;
            seen.insert(u);
            result.push_back(row);
            visit(tx.query(QStringLiteral("SELECT * FROM Tasks WHERE parentUid = ?"), {u}));
        }
    };
    visit(tx.query(QStringLiteral("SELECT * FROM Tasks WHERE uid = ?"), {uid}));
    return result;
}

QCoro::Task<qint64> SqfliteService::insertRow(QString tableName, DbRow row) {
    try {
        auto job1 = queue().addOffLoop([tableName, row = std::move(row)](sqlite::Connection &db) {
            db.execute(sql::insertSql(tableName, row), sql::rowParams(row));
            return db.lastInsertRowId();
        });
        const qint64 id = co_await std::move(job1);
        logger().debug(QStringLiteral("[SqfliteService] method insertModel : inserted %1").arg(id));
        co_return id;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method insertModel() [SqfliteService]"), errorText(e));
    }
    throw DatabaseError(QString());
}

QCoro::Task<qint64> SqfliteService::updateRowByUid(QString tableName, QString uid,
                                                   std::function<DbRow(const DbRow &)> rewrite) {
    try {
        schema::requireTable(tableName);
        // Read and write in the same job, so a write queued in between is never overwritten.
        auto job2 = queue().addOffLoop([=](sqlite::Connection &db) -> qint64 {
            DbRows rows =
                    db.query(QStringLiteral("SELECT * FROM ") + tableName + QStringLiteral(" WHERE uid = ?"), {uid});
            if (rows.empty()) throw NotFoundError(QStringLiteral("No model found with UID: ") + uid);
            const DbRow &stored = rows.front();
            const DbRow out = rewrite(stored);
            // An edit that changes nothing writes nothing, so no change-tracking trigger marks
            // the row for upload; otherwise the changed columns are written.
            DbRow changed;
            for (const auto &[column, value] : out)
                if (!stored.contains(column) || !(stored.value(column) == value)) changed.set(column, value);
            if (changed.isEmpty()) return 1;
            // A real change still writes the version column, which the change tracking watches.
            if (const DbValue *usn = out.find(QStringLiteral("usn"))) changed.set(QStringLiteral("usn"), *usn);
            sqlite::DbParams params = sql::rowParams(changed);
            params.emplace_back(uid);
            return db.execute(sql::updateSql(tableName, changed, QStringLiteral("uid = ?")), params);
        });
        co_return co_await std::move(job2);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in updateModelByUid() [SqfliteService]"), errorText(e));
        throw;
    }
}

QCoro::Task<> SqfliteService::updateTaskNeedSendObject(QStringList uids) {
    if (uids.isEmpty()) co_return;
    if (uids.size() == 1) {
        const QString uid = uids.front();
        auto job3 = queue().addOffLoop([uid](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Tasks SET needSendObject = 1 WHERE uid = ?"), {uid});
        });
        co_await std::move(job3);
        co_return;
    }
    for (const auto &chunk : sql::chunks(uids)) {
        auto job4 = queue().addOffLoop([chunk](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Tasks SET needSendObject = 1 WHERE uid IN (") +
                               sql::placeholders(chunk.size()) + QLatin1Char(')'),
                       sql::toParams(chunk));
        });
        co_await std::move(job4);
    }
}

QCoro::Task<std::optional<double>> SqfliteService::getMinValueByTableAndColumn(QString column, QString table) {
    if (column.isEmpty()) co_return 0.0;
    schema::requireColumn(table, column);
    auto reading = read([column, table](sqlite::Connection &db) {
        return db.query(QStringLiteral("SELECT MIN(") + column + QStringLiteral(") AS min_value FROM ") + table);
    });
    const DbRows rows = co_await std::move(reading);
    const DbValue v = rows.empty() ? DbValue() : rows.front().value(QStringLiteral("min_value"));
    logger().debug(QStringLiteral("[SqfliteService] getMinValueByTableAndColumn %1 %2 %3")
                           .arg(table, column, v.textOr(QStringLiteral("null"))));
    if (v.isNull()) co_return std::nullopt;
    co_return v.toReal();
}

QCoro::Task<std::optional<double>> SqfliteService::getMaxValueByTableAndColumn(QString column, QString table) {
    if (column.isEmpty()) co_return 0.0;
    schema::requireColumn(table, column);
    auto job5 = queue().addOffLoop([=](sqlite::Connection &db) -> std::optional<double> {
        const DbRows rows = db.query(QStringLiteral("SELECT MAX(") + column + QStringLiteral(") FROM ") + table);
        if (rows.empty()) return std::nullopt;
        const DbValue v = rows.front().value(QStringLiteral("MAX(") + column + QLatin1Char(')'));
        if (v.isNull()) return std::nullopt;
        bool ok = false;
        const double d = v.textOr().toDouble(&ok);
        if (!ok) throw FormatError(QStringLiteral("not a number: %1").arg(v.textOr()));
        return d;
    });
    co_return co_await std::move(job5);
}

QCoro::Task<double> SqfliteService::getOrderForNewTask(bool atTop, QString login) {
    const QString sql = atTop
            ? QStringLiteral("SELECT MIN(orderNew) as order_value FROM Tasks WHERE customerEmail = ?")
            : QStringLiteral("SELECT MAX(orderNew) as order_value FROM Tasks WHERE customerEmail = ?");
    auto reading = read([sql, login](sqlite::Connection &db) { return db.query(sql, {login}); });
    const DbRows rows = co_await std::move(reading);
    if (rows.empty()) co_return 0.0;
    co_return rows.front().value(QStringLiteral("order_value")).toReal().value_or(0.0);
}

QCoro::Task<> SqfliteService::reorderAllTasks(QString login) {
    auto job6 = queue().addOffLoop([login](sqlite::Connection &db) {
        db.execute(
                QStringLiteral("WITH ordered AS (SELECT uid, (ROW_NUMBER() OVER (ORDER BY orderNew ASC, uid ASC) - 1) "
                               "AS new_order FROM Tasks WHERE customerEmail = ?) UPDATE Tasks SET orderNew = (SELECT "
                               "new_order FROM ordered WHERE ordered.uid = tasks.uid), orderNewUsn = orderNewUsn + 1, "
                               "needSendObject = 1, usn = 0 WHERE customerEmail = ?"),
                {login, login});
    });
    co_await std::move(job6);
}

bool SqfliteService::canShowTaskOn(sqlite::Connection &db, QString uid, const QString &login, QStringList visited) {
    for (;;) {
        if (visited.contains(uid)) return false;
        visited << uid;
        const DbRows rows = db.query(QStringLiteral("select * from Tasks t where t.uid = ?"), {uid});
        if (rows.empty()) return true;
        const DbRow &t = rows.front();
        const qint64 status = t.value(QStringLiteral("status")).intOr(0);
        if (status == 1 || status == 7) return false;
        const QString customer = t.value(QStringLiteral("customerEmail")).textOr();
        const QString performer = t.value(QStringLiteral("performerEmail")).textOr();
        if (!isSameLogin(customer, login) && isSameLogin(performer, login) && (status == 5 || status == 8))
            return false;
        const QString parent = t.value(QStringLiteral("parentUid")).textOr();
        if (parent == uid) return false;
        if (parent.isEmpty()) return true;
        uid = parent;
    }
}

QCoro::Task<bool> SqfliteService::canShowTask(QString uid, QString login, QStringList visited) {
    auto reading = read([uid = std::move(uid), login, visited = std::move(visited)](sqlite::Connection &db) {
        return canShowTaskOn(db, uid, login, visited);
    });
    co_return co_await std::move(reading);
}

// ---- Deletion and tombstones ----

namespace {
const schema::TombstoneDef &requireTombstone(const QString &table) {
    for (const auto &t : schema::tombstones())
        if (t.table == table) return t;
    throw ArgumentError(QStringLiteral("Unknown tombstone table: %1").arg(table));
}

qint64 deleteChunked(sqlite::Connection &db, const QString &table, const QStringList &uids) {
    qint64 n = 0;
    for (const auto &chunk : sql::chunks(uids))
        n += db.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE uid IN (") +
                                sql::placeholders(chunk.size()) + QLatin1Char(')'),
                        sql::toParams(chunk));
    return n;
}

void recordTombstones(sqlite::Connection &db, const QString &remTable, const QStringList &uids) {
    const auto &def = requireTombstone(remTable);
    auto st = db.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + def.table + QStringLiteral(" (") + def.key +
                         QStringLiteral(") VALUES (?)"));
    for (const auto &u : uids) {
        st.bind(1, u);
        st.execute();
    }
}
} // namespace

QStringList findHierarchy(sqlite::Connection &db, const QString &table, const QStringList &rootUids) {
    schema::requireColumn(table, QStringLiteral("parentUid"));
    QStringList found;
    QSet<QString> seen;
    for (const auto &chunk : sql::chunks(rootUids)) {
        const DbRows rows = db.query(
                QStringLiteral("WITH RECURSIVE delete_hierarchy AS (SELECT uid FROM ") + table +
                        QStringLiteral(" WHERE uid in (") + sql::placeholders(chunk.size()) +
                        QStringLiteral(") UNION SELECT p.uid FROM ") + table +
                        QStringLiteral(
                                " p INNER JOIN delete_hierarchy dh ON p.parentUid = dh.uid) SELECT uid FROM delete_hierarchy"),
                sql::toParams(chunk));
        for (const auto &r : rows) {
            const QString u = r.value(QStringLiteral("uid")).textOr();
            if (!seen.contains(u)) {
                seen.insert(u);
                found << u;
            }
        }
    }
    return found;
}

QCoro::Task<qint64> SqfliteService::insertToRem(QString remTable, QStringList uids) {
    try {
        auto job7 = queue().addOffLoop([=](sqlite::Connection &db) -> qint64 {
            if (uids.isEmpty()) return 0;
            recordTombstones(db, remTable, uids);
            return uids.size();
        });
        co_return co_await std::move(job7);
    } catch (const std::exception &) {
        // The write queue has logged the failure; the caller learns of it from the 0.
    }
    co_return 0;
}

QCoro::Task<qint64> SqfliteService::deleteByUid(QString cardUid) {
    auto job8 = queue().addOffLoop([cardUid](sqlite::Connection &db) {
        return db.execute(QStringLiteral("DELETE FROM Cards WHERE uid = ?"), {cardUid});
    });
    co_return co_await std::move(job8);
}

QCoro::Task<qint64> SqfliteService::deleteByUids(QString table, QStringList uids) {
    schema::requireColumn(table, QStringLiteral("uid"));
    qint64 total = 0;
    for (const auto &chunk : sql::chunks(uids)) {
        auto job9 =
                queue().addOffLoop([table, chunk](sqlite::Connection &db) { return deleteChunked(db, table, chunk); });
        total += co_await std::move(job9);
    }
    co_return total;
}

QCoro::Task<qint64> SqfliteService::deleteByUidsWithTombstones(QString table, QStringList uids, QString remTable) {
    schema::requireColumn(table, QStringLiteral("uid"));
    requireTombstone(remTable);
    if (uids.isEmpty()) co_return 0;
    auto job10 = queue().addOffLoop([=](sqlite::Connection &db) {
        return sql::inTransaction(db, [&] {
            const qint64 n = deleteChunked(db, table, uids);
            recordTombstones(db, remTable, uids);
            return n;
        });
    });
    co_return co_await std::move(job10);
}

QCoro::Task<QStringList> SqfliteService::deleteByUidRecursive(QString table, QStringList rootUids,
                                                              std::optional<QString> remTable) {
    schema::requireColumn(table, QStringLiteral("parentUid"));
    if (remTable) requireTombstone(*remTable);
    if (rootUids.isEmpty()) co_return QStringList();
    // The search and the delete share one job and one transaction: a row added to the tree
    // in between can never be left behind without its parent.
    auto job11 = queue().addOffLoop([=](sqlite::Connection &db) {
        return sql::inTransaction(db, [&] {
            const QStringList found = findHierarchy(db, table, rootUids);
            if (!found.isEmpty()) {
                deleteChunked(db, table, found);
                if (remTable) recordTombstones(db, *remTable, found);
            }
            return found;
        });
    });
    co_return co_await std::move(job11);
}

} // namespace vel
