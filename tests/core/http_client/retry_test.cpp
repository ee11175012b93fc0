/*
 * Drives the client's retry policy from end to end: which failures are repeated, after what wait,
 * how often, and how cancellation cuts in. Each test queues failing replies on a loopback server,
 * starts a post, waits until the failure is seen, and then moves the fake timers by hand to the
 * moment of the retry. The server's delays and the sockets run in real time, so tests pump the
 * event loop between the two clocks. The fixture shares server, timers, log and client. The last
 * tests follow a cancel token that is bound to a scope and not passed with each post.
 */
#include "core/http_client/app_interceptor.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "core/http_client/retry_interceptor.h"
#include "http_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;
using json = nlohmann::ordered_json;

namespace {

QByteArray body() { return gzipCompress(QByteArray(R"({"uid_session":"s"})")); }

// The server gives no answer and drops the connection, which the client reports as a
// ConnectionError.
FakeReply dropped() {
    FakeReply r;
    r.drop = true;
    return r;
}

// The delay passes in real time, not on the fake timers. It holds the answer back while the test
// pushes the client's clock past a limit or cancels.
FakeReply slow(int ms) {
    FakeReply r = FakeReply::json("{}");
    r.delayMs = ms;
    return r;
}

// The retry policy against the loopback server, with time moved by hand: the 2 s and 5 s waits and
// the transport's time-outs all run on the fake timer source.
class RetryTest : public testing::Test {
protected:
    FakeHttpServer server;
    FlushDeferredDeletes flush; // closes the clients' connections before the server stops
    ScopedConfig config{server.origin()};
    // Declared before `client`, so the fake timers are in force when the client is built and are
    // still there when it is destroyed.
    ScopedFakeTime time;
    LogRecorder log;
    DioClient client{{.interceptor = std::make_shared<AppInterceptor>()}};

    void SetUp() override {
        // Whatever has no queued reply gets a 200. A test therefore queues only the failures it
        // wants, and the next attempt succeeds by itself.
        server.setFallback([](const FakeRequest &) { return FakeReply::json(R"({"error_code":0})"); });
    }
    // Waits until the request failed (an error logged, or `failed` true for diagnosed requests,
    // which write no log) and its retry wait is the only timer left.
    void waitForRetryWait(std::function<bool()> failed = {}) {
        // A request in flight has a time-out timer of its own, so one pending timer does not yet
        // mean a retry wait; the failure has to be seen as well. This default is met by any logged
        // error since the test began, so it serves for the first failure only. Later ones need a
        // condition that counts.
        if (!failed) failed = [&] { return log.countContaining(QStringLiteral("ERROR TYPE"), LogLevel::Error) >= 1; };
        ASSERT_TRUE(waitUntil([&] { return failed() && time.timers.pending() == 1; }));
    }
    // Waits until the server holds the request and the client has seen it leave.
    void waitUntilServerHasIt(std::size_t n = 1) {
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= n; }));
        // The server may have the request before the client has handled the news that its bytes
        // are written. Moving the clock in that gap could run into the send limit instead of the
        // receive limit.
        pump(30);
    }
    // The task is consumed, so it has to be moved in. A request that succeeds is noted as a
    // failure and yields Unknown, which no caller expects, so the comparison at the call fails
    // too.
    static HttpErrorKind kindOf(QCoro::Task<HttpResponse> task) {
        try {
            vel::test::waitFor(std::move(task));
        } catch (const HttpRequestError &e) {
            return e.httpKind();
        }
        ADD_FAILURE() << "the request did not fail";
        return HttpErrorKind::Unknown;
    }
};

TEST_F(RetryTest, ConnectionErrorThenSuccessIsRecoveredAfterTwoSeconds) {
    server.enqueue("ProcessAll", dropped());
    auto report = std::make_shared<RecordingReport>();
    auto timing = std::make_shared<RecordingTiming>();
    auto task = client.post(QStringLiteral("ProcessAll"), body(),
                            {.diagnostic = report,
                             .diagnosticTag = QStringLiteral("UserService.processAllRequest.http"),
                             .timingLogger = timing});
    // The condition looks at the report because a diagnosed request writes no error to the log.
    waitForRetryWait([&] { return report->failures.size() == 1; });
    // Stops 1 ms short of the 2 s wait. The pump then gives a retry that started too early real
    // time to reach the server and be counted.
    time.timers.advance(1999);
    pump(20);
    EXPECT_EQ(server.requestCount(), 1u);
    time.timers.advance(1);
    HttpResponse response = vel::test::waitFor(std::move(task));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(response.request->extras.value(QStringLiteral("retryCount")).toInt(), 1);
    // Both attempts belong to one request: an id drawn again for the retry would be 2, as the
    // report counts up on each call.
    EXPECT_EQ(response.request->extras.value(QStringLiteral("velDiagnosticRequestId")).toInt(), 1);
    ASSERT_EQ(report->attempts.size(), 2u);
    EXPECT_EQ(report->attempts[0].attempt, 1);
    // The first attempt ended without an answer, so it has no status.
    EXPECT_FALSE(report->attempts[0].status);
    EXPECT_EQ(report->attempts[1].attempt, 2);
    EXPECT_EQ(report->attempts[1].status, 200);
    EXPECT_EQ(report->attempts[1].responseType, QStringLiteral("Map"));
    EXPECT_EQ(report->attempts[1].contentType, QStringLiteral("application/json"));
    // Read from error_code in the body of the answer.
    EXPECT_EQ(report->attempts[1].apiCode, 0);
    // The path is recorded without its query, so the action does not show here.
    EXPECT_EQ(report->attempts[1].path, QStringLiteral("/ver2/api.ashx"));
    ASSERT_EQ(report->failures.size(), 1u);
    EXPECT_EQ(report->failures[0].first, HttpErrorKind::ConnectionError);
    EXPECT_EQ(report->failures[0].second.site, QStringLiteral("UserService.processAllRequest.http"));
    EXPECT_EQ(report->recovered, std::vector<int>{1});
    const QString tag = QStringLiteral("UserService.processAllRequest.http");
    // Each attempt is a network step of its own under the tag, and the wait between them is a
    // separate waiting step. Every step is completed before the next one starts.
    EXPECT_EQ(timing->events,
              (QStringList{QStringLiteral("start %1 network").arg(tag), QStringLiteral("complete ") + tag,
                           QStringLiteral("start DioRetryInterceptor.retryWait waiting"),
                           QStringLiteral("complete DioRetryInterceptor.retryWait"),
                           QStringLiteral("start %1 network").arg(tag), QStringLiteral("complete ") + tag}));
}

TEST_F(RetryTest, WithoutDiagnosticsTheRetryIsTheSame) {
    server.enqueue("getsessionchanges", dropped());
    auto task = client.post(QStringLiteral("getsessionchanges"), body());
    waitForRetryWait();
    time.timers.advance(2000);
    EXPECT_EQ(vel::test::waitFor(std::move(task)).statusCode, 200);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(RetryTest, AFailedRetryReportsItsOwnError) {
    server.enqueue("ProcessAll", dropped());
    // Status 600 ends in an error, unlike the 503 of the next test, which comes back as a
    // response. The caller must see this BadResponse and not the ConnectionError that caused the
    // retry.
    server.enqueue("ProcessAll", FakeReply::json("{}", 600));
    auto task = client.post(QStringLiteral("ProcessAll"), body());
    waitForRetryWait();
    time.timers.advance(2000);
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::BadResponse);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(time.timers.pending(), 0); // one chain retries once
}

TEST_F(RetryTest, RejectedStatusIsNotRetriedAndBecomesAFinding) {
    server.enqueue("ProcessAll", FakeReply::json(R"({"error_code":17})", 503));
    auto report = std::make_shared<RecordingReport>();
    HttpResponse response =
            vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), body(), {.diagnostic = report}));
    // The server did answer, so the caller gets the response and no exception. The report files it
    // under rejections, and neither failures nor recovered may gain an entry.
    EXPECT_EQ(response.statusCode, 503);
    EXPECT_EQ(server.requestCount(), 1u);
    ASSERT_EQ(report->rejections.size(), 1u);
    const HttpRejectionRecord &r = report->rejections[0];
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.apiCode, 17);
    // The post names no diagnosticTag, so the site is the interceptor's own name.
    EXPECT_EQ(r.site, QStringLiteral("DioRetryInterceptor.httpAttempt"));
    EXPECT_EQ(r.endpoint, QStringLiteral("/ver2/api.ashx"));
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.requestId, 1);
    EXPECT_TRUE(report->failures.empty());
    EXPECT_TRUE(report->recovered.empty());
}

TEST_F(RetryTest, SkipRetryTimeOutIsNotRetried) {
    server.enqueue("changepassword", slow(300));
    RequestOptions options;
    options.extras.insert(QStringLiteral("skipRetry"), true);
    auto task = client.post(QStringLiteral("changepassword"), body(), {.options = options});
    waitUntilServerHasIt();
    // Passes the receive limit in one step while the server still holds its answer back for 300
    // real milliseconds.
    time.timers.advance(180'000);
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::ReceiveTimeout);
    EXPECT_EQ(time.timers.pending(), 0);
    EXPECT_EQ(server.requestCount(), 1u);
}

// Same time-out as in the test before, but ProcessAll may be repeated and skipRetry is not set.
// The second attempt finds no queued reply and gets the fallback's 200.
TEST_F(RetryTest, IdempotentReceiveTimeOutIsRetried) {
    server.enqueue("ProcessAll", slow(300));
    auto task = client.post(QStringLiteral("ProcessAll"), body());
    waitUntilServerHasIt();
    time.timers.advance(180'000);
    waitForRetryWait();
    time.timers.advance(2000);
    EXPECT_EQ(vel::test::waitFor(std::move(task)).statusCode, 200);
    EXPECT_EQ(server.requestCount(), 2u);
}

// Actions that create or change something on each call reach the server at most once.
class NonIdempotentTest : public RetryTest, public testing::WithParamInterface<const char *> {};

TEST_P(NonIdempotentTest, IsNotSentTwiceAfterADroppedAnswer) {
    const std::string action = GetParam();
    server.enqueue(action, dropped());
    auto task = client.post(QString::fromStdString(action), body());
    // No timer is advanced here. A retry would sit in its wait on the fake clock and the task
    // would not end, so getting the error at all already shows that none was planned.
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::ConnectionError);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(time.timers.pending(), 0);
}

// The harder case: the server has the request and may have acted on it, and the client cannot
// know. ProcessAll is repeated after the same time-out.
TEST_P(NonIdempotentTest, IsNotSentTwiceAfterAReceiveTimeOut) {
    const std::string action = GetParam();
    server.enqueue(action, slow(300));
    auto task = client.post(QString::fromStdString(action), body());
    waitUntilServerHasIt();
    time.timers.advance(180'000);
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::ReceiveTimeout);
    EXPECT_EQ(time.timers.pending(), 0);
    EXPECT_EQ(server.requestCount(), 1u);
}

// Nine actions through two tests give 18 cases. An action added here is checked against both a
// dropped and a late answer.
INSTANTIATE_TEST_SUITE_P(Actions, NonIdempotentTest,
                         testing::Values("createuser", "addemp2", "delemp", "setadmin", "award", "uploadFile",
                                         "changeboardowner", "changeprojectowner", "acceptInvite"));

// A server that accepts connections and never reads: a large body stalls in the send phase.
class StalledServer {
public:
    StalledServer() {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (auto *socket = _server.nextPendingConnection()) {
                // With a read buffer of one byte Qt stops taking data from the socket, so the
                // system's buffers fill and the sender can write no more. The sockets stay open,
                // as they belong to the server until it is destroyed.
                socket->setReadBufferSize(1);
                ++accepted;
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
    int accepted = 0;

private:
    QTcpServer _server;
};

TEST_F(RetryTest, StalledUploadIsASendTimeOutAndAnUploadIsNotSentAgain) {
    StalledServer stalled;
    DioClient uploads({.baseUrl = stalled.origin()});
    // 64 MiB, far more than the socket buffers on both sides are expected to swallow; a small body
    // would be written out in full and the request would then wait for its answer instead.
    const QByteArray big(64 << 20, 'x');
    auto task = uploads.post(QStringLiteral("?action=uploadFile"), big);
    ASSERT_TRUE(waitUntil([&] { return stalled.accepted == 1; }));
    pump(200); // the socket buffers fill up
    // Passes the send limit. It must come after the pump, when the connection is made and part of
    // the body is out, or another limit would be the one to end the request.
    time.timers.advance(120'000);
    try {
        vel::test::waitFor(std::move(task));
        FAIL();
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.httpKind(), HttpErrorKind::SendTimeout);
        // Part of the upload is gone, so the server may have seen it. That is what rules out a
        // repeat here, since a send time-out is otherwise a kind that is retried.
        EXPECT_TRUE(e.requestLeft());
    }
    EXPECT_EQ(time.timers.pending(), 0);
}

TEST_F(RetryTest, NonIdempotentRequestThatNeverLeftIsRetried) {
    RequestOptions options;
    // Marks the request by hand, because its action is not one the tests above show to be
    // non-idempotent.
    options.extras.insert(QStringLiteral("nonIdempotent"), true);
    auto task = client.post(QStringLiteral("someaction"), body(), {.options = options});
    // Nothing pumps the event loop between the post and this line, so the connection cannot have
    // been completed yet. As no byte was sent, repeating is harmless even for a non-idempotent
    // request.
    time.timers.advance(60'000); // still connecting: the connect limit passes before anything was sent
    waitForRetryWait();
    EXPECT_EQ(server.requestCount(), 0u);
    time.timers.advance(2000);
    EXPECT_EQ(vel::test::waitFor(std::move(task)).statusCode, 200);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(RetryTest, MultipartUploadIsNotSentTwice) {
    server.enqueue("/upload", dropped());
    DioClient uploads({.baseUrl = server.origin()});
    MultipartForm form;
    form.files = {{QStringLiteral("file"), QStringLiteral("empty.txt"), QStringLiteral("text/plain"), {}}};
    // As no timer is advanced, the error can only arrive if the client gives up after the first
    // attempt.
    EXPECT_EQ(kindOf(uploads.post(QStringLiteral("/upload"), form)), HttpErrorKind::ConnectionError);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(RetryTest, CancelDuringTheWaitEndsWithTheCancellationAtOnce) {
    server.enqueue("ProcessAll", dropped());
    auto token = CancelToken::create();
    auto timing = std::make_shared<RecordingTiming>();
    RequestOptions options;
    options.cancelToken = token;
    auto report = std::make_shared<RecordingReport>();
    auto task = client.post(QStringLiteral("ProcessAll"), body(),
                            {.diagnostic = report, .options = options, .timingLogger = timing});
    waitForRetryWait([&] { return report->failures.size() == 1; });
    // Half of the 2 s wait, so the cancel below falls in the middle of it.
    time.timers.advance(1000);
    token->cancel(QStringLiteral("diagnostic_paused"));
    try {
        vel::test::waitFor(std::move(task));
        FAIL();
    } catch (const HttpRequestError &e) {
        // The cancellation replaces the ConnectionError that led to the wait, and carries the
        // reason given to cancel().
        EXPECT_EQ(e.httpKind(), HttpErrorKind::Cancel);
        EXPECT_TRUE(e.message().contains(QStringLiteral("diagnostic_paused")));
    }
    EXPECT_EQ(server.requestCount(), 1u);
    // The timer of the wait must go with it; left behind, it could still start the retry later.
    EXPECT_EQ(time.timers.pending(), 0);
    // The waiting step is closed on this way out as well, so the timing log holds no step without
    // an end.
    EXPECT_EQ(timing->events.last(), QStringLiteral("complete DioRetryInterceptor.retryWait"));
}

TEST_F(RetryTest, CancelInFlightIsNotRetried) {
    server.enqueue("ProcessAll", slow(300));
    auto token = CancelToken::create();
    RequestOptions options;
    options.cancelToken = token;
    auto task = client.post(QStringLiteral("ProcessAll"), body(), {.options = options});
    waitUntilServerHasIt();
    token->cancel();
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::Cancel);
    EXPECT_EQ(time.timers.pending(), 0);
    // a cancelled token stops a new request before it is sent
    EXPECT_EQ(kindOf(client.post(QStringLiteral("ProcessAll"), body(), {.options = options})), HttpErrorKind::Cancel);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(RetryTest, SecondRetryOfARequestWaitsFiveSecondsAndThereIsNoThird) {
    server.enqueue("ProcessAll", dropped());
    RequestOptions options;
    // The policy reads its count from the extras, so a request that starts with 1 counts as
    // retried once already: its next wait is the 5 s one and leaves the count at 2.
    options.extras.insert(QStringLiteral("retryCount"), 1);
    auto task = client.post(QStringLiteral("ProcessAll"), body(), {.options = options});
    waitForRetryWait();
    time.timers.advance(4999);
    pump(20);
    EXPECT_EQ(server.requestCount(), 1u);
    time.timers.advance(1);
    HttpResponse response = vel::test::waitFor(std::move(task));
    EXPECT_EQ(response.request->extras.value(QStringLiteral("retryCount")).toInt(), 2);

    server.enqueue("ProcessAll", dropped());
    // With 2 the retries are used up, and the first failure goes straight to the caller without a
    // wait.
    options.extras.insert(QStringLiteral("retryCount"), 2);
    EXPECT_EQ(kindOf(client.post(QStringLiteral("ProcessAll"), body(), {.options = options})),
              HttpErrorKind::ConnectionError);
    EXPECT_EQ(time.timers.pending(), 0);
}

TEST_F(RetryTest, RefusedConnectionIsRetriedTwiceThenFails) {
    // Opens a port and closes it again, to get a number on which nothing listens and the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    DioClient nowhere({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port)});
    auto report = std::make_shared<RecordingReport>();
    auto task = nowhere.post(QStringLiteral("/x"), body(), {.diagnostic = report});
    // Nothing reaches a server here, so progress is read from the report. An attempt is entered
    // when it has ended, so the one pending timer beside it is the retry wait.
    ASSERT_TRUE(waitUntil([&] { return time.timers.pending() == 1 && report->attempts.size() == 1; }));
    time.timers.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return time.timers.pending() == 1 && report->attempts.size() == 2; }));
    time.timers.advance(5000);
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::ConnectionError);
    // One first try and two repeats. Each of them is also filed as a failure, and nothing is
    // marked as recovered.
    ASSERT_EQ(report->attempts.size(), 3u);
    EXPECT_EQ(report->failures.size(), 3u);
    EXPECT_TRUE(report->recovered.empty());
    EXPECT_EQ(time.timers.pending(), 0);
}

// An answer whose connection is cut half-way is asked for again twice, after 2 s and then 5 s, for
// each of the big sync actions (the first download posts ProcessAll as well).
class CutAnswerRetries : public RetryTest {
protected:
    static constexpr const char *kActions[] = {"ProcessAll", "PutAll", "getsessionchanges"};
    static FakeReply cut() {
        // The whole body would be valid JSON of 30 + 4000 + 3 = 4033 bytes. A cut at 100 leaves
        // the client with a beginning that can neither pass for complete nor be parsed.
        FakeReply r = FakeReply::json(R"({"tasks":{"list_add_objects":[)" + std::string(4000, ' ') + "]}}");
        r.cutAfter = 100;
        return r;
    }
    // Waits for the n-th failed attempt and its retry wait, then checks that the wait is `ms` long.
    void expectWait(const std::shared_ptr<RecordingReport> &report, std::size_t n, qint64 ms) {
        waitForRetryWait([&] { return report->failures.size() == n; });
        time.timers.advance(ms - 1);
        pump(20);
        EXPECT_EQ(server.requestCount(), n) << "the repeat waits " << ms << " ms";
        time.timers.advance(1);
    }
};

TEST_F(CutAnswerRetries, TwiceAfterTwoAndFiveSecondsThenTheAnswerArrives) {
    for (const std::string action : kActions) {
        SCOPED_TRACE(action);
        // The count covers all actions. Without clearing it, the second action would start at 3
        // and the comparison with n in expectWait would fail.
        server.clearRequests();
        // Two cuts are queued and no more, so the third attempt falls through to the fallback's
        // complete answer.
        server.enqueue(action, cut());
        server.enqueue(action, cut());
        auto report = std::make_shared<RecordingReport>();
        auto task = client.post(QString::fromStdString(action), body(), {.diagnostic = report});
        // Both waits have to be walked through before waitFor, which lets real time pass but does
        // not move the fake timers.
        expectWait(report, 1, 2000);
        expectWait(report, 2, 5000);
        HttpResponse response = vel::test::waitFor(std::move(task));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(server.requestCount(), 3u);
        EXPECT_EQ(response.request->extras.value(QStringLiteral("retryCount")).toInt(), 2);
        EXPECT_EQ(report->attempts.size(), 3u);
    }
}

TEST_F(CutAnswerRetries, AThirdCutIsTheFailure) {
    for (const std::string action : kActions) {
        SCOPED_TRACE(action);
        server.clearRequests();
        for (int i = 0; i < 3; ++i) server.enqueue(action, cut());
        auto report = std::make_shared<RecordingReport>();
        auto task = client.post(QString::fromStdString(action), body(), {.diagnostic = report});
        expectWait(report, 1, 2000);
        expectWait(report, 2, 5000);
        try {
            vel::test::waitFor(std::move(task));
            ADD_FAILURE() << "the request did not fail";
        } catch (const HttpRequestError &e) {
            // The kind is left open, but it must be one that is normally retried. This shows that
            // the number of attempts ended the chain and not the kind of error.
            EXPECT_TRUE(DioRetryInterceptor::shouldRetry(e)) << httpErrorKindName(e.httpKind()).toStdString();
        }
        EXPECT_EQ(server.requestCount(), 3u);
        EXPECT_EQ(report->failures.size(), 3u);
        EXPECT_EQ(time.timers.pending(), 0);
    }
}

// Asks the policy directly, without server or timers. The verdict rests on the kind of error, the
// action in the URL and whether the request left.
TEST(RetryPolicy, WhichKindsAreRetried) {
    auto request = std::make_shared<HttpRequest>();
    request->url = QStringLiteral("http://h/ver2/api.ashx?action=ProcessAll");
    for (auto kind : {HttpErrorKind::ConnectionTimeout, HttpErrorKind::SendTimeout, HttpErrorKind::ReceiveTimeout,
                      HttpErrorKind::ConnectionError, HttpErrorKind::Unknown})
        EXPECT_TRUE(DioRetryInterceptor::shouldRetry(HttpRequestError(kind, {}, request)))
                << httpErrorKindName(kind).toStdString();
    // These stay as they are on a second try: a refused certificate, an answer that was received
    // but is unusable, and the caller's own wish to stop.
    for (auto kind : {HttpErrorKind::BadCertificate, HttpErrorKind::BadResponse, HttpErrorKind::Cancel})
        EXPECT_FALSE(DioRetryInterceptor::shouldRetry(HttpRequestError(kind, {}, request)))
                << httpErrorKindName(kind).toStdString();
    // Written createUser here and createuser in the list of actions above; both spellings have to
    // be recognised. SendTimeout was retried for ProcessAll a few lines up, so the action alone
    // makes the difference.
    request->url = QStringLiteral("http://h/ver2/api.ashx?action=createUser");
    EXPECT_FALSE(DioRetryInterceptor::shouldRetry(HttpRequestError(HttpErrorKind::SendTimeout, {}, request)));
    // The same action may be repeated when the request never left, because the server cannot have
    // acted on it.
    EXPECT_TRUE(DioRetryInterceptor::shouldRetry(
            HttpRequestError(HttpErrorKind::ConnectionTimeout, {}, request, std::nullopt, /*requestLeft=*/false)));
}

} // namespace

namespace {

// Holds references to the client and the flag across its suspensions, so both must outlive the
// task. The token is taken by value and lives in the coroutine's own frame. Neither post names a
// token: it has to come from the scope.
QCoro::Task<HttpResponse> twoPosts(DioClient &client, std::shared_ptr<CancelToken> expected, bool &sawToken) {
    co_await client.post(QStringLiteral("first"), body());
    sawToken = client.scopeToken() == expected; // still in scope after a suspension
    co_return co_await client.post(QStringLiteral("second"), body());
}

TEST_F(RetryTest, ScopeTokenReachesPostsAfterSuspensionsAndCancelsThem) {
    server.enqueue("second", slow(300));
    auto token = CancelToken::create();
    bool sawToken = false;
    auto task = client.withCancelToken<HttpResponse>(token, [&] { return twoPosts(client, token, sawToken); });
    // The second request can be sent only after the first was answered, so a count of 2 means the
    // body has been suspended and resumed, and that the slow post is in flight for the cancel to
    // hit.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
    token->cancel(QStringLiteral("stop"));
    EXPECT_EQ(kindOf(std::move(task)), HttpErrorKind::Cancel);
    EXPECT_TRUE(sawToken);
    EXPECT_EQ(client.scopeToken(), nullptr); // the scope ended with the body
    // outside the scope posts carry no token
    EXPECT_EQ(vel::test::waitFor(client.post(QStringLiteral("third"), body())).statusCode, 200);
}

// The scope belongs to the work inside the body, not to a client.
QCoro::Task<HttpResponse> firstThenOtherClient(DioClient &client, DioClient &other) {
    co_await client.post(QStringLiteral("first"), body());
    co_return co_await other.post(QStringLiteral("second"), body()); // after a suspension, on another client
}

// A coroutine itself, because the question is what its own code sees once it resumes after the
// body. Were the scope not put back, the caller would carry on under a token that is not its own.
QCoro::Task<bool> scopeEndsWithTheBody(std::shared_ptr<CancelToken> token, DioClient &client) {
    auto run = DioClient::withCancelToken<HttpResponse>(token,
                                                        [&] { return client.post(QStringLiteral("first"), body()); });
    co_await std::move(run);
    co_return DioClient::scopeToken() == nullptr; // the caller goes on outside the scope
}

TEST_F(RetryTest, TheScopeTokenFollowsTheWorkAcrossClientsAndNotOtherWorkOnTheSameClient) {
    DioClient other{{.interceptor = std::make_shared<AppInterceptor>()}};
    server.enqueue("second", slow(300));
    // Slow as well, so that this post is still open when the token is cancelled. Had it finished
    // earlier, the cancel could not show whether it was touched.
    server.enqueue("outside", slow(300));
    auto token = CancelToken::create();
    auto inside = DioClient::withCancelToken<HttpResponse>(token, [&] { return firstThenOtherClient(client, other); });
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
    // Work of its own on the same client while the body waits.
    auto outside = client.post(QStringLiteral("outside"), body());
    // All three requests are at the server before the cancel: the finished first one, the second
    // inside the scope, and the one outside it.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 3; }));
    token->cancel(QStringLiteral("stop"));
    EXPECT_EQ(kindOf(std::move(inside)), HttpErrorKind::Cancel);
    // It shares its client with the cancelled work and was started while that body was suspended,
    // yet it must run to its normal end.
    EXPECT_EQ(vel::test::waitFor(std::move(outside)).statusCode, 200);

    EXPECT_TRUE(vel::test::waitFor(scopeEndsWithTheBody(CancelToken::create(), client)));
}

} // namespace
