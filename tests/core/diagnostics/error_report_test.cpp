/*
 * Follows errors and diagnostic reports from their creation to the readable text, the log and a
 * local HTTP server that stands in for the report endpoint. The fixture swaps process-wide state
 * (endpoints, platform data, the poster, cached device info, the locator) before a test and
 * restores or clears it afterwards, so a test that changes more of it must undo that too. Posting
 * and chunked logging go on in the background, so tests poll for their results before checking
 * them. Expected texts are spelled out in full, which makes wording, line order and section order
 * part of what is checked.
 */
#include "core/http_client/http_types.h"
#include "core/locator/service_locator.h"
#include "core/async/async.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/diagnostics/error_inspector.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "log_capture.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vel;

namespace {

// Members are built in this order before SetUp runs and destroyed in reverse after TearDown, so
// the server already has its address when the endpoints are set, and the temporary environment
// outlives the rest.
struct ErrorReportTest : ::testing::Test {
    test::TempEnv env;
    test::ScopedFakeTime time;
    test::FakeHttpServer server;
    test::LogCapture log;

    void SetUp() override {
        // Reports must go to the local server; its request count is what the tests use to tell
        // whether one was sent.
        DiagnosticEndpoints::setCurrentForTests(DiagnosticEndpoints{server.url(QStringLiteral("/report")),
                                                                    server.url(QStringLiteral("/report-debug"))});
        // Fixed values that the expected texts repeat: version "2.4.1" and build "118" appear
        // there as "2.4.1(118)".
        DiagnosticPlatform p;
        p.packageInfo = [] {
            return std::optional<PackageInfo>(PackageInfo{QStringLiteral("2.4.1"), QStringLiteral("118")});
        };
        p.deviceInfo = [] {
            return std::optional<DeviceInfo>(
                    DeviceInfo{QStringLiteral("Test PC"), QStringLiteral("Windows 10.0.22631")});
        };
        p.signedInLogin = [] { return std::optional<QString>(QStringLiteral("anna@example.com")); };
        DiagnosticPlatform::setCurrent(p);
        InspectorService::setPosterForTests(nullptr);
        // Device info is kept for the whole process once captured, so without this reset a test
        // could see the values of the one before it.
        ErrorInspector::resetDeviceInfoForTests();
    }
    void TearDown() override {
        DiagnosticEndpoints::setCurrentForTests(std::nullopt);
        DiagnosticPlatform::setCurrent(DiagnosticPlatform::systemDefault());
        InspectorService::setPosterForTests(nullptr);
        // Objects waiting in deleteLater() are destroyed now, while the fixture's server and log
        // still exist; no event loop runs after this to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        locator().resetForTests();
    }
    // Computed from the fake clock's time, so the expected texts hold whatever zone the machine is
    // in.
    QString offset() const { return diagnosticTimeZoneOffset(time.clock.now()); }
};

} // namespace

TEST(ErrorInspectorText, ImportantStackTrace) {
    // Eleven lines, of which five survive: system library and header frames, the blank line and
    // the suspension mark are dropped. Frame #8 comes from src/ as well but is cut, because #0,
    // #2, #4, #5 and #7 already make five.
    const QString stack = QStringLiteral("#0 src/a.cpp:1:1\n"
                                         "#1 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6\n"
                                         "\n"
                                         "#2 src/b.cpp:2:2\n"
                                         "<asynchronous suspension>\n"
                                         "#3 /usr/include/c++/12/bits/std_function.h:290\n"
                                         "#4 src/c.cpp:3:3\n"
                                         "#5 src/d.cpp:4:4\n"
                                         "#6 /lib/x86_64-linux-gnu/libc.so.6\n"
                                         "#7 src/e.cpp:5:5\n"
                                         "#8 src/f.cpp:6:6");
    EXPECT_EQ(
            ErrorInspector::extractImportantStackTrace(stack),
            QStringLiteral("#0 src/a.cpp:1:1\n#2 src/b.cpp:2:2\n#4 src/c.cpp:3:3\n#5 src/d.cpp:4:4\n#7 src/e.cpp:5:5"));
    // The text "null" stands for a missing trace and passes through unchanged.
    EXPECT_EQ(ErrorInspector::extractImportantStackTrace(QStringLiteral("null")), QStringLiteral("null"));
    EXPECT_EQ(diagnosticTimeZoneOffset(QDateTime(QDate(2025, 3, 7), QTime(10, 0), QTimeZone(3 * 3600))),
              QStringLiteral("+0300"));
    // The sign covers hours and minutes together: -(10800 + 1800) seconds is 3 h 30 min behind
    // UTC, written -0330.
    EXPECT_EQ(diagnosticTimeZoneOffset(QDateTime(QDate(2025, 3, 7), QTime(10, 0), QTimeZone(-(3 * 3600 + 1800)))),
              QStringLiteral("-0330"));
}

TEST_F(ErrorReportTest, ReadableTextWithDeviceData) {
    // The ❌ marks around the description are stripped in the output, and the null stack leaves out
    // the whole stack section.
    const ErrorInspector e(QStringLiteral("❌ Error with auth [AuthBloc]❌"), QStringLiteral("LONG_INITIALIZATION"),
                           QString());
    EXPECT_EQ(e.toReadableFormatNow(),
              QStringLiteral("❌ Error: LONG_INITIALIZATION\n"
                             "📝 Description:\n"
                             " Error with auth [AuthBloc]\n"
                             "📱 Device Info:\n"
                             "App Version: 2.4.1(118)\n"
                             "TimeZone: ") +
                      offset() +
                      QStringLiteral("\n"
                                     "Email: anna@example.com\n"
                                     "Model: Test PC\n"
                                     "System: Windows 10.0.22631\n"
                                     "Physical Device: null\n"));

    // A platform with no callbacks set. The values read for the previous text must not linger: the
    // missing fields print as "null" and the system falls back to "windows". An empty description
    // drops its section, while a stack of "null" keeps its own.
    DiagnosticPlatform bare;
    DiagnosticPlatform::setCurrent(bare);
    const ErrorInspector f(QString(), QStringLiteral("boom"), QStringLiteral("null"));
    EXPECT_EQ(f.toReadableFormatNow(),
              QStringLiteral("❌ Error: boom\n📚 Stack Trace:\nnull\n📱 Device Info:\nApp Version: null\nTimeZone: ") +
                      offset() +
                      QStringLiteral("\nEmail: null\nModel: null\nSystem: windows\nPhysical Device: null\n"));
}

TEST_F(ErrorReportTest, LogErrorPostsTheMaskedTextAndDrops519) {
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 200); });
    // The exception text is JSON holding a secret and a login: the password's value must be masked
    // before posting, while the login stays readable. The call isn't awaited, hence the polling
    // for the request below.
    inspectorCatcher(QStringLiteral("Error with sign-in [AuthBloc]"),
                     std::make_exception_ptr(std::runtime_error("{\"password\":\"hunter2\",\"login\":\"anna\"}")));
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
    const auto body = nlohmann::json::parse(server.requests().front().body);
    const QString message = QString::fromStdString(body["message"].get<std::string>());
    EXPECT_TRUE(message.contains(QStringLiteral("📚 Stack Trace:\nnull\n")));
    EXPECT_FALSE(message.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(message.contains(QStringLiteral("anna")));
    EXPECT_TRUE(log.contains(QStringLiteral("Using readable format for response: ")));

    // Cleared so that the emptiness check below covers just the 519 error, which must leave
    // neither a request nor a log line.
    log.clear();
    test::waitFor(InspectorService::logError(
            ErrorInspector(QStringLiteral("d"), QStringLiteral("HttpError: The status code of 519 was returned"), {})));
    // Gives a wrongly sent request time to arrive; the count must still be 1, from the first post.
    test::pump(20);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(log.messages().isEmpty());

    // The same route now answers 500: a failed post ends as a log line.
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 500); });
    test::waitFor(InspectorService::logError(ErrorInspector(QStringLiteral("d"), QStringLiteral("x"), {})));
    EXPECT_TRUE(log.contains(QStringLiteral("Error while logging error ")));
}

TEST_F(ErrorReportTest, HttpClientErrorsAreClassifiedWithTheirRequest) {
    auto request = std::make_shared<HttpRequest>();
    request->method = QStringLiteral("POST");
    request->url = QStringLiteral("https://sync.example.com/ver2/api.ashx?action=PutAll");
    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    // The failure carries its own request id, 2, which the finding must keep so that a later
    // recovery can be matched to it.
    report->recordHttpFailure(
            HttpRequestError(HttpErrorKind::ConnectionTimeout, QStringLiteral("slow"), request),
            HttpFailureRecord{QStringLiteral("DioRetryInterceptor.httpAttempt"), 2, std::nullopt, std::nullopt});
    ASSERT_EQ(report->findings.size(), 1u);
    // A reference into the report's vector, valid as long as no finding is added.
    const auto &f = report->findings[0];
    EXPECT_EQ(f.problem, DiagnosticProblem::connectionTimeout);
    EXPECT_EQ(f.httpErrorKind, DiagnosticHttpErrorKind::connectionTimeout);
    // Host and query are left out: "?action=PutAll" doesn't reach the finding.
    EXPECT_EQ(f.path, QStringLiteral("/ver2/api.ashx"));
    EXPECT_EQ(f.method, QStringLiteral("POST"));
    EXPECT_EQ(f.httpRequestId, 2);
    EXPECT_FALSE(f.responseType);
    EXPECT_EQ(f.work, DiagnosticWork::request);
    // Ids are handed out from a counter of their own, so the first is 1 even though a failure with
    // id 2 is already recorded.
    EXPECT_EQ(report->nextHttpRequestId(), 1);
    // Recovery is recorded by request id, and the report, not the finding, is asked about it.
    report->markHttpRecovered(2);
    EXPECT_TRUE(report->isRecoveredHttpFinding(f));
    EXPECT_TRUE(f.toReadableFormat().contains(QStringLiteral("Тип HttpRequestError: connectionTimeout")));
}

TEST_F(ErrorReportTest, PublicationWritesChunksAndStoresTheReport) {
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 204); });
    auto delivery =
            std::make_shared<DiagnosticDelivery>(std::make_shared<DiagnosticOutbox>(env.path(QStringLiteral("db"))));
    // Publishing finds the delivery through the locator; the second half of the test shows what
    // happens when none is registered.
    locator().registerSingleton<DiagnosticDelivery>(delivery);

    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    report->outcome = DiagnosticOutcome::error;
    // Seventy steps make the text too long for one log record, so it has to be split into at least
    // three.
    for (int i = 0; i < 70; ++i) {
        DiagnosticTimingStep s;
        s.name = QStringLiteral("step%1").arg(i);
        s.label = s.name;
        report->timingSteps.push_back(s);
    }
    test::waitFor(InspectorService::publishDiagnosticReport(report, QStringLiteral("SYNC_DIAGNOSTIC")));
    const QString head = QStringLiteral("[SYNC_DIAGNOSTIC] id=") + report->id + QLatin1Char('\n');
    // Each call filters the log anew, because chunks may still be arriving. They are recognised by
    // the head line with the report id, which is repeated at the start of a chunk.
    const auto chunks = [&] {
        std::vector<LogRecord> out;
        for (const auto &r : log.records())
            if (r.message.startsWith(head)) out.push_back(r);
        return out;
    };
    ASSERT_TRUE(test::waitUntil([&] { return chunks().size() >= 3; }));
    for (const auto &c : chunks()) EXPECT_EQ(c.level, LogLevel::Error);
    EXPECT_TRUE(chunks().back().message.contains(QStringLiteral("Все HTTP-попытки:")));
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_FALSE(log.contains(QStringLiteral("enqueue_failed_or_timed_out")));
    // Stopped before the locator lets go of it, and while the database directory still exists.
    test::waitFor(delivery->stop());

    // A partial report is written at warning level; without a delivery it stays in the log only.
    locator().resetForTests();
    log.clear();
    auto partial = DiagnosticReport::create(DiagnosticOperation::pushToken);
    partial->outcome = DiagnosticOutcome::partial;
    test::waitFor(InspectorService::publishDiagnosticReport(partial, QStringLiteral("PUSH_DIAGNOSTIC")));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("[PUSH_DIAGNOSTIC] id=")); }));
    // The wait above guarantees at least one match, so this loop can't pass by finding nothing.
    for (const auto &r : log.records())
        if (r.message.startsWith(QStringLiteral("[PUSH_DIAGNOSTIC] id="))) {
            EXPECT_EQ(r.level, LogLevel::Warning);
        }
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_DELIVERY] enqueue_unavailable")));
}

TEST_F(ErrorReportTest, WithinGivesUpAfterItsLimitAndTheTaskGoesOn) {
    bool finished = false;
    // The flag is a parameter and not a capture: parameters are kept in the coroutine's frame, so
    // the task doesn't depend on the closure.
    auto slow = [](bool &done) -> QCoro::Task<bool> {
        co_await TimerSource::instance().delay(2000);
        done = true;
        co_return true;
    };
    // The outer optional tells whether the wait has ended, the inner one whether the task gave its
    // value in time.
    std::optional<std::optional<bool>> result;
    auto runner = [](QCoro::Task<bool> t, std::optional<std::optional<bool>> &out) -> QCoro::Task<> {
        out = co_await async::within(std::move(t), 1000);
    }(slow(finished), result);
    // At 999 ms nothing is set; at 1000 the outer optional is filled and the inner one is empty.
    // Another 1000 reaches the task's own 2000 ms, and it finishes although nobody waits for its
    // value any more.
    time.timers.advance(999);
    EXPECT_FALSE(result);
    time.timers.advance(1);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    time.timers.advance(1000);
    EXPECT_TRUE(finished);
}

TEST_F(ErrorReportTest, DeviceInfoIsReadOncePerProcess) {
    auto report = DiagnosticReport::create(DiagnosticOperation::pushToken);
    report->captureDeviceInfo();
    EXPECT_EQ(report->deviceInfo.appVersion, QStringLiteral("2.4.1(118)"));
    // The platform does offer a model, "Test PC", but this capture leaves it unset, so the text at
    // the end reports the device as not received.
    EXPECT_FALSE(report->deviceInfo.deviceModel);
    // With the platform emptied, the version seen by the second report can just come from the
    // first capture.
    DiagnosticPlatform::setCurrent(DiagnosticPlatform{});
    auto later = DiagnosticReport::create(DiagnosticOperation::pushToken);
    later->captureDeviceInfo();
    EXPECT_EQ(later->deviceInfo.appVersion, QStringLiteral("2.4.1(118)"));
    EXPECT_TRUE(
            later->deviceInfo.toReadableFormat().endsWith(QStringLiteral("устройство: не получено · ОС: не получено")));
}
