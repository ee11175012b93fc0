/*
 * Runs push-token registration through UserNotificationServiceImpl and checks two results: which
 * requests reach a fake HTTP server, and how many diagnostic reports land in the captured log. The
 * fixture points the process-wide AppConfig at that server before each test. Tests inject the
 * token and the alternative-push flag through Dependencies, wait for the coroutine to finish, then
 * read the recorded requests and count log lines. A report can be written a turn of the event loop
 * later than the call returns, so counts are taken after waitUntil or processEvents.
 */
#include "core/config/app_config.h"
#include "core/http_client/dio_client.h"
#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "data/services/user_notification_service/user_notification_service_impl.h"
#include "data/services/user_service/user_service.h"
#include "log_capture.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vel;

namespace {

const QString kUid = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

struct PushTokenTest : ::testing::Test {
    test::TempEnv env;
    test::FakeHttpServer server;
    test::LogCapture log;
    // Runs before the server stops: finished clients' connections close first.
    struct Flush {
        // Members are destroyed in reverse order, so flush must stay the last one: the server and
        // the log still exist here. Objects given to deleteLater normally wait for the event loop,
        // which no longer runs at this point, so their deletion is delivered by hand.
        ~Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } flush;

    void SetUp() override {
        AppConfig config;
        // The register request arrives on this same server under another path, so its address
        // follows from this one. Setting it before each test also undoes the unreachable address
        // that the last test leaves in the shared config.
        config.syncUrl = server.url(QStringLiteral("/api/sync.ashx?action="));
        AppConfig::setCurrent(config);
        InspectorService::setPosterForTests(nullptr);
        server.route("/pushing/iostoken.ashx", [](const test::FakeRequest &) { return test::FakeReply::json("{}"); });
    }

    // Reports published under the registration's tag.
    int published() const {
        // A message counts when it starts with the tag and "id="; the same text further inside a
        // message does not.
        int n = 0;
        for (const QString &m : log.messages()) n += m.startsWith(QStringLiteral("[PUSH_DIAGNOSTIC] id=")) ? 1 : 0;
        return n;
    }

    static std::unique_ptr<UserNotificationServiceImpl> withToken(std::optional<QString> token,
                                                                  bool alternative = false) {
        UserNotificationServiceImpl::Dependencies deps;
        deps.usesAlternativePush = [alternative] { return alternative; };
        // The token is captured by value because the source is called after withToken has
        // returned. A coroutine lambda reads its captures from the lambda object, so that object
        // has to outlive the running coroutine.
        deps.tokenSource = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        return std::make_unique<UserNotificationServiceImpl>(std::move(deps));
    }
};

// Here no push service hands out tokens: a registration sends nothing and publishes one report
// that says so; a caller's own report is filled and nothing is published.
TEST_F(PushTokenTest, WithoutATokenNothingIsSentAndOneReportSaysWhy) {
    UserNotificationServiceImpl service;
    // The first call has an empty account and the second a filled one; together they may yield one
    // report, not two.
    test::waitFor(service.registerPlatformToken(QString(), QStringLiteral("S"), DiagnosticSource::authorization));
    test::waitFor(service.registerPlatformToken(QStringLiteral("me@example.com"), QStringLiteral("S"),
                                                DiagnosticSource::authorization, {}, {}, kUid));
    ASSERT_TRUE(test::waitUntil([&] { return published() >= 1; }));
    EXPECT_EQ(published(), 1);
    EXPECT_TRUE(server.requests().empty());

    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    auto timing = std::make_shared<SyncTimingLogger>();
    test::waitFor(service.registerPlatformToken(QStringLiteral("me@example.com"), QStringLiteral("S"),
                                                DiagnosticSource::sessionRenewal, report, timing,
                                                QStringLiteral("not-a-uid")));
    ASSERT_EQ(report->findings.size(), 1u);
    EXPECT_EQ(report->findings[0].site, QStringLiteral("UserNotificationService.registerPlatformToken.token"));
    EXPECT_EQ(report->findings[0].problem, DiagnosticProblem::tokenUnavailable);
    EXPECT_EQ(report->findings[0].consequence, DiagnosticConsequence::requestNotCompleted);
    EXPECT_EQ(report->pushProvider, QStringLiteral("FCM_iOS"));
    EXPECT_EQ(report->pushTokenReceived, false);
    // Both an unset uid and an empty one pass; what must not happen is that "not-a-uid" is kept.
    EXPECT_FALSE(report->userUid.has_value() && !report->userUid->isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(published(), 1);
}

// With a token the register request carries the account, session and system; "firm" only on a
// device that uses the alternative push service. A clean registration publishes nothing.
TEST_F(PushTokenTest, ATokenIsRegisteredWithItsFormFields) {
    // Each registration is finished before the next starts, so sent[0] is the plain device and
    // sent[1] the alternative one.
    for (const bool alternative : {false, true}) {
        auto service = withToken(QStringLiteral("TOKEN-1"), alternative);
        test::waitFor(service->registerPlatformToken(QStringLiteral("me@example.com"), QStringLiteral("SESSION"),
                                                     DiagnosticSource::authorization, {}, {}, kUid));
    }
    const auto sent = server.requestsFor("/pushing/iostoken.ashx");
    ASSERT_EQ(sent.size(), 2u);
    const QUrlQuery plain(QString::fromStdString(sent[0].body)), alternative(QString::fromStdString(sent[1].body));
    EXPECT_EQ(plain.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("me@example.com"));
    EXPECT_EQ(plain.queryItemValue(QStringLiteral("token")), QStringLiteral("TOKEN-1"));
    EXPECT_EQ(plain.queryItemValue(QStringLiteral("session")), QStringLiteral("SESSION"));
    EXPECT_EQ(plain.queryItemValue(QStringLiteral("system")), QString::fromLatin1(kClientSystemName));
    EXPECT_FALSE(plain.hasQueryItem(QStringLiteral("firm")));
    EXPECT_EQ(alternative.queryItemValue(QStringLiteral("firm")), QStringLiteral("hms"));
    const auto agent = sent[0].headers.find("user-agent");
    ASSERT_NE(agent, sent[0].headers.end());
    EXPECT_TRUE(QString::fromStdString(agent->second)
                        .startsWith(QString::fromLatin1(kClientSystemName) + QLatin1Char('_')));
    QCoreApplication::processEvents();
    EXPECT_EQ(published(), 0);
}

// A server that cannot be reached: after the client's retries (on the fake timers) the failure
// reaches the caller, and the report with it was published.
TEST_F(PushTokenTest, ATransportFailureIsPublishedAndPassedOn) {
    // Declared before the service, so the fake timers are in place when the client starts its
    // first wait and are still there when the service is destroyed.
    test::ScopedFakeTime time;
    AppConfig config;
    config.syncUrl = QStringLiteral("http://127.0.0.1:1/api/sync.ashx?action=");
    AppConfig::setCurrent(config);
    auto service = withToken(QStringLiteral("TOKEN-1"));
    bool done = false, failed = false;
    // The lambda needs a name: its coroutine reaches the captured references through the lambda
    // object, and a temporary one would be gone after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            auto registered = service->registerPlatformToken(QStringLiteral("me@example.com"), QStringLiteral("S"),
                                                             DiagnosticSource::authorization);
            co_await std::move(registered);
        } catch (...) {
            failed = true;
        }
        done = true;
    };
    auto task = run();
    // Sockets need the real event loop while retry delays need the fake clock, so each round
    // serves both: the wait, whose condition never holds, runs the loop, then the timers move on
    // by 1000. The bound of 200 rounds turns a hang into a failed check of done.
    for (int i = 0; i < 200 && !done; ++i) {
        test::waitUntil([] { return false; }, 10);
        time.timers.advance(1000);
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(failed);
    // The report's lines are written a turn of the loop after the failure has reached the caller.
    EXPECT_TRUE(test::waitUntil([&] { return published() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(published(), 1);
}

} // namespace
