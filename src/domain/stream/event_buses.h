#pragma once

#include "domain/stream/app_events.h"
#include "domain/stream/event_bus.h"

namespace vel {

// The five buses, each a single instance created on first use. Only the tasks bus is ever
// disposed (when the root view goes away).
class TasksEventBus : public EventBus<AppEvent> {
public:
    static TasksEventBus &instance();

private:
    TasksEventBus() : EventBus("TasksEventBus") {}
};

class CardsEventBus : public EventBus<AppEvent> {
public:
    static CardsEventBus &instance();

private:
    CardsEventBus() : EventBus("CardsEventBus") {}
};

class BoardsEventBus : public EventBus<BoardBus> {
public:
    static BoardsEventBus &instance();

private:
    BoardsEventBus() : EventBus("BoardsEventBus") {}
};

class UploadEventBus : public EventBus<UploadBus> {
public:
    static UploadEventBus &instance();

private:
    UploadEventBus() : EventBus("UploadEventBus") {}
};

class EducationEventBus : public EventBus<EducationEvent> {
public:
    static EducationEventBus &instance();

private:
    EducationEventBus() : EventBus("EducationEventBus") {}
};

} // namespace vel
