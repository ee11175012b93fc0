#pragma once

// A task that many may await: the first run's value (or failure) reaches every waiter, and later
// waiters get it at once. Used as the memo of one-time initialisations.

#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vel::async {

// A door that opens once: co_await wait() suspends until open() (at once when already open).
class Latch {
public:
    struct Awaiter {
        Latch *latch;
        bool await_ready() const noexcept { return latch->_open; }
        void await_suspend(std::coroutine_handle<> h) const { latch->_waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    bool isOpen() const { return _open; }
    void open() {
        if (_open) return;
        _open = true;
        auto waiters = std::move(_waiters);
        for (auto h : waiters) h.resume();
    }

private:
    bool _open = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

template <class T>
class SharedTask {
public:
    SharedTask() = default;
    // Starts the task at once; it runs to its end whether or not anyone waits.
    static SharedTask start(QCoro::Task<T> task) {
        SharedTask s;
        s._state = std::make_shared<State>();
        run(s._state, std::move(task));
        return s;
    }
    bool isValid() const { return bool(_state); }
    bool isDone() const { return _state && _state->latch.isOpen(); }
    bool failed() const { return isDone() && _state->error; }
    // The value, or the failure rethrown.
    QCoro::Task<T> result() const {
        auto state = _state;
        if (!state->latch.isOpen()) {
            auto waiting = state->latch.wait();
            co_await waiting;
        }
        if (state->error) std::rethrow_exception(state->error);
        // Through a const reference: QCoro's promise moves from a non-const lvalue handed to
        // co_return, which would leave the later waiters an emptied value.
        const T &value = *state->value;
        co_return value;
    }
    bool operator==(const SharedTask &o) const { return _state == o._state; }

private:
    struct State {
        Latch latch;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<T> task) {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->latch.open();
    }
    std::shared_ptr<State> _state;
};

} // namespace vel::async
