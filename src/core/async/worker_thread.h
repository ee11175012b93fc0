#pragma once

// Work that would hold the event loop too long, run on a worker thread.

#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace vel::async {

// The threads workers run on: made as they are first needed and then kept. A thread made for one
// worker costs its start, and its end makes the C library hand that thread's heap back to the
// system: the unmapping holds the process's memory map for tens of milliseconds in a large
// process, and every other thread that touches a new page meanwhile (the loop's among them) waits.
// Workers never wait for one another, and some run long (a first download, a voice model), so the
// pool is wide enough that none waits for a free thread in practice.
inline QThreadPool &workerPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Runs `fn` on a worker thread and hands its value back to the awaiting coroutine on its own
// thread; an exception thrown by `fn` is rethrown there. The caller's loop keeps turning
// meanwhile. `fn` gets its inputs by value and must not touch objects of the calling thread (nor
// leave anything bound to the worker's thread: the thread outlives it). A caller that drops the
// task does not stop `fn`: it runs to its one result.
//
// The value is moved, never copied, to the caller (a future's result would be a copy sharing its
// containers, whose next change then copies them whole on the loop), and `fn` with everything it
// captured is freed on the worker.
template <class F>
auto onWorkerThread(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    struct Job {
        std::optional<F> fn;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
        QPromise<void> promise;
    };
    auto job = std::make_shared<Job>();
    job->fn.emplace(std::move(fn));
    QFuture<void> future = job->promise.future();
    job->promise.start();
    // (The pool takes a copyable function: the job is shared with it.)
    workerPool().start([job] {
        try {
            if constexpr (std::is_void_v<R>) {
                (*job->fn)();
                job->value.emplace(true);
            } else {
                job->value.emplace((*job->fn)());
            }
        } catch (...) {
            job->error = std::current_exception();
        }
        job->fn.reset();
        // Finishing publishes the value: the caller reads it only once the future is finished.
        job->promise.finish();
    });
    co_await future;
    if (job->error) std::rethrow_exception(job->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*job->value);
}

} // namespace vel::async
