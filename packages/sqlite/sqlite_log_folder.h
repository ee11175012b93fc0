#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vel::sqlite {

class Connection;

// Copies a writer's write-ahead log into its file from a thread and a connection of its own, for
// as long as it is switched on: the writer's commits append to the log and go on, instead of
// copying a thousand pages into the file every thousand pages. A copy that runs beside the writer
// is a passive checkpoint: it never blocks the writer nor a reader, and what it leaves half done
// is finished by the next one; the log starts again from its beginning at the writer's next
// transaction once everything in it has been copied.
//
// The log stays bounded: a commit that leaves `limit` pages or more in the log (the copy has
// fallen behind, or a reader kept it from finishing) waits for the copy that runs and copies the
// rest itself, as the writer's own folding would, so that its next transaction starts the log
// again.
//
// The folder must outlive every commit of the writer it was switched on for (its hook stays with
// the writer until the writer's automatic folding is set again).
class LogFolder {
public:
    // `file`: the database file. `mayFold`: asked before each copy (nothing is copied while it
    // answers false, on this thread or in the writer's commits).
    explicit LogFolder(QString file, std::function<bool()> mayFold = {});
    ~LogFolder();
    LogFolder(const LogFolder &) = delete;
    LogFolder &operator=(const LogFolder &) = delete;

    // Takes the writer's folding over (on the writer's thread, between its transactions). Answers
    // false and changes nothing when the writer folds nothing now (its automatic folding is off).
    // Each call starts a new spell beside the writer.
    bool takeOver(Connection &writer, int limit);
    // Ends the spell: the writer's commits fold as they did before takeOver (from any thread,
    // without touching the writer). What is in the log now is still copied on this thread.
    void handBack();
    // Whether a spell is on.
    bool beside() const { return _beside.load(); }

    // Stops the thread and closes its connection (before the writer's own closing, which folds
    // and removes the log only as the file's last connection). Later commits fold as the writer
    // did before takeOver.
    void finish();

    // Waits until the copy asked for last has run (for tests and for a caller about to close).
    void waitIdle();
    // How many copies have run on this thread.
    int passes() const { return _passes.load(); }

private:
    static int onCommit(void *self, struct sqlite3 *db, const char *name, int pages);
    void wake();
    void run();

    QString _file;
    std::function<bool()> _mayFold;
    std::atomic<bool> _beside{false};
    std::atomic<int> _foldAt{1000}; // the writer's own folding, in pages of the log
    std::atomic<int> _limit{8000};
    std::atomic<int> _passes{0};
    std::mutex _lock;
    std::condition_variable _changed;
    bool _asked = false;
    bool _running = false;
    bool _stop = false;
    std::thread _thread;
};

} // namespace vel::sqlite
