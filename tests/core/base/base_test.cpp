/*
 * Checks the basic services that other code builds on: a locator that takes one registration per
 * type, configuration that yields an address just when its parts pass strict rules, and timers
 * that run on either fake or real time. The configuration tests are tables of input and expected
 * presence, each row tried on a fresh object. The timer tests move a fake clock by hand and read
 * what has fired, and the last one waits on the real event loop.
 */
#include "core/config/app_config.h"
#include "core/errors/errors.h"
#include "core/locator/service_locator.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
// Services are registered and looked up under this base type, so the lookup key is the interface
// and not the class behind it.
struct Greeter {
    virtual ~Greeter() = default;
    virtual QString hello() const = 0;
};
struct English : Greeter {
    QString hello() const override { return "hello"; }
};
struct Other {};
} // namespace

TEST(ServiceLocator, SingleAndLazyRegistrationsAreWriteOnce) {
    ServiceLocator l;
    EXPECT_FALSE(l.isRegistered<Greeter>());
    EXPECT_THROW(l.get<Greeter>(), NotFoundError);
    l.registerSingleton<Greeter>(std::make_shared<English>());
    EXPECT_EQ(l.get<Greeter>()->hello(), "hello");
    // The same implementation class is offered again and still refused: a second registration
    // throws instead of replacing the first.
    EXPECT_THROW(l.registerSingleton<Greeter>(std::make_shared<English>()), StateError);

    int built = 0;
    // The factory counts its calls: 0 after registration, then 1 after two lookups, which must
    // return the same pointer.
    l.registerLazySingleton<Other>([&] {
        ++built;
        return std::make_shared<Other>();
    });
    EXPECT_EQ(built, 0);
    auto a = l.get<Other>();
    auto b = l.get<Other>();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(a, b);
}

TEST(AppConfig, PushOriginNeedsHttpsSyncOnConfiguredHostAndPlainOrigin) {
    struct Case {
        QString syncUrl, pushOrigin;
        bool present;
    };
    const QString host = "sync.velora.test";
    const std::vector<Case> cases{
            {"https://sync.velora.test/ver2/api.ashx?action=", "https://push.velora.test", true},
            {"https://sync.velora.test/ver2/api.ashx?action=", "https://push.velora.test/", true},
            {"http://sync.velora.test/ver2/api.ashx?action=", "https://push.velora.test", false},
            {"https://sync.velora.test:8443/ver2/api.ashx?action=", "https://push.velora.test", false},
            {"https://other.test/ver2/api.ashx?action=", "https://push.velora.test", false},
            {"https://sync.velora.test/ver2/api.ashx?action=", "http://push.velora.test", false},
            {"https://sync.velora.test/ver2/api.ashx?action=", "https://u:p@push.velora.test", false},
            {"https://sync.velora.test/ver2/api.ashx?action=", "https://push.velora.test/hub", false},
            {"https://sync.velora.test/ver2/api.ashx?action=", "https://push.velora.test?x=1", false},
            {"https://sync.velora.test/ver2/api.ashx?action=", "", false},
            // A server on this computer, set explicitly: http is enough there, and only there.
            {"http://127.0.0.1:18765/ver2/api.ashx?action=", "http://127.0.0.1:18765", true},
            {"http://localhost:18765/ver2/api.ashx?action=", "http://localhost:18765/", true},
            {"http://127.0.0.1:18765/ver2/api.ashx?action=", "http://push.velora.test", false},
            {"http://127.0.0.1:18765/ver2/api.ashx?action=", "http://127.0.0.1:18765/hub", false},
            {"http://127.0.0.1:18765/ver2/api.ashx?action=", "", false},
            {"https://sync.velora.test/ver2/api.ashx?action=", "http://127.0.0.1:18765", false},
    };
    for (const auto &c : cases) {
        AppConfig cfg;
        cfg.syncHost = host;
        cfg.syncUrl = c.syncUrl;
        cfg.pushOriginText = c.pushOrigin;
        // An origin may end in a bare slash, but a path, a query or user info makes the result
        // empty, as does port 8443 on the sync side.
        EXPECT_EQ(cfg.pushOrigin().has_value(), c.present)
                << c.syncUrl.toStdString() << " " << c.pushOrigin.toStdString();
    }
    AppConfig cfg;
    // The action name is appended as it is, so the URL has to end in "action="; the origin keeps
    // just scheme and host.
    cfg.syncUrl = "https://sync.velora.test/ver2/api.ashx?action=";
    EXPECT_EQ(cfg.actionUrl("ProcessAll"), "https://sync.velora.test/ver2/api.ashx?action=ProcessAll");
    EXPECT_EQ(cfg.syncOrigin(), "https://sync.velora.test");
}

TEST(AppConfig, PresenceEndpointIsTlsOrOnThisComputer) {
    // The scheme must be a WebSocket one: wss works for a remote host, ws just for loopback, and
    // https is refused. The final slash is optional, but "/x" is not accepted.
    const std::vector<std::pair<QString, bool>> cases{
            {"wss://presence.velora.test/", true},     {"wss://presence.velora.test", true},
            {"ws://presence.velora.test/", false},     {"ws://127.0.0.1:18765/", true},
            {"ws://localhost:18765", true},            {"wss://presence.velora.test/x", false},
            {"https://presence.velora.test/", false},  {"wss://u:p@presence.velora.test/", false},
            {"", false},
    };
    for (const auto &[url, present] : cases) {
        AppConfig cfg;
        cfg.presenceUrl = url;
        EXPECT_EQ(cfg.presenceEndpoint().has_value(), present) << url.toStdString();
    }
}

TEST(AppConfig, EnvironmentOverridesFiles) {
    // The variable must be set before load() and is removed right after it, so that later tests in
    // this process don't read it. The sync URL is expected to follow from the overridden host.
    qputenv("VELORA_SYNC_HOST", "env.velora.test");
    const AppConfig c = AppConfig::load();
    qunsetenv("VELORA_SYNC_HOST");
    EXPECT_EQ(c.syncHost, "env.velora.test");
    EXPECT_EQ(c.syncUrl, "https://env.velora.test/ver2/api.ashx?action=");
}

TEST(TimerSource, FakeTimersFireInDueOrderAndDelayResumes) {
    test::ScopedFakeTime time;
    std::vector<int> fired;
    auto a = TimerSource::instance().singleShot(300, [&] { fired.push_back(3); });
    auto b = TimerSource::instance().singleShot(100, [&] { fired.push_back(1); });
    auto c = TimerSource::instance().singleShot(200, [&] { fired.push_back(2); });
    // Cancelled before its 200 ms are up, so 2 must not appear in the list.
    c->cancel();
    const qint64 start = Clock::instance().currentMSecsSinceEpoch();
    // At 250 just the 100 ms timer has fired; 100 more makes 350, which passes 300 and adds 3. The
    // clock moves by the same amount as the timers.
    time.timers.advance(250);
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_EQ(Clock::instance().currentMSecsSinceEpoch() - start, 250);
    time.timers.advance(100);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));

    bool resumed = false;
    // The lambda is named: a coroutine reads its captures through the closure, which must outlive it.
    auto waitASecond = [&]() -> QCoro::Task<> {
        co_await TimerSource::instance().delay(1000);
        resumed = true;
    };
    // A QCoro task starts running at the call, so the delay counts from here: 999 ms leaves it
    // suspended and one more resumes it.
    auto task = waitASecond();
    time.timers.advance(999);
    EXPECT_FALSE(resumed);
    time.timers.advance(1);
    EXPECT_TRUE(resumed);
}

TEST(TimerSource, SystemDelayResumesOnTheLoop) {
    bool done = false;
    // No fake time is installed here, so the delay needs a running loop, which waitFor provides.
    // The unnamed closure lives until the end of this full expression, and so outlasts the
    // coroutine.
    test::waitFor([&]() -> QCoro::Task<> {
        co_await TimerSource::instance().delay(5);
        done = true;
    }());
    EXPECT_TRUE(done);
}
