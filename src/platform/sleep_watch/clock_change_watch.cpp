/*
 * Arms a real-time timer with an expiry far in the future, so that setting the clock is what makes
 * its descriptor readable. The notifier turns that into a call on the event loop, where the read
 * collects the cancellation, arms the timer again and emits the signal.
 */
#include "platform/sleep_watch/clock_change_watch.h"

#include <QSocketNotifier>
#include <limits>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace vel {

ClockChangeWatch::ClockChangeWatch(QObject *parent) : QObject(parent) {
#ifdef Q_OS_LINUX
    _fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (_fd < 0) return;
    if (!arm()) {
        ::close(_fd);
        _fd = -1;
        return;
    }
    _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
#endif
}

ClockChangeWatch::~ClockChangeWatch() {
#ifdef Q_OS_LINUX
    // The notifier must go before the descriptor it watches is closed. Left to the QObject parent,
    // it would be deleted only after this destructor had closed it.
    delete _notifier;
    if (_fd >= 0) ::close(_fd);
#endif
}

bool ClockChangeWatch::arm() {
#ifdef Q_OS_LINUX
    // An expiry that never comes: only the cancellation on a clock change makes the timer readable.
    itimerspec spec{};
    spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    return ::timerfd_settime(_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
#else
    return false;
#endif
}

void ClockChangeWatch::onReadable() {
#ifdef Q_OS_LINUX
    std::uint64_t expirations = 0;
    // The descriptor is non-blocking: a read with nothing to collect fails with EAGAIN instead of
    // holding up the event loop, and is ignored.
    const ssize_t n = ::read(_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        arm();
        Q_EMIT clockChanged();
    }
#endif
}

} // namespace vel
