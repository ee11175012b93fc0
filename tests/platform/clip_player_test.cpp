// A voice message written by our own FLAC writer plays through the real media backend, which
// reports its length.
#include "platform/audio/clip_player.h"
#include "platform/audio/flac_writer.h"
#include "support/wait.h"

#include <QMediaPlayer>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace vel;

// The writer lives in an inner scope, so the file is finished and the writer gone before the
// player opens it.
TEST(ClipPlayer, AFlacOfOurOwnWriterPlaysWithItsDuration) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/record.flac");
    {
        FlacWriter writer;
        writer.open(path, 48000, 2);
        std::vector<int16_t> block(2 * 4800);
        for (int chunk = 0; chunk < 15; ++chunk) { // 1.5 s of a 440 Hz tone
            for (int i = 0; i < 4800; ++i) {
                // The phase runs on over the chunks through chunk * 4800 + i, so the tone has no
                // jumps at block edges.
                const auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * (chunk * 4800 + i) / 48000.0));
                block[2 * i] = block[2 * i + 1] = v;
            }
            writer.write(block.data(), 4800);
        }
        ASSERT_TRUE(writer.finish());
    }
    auto player = clipPlayerFactory()(false);
    qint64 duration = 0;
    // Connected before setSource(), so that an early duration is not missed.
    QObject::connect(player.get(), &ClipPlayer::durationChanged, [&](qint64 ms) { duration = ms; });
    player->setSource(path);
    // Either a duration or an error ends the wait. Silence for 8 s skips the test, while a
    // reported error fails it below.
    const bool known = vel::test::waitUntil([&] { return duration > 0 || !player->error().isEmpty(); }, 8000);
    if (!known && player->error().isEmpty()) GTEST_SKIP() << "no media backend answers on this machine";
    ASSERT_TRUE(player->error().isEmpty()) << player->error().toStdString();
    EXPECT_NEAR(duration, 1500, 60);
}
