/*
 * Keeps a stored time fresh through a chain of one-shot timers: initialize starts it, and each
 * tick stores the time, arms the next timer and then emits.
 */
#include "data/services/date_time_service/date_time_service_impl.h"

namespace vel {

DateTimeServiceImpl &DateTimeServiceImpl::instance() {
    static DateTimeServiceImpl service;
    return service;
}

DateTimeServiceImpl::DateTimeServiceImpl() : _current(Clock::instance().now()) {}

DateTimeServiceImpl::~DateTimeServiceImpl() {
    if (_timer) _timer->cancel();
}

void DateTimeServiceImpl::initialize() {
    // A held timer means the chain already runs; a second one would double the ticks.
    if (_timer) return;
    _current = Clock::instance().now();
    _timer = TimerSource::instance().singleShot(1000, [this] { tick(); });
}

void DateTimeServiceImpl::tick() {
    _current = Clock::instance().now();
    _timer = TimerSource::instance().singleShot(1000, [this] { tick(); });
    Q_EMIT timeChanged(_current);
}

} // namespace vel
