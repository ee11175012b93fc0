#pragma once

#include <QCoroTask>

namespace app {

// Sets the local zone of zoned date computations from the system's zone. Never fails: on an
// error the zone stays UTC and the error is logged.
class TimeZoneService {
public:
    static QCoro::Task<> initialize();
};

} // namespace app
