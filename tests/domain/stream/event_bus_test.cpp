/*
 * Checks how an event bus delivers: firing only queues an event, and listeners run once the test
 * pumps the event loop, event by event and in the order they subscribed. Two tests use a bus of
 * their own, while the middle one uses two process-wide buses to show that they stay apart.
 */
#include "domain/stream/event_buses.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(EventBus, QueuedDeliveryInSubscriptionAndFiringOrder) {
    EventBus<AppEvent> bus("test");
    std::vector<QString> seen;
    auto a = bus.listen([&](const auto &e) {
        if (auto *t = dynamic_cast<const TaskUpdatedEvent *>(e.get())) seen.push_back("a:" + t->taskUid);
    });
    auto b = bus.listenTo<TaskUpdatedEvent>([&](const TaskUpdatedEvent &e) { seen.push_back("b:" + e.taskUid); });
    bus.fire<TaskUpdatedEvent>(QStringLiteral("1"));
    bus.fire<TaskUpdatedEvent>(QStringLiteral("2"));
    EXPECT_TRUE(seen.empty()) << "fire returns before delivery";
    // Subscribed after both events were fired but before they are delivered, so it must get
    // neither.
    auto late = bus.listen([&](const auto &) { seen.push_back("late"); });
    test::pump();
    EXPECT_EQ(seen, (std::vector<QString>{"a:1", "b:1", "a:2", "b:2"}));
}

TEST(EventBus, SubclassEventsReachBaseListenersAndBusesStayApart) {
    int multi = 0, tasks = 0;
    auto m = TasksEventBus::instance().listenTo<MultipleTasksByUidUpdatedEvent>(
            [&](const MultipleTasksByUidUpdatedEvent &e) { multi += int(e.changedUids.size()); });
    auto t = TasksEventBus::instance().listen([&](const auto &) { ++tasks; });
    // One event of a derived type with two uids: the base type's listener runs once and adds 2,
    // the general listener adds 1.
    TasksEventBus::instance().fire<TaskDatesUpdatedEvent>(QStringList{QStringLiteral("x"), QStringLiteral("y")});
    CardsEventBus::instance().fire<CardPropertiesDeletedEvent>(QStringLiteral("c"));
    test::pump();
    EXPECT_EQ(multi, 2);
    EXPECT_EQ(tasks, 1) << "cards bus events never reach tasks bus listeners";
}

TEST(EventBus, CancelledListenersAndDisposedBusGetNothing) {
    EventBus<AppEvent> bus("test");
    int count = 0;
    auto sub = bus.listen([&](const auto &) { ++count; });
    bus.fire<TaskCreatedEvent>();
    sub.cancel(); // cancelled before delivery: not delivered
    test::pump();
    EXPECT_EQ(count, 0);

    auto again = bus.listen([&](const auto &) { ++count; });
    bus.dispose();
    // Firing on a disposed bus is allowed and does nothing, so late callers need no check of their
    // own.
    EXPECT_NO_THROW(bus.fire<TaskCreatedEvent>());
    test::pump();
    EXPECT_EQ(count, 0);
}
