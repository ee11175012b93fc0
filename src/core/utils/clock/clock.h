#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

namespace vel {

// The source of "now". Production uses the system clock; tests install a FakeClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
    virtual qint64 currentMSecsSinceEpoch() const = 0;
    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch(), Qt::UTC); }

    // The process-wide clock (the system clock unless a test replaced it).
    static Clock &instance();
    // Replaces the process-wide clock; nullptr restores the system clock. The caller keeps ownership.
    static void setInstance(Clock *clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 currentMSecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// A pending single-shot timer; cancel() (or destroying the last handle) keeps it from firing.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Where delays come from. Debounces, retries, reconnects and roll-overs ask this instead of
// QTimer directly, so tests drive them with a fake source without sleeping.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Runs fn once on the main loop after ms milliseconds, unless the handle is cancelled first.
    virtual std::shared_ptr<TimerHandle> singleShot(qint64 ms, std::function<void()> fn) = 0;
    // Suspends the calling coroutine for ms milliseconds.
    QCoro::Task<> delay(qint64 ms);

    static TimerSource &instance();
    static void setInstance(TimerSource *source);
};

class SystemTimerSource final : public TimerSource {
public:
    std::shared_ptr<TimerHandle> singleShot(qint64 ms, std::function<void()> fn) override;
};

} // namespace vel
