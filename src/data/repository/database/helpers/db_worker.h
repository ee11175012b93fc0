#pragma once

#include "core/async/abandoned.h"
#include "core/errors/errors.h"
#include "data/repository/database/helpers/db_thread.h"
#include "sqlite/sqlite_connection.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vel {

namespace detail {

// A one-shot event a coroutine can await; set() resumes the waiter (if any) right away.
class DbEvent {
public:
    DbEvent() = default;
    DbEvent(const DbEvent &) = delete;
    DbEvent &operator=(const DbEvent &) = delete;

    bool isSet() const { return _set; }
    void set() {
        _set = true;
        if (auto h = std::exchange(_waiter, {})) h.resume();
    }
    void reset() { _set = false; }

    struct Awaiter {
        DbEvent *event;
        bool await_ready() const noexcept { return event->_set; }
        void await_suspend(std::coroutine_handle<> h) noexcept { event->_waiter = h; }
        void await_resume() const noexcept {}
    };
    // co_await event.wait();
    Awaiter wait() { return Awaiter{this}; }

private:
    bool _set = false;
    std::coroutine_handle<> _waiter;
};

template <class T>
struct JobState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    DbEvent done;
};

template <class F>
using JobResult = std::invoke_result_t<F, sqlite::Connection &>;

template <class X>
struct TaskValue {
    using type = X;
    static constexpr bool isTask = false;
};
template <class X>
struct TaskValue<QCoro::Task<X>> {
    using type = X;
    static constexpr bool isTask = true;
};

} // namespace detail

// A write was refused: it was made for an account that is no longer the database's.
class StaleWriteError : public StateError {
public:
    StaleWriteError() : StateError(QStringLiteral("DB Queue: the database belongs to another account now")) {}
};

// Who the database belonged to when a write was made (the connection's owner generation): a job
// that carries it is refused once the database has changed hands since (a sign-out, another
// account's sign-in). A write of several jobs takes one at its start and gives it to each job, so
// a sign-out between its steps stops the rest.
struct WriteFence {
    quint64 generation = 0;
    friend bool operator==(const WriteFence &, const WriteFence &) = default;
};

// The serial write queue of one connection: jobs run one at a time, in the order they were
// added; each caller awaits its own job's result, and a failing job fails only its caller.
// A job receives the plain connection; it opens a transaction of its own when it needs one.
// A job must never wait for another job of the same queue.
//
// A queue given a database thread runs the body of a plain job added with addOffLoop there,
// holding the connection's gate for the whole body (so it is one unit towards every other user
// of the connection), before the plain reads that wait for the thread and have not begun (a write
// never waits behind a queue of long reads, only behind the one that runs), and its caller goes
// on in the main loop. The steps of a job that runs in several (readInJob) keep their turn among
// the reads: a read that was given to the thread before the job began runs before its first
// step, never between two of them inside its transaction. Every other job runs in the
// calling thread, at once when the queue is idle. Only callers that outlive the wait (services
// of the whole session, not a page's holder) hand their jobs off the loop.
//
// The run loop and the jobs keep their state in a block shared with the queue, never in the
// queue object itself: a queue destroyed while a job is suspended (awaiting a timer, a reply,
// another coroutine) lets that job finish on its own, and its loop then ends without touching
// the freed queue. The callers of every job, the running one included, and of afterQueuedJobs
// end with async::Abandoned then: what they would go on with goes with the queue's owner.
class WriteQueue : public QObject {
    Q_OBJECT
public:
    explicit WriteQueue(sqlite::Connection &connection, QObject *parent = nullptr);
    // With a database thread (see above); the thread lives as long as the queue's loop.
    WriteQueue(sqlite::Connection &connection, std::shared_ptr<DbThread> thread, QObject *parent = nullptr);
    ~WriteQueue() override;

    // Queues a job. `fn` takes the connection and returns a value or a QCoro::Task of one. Fails at
    // once (StateError) after dispose.
    // A job carries the fence of the moment it is added: it is refused (StaleWriteError, logged)
    // when the database has changed hands before its turn.
    template <class F>
    auto add(F fn) -> QCoro::Task<typename detail::TaskValue<detail::JobResult<F>>::type> {
        return addJob(std::move(fn), false, fence());
    }
    // Queues a plain job whose body runs on the database thread (see above), in its turn.
    template <class F>
    auto addOffLoop(F fn) -> QCoro::Task<typename detail::TaskValue<detail::JobResult<F>>::type> {
        static_assert(!detail::TaskValue<detail::JobResult<F>>::isTask, "a job off the loop is a plain function");
        return addJob(std::move(fn), true, fence());
    }
    // The same with the fence a write of several jobs took at its start.
    template <class F>
    auto addFenced(WriteFence fence, F fn) -> QCoro::Task<typename detail::TaskValue<detail::JobResult<F>>::type> {
        return addJob(std::move(fn), false, fence);
    }
    template <class F>
    auto addOffLoopFenced(WriteFence fence, F fn)
            -> QCoro::Task<typename detail::TaskValue<detail::JobResult<F>>::type> {
        static_assert(!detail::TaskValue<detail::JobResult<F>>::isTask, "a job off the loop is a plain function");
        return addJob(std::move(fn), true, fence);
    }
    // A job that hands the database over itself (the clearing at sign-out, the binding of an
    // account): it runs whoever the database belongs to.
    template <class F>
    auto addOffLoopUnfenced(F fn) -> QCoro::Task<typename detail::TaskValue<detail::JobResult<F>>::type> {
        static_assert(!detail::TaskValue<detail::JobResult<F>>::isTask, "a job off the loop is a plain function");
        return addJob(std::move(fn), true, std::nullopt);
    }

    // Who the database belongs to now.
    WriteFence fence() const { return WriteFence{_core->connection->ownerGeneration()}; }
    // Whether a write made under the fence may still land.
    bool holds(const WriteFence &f) const { return f == fence(); }

    // Completes once every job added before the call has ended (at once when none waits or runs).
    // Reads of the connection that must not see it before those jobs, nor inside one of them, await
    // it; a job itself must never await it (it would wait for itself).
    QCoro::Task<> afterQueuedJobs();

    // Closes the queue; completes once every job added before it has run and the loop stopped.
    QCoro::Task<> dispose();
    // Closes the queue without waiting, as its owner goes: jobs that have not started never run; a
    // job that is running (suspended) finishes on its own. Their callers end with
    // async::Abandoned from the loop. afterLast runs once nothing of the queue uses the connection
    // any more: at once when no job runs, else when the running job ends.
    void disposeNow(std::function<void()> afterLast = {});
    bool isDisposed() const { return _core->closed; }
    // How many jobs were ever added (a write queued since a moment shows as a larger count).
    quint64 jobsAdded() const { return _core->added; }
    // Jobs waiting or running.
    int pending() const { return int(_core->jobs.size()) + (_core->busy ? 1 : 0); }
    // True while a job runs (also while it is suspended).
    bool isBusy() const { return _core->busy; }
    // The database thread the plain jobs run on, if any.
    DbThread *thread() const { return _core->thread.get(); }
    sqlite::Connection &connection() { return *_core->connection; }

private:
    template <class F>
    auto addJob(F fn, bool offLoop, std::optional<WriteFence> fence)
            -> QCoro::Task<typename detail::TaskValue<detail::JobResult<F>>::type> {
        using R = detail::JobResult<F>;
        using V = typename detail::TaskValue<R>::type;
        if (_core->closed) throw StateError(QStringLiteral("DB Queue: queue is disposed"));
        auto state = std::make_shared<detail::JobState<V>>();
        Job job;
        job.fail = [state](std::exception_ptr error) {
            state->error = std::move(error);
            state->done.set();
        };
        job.run = [core = _core.get(), fn = std::move(fn), state, offLoop, fence]() mutable -> QCoro::Task<> {
            // `core` outlives the job: the loop that runs it holds the shared block.
            sqlite::Connection &conn = *core->connection;
            QElapsedTimer timer;
            timer.start();
            if (fence && fence->generation != conn.ownerGeneration()) {
                // The owner changes only inside a job, so no other job runs between this check
                // and the body.
                state->error = staleWrite();
                state->done.set();
                co_return;
            }
            try {
                if constexpr (detail::TaskValue<R>::isTask) {
                    if constexpr (std::is_void_v<V>) {
                        co_await fn(conn);
                        state->value.emplace(true);
                    } else {
                        state->value.emplace(co_await fn(conn));
                    }
                } else if (offLoop && core->thread) {
                    // Before the plain reads waiting for the thread: the body is one unit that
                    // leaves no transaction open, so a read that runs after it only sees it done.
                    auto body = core->thread->runFirst([&conn, &fn, &state]() {
                        try {
                            std::lock_guard unit(conn.gate());
                            if constexpr (std::is_void_v<V>) {
                                fn(conn);
                                state->value.emplace(true);
                            } else {
                                state->value.emplace(fn(conn));
                            }
                        } catch (...) {
                            state->error = std::current_exception();
                        }
                    });
                    co_await body;
                    if (state->error) logFailure(timer.elapsed(), state->error);
                } else if constexpr (std::is_void_v<V>) {
                    fn(conn);
                    state->value.emplace(true);
                } else {
                    state->value.emplace(fn(conn));
                }
            } catch (const async::Abandoned &) {
                // Not a failure of the job: what it waited for went away, and its waiter unwinds.
                state->error = std::current_exception();
            } catch (...) {
                state->error = std::current_exception();
                logFailure(timer.elapsed(), state->error);
            }
            if (core->tornDown) {
                // The queue went while the job ran: the job has ended whole, but its caller
                // belonged with the queue's owner and goes on with nothing of it.
                state->value.reset();
                state->error = std::make_exception_ptr(async::Abandoned{"write queue"});
            }
            state->done.set();
        };
        _core->jobs.push_back(std::move(job));
        ++_core->added;
        wake();
        return awaitJob<V>(std::move(state));
    }

    struct Job {
        std::function<QCoro::Task<>()> run;
        std::function<void(std::exception_ptr)> fail;
    };
    // What the loop and the jobs share; lives as long as the queue or its running loop.
    struct Core {
        sqlite::Connection *connection = nullptr;
        std::shared_ptr<DbThread> thread;
        std::deque<Job> jobs;
        bool closed = false;
        // Torn down (disposeNow): no caller of a job goes on any more.
        bool tornDown = false;
        bool busy = false;
        bool stopped = false;
        detail::DbEvent wake;
        detail::DbEvent stoppedEvent;
        std::function<void()> afterLast;
        // Jobs added and jobs ended (run or failed) so far: they end in the order they were added.
        quint64 added = 0;
        quint64 ended = 0;
        struct Barrier {
            quint64 target;
            std::shared_ptr<detail::DbEvent> event;
        };
        std::vector<Barrier> barriers;
        void jobEnded(quint64 count = 1);
    };

    template <class V>
    static QCoro::Task<V> awaitJob(std::shared_ptr<detail::JobState<V>> state) {
        co_await state->done.wait();
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<V>) co_return std::move(*state->value);
    }

    static QCoro::Task<> run(std::shared_ptr<Core> core);
    void wake();
    static void logFailure(qint64 elapsedMs, const std::exception_ptr &error);
    static std::exception_ptr staleWrite();

    std::shared_ptr<Core> _core;
    std::optional<QCoro::Task<>> _loop;
};

} // namespace vel
