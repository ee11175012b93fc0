#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vel {

// Encodes interleaved 16-bit samples into a FLAC file. The file is created new (never an
// existing one) and readable by its owner only.
class FlacWriter {
public:
    FlacWriter();
    ~FlacWriter();
    FlacWriter(const FlacWriter &) = delete;
    FlacWriter &operator=(const FlacWriter &) = delete;

    // Throws std::runtime_error when the file cannot be created or the encoder refuses.
    void open(const QString &path, int sampleRate, int channels);
    // frames: samples per channel; samples holds frames * channels values.
    void write(const int16_t *samples, std::size_t frames);
    // Writes the stream's header with its totals and closes the file; true when all went well.
    bool finish();
    bool isOpen() const { return _encoder != nullptr; }
    quint64 framesWritten() const { return _frames; }

private:
    void *_encoder = nullptr; // the FLAC stream encoder
    QFile _file;
    int _channels = 0;
    quint64 _frames = 0;
    bool _failed = false;
    std::vector<int32_t> _buffer;

    friend struct FlacWriterCallbacks;
};

} // namespace vel
