#pragma once

// Small coroutine helpers of the diagnostics: yielding one turn to the event loop, and waiting
// for a task at most a given time (the task carries on in the background after the limit).

#include "core/utils/clock/clock.h"

#include <QCoroTask>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace vel::diagnostics {

// Lets the event loop run once before the coroutine goes on.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { QTimer::singleShot(0, [h]() mutable { h.resume(); }); }
    void await_resume() const noexcept {}
};
inline YieldToEventLoop yieldToEventLoop() { return {}; }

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

// Holds a plain pointer: awaiter temporaries must stay trivially destructible for the compiler
// in use; the awaiting coroutine keeps the state alive.
template <class T>
struct RaceAwaiter {
    RaceState<T> *state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> h) const { state->waiter = h; }
    void await_resume() const noexcept {}
};

// The task's value when it completes within ms (timers from the process timer source), none when
// the limit passes first; the task's failure is rethrown.
template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, qint64 ms) {
    auto state = std::make_shared<RaceState<T>>();
    [](std::shared_ptr<RaceState<T>> s, QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            T v = co_await std::move(t);
            if (!s->finished) s->value = std::move(v);
        } catch (...) {
            if (!s->finished) s->error = std::current_exception();
        }
        s->complete();
    }(state, std::move(task));
    if (!state->finished) {
        std::weak_ptr<RaceState<T>> weak = state;
        state->timer = TimerSource::instance().singleShot(ms, [weak] {
            if (auto s = weak.lock()) s->complete();
        });
        RaceAwaiter<T> awaiter{state.get()};
        co_await awaiter;
    }
    if (state->error) std::rethrow_exception(state->error);
    co_return state->value;
}

} // namespace vel::diagnostics
