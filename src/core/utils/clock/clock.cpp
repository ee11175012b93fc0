#include "core/utils/clock/clock.h"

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

struct DelayAwaiter {
    TimerSource *source;
    qint64 ms;
    std::shared_ptr<TimerHandle> handle;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        handle = source->singleShot(ms, [h]() mutable { h.resume(); });
    }
    void await_resume() const noexcept {}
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
    DelayAwaiter awaiter{this, ms, {}}; // named: GCC 12 mishandles owning awaiter temporaries
    co_await awaiter;
}

std::shared_ptr<TimerHandle> SystemTimerSource::singleShot(qint64 ms, std::function<void()> fn) {
    return std::make_shared<QtTimerHandle>(ms, std::move(fn));
}

} // namespace vel
