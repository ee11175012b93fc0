#pragma once

// Waiting for a signal of an object that may go away first: nextSignal(obj, &T::signal) completes
// on the signal's next emission, and ends with Abandoned when obj is destroyed before it. The
// waiter goes on from the event loop, never inside the emit or the destructor. (QCoro's own signal
// wait goes on through a queued call to the object itself, which is dropped with it: the waiter
// would stay suspended for ever.)

#include "core/async/abandoned.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <memory>

namespace vel::async {

namespace detail {
struct SignalWait {
    std::coroutine_handle<> waiter;
    bool ended = false;
    bool abandoned = false;
    QMetaObject::Connection fired;
    QMetaObject::Connection gone;

    void end(bool senderGone) {
        if (ended) return;
        ended = true;
        abandoned = senderGone;
        QObject::disconnect(fired);
        QObject::disconnect(gone);
        if (!waiter) return;
        QObject *loop = QCoreApplication::instance();
        if (!loop) return waiter.resume();
        QMetaObject::invokeMethod(
                loop, [h = waiter] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Trivially destructible (see async.h): the state lives in the waiting coroutine's frame.
struct SignalAwaiter {
    SignalWait *wait;
    bool await_ready() const noexcept { return wait->ended && !wait->waiter; }
    void await_suspend(std::coroutine_handle<> h) const { wait->waiter = h; }
    void await_resume() const {
        if (wait->abandoned) throw Abandoned{"signal's sender"};
    }
};
} // namespace detail

template <class T, class Signal>
QCoro::Task<> nextSignal(T *obj, Signal signal) {
    auto wait = std::make_shared<detail::SignalWait>();
    std::weak_ptr<detail::SignalWait> weak = wait;
    // Direct calls on obj's own thread; `destroyed` still reaches its slots from obj's destructor.
    wait->fired = QObject::connect(
            obj, signal, obj,
            [weak] {
                if (auto w = weak.lock()) w->end(false);
            },
            Qt::DirectConnection);
    wait->gone = QObject::connect(
            obj, &QObject::destroyed, obj,
            [weak] {
                if (auto w = weak.lock()) w->end(true);
            },
            Qt::DirectConnection);
    detail::SignalAwaiter awaiter{wait.get()};
    co_await awaiter;
}

} // namespace vel::async
