#pragma once

#include <functional>
#include <memory>

namespace vel {

class TimerHandle;
class TimerSource;

// The tap-or-long-press rule of a link: a press held for 500 ms runs onLongPress (the link's
// text is copied) and the release that follows does not also open the link; a shorter press
// released over the link is a tap.
class LinkPressTracker {
public:
    static constexpr int longPressMs = 500;

    // timers: nullptr uses the process-wide timer source.
    explicit LinkPressTracker(TimerSource *timers = nullptr);
    ~LinkPressTracker();
    LinkPressTracker(const LinkPressTracker &) = delete;
    LinkPressTracker &operator=(const LinkPressTracker &) = delete;

    std::function<void()> onLongPress;
    void setTapHandler(std::function<void()> handler) { _onTap = std::move(handler); }

    // The pointer went down on the link: the long-press timer starts (again).
    void press();
    // The press ended on the link (the gesture is won): a tap unless the long press fired.
    void release();
    // The gesture went elsewhere (moved away, scrolled): nothing runs.
    void cancel();

    bool longPressFired() const { return _fired; }

private:
    void stopTimer();

    TimerSource *_timers;
    std::shared_ptr<TimerHandle> _timer;
    std::function<void()> _onTap;
    bool _fired = false;
    std::shared_ptr<bool> _alive;
};

} // namespace vel
