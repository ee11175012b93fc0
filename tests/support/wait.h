#pragma once

// Waiting for coroutines in tests. QCoro::waitFor hangs when the awaited task throws, so the
// helpers here catch inside the coroutine and rethrow outside.

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vel::test {

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error, bool &done) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr &error, bool &done) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

// What waitFor waits for, shared with the coroutine that waits: a task that ends after the wait
// timed out still has somewhere to put its value.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <class T>
QCoro::Task<> captureShared(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> into) {
    try {
        into->value.emplace(co_await std::move(task));
    } catch (...) {
        into->error = std::current_exception();
    }
    into->done = true;
}

inline QCoro::Task<> captureSharedVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> into) {
    try {
        co_await std::move(task);
    } catch (...) {
        into->error = std::current_exception();
    }
    into->done = true;
}

inline void spinUntil(const bool &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done) {
        if (t.elapsed() > timeoutMs) throw std::runtime_error("waitFor: timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}
} // namespace detail

// Runs the main loop until the task completes; returns its value or rethrows its exception.
template <class T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto runner = detail::captureShared<T>(std::move(task), outcome);
    detail::spinUntil(outcome->done, timeoutMs);
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void waitFor(QCoro::Task<> task, int timeoutMs = 10000) {
    auto outcome = std::make_shared<detail::Outcome<bool>>();
    auto runner = detail::captureSharedVoid(std::move(task), outcome);
    detail::spinUntil(outcome->done, timeoutMs);
    if (outcome->error) std::rethrow_exception(outcome->error);
}

// Runs the main loop until the condition holds; false on time-out.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs the main loop for a while (delivers queued events and short timers).
inline void pump(int ms = 0) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
}

} // namespace vel::test
