#pragma once

// The database thread of a connection: functions given to it run there, one after another, and
// the coroutine that awaits one goes on in the main loop once it has run. The main loop never
// waits for a statement meanwhile. Functions given with runFirst (the jobs of the write queue)
// run before those given with run (plain reads) that have not begun yet; each kind in the order
// given.

#include <QString>
#include <QThread>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace vel {

class DbThread {
    struct Call;

public:
    // The name shows in a profiler's list of threads.
    explicit DbThread(const QString &name = QStringLiteral("velora-db"));
    // Ends the thread after the function it runs (nothing waits behind it: each caller awaits).
    // A caller whose answer has not come back by then (its function not run, or run with the
    // answer still on its way to the loop) is resumed here with async::Abandoned thrown from
    // its await: whatever it would go on with (its service, its holder) is being torn down with
    // the connection, so it runs none of its code after the await; its coroutine, and each one
    // awaiting it, unwinds and frees its frame.
    ~DbThread();
    DbThread(const DbThread &) = delete;
    DbThread &operator=(const DbThread &) = delete;

    // Whether a queue made on the calling thread can hand its work here: it needs the main loop
    // to come back to.
    static bool usableHere();

    struct Awaiter {
        DbThread *thread;
        std::function<void()> fn; // must not throw
        bool first = false;
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        // Throws async::Abandoned when the thread ended before the answer came back.
        void await_resume() const;
    };
    // co_await thread.run(fn): fn runs on the database thread; the caller goes on in the main loop.
    Awaiter run(std::function<void()> fn) { return Awaiter{this, std::move(fn), false, nullptr}; }
    // The same, before every function given with run that has not begun.
    Awaiter runFirst(std::function<void()> fn) { return Awaiter{this, std::move(fn), true, nullptr}; }
    bool isCurrent() const { return QThread::currentThread() == _thread.get(); }
    // Callers suspended now (their function waiting, running, or its answer on its way back).
    int waiting() const { return int(_calls.size()); }

private:
    // One caller's wait; only the main loop touches it.
    struct Call {
        std::coroutine_handle<> waiter;
        bool abandoned = false;
    };

    // Runs, on the thread, the next function waiting (one posting per function given).
    void runNext();

    struct Pending {
        std::function<void()> fn;
        std::shared_ptr<Call> call;
    };
    std::mutex _pendingLock;
    std::deque<Pending> _first, _rest; // given and not begun

    std::unique_ptr<QThread> _thread;
    std::unique_ptr<QObject> _worker; // lives on the thread; functions are posted to it
    std::unique_ptr<QObject> _home;   // lives in the main loop; the callers go on through it
    std::unordered_set<std::shared_ptr<Call>> _calls;
};

} // namespace vel
