#pragma once

// A periodic tick on the project's timer source (so tests step it by hand): the auto-scroll
// timers of the board and its columns and the short scroll animations; and KanbanMotion, the
// eased 0-to-1 progress of the gap and slide animations on the same ticks.

#include "core/utils/clock/clock.h"
#include "screens/widgets/kit/motion.h"

#include <QEasingCurve>
#include <algorithm>
#include <functional>
#include <memory>

namespace vel::kanban_ui {

class KanbanTicker {
public:
    ~KanbanTicker() {
        *_alive = false;
        stop();
    }
    // Calls fn every intervalMs until stopped; a running ticker keeps its interval and only
    // takes the new function when asked again with the same interval.
    void start(qint64 intervalMs, std::function<void()> fn) {
        _fn = std::move(fn);
        if (running() && intervalMs == _interval) return;
        stop();
        _interval = intervalMs;
        schedule();
    }
    void stop() {
        if (_handle) _handle->cancel();
        _handle.reset();
    }
    bool running() const { return _handle != nullptr; }
    qint64 interval() const { return _interval; }

private:
    void schedule() {
        _handle = TimerSource::instance().singleShot(_interval, [this, alive = _alive] {
            if (!*alive || !_handle) return;
            schedule();
            auto fn = _fn; // fn may stop or restart the ticker
            fn();
        });
    }
    qint64 _interval = 16;
    std::function<void()> _fn;
    std::shared_ptr<TimerHandle> _handle;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    KanbanTicker() = default;
    KanbanTicker(const KanbanTicker &) = delete;
    KanbanTicker &operator=(const KanbanTicker &) = delete;
};

// Eased progress from 0 to 1 over a fixed time, one step per frame (16 ms). The time gone is the
// larger of the frames counted and the clock's, so a busy main loop does not stretch the motion
// and a test's stepped timer source drives it exactly. With reduced motion it ends at once.
class KanbanMotion {
public:
    static constexpr qint64 kFrameMs = 16;
    KanbanMotion(qint64 durationMs, QEasingCurve curve) : _duration(durationMs), _curve(std::move(curve)) {}
    // Starts again from 0; step gets the eased progress, the last time with exactly 1.
    void start(std::function<void(double)> step) {
        if (kit::reducedMotion()) {
            _ticker.stop();
            _step = {};
            step(1.0);
            return;
        }
        _step = std::move(step);
        _frames = 0;
        _startedAt = Clock::instance().currentMSecsSinceEpoch();
        _ticker.start(kFrameMs, [this] { tick(); });
    }
    void stop() { _ticker.stop(); }
    bool running() const { return _ticker.running(); }
    qint64 duration() const { return _duration; }
    const QEasingCurve &curve() const { return _curve; }

    // The house curves: ease-in-out (150 ms gaps) and ease-out cubic (300 ms slides).
    static QEasingCurve easeInOut() {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }
    static QEasingCurve easeOutCubic() {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
        return c;
    }

private:
    void tick() {
        ++_frames;
        const qint64 gone =
                std::max(_frames * kFrameMs, Clock::instance().currentMSecsSinceEpoch() - _startedAt);
        const double t = _duration <= 0 ? 1.0 : std::min(1.0, double(gone) / double(_duration));
        if (t >= 1.0) _ticker.stop();
        auto step = _step; // the step may start the motion again
        step(t >= 1.0 ? 1.0 : _curve.valueForProgress(t));
    }
    qint64 _duration;
    QEasingCurve _curve;
    KanbanTicker _ticker;
    std::function<void(double)> _step;
    qint64 _frames = 0, _startedAt = 0;
};

} // namespace vel::kanban_ui
