// The change-signal listener against the loopback hub: the first sync, the hub address, change
// signals, catch-up syncs, the reconnect schedule on fake timers, session changes, wake and
// network return, and the account hand-over.

#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"

#include "core/http_client/connectivity_service.h"
#include "engine/method_channel.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_source.h"
#include "support/fake_hub.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace vel::test {
namespace {

using Json = signalr::Json;

const QString kSession = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kSessionLower = kSession.toLower();
const std::string kSignal = "SendGetChanges_0b8c7d1e-6666-4a2b-9c3d-000000000001";

TEST(DesktopSyncSignal, RecognisesChangeSignalsByTheirExactForm) {
    struct Case {
        std::optional<Json> args;
        bool signal;
    };
    const std::vector<Case> cases = {
            {Json::array({kSignal}), true},
            {Json::array({Json(kSignal).dump()}), true}, // the JSON string of it, quotes and all
            {Json::array({"SendGetChanges_0B8C7D1E-6666-4A2B-9C3D-000000000001"}), false},
            {Json::array({Json("SendGetChanges_0B8C7D1E-6666-4A2B-9C3D-000000000001").dump()}), false},
            {Json::array({kSignal + "0"}), false},
            {Json::array({"SendGetChanges_"}), false},
            {Json::array({kSignal, "second"}), false},
            {Json::array(), false},
            {Json::array({42}), false},
            {Json::array({"\"not closed"}), false},
            {Json::array({"{\"a\":1}"}), false},
            {std::nullopt, false},
    };
    for (const auto &k : cases) EXPECT_EQ(isDesktopSyncSignal(k.args), k.signal) << (k.args ? k.args->dump() : "none");
}

class DesktopSyncSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        identity.signIn(QStringLiteral("me@example.com"));
        identity.session = kSession;
        connectivity = std::make_unique<ConnectivityService>(source);
        makeService(hub.origin());
    }
    void TearDown() override {
        service.reset();
        pump(5);
    }
    void makeService(std::optional<QUrl> origin) {
        DesktopSyncSignalDeps d;
        d.pushOrigin = std::move(origin);
        d.userStorage = &identity;
        d.syncService = &sync;
        d.connectivity = connectivity.get();
        d.messenger = &messenger;
        service = std::make_unique<DesktopSyncSignalService>(d);
    }
    // Lets the loop and the zero-delay timers run for a moment.
    void settle(int turns = 20) {
        for (int i = 0; i < turns; ++i) {
            pump(2);
            time.timers.advance(0);
        }
    }
    bool connected() {
        return waitUntil([&] {
            time.timers.advance(0);
            return hub.connectedCount() == 1;
        });
    }
    // Waits until the listener has lost its connection and waits this long before the next try.
    bool waitingFor(qint64 ms) {
        return waitUntil([&] { return !service->hasConnection() && time.timers.nextDueIn() == ms; });
    }
    int normalSyncs() const {
        return int(std::count_if(sync.requests.begin(), sync.requests.end(),
                                 [](const SyncRequest &r) { return !r.isFullSync; }));
    }
    void wake() {
        engine::MethodChannel channel(&messenger, kDesktopPowerChannel);
        channel.invokeMethodAndForget("wake");
    }

    ScopedFakeTime time;
    FakeHub hub;
    FakeUserStorage identity;
    FakeSyncService sync;
    std::shared_ptr<FakeConnectivitySource> source = std::make_shared<FakeConnectivitySource>();
    std::unique_ptr<ConnectivityService> connectivity;
    engine::LocalMessenger messenger;
    std::unique_ptr<DesktopSyncSignalService> service;
};

TEST_F(DesktopSyncSignalTest, StartSyncsConnectsForTheStoredSessionAndSyncsOnEachChangeSignal) {
    service->start();
    service->start(); // a second start while running does nothing
    ASSERT_TRUE(connected());
    settle();
    EXPECT_EQ(sync.resumeCount, 1);
    // The initial sync, then the catch-up of the successful connection.
    ASSERT_EQ(sync.requests.size(), 2u);
    EXPECT_FALSE(sync.requests[0].isFullSync);
    EXPECT_FALSE(sync.requests[0].diagnosticTraceId);

    // The hub address carries the session in lower case as its only parameter.
    const QUrl negotiated = hub.negotiateUrls().front();
    EXPECT_EQ(negotiated.path(), QStringLiteral("/synchub/negotiate"));
    EXPECT_EQ(QUrlQuery(negotiated).queryItemValue(QStringLiteral("session_id")), kSessionLower);

    hub.invoke(QStringLiteral("ReceiveMessage"), Json::array({kSignal}));
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 3; }));
    // Two arguments, an upper-case GUID or another method: no sync.
    hub.invoke(QStringLiteral("ReceiveMessage"), Json::array({kSignal, kSignal}));
    hub.invoke(QStringLiteral("ReceiveMessage"), Json::array({"SendGetChanges_6F9619FF-8B86-D011-B42D-00C04FC964FF"}));
    hub.invoke(QStringLiteral("Other"), Json::array({kSignal}));
    hub.invoke(QStringLiteral("ReceiveMessage"), Json::array({Json(kSignal).dump()}));
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 4; }));
    settle();
    EXPECT_EQ(sync.requests.size(), 4u);
}

TEST_F(DesktopSyncSignalTest, ReconnectsAfter1_2_4_8_16_30_30SecondsAndASuccessResetsTheWait) {
    hub.failNegotiate(7, 503);
    service->start();
    int attempts = 1;
    for (const qint64 seconds : {1, 2, 4, 8, 16, 30, 30}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(waitUntil([&] { return hub.negotiateCount() == attempts; }));
        ASSERT_TRUE(waitingFor(seconds * 1000));
        time.timers.advance(seconds * 1000 - 1);
        pump(5);
        EXPECT_EQ(hub.negotiateCount(), attempts) << "not before the wait is over";
        time.timers.advance(1);
        ++attempts;
    }
    ASSERT_TRUE(connected());
    settle();
    const int syncsBefore = int(sync.requests.size());

    // The server closes the connection: the next wait is 1 s again, and the reconnection
    // brings a catch-up sync.
    hub.closeAll();
    ASSERT_TRUE(waitingFor(1000));
    time.timers.advance(1000);
    ASSERT_TRUE(connected());
    settle();
    EXPECT_EQ(int(sync.requests.size()), syncsBefore + 1);
}

TEST_F(DesktopSyncSignalTest, AHandshakeThatNeverCompletesCountsAsAFailedStartAfter30Seconds) {
    hub.holdHandshakes(true);
    service->start();
    ASSERT_TRUE(waitUntil([&] { return hub.socketUrls().size() == 1; }));
    pump(20);
    // The hub client's own handshake limit (15 s) ends the start first; either way the listener
    // treats it as a lost connection.
    time.timers.advance(15000);
    ASSERT_TRUE(waitingFor(1000));
    hub.holdHandshakes(false);
    time.timers.advance(1000);
    ASSERT_TRUE(connected());
}

TEST_F(DesktopSyncSignalTest, TheFirstFullSyncComesBeforeTheHubAndAWakeDuringItBringsOneCatchUp) {
    sync.holdRuns = true;
    service->start(true);
    settle();
    ASSERT_EQ(sync.requests.size(), 1u);
    EXPECT_TRUE(sync.requests[0].isFullSync);
    EXPECT_TRUE(sync.requests[0].isInit);
    EXPECT_EQ(hub.negotiateCount(), 0) << "no hub during the first full sync";
    service->refreshSession();
    wake();
    wake();
    settle();
    EXPECT_EQ(hub.negotiateCount(), 0);
    EXPECT_EQ(sync.requests.size(), 1u);

    sync.holdRuns = false;
    sync.release();
    ASSERT_TRUE(connected());
    settle();
    // The pending wake's catch-up and the connection's catch-up, both normal syncs.
    EXPECT_EQ(normalSyncs(), 2);
}

TEST_F(DesktopSyncSignalTest, ASessionChangeDropsTheOldConnectionAndIgnoresItsSignals) {
    service->start();
    ASSERT_TRUE(connected());
    settle();
    const auto before = sync.requests.size();

    // The stored session changes; signals for the old one no longer count.
    identity.session = QStringLiteral("11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(hub.invoke(QStringLiteral("ReceiveMessage"), Json::array({kSignal}), kSessionLower), 1);
    settle();
    EXPECT_EQ(sync.requests.size(), before);

    service->refreshSession();
    ASSERT_TRUE(waitUntil([&] { return hub.socketUrls().size() == 2 && hub.connectedCount() == 1; }));
    EXPECT_EQ(QUrlQuery(hub.socketUrls().back()).queryItemValue(QStringLiteral("session_id")),
              QStringLiteral("11111111-2222-4333-8444-555555555555"));

    // A stored session that is not a GUID: no connection at all.
    identity.session = QStringLiteral("not-a-guid");
    service->refreshSession();
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 0; }));
    EXPECT_FALSE(service->hasConnection());
    settle();
    EXPECT_EQ(time.timers.nextDueIn(), std::nullopt) << "nothing waits to reconnect";
}

TEST_F(DesktopSyncSignalTest, WithoutAPushOriginOnlyTheSyncsRunAndNetworkReturnCatchesUp) {
    makeService(std::nullopt);
    service->start();
    settle();
    EXPECT_EQ(sync.requests.size(), 1u);
    EXPECT_EQ(hub.negotiateCount(), 0);

    source->emitChange({ConnectionKind::None});
    settle();
    EXPECT_EQ(sync.requests.size(), 1u) << "only 'none' does nothing";
    source->emitChange({ConnectionKind::None, ConnectionKind::Wifi});
    settle();
    EXPECT_EQ(sync.requests.size(), 2u);
    wake();
    settle();
    EXPECT_EQ(sync.requests.size(), 3u);
    EXPECT_EQ(hub.negotiateCount(), 0);
}

// A sync skipped because the server was unreachable, or one that failed, is tried again after
// 15 s, then 30 s, 60 s ... until one gets through; a finished sync ends the retries. An edit made
// while the server was away needs no further edit to reach it.
TEST_F(DesktopSyncSignalTest, ASkippedOrFailedSyncIsTriedAgainUntilOneGetsThrough) {
    makeService(std::nullopt);
    service->start();
    settle();
    ASSERT_EQ(sync.requests.size(), 1u);
    sync.publish(InternetConnectionChangedEvent{false});
    settle();
    sync.failWith = QStringLiteral("refused");
    time.timers.advance(14999);
    settle();
    EXPECT_EQ(sync.requests.size(), 1u);
    time.timers.advance(1);
    settle();
    ASSERT_EQ(sync.requests.size(), 2u) << "the first retry after 15 s";
    time.timers.advance(29999);
    settle();
    EXPECT_EQ(sync.requests.size(), 2u);
    time.timers.advance(1);
    settle();
    ASSERT_EQ(sync.requests.size(), 3u) << "a failed retry waits twice as long";
    sync.failWith.reset();
    time.timers.advance(60000);
    settle();
    ASSERT_EQ(sync.requests.size(), 4u);
    EXPECT_FALSE(sync.requests.back().isFullSync);
    sync.publish(SyncFinishedEvent{});
    settle();
    time.timers.advance(600000);
    settle();
    EXPECT_EQ(sync.requests.size(), 4u) << "a sync that got through ends the retries";
    service->stop();
}

// A run that reached the server and failed ends like every run: its end must not cancel the
// retry its failure asked for.
TEST_F(DesktopSyncSignalTest, AFailedRunIsTriedAgainThoughItFinishes) {
    makeService(std::nullopt);
    service->start();
    settle();
    ASSERT_EQ(sync.requests.size(), 1u);
    sync.publish(SyncFailedEvent{});
    sync.publish(SyncFinishedEvent{});
    settle();
    time.timers.advance(15000);
    settle();
    ASSERT_EQ(sync.requests.size(), 2u) << "tried again after 15 s";
    sync.publish(SyncFinishedEvent{});
    settle();
    time.timers.advance(600000);
    settle();
    EXPECT_EQ(sync.requests.size(), 2u) << "a run that got through ends the retries";
    service->stop();
}

TEST_F(DesktopSyncSignalTest, EndAccountStopsAndSuspendsAndALaterStartResumesFirst) {
    service->start();
    ASSERT_TRUE(connected());
    settle();
    waitFor(service->endAccount());
    EXPECT_EQ(sync.suspendCount, 1);
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 0; }));
    const auto before = sync.requests.size();
    wake();
    source->emitChange({ConnectionKind::Ethernet});
    settle();
    EXPECT_EQ(sync.requests.size(), before) << "a stopped listener ignores wake and network";

    service->start();
    EXPECT_EQ(sync.resumeCount, 2);
    ASSERT_TRUE(connected());
}

} // namespace
} // namespace vel::test
