/*
 * Publishes through a fake sync service and runs the event loop by hand, so that what arrives at
 * once can be told from what waits.
 */
#include "support/fake_sync_service.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

// Listeners get events later on the main loop, in the order published, and only while subscribed.
TEST(SyncEvents, ReachListenersInOrderAfterThePublishingStep) {
    test::FakeSyncService sync;
    std::vector<SyncEvents> seen;
    auto sub = sync.listenSyncEvents([&](const SyncEvents &e) { seen.push_back(e); });
    sync.publish(SyncStartedEvent{});
    // The local change reaches listeners as a DataChangedEvent holding the given entity types.
    sync.notifyLocalChange({EntityType::tasks});
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<SyncStartedEvent>(seen[0]));
    const auto &changed = std::get<DataChangedEvent>(seen[1]);
    EXPECT_TRUE(changed.contains(EntityType::tasks));
    EXPECT_FALSE(changed.contains(EntityType::cards));
    sub.cancel();
    // Published after the cancel, so the size stays 2.
    sync.publish(SyncFinishedEvent{});
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}
