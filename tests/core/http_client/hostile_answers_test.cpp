// Answers of a hostile or broken server, against loopback servers of the test's own: redirects
// to another host, compressed answers that inflate without end, and answers that trickle in.

#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "core/http_client/http_transport.h"
#include "http_test_support.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace vel::test {
namespace hostile_answers_test {

using json = nlohmann::ordered_json;

QByteArray gzipJson(const json &value) { return gzipCompress(QByteArray::fromStdString(value.dump())); }

class HostileAnswersTest : public ::testing::Test {
protected:
    FakeHttpServer server;
    FakeHttpServer elsewhere; // the host a redirect names
    // Members are destroyed in reverse order, so this flush runs before either server goes, and
    // the test's own client, a local, is gone before that.
    FlushDeferredDeletes flush;
    ScopedConfig config{server.origin(), server.origin()};
};

// Two things together prove that no redirect is followed: the caller gets the 3xx status itself,
// and the server named in Location counts no request at all.
TEST_F(HostileAnswersTest, ARedirectIsAnAnswerAndNothingReachesTheHostItNames) {
    struct Case {
        const char *what;
        int status;
        std::string action;
    };
    const Case cases[] = {
            {"307 on the sign-in (would re-post the password)", 307, "VerifyUser"},
            {"308 on a sync (would re-post the session id)", 308, "ProcessAll"},
            {"302 (would become a GET to the other host)", 302, "ProcessAll"},
            {"301", 301, "CreateSession"},
    };
    DioClient client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeReply redirect = FakeReply::json("{}", c.status);
        redirect.headers["Location"] = elsewhere.url(QStringLiteral("/steal?action=%1").arg(QString::fromStdString(c.action)))
                                               .toStdString();
        server.enqueue(c.action, redirect);
        // The server keeps its requests from row to row, and ProcessAll stands in two of them: the
        // 302 row starts from a count of 1 and must end at 2. Hence the comparison with `before`
        // and not with 1.
        const std::size_t before = server.requestsFor(c.action).size();
        const json body = {{"name", "owner@example.com"}, {"password", "secret"}, {"str_uid_session", "S1"}};
        const HttpResponse response =
                vel::test::waitFor(client.post(QString::fromStdString(c.action), gzipJson(body)));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(server.requestsFor(c.action).size(), before + 1);
    }
    // The GET goes through a path of its own in the client, so it gets its own redirect. It names
    // no action, which is why the reply is queued under "/".
    const HttpResponse got = [&] {
        FakeReply redirect = FakeReply::json("{}", 303);
        redirect.headers["Location"] = elsewhere.url(QStringLiteral("/steal")).toStdString();
        server.enqueue("/", redirect);
        return vel::test::waitFor(client.get(json{{"a", "1"}}));
    }();
    EXPECT_EQ(got.statusCode, 303);
    // Checked once at the end, since this server sees traffic only if one of the five requests
    // above was carried on to it.
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

TEST_F(HostileAnswersTest, AnAnswerThatInflatesWithoutEndIsRefusedWithAClearError) {
    // 48 MB of zeros packs into about 48 kB: far past any real answer's ratio.
    FakeReply bomb;
    // 48 << 20 is 50,331,648 bytes, and zeros deflate at roughly 1000 to 1, so the limit of 200
    // named in the message below is crossed long before the end.
    bomb.body = gzipCompress(QByteArray(48 << 20, '\0')).toStdString();
    bomb.headers["Content-Encoding"] = "gzip";
    server.enqueue("ProcessAll", bomb);
    DioClient client;
    try {
        vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object())));
        // ADD_FAILURE notes the failure and lets the test go on, so the checks on real answers
        // further down run in either case.
        ADD_FAILURE() << "the answer was taken";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
        EXPECT_TRUE(e.message().contains(QStringLiteral("inflates more than 200 times"))) << e.message().toStdString();
    }
    // The refusal is a BadResponse, a kind that DioRetryInterceptor::shouldRetry turns down, so
    // one request is all the server may see.
    EXPECT_EQ(server.requestsFor("ProcessAll").size(), 1u) << "a refused answer is not asked for again";

    // A real answer compresses far less and still arrives whole; so does an answer the server
    // calls gzip but sends plain.
    const QByteArray text = QByteArray("{\"tasks\":[") + QByteArray("{\"Name\":\"a task\",\"Order\":\"1\"},").repeated(20000) +
            QByteArray("{}]}");
    FakeReply real;
    real.body = gzipCompress(text).toStdString();
    real.headers["Content-Encoding"] = "gzip";
    server.enqueue("ProcessAll", real);
    EXPECT_EQ(vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object()))).body, text);
    // The header says gzip but the body is bare JSON. The client must look at the bytes and hand
    // them over unchanged instead of failing on the header's word.
    FakeReply plain = FakeReply::json(R"({"error_code":0})");
    plain.headers["Content-Encoding"] = "gzip";
    server.enqueue("ProcessAll", plain);
    EXPECT_EQ(vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object()))).body,
              QByteArray(R"({"error_code":0})"));
}

TEST(GzipInflater, InflatesPieceByPieceWithinItsLimits) {
    const QByteArray text = QByteArray("velora task ").repeated(50000);
    const QByteArray packed = gzipCompress(text);
    GzipInflater pieces;
    // A gzip header alone takes 10 bytes, so the first piece of 7 ends inside it: the inflater has
    // to carry its state from call to call and report true for a stream that is merely unfinished.
    // mid() shortens the last piece when fewer than 7 bytes remain.
    for (qsizetype at = 0; at < packed.size(); at += 7) ASSERT_TRUE(pieces.feed(packed.mid(at, 7)));
    EXPECT_TRUE(pieces.finished());
    EXPECT_EQ(pieces.output(), text);
    // The cap holds below the ratio floor, the ratio past it.
    EXPECT_THROW(gzipDecompress(packed, InflateLimits{.maxBytes = 100000}), InflateLimitError);
    // With the floor lowered to 1000 bytes the ratio counts almost from the start. The repeated
    // words pack far better than 10 to 1, so this throws, while the next line allows 1000 to 1 and
    // gets the whole text.
    EXPECT_THROW(gzipDecompress(packed, InflateLimits{.ratioFloorBytes = 1000, .maxRatio = 10}), InflateLimitError);
    EXPECT_EQ(gzipDecompress(packed, InflateLimits{.ratioFloorBytes = 1000, .maxRatio = 1000}), text);
    // A broken stream is no answer.
    GzipInflater broken;
    // A gzip header, then a deflate block of the reserved type.
    EXPECT_FALSE(broken.feed(QByteArray::fromHex("1f8b0800000000000003ffffffff")));
}

// Sends a 200 answer of `length` bytes, `piece` bytes every `stepMs`.
class TricklingServer {
public:
    // The port is bound before the thread starts, so url() is right as soon as the constructor
    // returns. The handler outlives the constructor, so it copies the three numbers and takes only
    // `this` by reference.
    TricklingServer(int length, int stepMs, int piece = 1) {
        _server.Get("/slow", [this, length, stepMs, piece](const httplib::Request &, httplib::Response &res) {
            // httplib calls the provider again and again until `length` bytes are written. Each
            // call writes one whole piece whatever remains, so `length` has to be a multiple of
            // `piece`.
            res.set_content_provider(std::size_t(length), "application/json",
                                     [this, stepMs, piece](std::size_t, std::size_t, httplib::DataSink &sink) {
                                         // Returning false abandons the answer. This lets the
                                         // destructor finish after about one step instead of
                                         // waiting for the rest of the trickle.
                                         if (_stop) return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
                                         const std::string bytes(std::size_t(piece), 'x');
                                         return sink.write(bytes.data(), bytes.size());
                                     });
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    // The flag goes up first so that a running provider gives up, then the listener stops, and
    // only then can the join return. The join is required: destroying a std::thread that is still
    // joinable ends the process.
    ~TricklingServer() {
        _stop = true;
        _server.stop();
        _thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/slow").arg(_port); }

private:
    httplib::Server _server;
    std::thread _thread;
    std::atomic_bool _stop{false};
    int _port = 0;
};

TEST(HttpTransportDeadline, AnAnswerThatTricklesInEndsWithinTheSumOfTheLimits) {
    FlushDeferredDeletes flush;
    // 20 kB every 100 ms is progress enough to restart the receive limit (300 ms) each time; the
    // whole answer would take 4 s.
    TricklingServer slow(20000 * 40, 100, 20000);
    auto request = std::make_shared<HttpRequest>();
    request->url = slow.url();
    request->connectTimeoutMs = 300;
    request->sendTimeoutMs = 300;
    request->receiveTimeoutMs = 300;
    auto transport = HttpTransport::create();
    QElapsedTimer clock;
    clock.start();
    try {
        vel::test::waitFor(transport->send(request), 20000);
        ADD_FAILURE() << "the trickle was waited for to its end";
    } catch (const HttpRequestError &e) {
        // The overall deadline is reported as a receive time-out too. Its message tells the two
        // apart: it names the sum, 3 * 300 = 900 ms, and not the single limit.
        EXPECT_EQ(e.httpKind(), HttpErrorKind::ReceiveTimeout);
        EXPECT_EQ(e.message(), QStringLiteral("The request did not complete within 900 ms"));
    }
    // Ending under 2500 ms shows that the 4 s answer was cut short. Lasting at least 850 ms shows
    // that the 300 ms limit really was restarted by progress, with 50 ms of slack for the timer.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_GE(clock.elapsed(), 850);
}

} // namespace hostile_answers_test
} // namespace vel::test
