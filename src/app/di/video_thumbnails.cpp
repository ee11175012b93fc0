#include "app/di/video_thumbnails.h"

#include "platform/audio/clip_player.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <qcoro/qcorosignal.h>

namespace vel {

namespace {

class ClipThumbnailSource final : public VideoThumbnailSource {
public:
    explicit ClipThumbnailSource(std::chrono::milliseconds patience) : _patience(patience) {}

    QCoro::Task<std::optional<QByteArray>> thumbnail(const QString &path, int maxSize) override {
        std::unique_ptr<ClipPlayer> player = clipPlayerFactory()(true);
        if (!player) co_return std::nullopt;
        player->setSource(path);
        player->play();
        QImage picture;
        const QDeadlineTimer deadline(_patience);
        while (picture.isNull() && !deadline.hasExpired() && player->error().isEmpty()) {
            auto next = qCoro(player.get(), &ClipPlayer::frame,
                              std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
            std::optional<QImage> frame = co_await std::move(next);
            if (!frame) break; // out of patience
            picture = *frame;
        }
        player->pause();
        if (picture.isNull()) co_return std::nullopt;
        if (std::max(picture.width(), picture.height()) > maxSize)
            picture = picture.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        if (!picture.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", 85)) co_return std::nullopt;
        co_return bytes;
    }

private:
    std::chrono::milliseconds _patience;
};

} // namespace

std::shared_ptr<VideoThumbnailSource> makeClipThumbnailSource(std::chrono::milliseconds patience) {
    return std::make_shared<ClipThumbnailSource>(patience);
}

} // namespace vel
