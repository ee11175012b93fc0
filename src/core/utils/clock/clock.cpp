#include "core/utils/clock/clock.h"

#include "core/async/abandoned.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace vel {

namespace {
Clock *g_clock = nullptr;
TimerSource *g_timers = nullptr;

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(qint64 ms, std::function<void()> fn) : _timer(new QTimer) {
        _timer->setSingleShot(true);
        _timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(_timer, &QTimer::timeout, _timer, [fn = std::move(fn)]() { fn(); });
        _timer->start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    }
    ~QtTimerHandle() override {
        if (_timer) _timer->deleteLater();
    }
    void cancel() override {
        if (_timer) _timer->stop();
    }
    bool isActive() const override { return _timer && _timer->isActive(); }

private:
    QPointer<QTimer> _timer;
};

// A delay's waiter, shared by the timer's function and a guard inside it.
struct DelayWait {
    std::coroutine_handle<> waiter;
    bool ended = false;
    bool abandoned = false;
};

struct DelayAwaiter {
    TimerSource *source;
    qint64 ms;
    std::shared_ptr<TimerHandle> handle;
    std::shared_ptr<DelayWait> wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        wait = std::make_shared<DelayWait>();
        wait->waiter = h;
        // A timer source that goes away lets its pending functions go unrun: the guard goes with
        // the function and ends the wait with async::Abandoned, so the waiter does not stay
        // suspended for ever.
        std::shared_ptr<void> guard(nullptr, [w = wait](void *) {
            if (w->ended) return;
            w->ended = w->abandoned = true;
            w->waiter.resume();
        });
        handle = source->singleShot(ms, [w = wait, guard]() {
            if (w->ended) return;
            w->ended = true;
            w->waiter.resume();
        });
    }
    void await_resume() const {
        if (wait && wait->abandoned) throw async::Abandoned{"timer source"};
    }
};
} // namespace

Clock &Clock::instance() {
    static SystemClock system;
    return g_clock ? *g_clock : system;
}

void Clock::setInstance(Clock *clock) { g_clock = clock; }

TimerSource &TimerSource::instance() {
    static SystemTimerSource system;
    return g_timers ? *g_timers : system;
}

void TimerSource::setInstance(TimerSource *source) { g_timers = source; }

QCoro::Task<> TimerSource::delay(qint64 ms) {
    DelayAwaiter awaiter{this, ms, {}, {}}; // named: GCC 12 mishandles owning awaiter temporaries
    co_await awaiter;
}

std::shared_ptr<TimerHandle> SystemTimerSource::singleShot(qint64 ms, std::function<void()> fn) {
    return std::make_shared<QtTimerHandle>(ms, std::move(fn));
}

} // namespace vel
