// A user's story against the loopback server: when the server keeps refusing the sync, the
// no-internet icon says so once the trouble has lasted a minute, and the next run that gets
// through takes it away.

#include "data/sync/sync_service_fixture.h"

#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/handlers/sync_ui_handler.h"
#include "support/fake_clock.h"

namespace vel::test {
namespace {

TEST_F(SyncStoryTest, GivenTheServerRefusesEverySyncForAMinuteThenTheIconShowsAndTheNextGoodRunHidesIt) {
    // The handler's minute on a clock of the test's own; the requests keep their real timers.
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 0))};
    Clock::setInstance(&clock);
    struct RealClockAgain {
        ~RealClockAgain() { Clock::setInstance(nullptr); }
    } restore;
    KitWindow window;
    NoInternetCubit noInternet;
    SyncUiHandler handler(*service, noInternet, {});
    handler.initialize(window.page);
    ASSERT_TRUE(waitUntil([&] { return handler.isReady(); }, 3000));
    // Each run's events reach the handler on the loop.
    const auto run = [&] {
        const auto failure = runSync();
        pump(20);
        return failure;
    };

    // Given a signed-in account in step with the server.
    ASSERT_EQ(run(), std::nullopt);
    EXPECT_FALSE(noInternet.isVisible());

    // When the server answers every sync with an error (it is reachable: its probe answers).
    server.fail("ProcessAll", FakeSyncServer::Fault::Status500, 100);
    ASSERT_NE(run(), std::nullopt);
    EXPECT_FALSE(noInternet.isVisible()) << "one failed run shows nothing yet";
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const SyncEvents &e) { return std::holds_alternative<SyncFailedEvent>(e); }),
              1);
    clock.advanceMs(20'000);
    ASSERT_NE(run(), std::nullopt);
    EXPECT_FALSE(noInternet.isVisible()) << "20 s of failures";

    // Then once the failures have lasted a minute the icon shows, and a further run that passes
    // the reachability probe and fails again leaves it up.
    clock.advanceMs(45'000);
    ASSERT_NE(run(), std::nullopt);
    EXPECT_TRUE(noInternet.isVisible()) << "over a minute of failures";
    ASSERT_NE(run(), std::nullopt);
    EXPECT_TRUE(noInternet.isVisible());

    // And the next run that gets through hides it.
    server.http().clearScripted();
    ASSERT_EQ(run(), std::nullopt);
    EXPECT_FALSE(noInternet.isVisible());

    // A new streak counts its minute afresh.
    server.fail("ProcessAll", FakeSyncServer::Fault::Status500, 100);
    ASSERT_NE(run(), std::nullopt);
    EXPECT_FALSE(noInternet.isVisible());
    server.http().clearScripted();
    handler.dispose();
}

} // namespace
} // namespace vel::test
