#pragma once

// Usage reports of the training courses. This platform sends none: every report is dropped.

#include <QString>

namespace vel {

class UsageEvents {
public:
    virtual ~UsageEvents() = default;
    // Reports an event at most once per installation; here it does nothing.
    virtual void reportEventOnce(const QString &name) { (void)name; }
    // The shared facade.
    static UsageEvents &instance() {
        static UsageEvents events;
        return events;
    }
};

} // namespace vel
