#include "sqlite/sqlite_log_folder.h"

#include "sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>

namespace vel::sqlite {

namespace {

// The writer's automatic folding now, in pages (0: off), read outside fault injection: taking
// the folding over is housekeeping, like the copy itself.
int autoFoldOf(sqlite3 *db) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA wal_autocheckpoint", -1, &st, nullptr) != SQLITE_OK) return 0;
    const int pages = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    return pages;
}

} // namespace

LogFolder::LogFolder(QString file, std::function<bool()> mayFold)
    : _file(std::move(file)), _mayFold(std::move(mayFold)) {}

LogFolder::~LogFolder() { finish(); }

void LogFolder::finish() {
    _beside = false;
    {
        std::lock_guard hold(_lock);
        _stop = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

bool LogFolder::takeOver(Connection &writer, int limit) {
    if (!writer.isOpen()) return false;
    std::lock_guard unit(writer.gate());
    if (_beside.load()) return true;
    const int foldAt = autoFoldOf(writer.handle());
    if (foldAt <= 0) return false;
    _foldAt = foldAt;
    _limit = std::max(limit, foldAt);
    sqlite3_wal_hook(writer.handle(), &LogFolder::onCommit, this);
    _beside = true;
    return true;
}

void LogFolder::handBack() {
    if (_beside.exchange(false)) wake();
}

int LogFolder::onCommit(void *context, sqlite3 *db, const char *name, int pages) {
    auto *self = static_cast<LogFolder *>(context);
    const int foldAt = self->_foldAt.load();
    if (!self->_beside.load()) {
        // As the writer's own folding does.
        if (pages >= foldAt && (!self->_mayFold || self->_mayFold())) sqlite3_wal_checkpoint(db, name);
        return SQLITE_OK;
    }
    if (pages >= self->_limit.load()) {
        if (self->_mayFold && !self->_mayFold()) return SQLITE_OK;
        // The copy beside fell behind: what it copies now is not copied twice, the rest is
        // copied here, and the next transaction starts the log again.
        self->waitIdle();
        sqlite3_wal_checkpoint(db, name);
    } else if (pages >= foldAt) {
        // After every commit from then on: the sooner the copy catches up, the sooner the log
        // starts again from its beginning, on blocks of the disk it holds already.
        self->wake();
    }
    return SQLITE_OK;
}

void LogFolder::wake() {
    {
        std::lock_guard hold(_lock);
        if (_stop) return;
        _asked = true;
        if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    }
    _changed.notify_all();
}

void LogFolder::waitIdle() {
    std::unique_lock hold(_lock);
    _changed.wait(hold, [this] { return _stop || (!_asked && !_running); });
}

void LogFolder::run() {
    Connection db;
    std::unique_lock hold(_lock);
    for (;;) {
        _changed.wait(hold, [this] { return _stop || _asked; });
        if (_stop) break;
        _asked = false;
        _running = true;
        hold.unlock();
        if (!_mayFold || _mayFold()) {
            try {
                if (!db.isOpen()) {
                    OpenOptions options;
                    options.create = false;
                    db.open(_file, options);
                    // This connection only copies: its closing never folds nor removes the log,
                    // whatever the writer does meanwhile.
                    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                    sqlite3_exec(db.handle(), "PRAGMA mmap_size = 0; PRAGMA cache_size = 16", nullptr, nullptr,
                                 nullptr);
                    // A first read finds the file in write-ahead mode and opens its log.
                    sqlite3_exec(db.handle(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
                }
                db.checkpointPassive();
                ++_passes;
            } catch (const std::exception &) {
                // Not copied now: the writer copies once the log reaches its limit.
                db.close();
            }
        }
        hold.lock();
        _running = false;
        _changed.notify_all();
    }
    hold.unlock();
    db.close();
}

} // namespace vel::sqlite
