/*
 * Feeds 16-bit samples to libFLAC, which writes its output through callbacks into a QFile. A
 * non-null _encoder marks the writer as open, from open() until finish(). An encoding or disk
 * failure in write() is not thrown: it is kept in _failed, turns later writes into no-ops and
 * makes finish() return false.
 */
#include "platform/audio/flac_writer.h"

#include <FLAC/stream_encoder.h>
#include <stdexcept>

namespace vel {

namespace {
FLAC__StreamEncoder *enc(void *e) { return static_cast<FLAC__StreamEncoder *>(e); }
} // namespace

// libFLAC hands back the pointer given at initialisation as data, here the FlacWriter, whose
// private file these functions reach as a friend.
struct FlacWriterCallbacks {
    static FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                                uint32_t, uint32_t, void *data) {
        auto *w = static_cast<FlacWriter *>(data);
        if (w->_file.write(reinterpret_cast<const char *>(buffer), qint64(bytes)) != qint64(bytes)) {
            w->_failed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    static FLAC__StreamEncoderSeekStatus seek(const FLAC__StreamEncoder *, FLAC__uint64 offset, void *data) {
        auto *w = static_cast<FlacWriter *>(data);
        // The encoder goes back to the start of the stream when it finishes, to fill in totals
        // that were unknown before.
        return w->_file.seek(qint64(offset)) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                             : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder *, FLAC__uint64 *offset, void *data) {
        auto *w = static_cast<FlacWriter *>(data);
        *offset = FLAC__uint64(w->_file.pos());
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }
};

FlacWriter::FlacWriter() = default;

FlacWriter::~FlacWriter() {
    if (_encoder) finish();
}

void FlacWriter::open(const QString &path, int sampleRate, int channels) {
    if (_encoder) throw std::runtime_error("The FLAC writer is already open");
    _file.setFileName(path);
    if (!_file.open(QIODevice::ReadWrite | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("Cannot create the recording file: " + _file.errorString().toStdString());
    FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
    _encoder = e;
    // The first refusal skips the remaining steps. The settings must come before the init call,
    // which already writes the stream's opening through the callbacks and so needs the file open.
    bool ok = e != nullptr;
    ok = ok && FLAC__stream_encoder_set_channels(e, uint32_t(channels));
    ok = ok && FLAC__stream_encoder_set_bits_per_sample(e, 16);
    ok = ok && FLAC__stream_encoder_set_sample_rate(e, uint32_t(sampleRate));
    ok = ok && FLAC__stream_encoder_set_compression_level(e, 5);
    ok = ok &&
            FLAC__stream_encoder_init_stream(e, &FlacWriterCallbacks::write, &FlacWriterCallbacks::seek,
                                             &FlacWriterCallbacks::tell, nullptr,
                                             this) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    if (!ok) {
        if (e) FLAC__stream_encoder_delete(e);
        _encoder = nullptr;
        _file.close();
        _file.remove();
        throw std::runtime_error("The FLAC encoder cannot be set up");
    }
    _channels = channels;
    _frames = 0;
    _failed = false;
}

void FlacWriter::write(const int16_t *samples, std::size_t frames) {
    if (!_encoder || frames == 0 || _failed) return;
    const std::size_t count = frames * std::size_t(_channels);
    _buffer.resize(count);
    // libFLAC takes 32-bit values whatever the sample depth, so each sample is widened: 1024
    // stereo frames fill 2048 entries.
    for (std::size_t i = 0; i < count; ++i) _buffer[i] = samples[i];
    if (!FLAC__stream_encoder_process_interleaved(enc(_encoder), _buffer.data(), uint32_t(frames))) _failed = true;
    else _frames += frames;
}

bool FlacWriter::finish() {
    if (!_encoder) return false;
    // The encoder's finish runs first, even after a failure: it encodes the frames it still holds
    // and calls the write callback, which can set _failed, so the flag is read afterwards. The
    // file is closed only after that.
    const bool ok = FLAC__stream_encoder_finish(enc(_encoder)) && !_failed;
    FLAC__stream_encoder_delete(enc(_encoder));
    _encoder = nullptr;
    _file.close();
    return ok;
}

} // namespace vel
