#pragma once

// A clock and a timer source that tests move by hand: advance() fires every timer that falls due,
// in due order, delivering them on the calling thread.

#include "core/utils/clock/clock.h"

#include <QDateTime>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vel::test {

class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime))
        : _ms(start.toMSecsSinceEpoch()) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(_ms, Qt::LocalTime); }
    qint64 currentMSecsSinceEpoch() const override { return _ms; }
    void set(const QDateTime &t) { _ms = t.toMSecsSinceEpoch(); }
    void setMs(qint64 ms) { _ms = ms; }
    void advanceMs(qint64 ms) { _ms += ms; }

private:
    qint64 _ms;
};

class FakeTimerSource final : public TimerSource {
public:
    explicit FakeTimerSource(FakeClock *clock = nullptr) : _clock(clock) {}
    // A source that goes away lets the timers still due go unrun, as a deleted timer does: their
    // functions are dropped here (a wait on one ends instead of staying suspended for ever).
    ~FakeTimerSource() override {
        auto timers = std::move(_timers);
        _timers.clear();
        for (auto &t : timers) {
            t->active = false;
            auto dropped = std::move(t->fn);
            t->fn = nullptr;
        }
    }

    std::shared_ptr<TimerHandle> singleShot(qint64 ms, std::function<void()> fn) override {
        auto t = std::make_shared<Timer>();
        t->due = _now + std::max<qint64>(ms, 0);
        t->seq = _seq++;
        t->fn = std::move(fn);
        _timers.push_back(t);
        return t;
    }

    // Moves time forward, firing due timers in order (timers scheduled while firing count too).
    void advance(qint64 ms) {
        const qint64 target = _now + ms;
        for (;;) {
            std::shared_ptr<Timer> next;
            for (const auto &t : _timers)
                if (t->active && t->due <= target &&
                    (!next || t->due < next->due || (t->due == next->due && t->seq < next->seq)))
                    next = t;
            if (!next) break;
            if (_clock) _clock->advanceMs(next->due - _now);
            _now = next->due;
            next->active = false;
            _timers.erase(std::remove(_timers.begin(), _timers.end(), next), _timers.end());
            next->fn();
        }
        if (_clock) _clock->advanceMs(target - _now);
        _now = target;
    }
    qsizetype pending() const {
        return std::count_if(_timers.begin(), _timers.end(), [](const auto &t) { return t->active; });
    }
    qint64 elapsed() const { return _now; }
    // Milliseconds until the earliest active timer falls due, or none.
    std::optional<qint64> nextDueIn() const {
        std::optional<qint64> best;
        for (const auto &t : _timers)
            if (t->active && (!best || t->due - _now < *best)) best = t->due - _now;
        return best;
    }

private:
    struct Timer final : TimerHandle {
        qint64 due = 0;
        qint64 seq = 0;
        bool active = true;
        std::function<void()> fn;
        void cancel() override { active = false; }
        bool isActive() const override { return active; }
    };
    FakeClock *_clock;
    qint64 _now = 0;
    qint64 _seq = 0;
    std::vector<std::shared_ptr<Timer>> _timers;
};

// Installs a fake clock and timer source for the life of a test.
class ScopedFakeTime {
public:
    ScopedFakeTime() : timers(&clock) {
        Clock::setInstance(&clock);
        TimerSource::setInstance(&timers);
    }
    ~ScopedFakeTime() {
        Clock::setInstance(nullptr);
        TimerSource::setInstance(nullptr);
    }
    FakeClock clock;
    FakeTimerSource timers;
};

} // namespace vel::test
