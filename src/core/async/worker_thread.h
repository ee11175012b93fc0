#pragma once

// Work that would hold the event loop too long, run on a thread of its own.

#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace vel::async {

// Runs `fn` on a new thread and hands its value back to the awaiting coroutine on its own
// thread; an exception thrown by `fn` is rethrown there. The caller's loop keeps turning
// meanwhile. `fn` gets its inputs by value and must not touch objects of the calling thread. A
// caller that drops the task does not stop `fn`: the thread ends after its one result.
//
// The value is moved, never copied, to the caller (a future's result would be a copy sharing its
// containers, whose next change then copies them whole on the loop), and `fn` with everything it
// captured is freed on the worker.
template <class F>
auto onWorkerThread(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    struct Reply {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
    };
    auto reply = std::make_shared<Reply>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThread *thread = QThread::create([promise, reply, fn = std::optional<F>(std::move(fn))]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                (*fn)();
                reply->value.emplace(true);
            } else {
                reply->value.emplace((*fn)());
            }
        } catch (...) {
            reply->error = std::current_exception();
        }
        fn.reset();
        // Finishing publishes the reply: the caller reads it only once the future is finished.
        promise->finish();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    co_await future;
    if (reply->error) std::rethrow_exception(reply->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*reply->value);
}

} // namespace vel::async
