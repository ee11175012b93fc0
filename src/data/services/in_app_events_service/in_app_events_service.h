#pragma once

#include <QCoroTask>

namespace vel {

// The one-time in-app events set-up of this installation. The preference "inAppEventsVersion"
// records the version of the set-up that has run; 1 is the only one.
class InAppEventsService {
public:
    virtual ~InAppEventsService() = default;

    // Joins the set-up under way, or starts one. Fails on a negative stored version and when the
    // store rejects or fails the first write.
    virtual QCoro::Task<> initialize() = 0;
};

} // namespace vel
