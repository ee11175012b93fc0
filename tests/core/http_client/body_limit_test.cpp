// Answers larger than their kind allows, plain or gzip, against a loopback server that can send
// without end: the request ends with a clear error and stops reading.

#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "core/http_client/http_transport.h"
#include "http_test_support.h"
#include "support/wait.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <random>
#include <thread>

namespace vel::test {
namespace body_limit_test {

// Letters that gzip packs only about 1.6:1, so the ratio check never hides the size limit.
QByteArray noisyText(qsizetype size) {
    std::mt19937 random(7);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out) c = char('a' + random() % 26);
    return out;
}

// Answers every POST to "/endless" with a chunked body that never ends (plain or gzip, in 4 kB
// writes with "small"), and every POST to "/announced" with a head that promises more than any
// limit; counts what it sent.
class EndlessServer {
public:
    EndlessServer() {
        _server.Post("/endless", [this](const httplib::Request &req, httplib::Response &res) {
            const bool gzip = req.has_param("gzip");
            const bool small = req.has_param("small");
            if (gzip) res.set_header("Content-Encoding", "gzip");
            auto at = std::make_shared<qsizetype>(0);
            res.set_chunked_content_provider(
                    "application/json", [this, gzip, small, at](std::size_t, httplib::DataSink &sink) {
                        if (_stop) return false;
                        static const QByteArray plainPiece = noisyText(64 << 10);
                        static const QByteArray gzipPiece = gzipCompress(noisyText(8 << 20));
                        const QByteArray &whole = gzip ? gzipPiece : plainPiece;
                        // A gzip answer is its one stream sent again and again: past the first copy it is
                        // no longer valid, but the limit must have ended it before then.
                        const QByteArray piece = small ? whole.mid(*at, 4 << 10) : whole;
                        *at = small && *at + piece.size() < whole.size() ? *at + piece.size() : 0;
                        if (!sink.write(piece.constData(), std::size_t(piece.size()))) {
                            _hungUp = true;
                            return false;
                        }
                        _sent += piece.size();
                        // About 64 MB a second: fast enough to fill any limit at once, slow enough that a
                        // client busy elsewhere for a moment is not measured as one that reads on.
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        return true;
                    });
        });
        _server.Post("/announced", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(std::size_t(1) << 30, "application/json",
                                     [this](std::size_t, std::size_t, httplib::DataSink &sink) {
                                         static const QByteArray piece(64 << 10, 'x');
                                         if (sink.write(piece.constData(), std::size_t(piece.size()))) return true;
                                         _hungUp = true;
                                         return false;
                                     });
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~EndlessServer() {
        _stop = true;
        _server.stop();
        _thread.join();
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path); }
    qint64 sent() const { return _sent; }
    // The client closed the connection while the answer was still being written.
    bool hungUp() const { return _hungUp; }

private:
    httplib::Server _server;
    std::thread _thread;
    std::atomic_bool _stop{false};
    std::atomic_bool _hungUp{false};
    std::atomic<qint64> _sent{0};
    int _port = 0;
};

// The loopback server would compress on its own what a client accepts compressed: the answers
// here are exactly what the server writes.
void identity(PostOptions &options) {
    options.options.headers.set(QStringLiteral("Accept-Encoding"), QStringLiteral("identity"));
}

TEST(BodyLimit, AnAnswerPastItsKindsLimitEndsWithAClearErrorAndIsNotReadOn) {
    struct Case {
        const char *what;
        const char *path;
        const char *message;
    };
    const Case cases[] = {
            {"a plain answer without end", "/endless", "The answer is larger than its limit of 4194304 bytes"},
            {"a gzip answer without end", "/endless?gzip=1",
             "The compressed answer inflates past the limit of 4194304 bytes"},
            {"a gzip answer without end, in small pieces", "/endless?gzip=1&small=1",
             "The compressed answer inflates past the limit of 4194304 bytes"},
            {"an answer that announces a gigabyte", "/announced",
             "The answer is larger than its limit of 4194304 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FlushDeferredDeletes flush;
        EndlessServer server;
        DioClient client(DioClient::Config{QString(), HttpHeaders(), nullptr, AnswerLimit::kAiReport});
        PostOptions options;
        options.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
        identity(options);
        try {
            vel::test::waitFor(client.post(server.url(c.path), HttpBody(), std::move(options)), 60000);
            ADD_FAILURE() << "the answer was taken";
        } catch (const HttpRequestError &e) {
            EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
        // The client hangs up rather than reading on: what was sent stops near the limit, the
        // rest staying in the socket buffers at most.
        EXPECT_TRUE(vel::test::waitUntil([&] { return server.hungUp(); }, 10000));
        EXPECT_LT(server.sent(), qint64(48) << 20);
    }
}

TEST(BodyLimit, EachKindTakesAnswersUpToItsOwnLimit) {
    FlushDeferredDeletes flush;
    httplib::Server server;
    const QByteArray big = noisyText(5 << 20);
    server.Post("/plain", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(big.toStdString(), "application/json");
    });
    server.Post("/gzip", [&](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gzipCompress(big).toStdString(), "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // A sync answer of 5 MB is an ordinary one; the same bytes as an AI report are refused.
    DioClient sync(DioClient::Config{origin, HttpHeaders(), nullptr});
    DioClient report(DioClient::Config{origin, HttpHeaders(), nullptr, AnswerLimit::kAiReport});
    for (const char *path : {"/plain", "/gzip"}) {
        SCOPED_TRACE(path);
        PostOptions options;
        options.options.responseType = ResponseType::Bytes;
        identity(options);
        EXPECT_EQ(vel::test::waitFor(sync.post(QString::fromLatin1(path), HttpBody(), options)).body, big);
        EXPECT_THROW(vel::test::waitFor(report.post(QString::fromLatin1(path), HttpBody(), options)), HttpRequestError);
        // A request may name a limit of its own.
        options.options.maxAnswerBytes = 1 << 20;
        EXPECT_THROW(vel::test::waitFor(sync.post(QString::fromLatin1(path), HttpBody(), options)), HttpRequestError);
    }
    server.stop();
    thread.join();
}

} // namespace body_limit_test
} // namespace vel::test
