/*
 * Checks how chat downloads are limited, merged and dropped, and how video previews are loaded.
 * Jobs wait at gates that the test opens one by one, so the order of starts does not depend on
 * timing. Each request writes its result into a shared Outcome, and waitUntil gives the queue time
 * to react before the checks. The preview tests count calls to a fake source and read the log.
 */
#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"
#include "core/utils/queues/chat_download_queue.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>

using namespace vel;

namespace {

// Jobs that finish when the test says so.
struct Gates {
    std::map<QString, std::shared_ptr<SharedResult<bool>>> gates;
    std::vector<QString> started;
    // The gate is registered when the job is made, but the name goes into started only when the
    // queue runs the job. This is how a test tells a waiting job from a running one.
    ChatDownloadQueue::Job job(const QString &name) {
        auto gate = std::make_shared<SharedResult<bool>>();
        gates[name] = gate;
        return [this, name, gate]() -> QCoro::Task<void> {
            started.push_back(name);
            const bool ok = co_await *gate;
            // A gate closed with false becomes a download error, which the queue has to pass on to
            // its requesters.
            if (!ok) throw NetworkError(NetworkError::Kind::Unknown, "download failed");
        };
    }
    // The name must have been given to job() before, since that call creates the gate.
    void finish(const QString &name, bool ok = true) { gates[name]->complete(ok); }
};

// Starts a request and records its outcome ("true", "false" or the error text).
struct Outcome {
    std::optional<QString> value;
};
// The key, job and condition are taken by value because a coroutine goes on after its caller has
// returned; the queue is a reference and has to outlive the request.
QCoro::Task<void> request(ChatDownloadQueue &q, QString key, ChatDownloadQueue::Job job, std::function<bool()> needed,
                          std::shared_ptr<Outcome> out) {
    try {
        out->value = (co_await q.run(key, std::move(job), std::move(needed))) ? "true" : "false";
    } catch (const AppError &e) {
        out->value = e.message();
    }
}
std::shared_ptr<Outcome> start(
        ChatDownloadQueue &q, const QString &key, ChatDownloadQueue::Job job,
        std::function<bool()> needed = [] { return true; }) {
    auto out = std::make_shared<Outcome>();
    // The task is dropped on purpose: QCoro starts it at once and it goes on without an owner. The
    // shared Outcome stays alive for both sides.
    request(q, key, std::move(job), std::move(needed), out);
    return out;
}

} // namespace

TEST(ChatDownloadQueue, LimitMergeAndOrder) {
    ChatDownloadQueue q(2);
    Gates g;
    auto a = start(q, "a", g.job("a"));
    auto b = start(q, "b", g.job("b"));
    auto c = start(q, "c", g.job("c"));
    auto a2 = start(q, "a", g.job("a-second")); // merged: its task is ignored
    // There is no wait before this check, so free places are filled during the request itself.
    // With a limit of 2, "c" has to wait and "a-second" never appears.
    EXPECT_EQ(g.started, (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(q.running(), 2);
    g.finish("b");
    // The next start happens after the finished job has been dealt with, so the test waits for it.
    test::waitUntil([&] { return g.started.size() == 3; });
    EXPECT_EQ(g.started.back(), "c");
    g.finish("a");
    g.finish("c");
    test::waitUntil([&] { return a->value && a2->value && b->value && c->value; });
    EXPECT_EQ(*a->value, "true");
    EXPECT_EQ(*a2->value, "true");
    EXPECT_EQ(q.pending(), 0);
    EXPECT_EQ(q.running(), 0);
}

TEST(ChatDownloadQueue, DropsUnneededWaitingJobsAndSharesFailures) {
    // With one place, "run" holds it and the other keys stay in the queue, where they can be
    // dropped.
    ChatDownloadQueue q(1);
    Gates g;
    bool firstNeeded = true, secondNeeded = true, keepNeeded = true;
    auto running = start(q, "run", g.job("run"), [&] { return firstNeeded; });
    auto drop = start(q, "drop", g.job("drop"), [&] { return secondNeeded; });
    auto keep = start(q, "keep", g.job("keep"), [&] { return keepNeeded; });
    auto keep2 = start(q, "keep", g.job("keep-2"), [] { return true; }); // one of two still needs it
    firstNeeded = false;                                                 // a running job is never dropped
    keepNeeded = false;
    secondNeeded = false;
    // "drop" has no requester left that needs it and ends with false. "keep" stays, because its
    // second request still wants it.
    q.cancelUnused();
    test::waitUntil([&] { return drop->value.has_value(); });
    EXPECT_EQ(*drop->value, "false");
    EXPECT_FALSE(keep->value);
    g.finish("run", false); // the failure reaches its requester; the next job starts
    test::waitUntil([&] { return running->value && g.started.size() == 2; });
    EXPECT_EQ(*running->value, "download failed");
    // "keep-2" is missing because the merged request uses the first job.
    EXPECT_EQ(g.started, (std::vector<QString>{"run", "keep"}));
    g.finish("keep", false);
    test::waitUntil([&] { return keep->value && keep2->value; });
    EXPECT_EQ(*keep->value, "download failed");
    // Both requesters of the merged key receive the same failure.
    EXPECT_EQ(*keep2->value, "download failed");
}

namespace {
class RecordingSink : public LogSink {
public:
    std::vector<LogRecord> records;
    void write(const LogRecord &r) override { records.push_back(r); }
};
class FakeThumbnails : public VideoThumbnailSource {
public:
    int calls = 0;
    QByteArray bytes = "png-bytes";
    QCoro::Task<std::optional<QByteArray>> thumbnail(const QString &, int maxSize) override {
        ++calls;
        // The loader is expected to ask for previews of at most this size.
        EXPECT_EQ(maxSize, 600);
        co_return bytes;
    }
};
} // namespace

TEST(VideoThumbnailLoader, LoadsThroughTheSourceOrLogsAndGivesNothing) {
    test::TempEnv env;
    const QString video = env.root() + "/clip.mp4";
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    auto source = std::make_shared<FakeThumbnails>();
    VideoThumbnailLoader loader(source);
    auto got = test::waitFor(loader.load(video, [] { return true; }));
    EXPECT_EQ(got, QByteArray("png-bytes"));
    EXPECT_FALSE(test::waitFor(loader.load(env.root() + "/missing.mp4", [] { return true; })));
    EXPECT_FALSE(test::waitFor(loader.load(video, [] { return false; })));
    // The missing file and the request that is no longer needed must both stop before the source
    // is asked, so only the first load counts.
    EXPECT_EQ(source->calls, 1);
    // An answer with no bytes counts as no preview, the same as a missing file.
    source->bytes.clear();
    EXPECT_FALSE(test::waitFor(loader.load(video, [] { return true; })));

    auto sink = std::make_shared<RecordingSink>();
    logger().addSink(sink);
    VideoThumbnailLoader missing; // no native side on the desktop
    EXPECT_FALSE(test::waitFor(missing.load(video, [] { return true; })));
    logger().removeSink(sink);
    // Stops the test here if nothing was logged, because back() must not be called on an empty
    // vector.
    ASSERT_FALSE(sink->records.empty());
    EXPECT_EQ(sink->records.back().message, "Unable to generate chat video preview");
    EXPECT_EQ(sink->records.back().level, LogLevel::Error);
}
