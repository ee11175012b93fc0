// A video's preview is the first picture its player decodes, made small; a player that never
// shows one gives none once its patience runs out.
#include "app/di/video_thumbnails.h"
#include "platform/audio/clip_player.h"
#include "support/wait.h"

#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vel;

namespace video_thumbnails_test {

// Stands in for a real player: it decodes nothing and sends its frames from timers once play() is
// called. Given a null picture it sends just the blank frame, which is the silent case.
class StillPlayer final : public ClipPlayer {
public:
    explicit StillPlayer(QImage picture) : _picture(std::move(picture)) {}
    void setSource(const QString &p) override { source = p; }
    void play() override {
        // A blank frame first, as decoders give while they start, then the picture.
        QTimer::singleShot(5, this, [this] { Q_EMIT frame(QImage()); });
        // Passing this as the timer's context drops a pending frame if the player is destroyed
        // first.
        if (!_picture.isNull()) QTimer::singleShot(10, this, [this] { Q_EMIT frame(_picture); });
    }
    void pause() override { paused = true; }
    void seek(qint64) override {}
    void setRate(double) override {}
    qint64 duration() const override { return 1000; }
    qint64 position() const override { return 0; }
    ClipState state() const override { return ClipState::playing; }
    double rate() const override { return 1; }
    QString error() const override { return {}; }
    QString source;
    bool paused = false;

private:
    QImage _picture;
};

TEST(VideoThumbnails, TheFirstPictureComesBackAtMostAsLargeAsAskedAndASilentPlayerGivesNone) {
    // The factory is one shared object that is replaced in place, so it is saved here and put back
    // after the loop.
    const ClipPlayerFactory saved = clipPlayerFactory();
    for (const bool shows : {true, false}) {
        QImage frame(1920, 1080, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        clipPlayerFactory() = [&](bool withVideo) -> std::unique_ptr<ClipPlayer> {
            EXPECT_TRUE(withVideo);
            return std::make_unique<StillPlayer>(shows ? frame : QImage());
        };
        // The silent player is given up on after 300 ms; the other shows its picture after about
        // 10.
        auto source = makeClipThumbnailSource(std::chrono::milliseconds(300));
        const std::optional<QByteArray> bytes = vel::test::waitFor(source->thumbnail(QStringLiteral("/v.mp4"), 600));
        if (!shows) {
            EXPECT_FALSE(bytes.has_value());
            continue;
        }
        ASSERT_TRUE(bytes.has_value());
        const QImage picture = QImage::fromData(*bytes);
        // The width is brought down to 600 and the height follows: 1080 * 600 / 1920 = 337.5, cut
        // to 337.
        EXPECT_EQ(picture.size(), QSize(600, 337));
        // Samples the centre. Qt::darkGreen has a green value of 128, so a limit of 80 leaves room
        // for changes from scaling and encoding.
        EXPECT_GT(QColor(picture.pixel(300, 168)).green(), 80);
    }
    clipPlayerFactory() = saved;
}

} // namespace video_thumbnails_test
