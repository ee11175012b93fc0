#pragma once

// A value that arrives later, once: the result of a dialog, a menu or a picker. Callers either
// co_await it or register a callback; completing twice is ignored.

#include <QCoroTask>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

template <class T>
class Completer {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void(const T &)>> callbacks;
    };

public:
    Completer() : _s(std::make_shared<State>()) {}

    bool isCompleted() const { return _s->value.has_value(); }
    const T &value() const { return *_s->value; }

    // Completes with the value; returns false (and changes nothing) when already completed.
    bool complete(T value) {
        if (_s->value) return false;
        auto s = _s; // callbacks may drop the last other reference
        s->value = std::move(value);
        auto callbacks = std::move(s->callbacks);
        auto waiters = std::move(s->waiters);
        for (auto &cb : callbacks) cb(*s->value);
        for (auto h : waiters) h.resume();
        return true;
    }

    // Runs fn with the value when it arrives (at once when it is there already).
    void then(std::function<void(const T &)> fn) const {
        if (_s->value) fn(*_s->value);
        else _s->callbacks.push_back(std::move(fn));
    }

    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() const noexcept { return s->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
        T await_resume() { return *s->value; }
    };
    Awaiter operator co_await() const { return Awaiter{_s}; }

    // The value as a task, for callers that keep or combine tasks.
    QCoro::Task<T> future() const {
        Awaiter awaiter{_s};
        co_return co_await awaiter;
    }

private:
    std::shared_ptr<State> _s;
};

} // namespace vel
