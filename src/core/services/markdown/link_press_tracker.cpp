/*
 * Tells a tap from a long press with one timer: a press starts it, and release or cancel stops it.
 */
#include "core/services/markdown/link_press_tracker.h"

#include "core/utils/clock/clock.h"

namespace vel {

LinkPressTracker::LinkPressTracker(TimerSource *timers) : _timers(timers), _alive(std::make_shared<bool>(true)) {}

LinkPressTracker::~LinkPressTracker() {
    *_alive = false;
    stopTimer();
}

void LinkPressTracker::press() {
    _fired = false;
    stopTimer();
    TimerSource &source = _timers ? *_timers : TimerSource::instance();
    // The timer callback can outlive the tracker, so it holds a weak reference and returns before
    // touching members once the destructor has cleared the flag.
    std::weak_ptr<bool> alive = _alive;
    _timer = source.singleShot(longPressMs, [this, alive] {
        const auto a = alive.lock();
        if (!a || !*a || _fired) return;
        _fired = true;
        _timer.reset();
        if (onLongPress) onLongPress();
    });
}

void LinkPressTracker::release() {
    if (!_fired) stopTimer();
    if (!_fired && _onTap) _onTap();
}

void LinkPressTracker::cancel() { stopTimer(); }

void LinkPressTracker::stopTimer() {
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
}

} // namespace vel
