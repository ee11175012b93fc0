/*
 * Creates the buses on first use as function-local statics, whose initialisation C++ makes
 * thread-safe, so each caller of an instance() gets the same bus.
 */
#include "domain/stream/event_buses.h"

namespace vel {

TasksEventBus &TasksEventBus::instance() {
    static TasksEventBus bus;
    return bus;
}
CardsEventBus &CardsEventBus::instance() {
    static CardsEventBus bus;
    return bus;
}
BoardsEventBus &BoardsEventBus::instance() {
    static BoardsEventBus bus;
    return bus;
}
UploadEventBus &UploadEventBus::instance() {
    static UploadEventBus bus;
    return bus;
}
EducationEventBus &EducationEventBus::instance() {
    static EducationEventBus bus;
    return bus;
}

} // namespace vel
