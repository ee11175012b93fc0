/*
 * Tests two separate ways of telling whether the machine is online. The ConnectivityService tests
 * push lists of connection kinds through a fake source and check the verdict and the change signal
 * that come out, while one test puts the Qt source to the real machine. The InternetChecker tests
 * run two loopback servers, one for each probe, and count the requests that arrive to tell which
 * probe settled the answer. The second host is asked when the first gives an error or stays
 * silent.
 */
#include "core/http_client/connectivity_service.h"
#include "core/http_client/internet_checker.h"
#include "http_test_support.h"
#include "platform/connectivity/qt_connectivity_source.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_source.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;
using K = ConnectionKind;

namespace {

// Gives an address that refuses connections: the system picks a free port, and the listener on it
// is closed again. The port has to be read before close(), since a server that no longer listens
// reports port 0.
QString closedOrigin() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

struct KindsCase {
    QList<ConnectionKind> kinds;
    bool connected;
};

TEST(ConnectivityService, WhichKindsCountAsAConnection) {
    // One usable kind is enough, so Wifi beside None is connected. Bluetooth alone counts as no
    // connection, as does an empty list.
    const std::vector<KindsCase> cases = {
            {{K::Wifi, K::None}, true}, {{K::Ethernet}, true}, {{K::Mobile}, true},     {{K::Vpn}, true},
            {{K::Other}, true},         {{K::None}, false},    {{K::Bluetooth}, false}, {{}, false},
    };
    auto source = std::make_shared<FakeConnectivitySource>();
    ConnectivityService service(source);
    for (const auto &c : cases) {
        source->setKinds(c.kinds);
        EXPECT_EQ(vel::test::waitFor(service.hasInternetConnection()), c.connected) << c.kinds.size();
    }
}

TEST(ConnectivityService, AFailedQueryCountsAsNoConnection) {
    // The source holds Wifi, so a false answer can come from the failed query alone.
    auto source = std::make_shared<FakeConnectivitySource>(QList<K>{K::Wifi});
    source->setFailing(true);
    ConnectivityService service(source);
    EXPECT_FALSE(vel::test::waitFor(service.hasInternetConnection()));
}

TEST(ConnectivityService, EqualConsecutiveListsGiveOneElement) {
    auto source = std::make_shared<FakeConnectivitySource>();
    ConnectivityService service(source);
    QList<QList<K>> seen;
    QObject::connect(&service, &ConnectivityService::connectivityChanged, [&](const QList<K> &k) { seen << k; });
    // Each list is compared with the one just before it, and order matters: six emissions give
    // four elements, because only the second Wifi and the second {Vpn, Wifi} are dropped.
    source->emitChange({K::Wifi});
    source->emitChange({K::Wifi});
    source->emitChange({K::Wifi, K::Vpn});
    source->emitChange({K::Vpn, K::Wifi});
    source->emitChange({K::Vpn, K::Wifi});
    source->emitChange({K::None});
    EXPECT_EQ(seen, (QList<QList<K>>{{K::Wifi}, {K::Wifi, K::Vpn}, {K::Vpn, K::Wifi}, {K::None}}));
}

TEST(QtConnectivitySource, AnswersAListOfKinds) {
    QtConnectivitySource source;
    // The kinds depend on the machine that runs the test, so it can check no more than that the
    // list is not empty.
    const QList<K> kinds = vel::test::waitFor(source.checkConnectivity());
    EXPECT_FALSE(kinds.isEmpty()); // [none] when nothing is up
    EXPECT_FALSE(QtConnectivitySource::interfaceKinds().isEmpty());
}

// Members are destroyed in reverse order, so flush must stay last: it then runs while both servers
// still exist.
class InternetCheckerTest : public testing::Test {
protected:
    FakeHttpServer sync;
    FakeHttpServer web;
    FlushDeferredDeletes flush;
};

TEST_F(InternetCheckerTest, ForbiddenCountsAsReachableWithoutTheSecondProbe) {
    sync.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 403); });
    InternetChecker checker(sync.origin(), web.origin());
    EXPECT_TRUE(vel::test::waitFor(checker.hasConnection()));
    EXPECT_EQ(sync.requestCount(), 1u);
    EXPECT_EQ(sync.requests()[0].method, "GET");
    EXPECT_EQ(web.requestCount(), 0u);
}

TEST_F(InternetCheckerTest, ARedirectProvesTheConnectionWithoutFollowingIt) {
    // One target would answer 200 and the other refuses connections. Following the first would
    // show up as a second request to sync, and following the second would run into a refused
    // connection.
    for (const QString &target : {sync.url(QStringLiteral("/ok")), closedOrigin()}) {
        SCOPED_TRACE(target.toStdString());
        // Both rounds share the server, so the count has to start again from zero.
        sync.clearRequests();
        sync.route("/", [target](const FakeRequest &) {
            FakeReply r = FakeReply::json("", 301);
            r.headers["Location"] = target.toStdString();
            return r;
        });
        sync.route("/ok", [](const FakeRequest &) { return FakeReply::json("{}", 200); });
        InternetChecker checker(sync.url(QStringLiteral("/")), web.origin());
        EXPECT_TRUE(vel::test::waitFor(checker.hasConnection()));
        EXPECT_EQ(sync.requestCount(), 1u);
        EXPECT_EQ(web.requestCount(), 0u);
    }
}

TEST_F(InternetCheckerTest, AServerErrorAsksTheWebHost) {
    sync.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 500); });
    web.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 200); });
    InternetChecker checker(sync.origin(), web.origin());
    EXPECT_TRUE(vel::test::waitFor(checker.hasConnection()));
    EXPECT_EQ(web.requestCount(), 1u);

    // The first host still answers 500, so the 404 of the second decides: not every answer from
    // the web host proves a connection.
    web.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 404); });
    EXPECT_FALSE(vel::test::waitFor(checker.hasConnection()));
}

TEST_F(InternetCheckerTest, NoNetworkAtAllIsFalse) {
    InternetChecker checker(closedOrigin(), closedOrigin());
    EXPECT_FALSE(vel::test::waitFor(checker.hasConnection()));
    // An address that does not parse gives false as well; it does not throw.
    EXPECT_FALSE(vel::test::waitFor(checker.hasConnection(QStringLiteral("not a url"))));
}

TEST_F(InternetCheckerTest, ASilentServerCostsTheLimitThenTheSecondProbeDecides) {
    ScopedFakeTime time;
    FakeReply slow = FakeReply::json("{}", 200);
    slow.delayMs = 300;
    sync.setFallback([slow](const FakeRequest &) { return slow; });
    web.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 403); });
    InternetChecker checker(sync.origin(), web.origin());
    auto task = checker.hasConnection(std::nullopt, 1.9999);
    // The first probe must be in flight before fake time moves, so that the limit measured is the
    // one of a running request.
    ASSERT_TRUE(waitUntil([&] { return sync.requestCount() == 1; }));
    time.timers.advance(1998);
    // Gives the event loop a chance to send the second probe too early, one millisecond before the
    // limit; without it the zero count below would prove little.
    pump(20);
    EXPECT_EQ(web.requestCount(), 0u);
    time.timers.advance(1); // 1999 ms: the fraction of a millisecond is dropped
    EXPECT_TRUE(vel::test::waitFor(std::move(task)));
    EXPECT_EQ(web.requestCount(), 1u);
}

TEST_F(InternetCheckerTest, DefaultsComeFromTheConfiguration) {
    // Must be in place before the checker is built, which gets no addresses of its own here.
    ScopedConfig config(sync.origin(), {}, web.origin());
    sync.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 500); });
    web.setFallback([](const FakeRequest &) { return FakeReply::json("{}", 200); });
    InternetChecker checker;
    EXPECT_TRUE(vel::test::waitFor(checker.hasConnection()));
    EXPECT_EQ(sync.requests().at(0).path, "/");
    EXPECT_EQ(web.requestCount(), 1u);
}

} // namespace
