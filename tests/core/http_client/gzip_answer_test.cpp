// Large gzip answers that arrive in pieces of every size, against a loopback server that writes
// them exactly as the test cuts them: what is inflated on the loop and what on a worker make up
// the same answer, its faults end the request the same way, and a request cancelled while a
// piece is on a worker ends cleanly.

#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "core/http_client/http_transport.h"
#include "http_test_support.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vel::test {
namespace gzip_answer_test {

// A JSON object of about `size` bytes whose text gzip packs only about 1.6:1, so the compressed
// answer is megabytes long and comes in many reads.
QByteArray noisyAnswer(qsizetype size, int errorCode) {
    std::mt19937 random(11);
    QByteArray noise(size, Qt::Uninitialized);
    for (char &c : noise) c = char('a' + random() % 26);
    return QByteArray("{\"error_code\":") + QByteArray::number(errorCode) + QByteArray(",\"data\":\"") + noise +
            QByteArray("\"}");
}

// Serves the bytes it is given at POST /answer, as gzip, written in the pieces a cut names: the
// first pieces by their sizes, the rest in turn `small` and `large` bytes long. Counts what it
// wrote, and can be told to wait before each piece once it wrote `holdAfter` bytes.
class PieceServer {
public:
    struct Cut {
        std::vector<qsizetype> first;
        qsizetype small = 0;
        qsizetype large = 0;
    };
    PieceServer(QByteArray bytes, Cut cut) : _bytes(std::move(bytes)), _cut(std::move(cut)) {
        _server.Post("/answer", [this](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink &sink) {
                while (_written >= _holdAfter && !_stop) std::this_thread::yield();
                const qsizetype at = _written;
                if (_stop || at >= _bytes.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = _pieces < _cut.first.size() ? std::size_t(_cut.first[_pieces])
                        : _pieces % 2                             ? std::size_t(_cut.small)
                                                                  : std::size_t(_cut.large);
                ++_pieces;
                const std::size_t size = std::min<std::size_t>(n, std::size_t(_bytes.size() - at));
                if (!sink.write(_bytes.constData() + at, size)) return false;
                _written += qsizetype(size);
                return true;
            });
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~PieceServer() {
        _stop = true;
        _server.stop();
        _thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/answer").arg(_port); }
    qint64 written() const { return _written; }
    void holdAfter(qint64 bytes) { _holdAfter = bytes; }
    void release() { _holdAfter = std::numeric_limits<qint64>::max(); }

private:
    QByteArray _bytes;
    Cut _cut;
    httplib::Server _server;
    std::thread _thread;
    std::atomic_bool _stop{false};
    std::atomic<qint64> _written{0};
    std::atomic<qint64> _holdAfter{std::numeric_limits<qint64>::max()};
    std::size_t _pieces = 0;
    int _port = 0;
};

PostOptions plainOptions() {
    PostOptions options;
    options.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
    // The answers here are exactly what the server writes.
    options.options.headers.set(QStringLiteral("Accept-Encoding"), QStringLiteral("identity"));
    return options;
}

TEST(GzipAnswer, AnAnswerInPiecesOfEverySizeArrivesWholeOrEndsWithItsFault) {
    const QByteArray text = noisyAnswer(5 << 20, 17);
    const QByteArray packed = gzipCompress(text);
    QByteArray corrupt = packed;
    for (qsizetype at = packed.size() / 2; at < packed.size() / 2 + 64; ++at) corrupt[at] = char(~corrupt[at]);
    const QByteArray cutShort = packed.left(packed.size() - 9);

    // One byte first (too few to tell gzip), then pieces that are inflated on the loop between
    // pieces that go to a worker, and runs of pieces that queue behind one.
    const PieceServer::Cut mixed{{1, 2, 5, 40 << 10}, 3 << 10, 300 << 10};
    const PieceServer::Cut tiny{{1}, 4 << 10, 16 << 10};
    const PieceServer::Cut large{{}, 2 << 20, 2 << 20};
    struct Case {
        const char *what;
        const QByteArray *bytes;
        PieceServer::Cut cut;
        bool toFile;
        const char *failure; // none: the answer arrives whole
    };
    const Case cases[] = {
            {"mixed pieces, held", &packed, mixed, false, nullptr},
            {"small pieces, held", &packed, tiny, false, nullptr},
            {"large pieces, held", &packed, large, false, nullptr},
            {"mixed pieces, written to a file", &packed, mixed, true, nullptr},
            {"a stream cut short", &cutShort, mixed, false, "The answer ends before its gzip stream does"},
            {"a stream broken in the middle", &corrupt, mixed, false, "The answer is not a valid gzip stream"},
            {"a stream broken in the middle, to a file", &corrupt, large, true,
             "The answer is not a valid gzip stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PieceServer server(*c.bytes, c.cut);
        FlushDeferredDeletes flush; // the client's connection closes before the server stops
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("answer.json"));
        auto report = std::make_shared<RecordingReport>();
        DioClient client(DioClient::Config{QString(), HttpHeaders(), nullptr});
        PostOptions options = plainOptions();
        options.diagnostic = report;
        if (c.toFile) options.options.bodyFile = file;
        try {
            const HttpResponse response =
                    vel::test::waitFor(client.post(server.url(), HttpBody(), std::move(options)), 60000);
            ASSERT_EQ(c.failure, nullptr) << "the answer was taken";
            if (c.toFile) {
                QFile written(file);
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                EXPECT_TRUE(written.readAll() == text);
                EXPECT_TRUE(response.body.isEmpty());
            } else {
                EXPECT_TRUE(response.body == text);
                // With the JSON reader's room past its end, so that it is read where it lies.
                EXPECT_GE(response.body.capacity() - response.body.size(), 64);
                // Labelled for the diagnostics as a read of the whole body labels it.
                ASSERT_EQ(report->attempts.size(), 1u);
                EXPECT_EQ(report->attempts[0].responseType, QStringLiteral("Map"));
                EXPECT_EQ(report->attempts[0].apiCode, 17);
            }
        } catch (const HttpRequestError &e) {
            ASSERT_NE(c.failure, nullptr) << e.message().toStdString();
            EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
            EXPECT_EQ(e.message(), QString::fromLatin1(c.failure));
            EXPECT_FALSE(QFile::exists(file)) << "a failed answer leaves no file behind";
        }
    }
}

TEST(GzipAnswer, AnAnswerCancelledWhileItIsInflatedEndsAsCancelledAndTheClientGoesOn) {
    const QByteArray text = noisyAnswer(12 << 20, 0);
    const QByteArray packed = gzipCompress(text);
    PieceServer after(packed, {{}, 8 << 10, 512 << 10});
    FlushDeferredDeletes flush;
    DioClient client(DioClient::Config{QString(), HttpHeaders(), nullptr});
    // Cancelled after the first large pieces went to a worker, at a few points of the answer.
    for (const qint64 after : {qint64(600) << 10, qint64(2) << 20, qint64(5) << 20}) {
        SCOPED_TRACE(after);
        PieceServer server(packed, {{}, 8 << 10, 512 << 10});
        server.holdAfter(after);
        auto token = CancelToken::create();
        PostOptions options = plainOptions();
        options.options.cancelToken = token;
        auto call = client.post(server.url(), HttpBody(), std::move(options));
        bool ended = false;
        std::optional<HttpErrorKind> kind;
        auto watch = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(call);
            } catch (const HttpRequestError &e) {
                kind = e.httpKind();
            }
            ended = true;
        };
        auto watching = watch();
        ASSERT_TRUE(vel::test::waitUntil([&] { return server.written() >= after; }, 30000));
        token->cancel();
        server.release();
        ASSERT_TRUE(vel::test::waitUntil([&] { return ended; }, 30000));
        EXPECT_EQ(kind, HttpErrorKind::Cancel);
    }
    // The next answer on the same client, while the pieces of the cancelled ones may still be on
    // their workers, arrives whole.
    EXPECT_TRUE(vel::test::waitFor(client.post(after.url(), HttpBody(), plainOptions()), 60000).body == text);
}

// Keeps what it is fed, in the order it came; counts the readers alive.
struct KeepingReader final : AnswerReader {
    static inline std::atomic<int> alive{0};
    KeepingReader() { ++alive; }
    ~KeepingReader() override { --alive; }
    void feed(const char *data, std::size_t size) override {
        if (refuseAfter && text.size() >= *refuseAfter) throw std::runtime_error("the reader refused the text");
        text.append(data, qsizetype(size));
        ++feeds;
    }
    void finish() override { ++finishes; }
    std::optional<qsizetype> refuseAfter;
    QByteArray text;
    int feeds = 0;
    int finishes = 0;
};

// Makes a reader for each attempt and keeps the ones it made.
struct Readers {
    std::optional<qsizetype> refuseAfter;
    std::vector<std::shared_ptr<KeepingReader>> made;
    std::function<std::shared_ptr<AnswerReader>()> maker() {
        return [this] {
            auto r = std::make_shared<KeepingReader>();
            r->refuseAfter = refuseAfter;
            made.push_back(r);
            return r;
        };
    }
};

TEST(GzipAnswer, ALargeAnswerIsReadWhileItArrivesAndAFailedOneLetsGoOfItsReader) {
    const QByteArray text = noisyAnswer(5 << 20, 17);
    const QByteArray packed = gzipCompress(text);
    QByteArray corrupt = packed;
    for (qsizetype at = packed.size() / 2; at < packed.size() / 2 + 64; ++at) corrupt[at] = char(~corrupt[at]);
    const QByteArray cutShort = packed.left(packed.size() - 9);
    const PieceServer::Cut mixed{{1, 2, 5, 40 << 10}, 3 << 10, 300 << 10};
    const PieceServer::Cut tiny{{1}, 4 << 10, 16 << 10};
    const PieceServer::Cut large{{}, 2 << 20, 2 << 20};
    struct Case {
        const char *what;
        const QByteArray *bytes;
        PieceServer::Cut cut;
        bool refuses; // the reader throws part of the way
        const char *failure;
    };
    const Case cases[] = {
            {"mixed pieces", &packed, mixed, false, nullptr},
            {"small pieces", &packed, tiny, false, nullptr},
            {"large pieces", &packed, large, false, nullptr},
            {"a reader that refuses the text", &packed, mixed, true, nullptr},
            {"a stream cut short", &cutShort, mixed, false, "The answer ends before its gzip stream does"},
            {"a stream broken in the middle", &corrupt, large, false, "The answer is not a valid gzip stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PieceServer server(*c.bytes, c.cut);
        FlushDeferredDeletes flush;
        auto report = std::make_shared<RecordingReport>();
        DioClient client(DioClient::Config{QString(), HttpHeaders(), nullptr});
        Readers readers;
        if (c.refuses) readers.refuseAfter = 1 << 20;
        PostOptions options = plainOptions();
        options.diagnostic = report;
        options.options.answerReader = readers.maker();
        try {
            const HttpResponse response =
                    vel::test::waitFor(client.post(server.url(), HttpBody(), std::move(options)), 60000);
            ASSERT_EQ(c.failure, nullptr) << "the answer was taken";
            ASSERT_EQ(readers.made.size(), 1u);
            const KeepingReader &reader = *readers.made[0];
            ASSERT_TRUE(response.read);
            EXPECT_EQ(response.read->reader.get(), &reader);
            EXPECT_TRUE(response.read->standsFor(response.body));
            // The answer is whole whatever its reader made of it, and labelled as a read of the
            // whole body labels it.
            EXPECT_TRUE(response.body == text);
            ASSERT_EQ(report->attempts.size(), 1u);
            EXPECT_EQ(report->attempts[0].responseType, QStringLiteral("Map"));
            EXPECT_EQ(report->attempts[0].apiCode, 17);
            if (c.refuses) {
                ASSERT_TRUE(response.read->failure);
                EXPECT_THROW(std::rethrow_exception(response.read->failure), std::runtime_error);
                EXPECT_EQ(reader.finishes, 0);
                EXPECT_TRUE(text.startsWith(reader.text));
            } else {
                EXPECT_FALSE(response.read->failure);
                EXPECT_TRUE(reader.text == text);
                EXPECT_EQ(reader.finishes, 1);
                EXPECT_GT(reader.feeds, 1) << "read as it came, not once it was whole";
            }
        } catch (const HttpRequestError &e) {
            ASSERT_NE(c.failure, nullptr) << e.message().toStdString();
            EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
            EXPECT_EQ(e.message(), QString::fromLatin1(c.failure));
            ASSERT_EQ(readers.made.size(), 1u);
            EXPECT_EQ(readers.made[0]->finishes, 0);
        }
        readers.made.clear();
        EXPECT_TRUE(vel::test::waitUntil([] { return KeepingReader::alive == 0; }, 10000)) << "a reader was kept";
    }
}

// Only a large held answer with a status from 200 to 299 is read while it arrives; a cancel while
// it is read ends the request as cancelled and lets go of its reader.
TEST(GzipAnswer, OnlyALargeHeldSuccessIsReadWhileItArrivesAndACancelLetsGoOfItsReader) {
    const QByteArray text = noisyAnswer(2 << 20, 0);
    FakeHttpServer server;
    FlushDeferredDeletes flush;
    server.route("/answer", [&](const FakeRequest &r) {
        FakeReply reply = FakeReply::json(text.toStdString(), std::stoi(r.query.find("status")->second));
        reply.gzip = r.query.find("gzip")->second == "1";
        if (r.query.find("small") != r.query.end()) reply.body = R"({"error_code":0})";
        return reply;
    });
    QTemporaryDir dir;
    struct Case {
        const char *what;
        QString query;
        bool toFile;
        bool read;
    };
    const Case cases[] = {
            {"gzip, 200", QStringLiteral("status=200&gzip=1"), false, true},
            {"plain, 201", QStringLiteral("status=201&gzip=0"), false, true},
            {"gzip, 503", QStringLiteral("status=503&gzip=1"), false, false},
            {"gzip, 200, written to a file", QStringLiteral("status=200&gzip=1"), true, false},
            {"small, 200", QStringLiteral("status=200&gzip=1&small=1"), false, false},
    };
    DioClient client(DioClient::Config{QString(), HttpHeaders(), nullptr});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Readers readers;
        PostOptions options = plainOptions();
        options.options.answerReader = readers.maker();
        if (c.toFile) options.options.bodyFile = dir.filePath(QStringLiteral("answer.json"));
        const HttpResponse response = vel::test::waitFor(
                client.post(server.url(QStringLiteral("/answer?") + c.query), HttpBody(), std::move(options)), 60000);
        EXPECT_EQ(bool(response.read), c.read);
        EXPECT_EQ(readers.made.size(), c.read ? 1u : 0u);
        if (c.read) {
            EXPECT_TRUE(response.body == text);
            EXPECT_TRUE(readers.made[0]->text == text);
            EXPECT_EQ(readers.made[0]->finishes, 1);
        }
    }

    const QByteArray packed = gzipCompress(noisyAnswer(12 << 20, 0));
    for (const qint64 after : {qint64(600) << 10, qint64(5) << 20}) {
        SCOPED_TRACE(after);
        PieceServer pieces(packed, {{}, 8 << 10, 512 << 10});
        pieces.holdAfter(after);
        auto token = CancelToken::create();
        Readers readers;
        PostOptions options = plainOptions();
        options.options.cancelToken = token;
        options.options.answerReader = readers.maker();
        auto call = client.post(pieces.url(), HttpBody(), std::move(options));
        bool ended = false;
        std::optional<HttpErrorKind> kind;
        auto watch = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(call);
            } catch (const HttpRequestError &e) {
                kind = e.httpKind();
            }
            ended = true;
        };
        auto watching = watch();
        ASSERT_TRUE(vel::test::waitUntil([&] { return pieces.written() >= after && !readers.made.empty(); }, 30000));
        token->cancel();
        pieces.release();
        ASSERT_TRUE(vel::test::waitUntil([&] { return ended; }, 30000));
        EXPECT_EQ(kind, HttpErrorKind::Cancel);
        ASSERT_EQ(readers.made.size(), 1u);
        EXPECT_EQ(readers.made[0]->finishes, 0);
        readers.made.clear();
        EXPECT_TRUE(vel::test::waitUntil([] { return KeepingReader::alive == 0; }, 10000)) << "a reader was kept";
    }
}

} // namespace gzip_answer_test
} // namespace vel::test
