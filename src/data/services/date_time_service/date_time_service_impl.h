#pragma once

#include "core/utils/clock/clock.h"
#include "data/services/date_time_service/date_time_service.h"

#include <memory>

namespace vel {

// One process-wide instance; the locator registers it lazily with a factory that calls
// initialize, so the ticking starts at the first lookup. Time and timers come from the
// injectable Clock and TimerSource.
class DateTimeServiceImpl final : public DateTimeService {
    Q_OBJECT
public:
    static DateTimeServiceImpl &instance();

    QDateTime current() const override { return _current; }
    // Stores the current time and starts the one-second tick (a second call changes nothing).
    void initialize() override;

    DateTimeServiceImpl(); // tests build their own instance
    ~DateTimeServiceImpl() override;

private:
    void tick();
    QDateTime _current;
    std::shared_ptr<TimerHandle> _timer;
};

} // namespace vel
