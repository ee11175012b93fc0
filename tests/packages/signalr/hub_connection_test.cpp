// The hub client against the loopback hub: negotiation, handshake, invocations both ways,
// framing, keep-alive and the ways a connection ends, with time-outs on fake timers.

#include "signalr/hub_connection.h"
#include "signalr/hub_protocol.h"
#include "support/fake_clock.h"
#include "support/fake_hub.h"
#include "support/wait.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using signalr::HubConnection;
using signalr::HubConnectionOptions;
using signalr::HubError;
using signalr::HubState;
using signalr::Json;
using vel::test::FakeHub;
using vel::test::waitUntil;

class HubConnectionTest : public ::testing::Test {
protected:
    std::unique_ptr<HubConnection> makeConnection(const QString &session = QStringLiteral("abc")) {
        QUrl url = hub.origin();
        url.setPath(QStringLiteral("/synchub"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("session_id"), session);
        url.setQuery(q);
        HubConnectionOptions o;
        o.url = url;
        o.httpTimeoutMs = 15000;
        return std::make_unique<HubConnection>(o);
    }
    // Starts the connection; the failure's text, or none.
    std::optional<std::string> startFailure(HubConnection &c) {
        try {
            vel::test::waitFor(c.start());
            return std::nullopt;
        } catch (const HubError &e) {
            return std::string(e.what());
        }
    }

    vel::test::ScopedFakeTime time;
    FakeHub hub;
};

TEST_F(HubConnectionTest, NegotiatesHandshakesAndCarriesInvocationsBothWays) {
    auto c = makeConnection(QStringLiteral("0f1e2d3c-0000-4000-8000-00000000abcd"));
    std::vector<Json> calls;
    c->on(QStringLiteral("ReceiveMessage"), [&](const Json &args) { calls.push_back(args); });
    ASSERT_EQ(startFailure(*c), std::nullopt);
    EXPECT_EQ(c->state(), HubState::Connected);
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));

    // The negotiation keeps the hub's query and asks for version 1; the socket carries the token.
    ASSERT_EQ(hub.negotiateUrls().size(), 1);
    const QUrlQuery negotiate(hub.negotiateUrls().front());
    EXPECT_EQ(hub.negotiateUrls().front().path(), QStringLiteral("/synchub/negotiate"));
    EXPECT_EQ(negotiate.queryItemValue(QStringLiteral("negotiateVersion")), QStringLiteral("1"));
    EXPECT_EQ(negotiate.queryItemValue(QStringLiteral("session_id")),
              QStringLiteral("0f1e2d3c-0000-4000-8000-00000000abcd"));
    const QUrlQuery socket(hub.socketUrls().front());
    EXPECT_EQ(socket.queryItemValue(QStringLiteral("session_id")),
              QStringLiteral("0f1e2d3c-0000-4000-8000-00000000abcd"));
    EXPECT_FALSE(socket.queryItemValue(QStringLiteral("id")).isEmpty());
    EXPECT_FALSE(c->connectionId().isEmpty());

    // Server to client: method names match without regard to case; two records in one frame and
    // one record split over two frames all arrive whole.
    EXPECT_EQ(hub.invoke(QStringLiteral("receivemessage"), Json::array({"one"})), 1);
    hub.sendRaw(QStringLiteral("{\"type\":1,\"target\":\"ReceiveMessage\",\"arguments\":[\"two\"]}\x1e"
                               "{\"type\":6}\x1e{\"type\":1,\"target\":\"ReceiveMessage\",\"argu"));
    hub.sendRaw(QStringLiteral("ments\":[\"three\",3]}\x1e"));
    hub.invoke(QStringLiteral("OtherMethod"), Json::array({"ignored"}));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 3; }));

    // A server invocation that waits for a result gets an error completion, whether a handler
    // took the call or none was there; the handler still runs.
    hub.sendRaw(QStringLiteral("{\"type\":1,\"invocationId\":\"7\",\"target\":\"ReceiveMessage\",\"arguments\":[\"four\"]}\x1e"
                               "{\"type\":1,\"invocationId\":\"8\",\"target\":\"Unknown\",\"arguments\":[]}\x1e"));
    ASSERT_TRUE(waitUntil([&] { return hub.received().size() == 2; }));
    for (const char *id : {"7", "8"}) {
        SCOPED_TRACE(id);
        const Json completion = hub.received()[id[0] == '7' ? 0 : 1];
        EXPECT_EQ(completion.value("type", 0), 3);
        EXPECT_EQ(completion.value("invocationId", std::string()), id);
        EXPECT_EQ(completion.value("error", std::string()), "Client didn't provide a result.");
        EXPECT_FALSE(completion.contains("result"));
    }
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3], Json::array({"four"}));
    hub.clearReceived();
    EXPECT_EQ(calls[0], Json::array({"one"}));
    EXPECT_EQ(calls[1], Json::array({"two"}));
    EXPECT_EQ(calls[2], Json::array({"three", 3}));

    // Client to server: an invocation waits for its completion; an error completion fails it.
    hub.setInvocationAnswer([](const QString &target, const Json &args) -> Json {
        if (target == QLatin1String("Fail")) throw std::runtime_error("no such method");
        return args.at(0).get<int>() + 1;
    });
    EXPECT_EQ(vel::test::waitFor(c->invoke(QStringLiteral("Add"), Json::array({41}))), Json(42));
    EXPECT_THROW(vel::test::waitFor(c->invoke(QStringLiteral("Fail"))), HubError);
    EXPECT_TRUE(c->send(QStringLiteral("Note"), Json::array({"x"})));
    ASSERT_TRUE(waitUntil([&] { return hub.received().size() == 3; }));
    const Json note = hub.received().back();
    EXPECT_EQ(note.value("target", std::string()), "Note");
    EXPECT_FALSE(note.contains("invocationId")) << "a send expects no completion";

    vel::test::waitFor(c->stop());
    EXPECT_EQ(c->state(), HubState::Disconnected);
}

TEST_F(HubConnectionTest, AStartThatCannotCompleteFailsAndLeavesTheConnectionStartable) {
    struct Case {
        const char *name;
        std::function<void(FakeHub &)> fault;
        std::string reason;
    };
    const std::vector<Case> cases = {
            {"negotiation refused", [](FakeHub &h) { h.failNegotiate(1, 500); }, "status 500"},
            {"handshake refused", [](FakeHub &h) { h.refuseHandshake(1, QStringLiteral("version")); },
             "refused the handshake: version"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        k.fault(hub);
        auto c = makeConnection();
        const auto failure = startFailure(*c);
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find(k.reason), std::string::npos) << *failure;
        EXPECT_EQ(c->state(), HubState::Disconnected);
        EXPECT_EQ(startFailure(*c), std::nullopt) << "the next start succeeds";
        vel::test::waitFor(c->stop());
    }

    // A hub that never answers the handshake: the time-out runs on the fake timers.
    hub.holdHandshakes(true);
    auto c = makeConnection();
    std::optional<std::string> failure;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await c->start();
        } catch (const HubError &e) {
            failure = e.what();
        }
        done = true;
    };
    auto runner = body();
    ASSERT_TRUE(waitUntil([&] { return hub.socketUrls().size() == 3; }));
    vel::test::pump(20);
    EXPECT_FALSE(done);
    // The handshake's timer is armed once the socket is open, which a busy machine may not have
    // reached yet: time goes on in steps until the start gives up.
    for (int i = 0; i < 60 && !done; ++i) {
        time.timers.advance(1000);
        vel::test::pump(2);
    }
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("handshake in time"), std::string::npos) << *failure;

    // Nobody listening at all.
    HubConnectionOptions o;
    o.url = QUrl(QStringLiteral("http://127.0.0.1:1/synchub"));
    HubConnection nobody(o);
    EXPECT_TRUE(startFailure(nobody));
}

TEST_F(HubConnectionTest, ClosedCallbacksTellWhyAStartedConnectionEnded) {
    struct Case {
        const char *name;
        std::function<void(FakeHub &, HubConnection &)> end;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
            {"server close with an error",
             [](FakeHub &h, HubConnection &) { h.closeAll(QStringLiteral("going away")); }, "going away"},
            {"server close without an error: a normal close", [](FakeHub &h, HubConnection &) { h.closeAll(); },
             std::nullopt},
            {"connection dropped", [](FakeHub &h, HubConnection &) { h.dropAll(); }, "The connection was lost."},
            {"stop", [](FakeHub &, HubConnection &c) { vel::test::waitFor(c.stop()); }, std::nullopt},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto c = makeConnection();
        std::vector<std::optional<QString>> closes;
        c->onClosed([&](const std::optional<QString> &e) { closes.push_back(e); });
        ASSERT_EQ(startFailure(*c), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));
        k.end(hub, *c);
        ASSERT_TRUE(waitUntil([&] { return closes.size() == 1; }));
        EXPECT_EQ(closes.front() ? std::optional<std::string>(closes.front()->toStdString()) : std::nullopt, k.error);
        EXPECT_EQ(c->state(), HubState::Disconnected);
        EXPECT_FALSE(c->send(QStringLiteral("Late")));
        ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 0; }));
    }
}

TEST_F(HubConnectionTest, AnInvocationStillWaitingWhenTheConnectionEndsFails) {
    auto c = makeConnection();
    ASSERT_EQ(startFailure(*c), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));
    std::optional<std::string> failure;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await c->invoke(QStringLiteral("Slow"));
        } catch (const HubError &e) {
            failure = e.what();
        }
        done = true;
    };
    auto runner = body();
    // The hub goes away before it has read the invocation.
    hub.dropAll();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("closed before the invocation completed"), std::string::npos);
}

TEST_F(HubConnectionTest, KeepAlivePingsAnIdleConnectionAndASilentServerTimesOut) {
    auto c = makeConnection();
    std::vector<std::optional<QString>> closes;
    c->onClosed([&](const std::optional<QString> &e) { closes.push_back(e); });
    ASSERT_EQ(startFailure(*c), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));

    time.timers.advance(14999);
    vel::test::pump(20);
    EXPECT_TRUE(hub.received().empty());
    time.timers.advance(1);
    ASSERT_TRUE(waitUntil([&] { return hub.received().size() == 1; }));
    EXPECT_EQ(hub.received().front(), Json({{"type", 6}}));

    // Any message from the server restarts its time-out.
    time.timers.advance(10000);
    hub.sendRaw(QStringLiteral("{\"type\":6}\x1e"));
    vel::test::pump(50);
    time.timers.advance(25000);
    vel::test::pump(20);
    EXPECT_TRUE(closes.empty());
    time.timers.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return closes.size() == 1; }));
    ASSERT_TRUE(closes.front());
    EXPECT_TRUE(closes.front()->contains(QStringLiteral("time-out")));
}

TEST_F(HubConnectionTest, TheServersPingsKeepAQuietConnectionOpen) {
    hub.setPingInterval(20);
    auto c = makeConnection();
    std::vector<std::optional<QString>> closes;
    c->onClosed([&](const std::optional<QString> &e) { closes.push_back(e); });
    ASSERT_EQ(startFailure(*c), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));
    // Two silences near the client's 30 s time-out, each ended by the hub's pings.
    for (int i = 0; i < 2; ++i) {
        time.timers.advance(29000);
        vel::test::pump(100);
    }
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(c->state(), HubState::Connected);
    // Without pings the same silence ends the connection.
    hub.setPingInterval(0);
    vel::test::pump(50);
    time.timers.advance(30001);
    ASSERT_TRUE(waitUntil([&] { return closes.size() == 1; }));
}

} // namespace

TEST(HubProtocol, ANegotiationAnswerNestedPastTheBoundIsRefused) {
    const std::string answer = R"({"connectionId":"c1","negotiateVersion":0,"availableTransports":[])";
    EXPECT_EQ(signalr::parseNegotiateAnswer(answer + "}").connectionId, QStringLiteral("c1"));
    EXPECT_THROW(
            signalr::parseNegotiateAnswer(answer + ",\"x\":" + std::string(600, '[') + std::string(600, ']') + "}"),
            std::invalid_argument);
}
