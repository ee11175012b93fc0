#pragma once

// A periodic tick on the project's timer source (so tests step it by hand): the auto-scroll
// timers of the board and its columns and the short scroll animations.

#include "core/utils/clock/clock.h"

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

} // namespace vel::kanban_ui
