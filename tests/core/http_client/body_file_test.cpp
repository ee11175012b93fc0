// An answer written to a body file, as a message's file is downloaded: a large one reaches the
// disk whole without holding the loop (its sync to disk waits for every page to be written).

#include "core/http_client/dio_client.h"
#include "core/http_client/http_transport.h"
#include "http_test_support.h"
#include "support/loop_watch.h"
#include "support/wait.h"

#include "core/errors/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <thread>

namespace vel::test {
namespace body_file_test {

TEST(DownloadPastItsSize, AWholeLargeDownloadReachesTheDiskWithoutHoldingTheLoop) {
    FlushDeferredDeletes flush;
    constexpr size_t kPiece = size_t(1) << 20;
    constexpr size_t kSize = 192 * kPiece;
    const std::string piece(kPiece, 'p');
    httplib::Server server;
    server.Post("/file", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kSize, "application/octet-stream",
                                 [&](size_t, size_t length, httplib::DataSink &sink) {
                                     sink.write(piece.data(), std::min(length, kPiece));
                                     return true;
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    // On the disk the program keeps its files on, not in memory.
    QTemporaryDir folder(QStringLiteral(VELORA_BUILD_DIR "/body_file_XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("download.bin"));
    DioClient client(
            DioClient::Config{QStringLiteral("http://127.0.0.1:%1").arg(port), HttpHeaders(), nullptr, qint64(kSize)});
    PostOptions options;
    options.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
    options.options.bodyFile = file;
    LoopWatch watch;
    const HttpResponse response = waitFor(client.post(QStringLiteral("/file"), HttpBody(), std::move(options)), 120000);
    // Synced on the loop, a file of this size held it for 270-390 ms; the bound leaves room for
    // a loaded machine's scheduling (the benchmark measures the holds themselves).
    EXPECT_LT(watch.longestGapMs(), std::max<qint64>(150, kFrameMs));
    EXPECT_EQ(response.bodyFileBytes, qint64(kSize));
    EXPECT_EQ(QFile(file).size(), qint64(kSize));
    server.stop();
    thread.join();
}

// The process may write files of a few megabytes at most while it lives; past that a write fails
// (with "File too large") instead of stopping the process.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_was);
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = _was;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &_was);
        std::signal(SIGXFSZ, _signal);
    }

private:
    rlimit _was{};
    void (*_signal)(int) = nullptr;
};

TEST(DownloadPastItsSize, AWriteThatFailsEndsTheDownloadWithItsErrorAndLeavesNoFile) {
    FlushDeferredDeletes flush;
    constexpr size_t kPiece = size_t(256) << 10;
    constexpr size_t kSize = size_t(32) << 20;
    const std::string piece(kPiece, 'w');
    httplib::Server server;
    server.Post("/file", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kSize, "application/octet-stream",
                                 [&](size_t, size_t length, httplib::DataSink &sink) {
                                     return sink.write(piece.data(), std::min(length, kPiece));
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("download.bin"));
    DioClient client(
            DioClient::Config{QStringLiteral("http://127.0.0.1:%1").arg(port), HttpHeaders(), nullptr, qint64(kSize)});
    PostOptions options;
    options.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
    options.options.bodyFile = file;
    QString failure;
    {
        FileSizeCap cap(rlim_t(4) << 20);
        try {
            waitFor(client.post(QStringLiteral("/file"), HttpBody(), std::move(options)), 120000);
        } catch (const PlatformError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QStringLiteral("another failure: ") + QString::fromUtf8(e.what());
        }
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Cannot write the answer to ") + file))
            << (failure.isEmpty() ? "the download was taken as whole" : failure.toStdString());
    EXPECT_TRUE(failure.endsWith(qt_error_string(EFBIG))) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(file)) << "a failed download leaves nothing behind";
    server.stop();
    thread.join();
}

} // namespace body_file_test
} // namespace vel::test
