#pragma once

// The coroutine helpers every layer shares: giving the event loop a turn, waiting for a task at
// most a given time, and starting a task that nobody awaits without losing its failure.
//
// Awaiters here hold no owning members: GCC 12 destroys an awaiter temporary of a co_await
// expression twice, so they stay trivially destructible.

#include "core/async/abandoned.h"
#include "core/errors/error_text.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace vel::async {

// Resumes the coroutine on a later turn of its thread's event loop (after the events already
// queued). Needs an event loop on the thread.
struct YieldToLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        QTimer::singleShot(0, [h]() mutable { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline YieldToLoop yieldToLoop() { return {}; }

namespace detail {
template <class T>
struct RaceState {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    std::shared_ptr<TimerHandle> timer;

    void complete() {
        if (finished) return;
        finished = true;
        if (timer) timer->cancel();
        if (auto w = std::exchange(waiter, nullptr)) w.resume();
    }
};

template <class T>
struct RaceAwaiter {
    RaceState<T> *state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> h) const { state->waiter = h; }
    void await_resume() const noexcept {}
};

template <class T>
QCoro::Task<> runRace(std::shared_ptr<RaceState<T>> s, QCoro::Task<T> t) {
    try {
        T v = co_await std::move(t);
        if (!s->finished) s->value = std::move(v);
    } catch (...) {
        if (!s->finished) s->error = std::current_exception();
    }
    s->complete();
}

template <class T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const Abandoned &gone) {
        // The normal end of a chain whose source was torn down (a sign-out, a window closed):
        // no failure, so no error line (error lines go to the error log that reports are made of).
        logger().debug(what + QStringLiteral(" ended: its ") + QString::fromUtf8(gone.source) +
                       QStringLiteral(" went away"));
    } catch (...) {
        logger().error(what + QStringLiteral(" failed"), errorText(std::current_exception()));
    }
}
} // namespace detail

// The task's value when it completes within ms (timers from the process timer source), none when
// the limit passes first (the task carries on in the background); the task's failure is rethrown.
template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, qint64 ms) {
    auto state = std::make_shared<detail::RaceState<T>>();
    detail::runRace<T>(state, std::move(task));
    if (!state->finished) {
        std::weak_ptr<detail::RaceState<T>> weak = state;
        state->timer = TimerSource::instance().singleShot(ms, [weak] {
            if (auto s = weak.lock()) s->complete();
        });
        detail::RaceAwaiter<T> awaiter{state.get()};
        co_await awaiter;
    }
    if (state->error) std::rethrow_exception(state->error);
    co_return state->value;
}

// Starts the task without awaiting it: it runs on by itself, and a failure is logged at error
// level as "<what> failed" with the error's text instead of vanishing. A task that ends with
// Abandoned (its source went away) logs one debug line naming the source instead.
template <class T>
void detach(QCoro::Task<T> task, QString what) {
    detail::runDetached<T>(std::move(task), std::move(what));
}

} // namespace vel::async
