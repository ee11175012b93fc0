#pragma once

// Events of the tasks bus about settings that open views follow live.

#include "domain/stream/app_events.h"

namespace vel {

// The "show task names in full" setting changed: task rows lay their names out again.
struct TaskNameFullyChangedEvent : AppEvent {
    explicit TaskNameFullyChangedEvent(bool fully) : fully(fully) {}
    bool fully;
};

} // namespace vel
