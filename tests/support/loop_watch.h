#pragma once

// Proves that the main loop kept turning: a timer ticks every few milliseconds while the watch
// lives, and longestGapMs() tells the longest time between two ticks.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace vel::test {

// The longest hold a test lets the loop have: one frame. Under the sanitizers every step runs
// several times slower than in the program users run, so there it is ten frames.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kFrameMs = 16 * 10;
#else
inline constexpr qint64 kFrameMs = 16;
#endif

class LoopWatch {
public:
    explicit LoopWatch(int intervalMs = 2) {
        _clock.start();
        _last = 0;
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.elapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
            ++_ticks;
        });
        _timer.start(intervalMs);
    }
    qint64 longestGapMs() const { return std::max(_longest, _clock.elapsed() - _last); }
    int ticks() const { return _ticks; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last;
    qint64 _longest = 0;
    int _ticks = 0;
};

} // namespace vel::test
