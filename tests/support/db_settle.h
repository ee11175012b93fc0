#pragma once

// Waiting for the database thread. The main connection's reads and jobs run on a thread of their
// own and answer in the main loop later, so a test that pumped the loop once to see a read or a
// write land waits here instead (never a sleep): round trips to the thread, each delivering the
// answers before it, until the thread ran nothing else between two of them and the write queue
// is idle, and no interactive read is out on its own thread. Whatever touched the connection
// shows in its page-cache counters.

#include "data/repository/database/sqflite_service.h"
#include "support/wait.h"

#include <sqlite3.h>

namespace vel::test {

// A round trip to the interactive reads' thread: the answers of the reads given to it before are
// delivered by the time it ends.
inline QCoro::Task<> readingTrip(DbThread &thread) {
    auto call = thread.run([] {});
    co_await call;
}

inline void settleDatabase(SqfliteService &db, int timeoutMs = 10000) {
    if (!db.isOpen()) return;
    QElapsedTimer t;
    t.start();
    const auto touched = [](sqlite::Connection &conn) {
        int hit = 0, miss = 0, high = 0;
        sqlite3_db_status(conn.handle(), SQLITE_DBSTATUS_CACHE_HIT, &hit, &high, 0);
        sqlite3_db_status(conn.handle(), SQLITE_DBSTATUS_CACHE_MISS, &miss, &high, 0);
        return qint64(hit) + miss;
    };
    qint64 last = -1;
    int quiet = 0;
    while (quiet < 2) {
        if (t.elapsed() > timeoutMs) throw std::runtime_error("settleDatabase: timed out");
        auto roundTrip = db.read(touched);
        const qint64 now = waitFor(std::move(roundTrip), timeoutMs);
        DbThread *reading = db.readingThread();
        if (reading) {
            // No statement of its own: a test that fails the N-th access counts only its own.
            auto trip = readingTrip(*reading);
            waitFor(std::move(trip), timeoutMs);
        }
        pump();
        quiet = now == last && db.queue().pending() == 0 && (!reading || reading->waiting() == 0) ? quiet + 1 : 0;
        last = now;
    }
}

} // namespace vel::test

namespace vel::test {

// Closes a state holder and, for a bloc, waits until its handlers have ended: a handler that
// awaits the database thread resumes later, so the holder must not be destroyed before that.
template <class Holder>
void closeAndIdle(Holder &holder) {
    waitFor(holder.close());
    if constexpr (requires { holder.idle(); }) waitFor(holder.idle());
}

} // namespace vel::test
