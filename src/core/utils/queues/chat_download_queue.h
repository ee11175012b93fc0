#pragma once

#include "core/utils/queues/shared_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace vel {

// Runs at most maxConcurrent jobs at a time, in the order of first request; requests for the same
// key share one job and its outcome; waiting jobs that no requester needs any more are dropped.
// Main thread only.
class ChatDownloadQueue {
public:
    using Job = std::function<QCoro::Task<void>()>;
    using NeededCheck = std::function<bool()>;

    explicit ChatDownloadQueue(int maxConcurrent) : _maxConcurrent(maxConcurrent) {}
    // Attachment downloads and saves of message files: two at a time.
    static ChatDownloadQueue &shared();

    // True when the job ran to completion, false when it was dropped before it started; the job's
    // own failure is rethrown to every requester of the key.
    QCoro::Task<bool> run(const QString &key, Job task, NeededCheck needed);
    // Drops every waiting job that no requester needs (completing it with false).
    void cancelUnused();

    int maxConcurrent() const { return _maxConcurrent; }
    int running() const { return _running; }
    int pending() const { return static_cast<int>(_downloads.size()); }

private:
    struct Download {
        QString key;
        Job task;
        std::vector<NeededCheck> neededChecks;
        SharedResult<bool> completer;
        bool started = false;
        bool needed() const;
    };
    void drain();
    void perform(std::shared_ptr<Download> download);

    int _maxConcurrent;
    std::list<std::shared_ptr<Download>> _downloads; // insertion order
    int _running = 0;
};

// Where video preview pictures come from (the platform channel "chat_video_thumbnail", method
// "thumbnail" with {"path", "maxSize": 600}). The desktop host has no native side: the default
// source fails as a missing implementation.
class VideoThumbnailSource {
public:
    virtual ~VideoThumbnailSource() = default;
    virtual QCoro::Task<std::optional<QByteArray>> thumbnail(const QString &path, int maxSize) = 0;
};

// Asks for video thumbnails one at a time through its own queue.
class VideoThumbnailLoader {
public:
    explicit VideoThumbnailLoader(std::shared_ptr<VideoThumbnailSource> source = nullptr);
    static VideoThumbnailLoader &shared();
    void setSource(std::shared_ptr<VideoThumbnailSource> source) { _source = std::move(source); }

    // The encoded thumbnail of the video, or none (no file, not needed, dropped, empty, failure).
    QCoro::Task<std::optional<QByteArray>> load(const QString &path, ChatDownloadQueue::NeededCheck needed);
    void cancelUnused() { _queue.cancelUnused(); }

private:
    std::shared_ptr<VideoThumbnailSource> _source;
    ChatDownloadQueue _queue{1};
    int _nextKey = 0;
};

} // namespace vel
