#pragma once

// The database thread of a connection: functions given to it run there, one after another in
// the order given, and the coroutine that awaits one goes on in the main loop once it has run.
// The main loop never waits for a statement meanwhile.

#include <QThread>
#include <coroutine>
#include <functional>
#include <memory>

namespace vel {

class DbThread {
public:
    DbThread();
    // Ends the thread after the function it runs (nothing waits behind it: each caller awaits).
    // A caller whose function has not come back by then is not resumed: whatever it would go on
    // with (its service, its holder) is being torn down with the connection.
    ~DbThread();
    DbThread(const DbThread &) = delete;
    DbThread &operator=(const DbThread &) = delete;

    // Whether a queue made on the calling thread can hand its work here: it needs the main loop
    // to come back to.
    static bool usableHere();

    struct Awaiter {
        DbThread *thread;
        std::function<void()> fn; // must not throw
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}
    };
    // co_await thread.run(fn): fn runs on the database thread; the caller goes on in the main loop.
    Awaiter run(std::function<void()> fn) { return Awaiter{this, std::move(fn)}; }
    bool isCurrent() const { return QThread::currentThread() == _thread.get(); }

private:
    std::unique_ptr<QThread> _thread;
    std::unique_ptr<QObject> _worker; // lives on the thread; functions are posted to it
    std::unique_ptr<QObject> _home;   // lives in the main loop; the callers go on through it
};

} // namespace vel
