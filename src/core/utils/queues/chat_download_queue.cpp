/*
 * Runs keyed jobs with a limit on how many go at once, and loads video thumbnails through such a
 * queue. run() joins or adds an entry, drain() starts waiting entries while slots are free, and
 * perform() completes the shared result, frees the slot and drains again. An entry stays listed
 * until its job ends or is dropped, so later requests for its key can join it.
 */
#include "core/utils/queues/chat_download_queue.h"

#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"

#include <QFileInfo>
#include <algorithm>

namespace vel {

// One interested requester is enough. An empty check counts as not needed.
bool ChatDownloadQueue::Download::needed() const {
    return std::any_of(neededChecks.begin(), neededChecks.end(), [](const NeededCheck &c) { return c && c(); });
}

ChatDownloadQueue &ChatDownloadQueue::shared() {
    static ChatDownloadQueue queue(2);
    return queue;
}

// A request that joins an entry adds only its check; its own task is discarded.
QCoro::Task<bool> ChatDownloadQueue::run(const QString &key, Job task, NeededCheck needed) {
    auto it = std::find_if(_downloads.begin(), _downloads.end(), [&](const auto &d) { return d->key == key; });
    SharedResult<bool> result;
    if (it != _downloads.end()) {
        (*it)->neededChecks.push_back(std::move(needed));
        result = (*it)->completer;
    } else {
        auto download = std::make_shared<Download>();
        download->key = key;
        download->task = std::move(task);
        download->neededChecks.push_back(std::move(needed));
        // Copied before drain(), which may finish or drop the entry at once. The copy shares the
        // state, so waiting on it still works.
        result = download->completer;
        _downloads.push_back(download);
        drain();
    }
    co_return co_await result;
}

void ChatDownloadQueue::cancelUnused() {
    for (auto it = _downloads.begin(); it != _downloads.end();) {
        // This copy keeps the entry alive after the erase. The checks run inside the loop, so they
        // must not change the queue.
        const auto d = *it;
        if (!d->started && !d->needed()) {
            it = _downloads.erase(it);
            d->completer.complete(false);
        } else {
            ++it;
        }
    }
}

void ChatDownloadQueue::drain() {
    cancelUnused();
    // Copy: performing a job that finishes at once changes the list.
    const auto snapshot = _downloads;
    for (const auto &d : snapshot) {
        if (_running >= _maxConcurrent) break;
        // With two slots and jobs A, B and C, if A finishes inside perform(), the nested drain can
        // start B and C; this loop then passes over them.
        if (d->started) continue;
        // Marked and counted before perform(), which may run the job to its end and drain again.
        d->started = true;
        ++_running;
        perform(d);
    }
}

// The queue must outlive its running jobs. Its pointer and the entry are passed as parameters
// because those are kept in the coroutine frame, while captures would go with the lambda.
void ChatDownloadQueue::perform(std::shared_ptr<Download> download) {
    // Started, not waited for: the task object may go; the coroutine runs on by itself.
    [](ChatDownloadQueue *self, std::shared_ptr<Download> d) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await d->task();
        } catch (...) {
            failure = std::current_exception();
        }
        // Waiters resume on a later turn, after the entry is gone and the slot is free, so asking
        // for the same key again starts a new job.
        if (failure) d->completer.fail(failure);
        else d->completer.complete(true);
        self->_downloads.remove(d);
        --self->_running;
        self->drain();
    }(this, std::move(download));
}

namespace {
class MissingThumbnailSource final : public VideoThumbnailSource {
public:
    QCoro::Task<std::optional<QByteArray>> thumbnail(const QString &, int) override {
        throw PlatformError(
                QStringLiteral("No implementation found for method thumbnail on channel chat_video_thumbnail"));
        // Never reached, but it makes this a coroutine, so the exception surfaces where the task
        // is awaited.
        co_return std::nullopt;
    }
};
// Built outside the coroutine so that the job's captures are plain copies.
QCoro::Task<void> fetchThumbnail(std::shared_ptr<VideoThumbnailSource> source, QString path,
                                 std::shared_ptr<std::optional<QByteArray>> bytes) {
    std::optional<QByteArray> picture = co_await source->thumbnail(path, 600);
    *bytes = std::move(picture);
}

ChatDownloadQueue::Job thumbnailJob(std::shared_ptr<VideoThumbnailSource> source, const QString &path,
                                    std::shared_ptr<std::optional<QByteArray>> bytes) {
    // The job holds its own source, so setSource() does not affect jobs already queued.
    return [source, path, bytes] { return fetchThumbnail(source, path, bytes); };
}
} // namespace

VideoThumbnailLoader::VideoThumbnailLoader(std::shared_ptr<VideoThumbnailSource> source)
    : _source(source ? std::move(source) : std::make_shared<MissingThumbnailSource>()) {}

VideoThumbnailLoader &VideoThumbnailLoader::shared() {
    static VideoThumbnailLoader loader;
    return loader;
}

QCoro::Task<std::optional<QByteArray>> VideoThumbnailLoader::load(const QString &path,
                                                                  ChatDownloadQueue::NeededCheck needed) {
    // The value is returned after the try block: GCC 12 loses a co_return value given inside one.
    std::optional<QByteArray> picture;
    try {
        if (QFileInfo::exists(path) && needed && needed()) {
            // Each call gets a fresh key, so two loads of one path run as two jobs.
            const QString key = QString::number(_nextKey++);
            auto bytes = std::make_shared<std::optional<QByteArray>>();
            const bool ran = co_await _queue.run(key, thumbnailJob(_source, path, bytes), std::move(needed));
            if (ran && *bytes && !(*bytes)->isEmpty()) picture = std::move(*bytes);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to generate chat video preview"), QString::fromUtf8(e.what()));
        picture.reset();
    }
    co_return picture;
}

} // namespace vel
