/*
 * Runs the audio helpers end to end on data made in memory. A synthetic sine goes through
 * FlacWriter and comes back through libFLAC for a sample by sample comparison, LevelMeter is fed
 * sines whose peak follows from a formula, and the completion chime is parsed as raw WAV bytes.
 * sine() serves the writer and meter tests, while decodeFlac() is the independent reader for the
 * writer test. Tests that touch the disk each use their own temporary directory.
 */
#include "platform/audio/audio_level.h"
#include "platform/audio/completion_sound.h"
#include "platform/audio/flac_recorder.h"
#include "platform/audio/flac_writer.h"

#include <FLAC/stream_decoder.h>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Samples are interleaved, and each channel after the first is the negated first one, so swapped
// or mixed channels change the data. The amplitude is a fraction of full scale and must not exceed
// 1.0: 0.5 peaks at lround(16383.5) = 16384.
std::vector<int16_t> sine(double amplitude, double hz, int rate, int frames, int channels) {
    std::vector<int16_t> out(std::size_t(frames * channels));
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c)
            out[std::size_t(i * channels + c)] = int16_t(std::lround(v * (c == 0 ? 32767 : -32767)));
    }
    return out;
}

// Stays at zeros and an empty list until the decoder callbacks fill it, so a file that does not
// decode also fails the caller's comparisons.
struct Decoded {
    unsigned rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

// libFLAC takes plain function pointers, so the lambdas capture nothing and reach the result
// through the data pointer, which is &d from the init call.
Decoded decodeFlac(const QString &path) {
    Decoded d;
    FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
    auto write = [](const FLAC__StreamDecoder *, const FLAC__Frame *frame, const FLAC__int32 *const buffer[],
                    void *data) {
        auto *out = static_cast<Decoded *>(data);
        // libFLAC hands over one array per channel; frames are the outer loop to restore the
        // interleaved order that sine() produces. Narrowing to 16 bits loses nothing only for
        // 16-bit streams, which is why the test also checks the bit depth.
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned c = 0; c < frame->header.channels; ++c) out->samples.push_back(int16_t(buffer[c][i]));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto meta = [](const FLAC__StreamDecoder *, const FLAC__StreamMetadata *m, void *data) {
        auto *out = static_cast<Decoded *>(data);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        out->rate = m->data.stream_info.sample_rate;
        out->channels = m->data.stream_info.channels;
        out->bits = m->data.stream_info.bits_per_sample;
    };
    // libFLAC refuses to start without an error callback. This one ignores the report, so damage
    // shows up as missing or changed samples.
    auto error = [](const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {};
    const QByteArray file = QFile::encodeName(path);
    EXPECT_EQ(FLAC__stream_decoder_init_file(decoder, file.constData(), write, meta, error, &d),
              FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(decoder));
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    return d;
}
} // namespace

TEST(FlacWriter, RoundTripsSyntheticStereoAt48kHz) {
    QTemporaryDir dir;
    // The non-ASCII name checks that the writer and QFile::encodeName agree on how a path is
    // encoded.
    const QString path = dir.filePath(QStringLiteral("запись.flac"));
    const auto samples = sine(0.5, 440, 48000, 48000 + 123, 2);
    vel::FlacWriter writer;
    writer.open(path, 48000, 2);
    // In uneven blocks, as a device delivers them.
    const std::size_t frames = samples.size() / 2;
    const std::size_t blocks[] = {1, 4096, 777};
    for (std::size_t done = 0, i = 0; done < frames; ++i) {
        // Nine rounds of 1 + 4096 + 777 frames cover 43866 of the 48123, then come 1, 4096 and a
        // last block cut by std::min to 160.
        const std::size_t n = std::min(blocks[i % 3], frames - done);
        // The count is in frames, but the pointer moves in samples, hence done * 2 for stereo.
        writer.write(samples.data() + done * 2, n);
        done += n;
    }
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
            << "only the owner reads a recording";

    const Decoded d = decodeFlac(path);
    EXPECT_EQ(d.rate, 48000u);
    EXPECT_EQ(d.channels, 2u);
    EXPECT_EQ(d.bits, 16u);
    EXPECT_EQ(d.samples, samples) << "FLAC is lossless";
}

TEST(FlacWriter, NeverOverwritesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken.flac"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    vel::FlacWriter writer;
    EXPECT_THROW(writer.open(path, 48000, 2), std::runtime_error);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
}

TEST(LevelMeter, PeakOfAKnownSineAndTheLoudestSoFar) {
    vel::LevelMeter meter;
    EXPECT_EQ(meter.level().current, vel::AudioLevel::kSilenceDb);
    // At 1000 Hz and 48000 samples a second, frame 12 falls on the crest, so the sampled peak is
    // the true one. add() takes a count of samples, not frames.
    const auto half = sine(0.5, 1000, 48000, 4800, 2);
    meter.add(half.data(), half.size());
    EXPECT_NEAR(meter.level().current, 20 * std::log10(0.5), 0.05); // -6.02 dBFS
    const auto tenth = sine(0.1, 1000, 48000, 4800, 2);
    meter.add(tenth.data(), tenth.size());
    EXPECT_NEAR(meter.level().current, -20.0, 0.05);
    EXPECT_NEAR(meter.level().max, 20 * std::log10(0.5), 0.05);
    // The logarithm of zero is minus infinity; an all-zero block has to give the fixed floor
    // instead.
    const std::vector<int16_t> silence(960, 0);
    meter.add(silence.data(), silence.size());
    EXPECT_EQ(meter.level().current, vel::AudioLevel::kSilenceDb);
    // -32768 has no positive counterpart in int16_t, so its magnitude must be taken in a wider
    // type. It is also the 0 dB reference.
    const int16_t loudest[] = {-32768};
    EXPECT_NEAR(vel::LevelMeter::peakDb(loudest, 1), 0.0, 1e-9);
}

TEST(FlacRecorder, AMissingDeviceFailsAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.flac"));
    vel::FlacRecorder recorder;
    EXPECT_THROW(recorder.start(path, QStringLiteral("no-such-device"), vel::RecordSettings{}), std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.stop(), QString()) << "a stop while idle is no error";
}

TEST(CompletionSound, TheChimeIsAShortPcmWave) {
    const QByteArray wav = vel::makeCompletionChimeWav();
    // The header reads below use fixed offsets, so the size is asserted first. 44 bytes is the
    // plain PCM header with no extra chunks.
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
    const quint32 dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(dataBytes + 44, quint32(wav.size()));
    // Two bytes a sample and one channel: 44100 data bytes would be 0.5 s.
    const double seconds = double(dataBytes) / 2 / rate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.6);
    std::vector<int16_t> pcm(dataBytes / 2);
    memcpy(pcm.data(), wav.constData() + 44, dataBytes);
    EXPECT_LT(vel::LevelMeter::peakDb(pcm.data(), pcm.size()), -1.0) << "no clipping";
    EXPECT_GT(vel::LevelMeter::peakDb(pcm.data(), pcm.size()), -12.0) << "loud enough to hear";
}
