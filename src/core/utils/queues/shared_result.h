#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// A result that several coroutines can wait for; completed once with a value or a failure.
// Waiters are resumed on a later turn of the event loop, never inside complete().
template <typename T>
class SharedResult {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->done; }
    void complete(T value) {
        if (_state->done) return;
        _state->value = std::move(value);
        finish();
    }
    void fail(std::exception_ptr error) {
        if (_state->done) return;
        _state->error = std::move(error);
        finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() {
            if (state->error) std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

private:
    void finish() {
        _state->done = true;
        auto waiters = std::move(_state->waiters);
        _state->waiters.clear();
        for (auto h : waiters)
            QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    std::shared_ptr<State> _state;
};

} // namespace vel
