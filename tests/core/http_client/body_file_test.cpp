// An answer written to a body file, as a message's file is downloaded: a large one reaches the
// disk whole without holding the loop (its sync to disk waits for every page to be written).

#include "core/http_client/dio_client.h"
#include "core/http_client/http_transport.h"
#include "http_test_support.h"
#include "support/loop_watch.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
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

} // namespace body_file_test
} // namespace vel::test
