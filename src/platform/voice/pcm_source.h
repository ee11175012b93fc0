#pragma once

// Where the audio of a voice capture comes from: 16 kHz mono 16-bit PCM in chunks. The
// microphone source reads the default input device (converted and resampled when the device
// cannot deliver that format); the file source plays a raw recording in fixed chunks.

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QAudioSource;
class QFile;
class QIODevice;
class QTimer;

namespace vel {

class PcmSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    using QObject::QObject;
    // Throws std::runtime_error when no audio can be had (no device, unreadable file).
    virtual void start() = 0;
    // Ends the stream: ended() follows after the last chunk.
    virtual void stop() = 0;

Q_SIGNALS:
    void chunk(const QByteArray &pcm);
    void ended();
};

// Converts interleaved samples of `format` to 16 kHz mono 16-bit; `phase` carries the resampler's
// position from one block to the next.
QByteArray toSpeechPcm(const QByteArray &bytes, const QAudioFormat &format, double &phase);

class MicrophonePcmSource final : public PcmSource {
    Q_OBJECT
public:
    explicit MicrophonePcmSource(QObject *parent = nullptr);
    ~MicrophonePcmSource() override;
    void start() override;
    void stop() override;

private:
    void read();
    std::unique_ptr<QAudioSource> _source;
    QIODevice *_input = nullptr;
    QAudioFormat _format;
    double _phase = 0;
    bool _stopped = false;
};

class RawFilePcmSource final : public PcmSource {
    Q_OBJECT
public:
    // chunkBytes every intervalMs. With trailingSilence the file is followed by silent chunks
    // until stop(), as a microphone in a quiet room goes on; without, the stream ends with it.
    RawFilePcmSource(QString path, int chunkBytes, int intervalMs = 0, bool trailingSilence = false,
                     QObject *parent = nullptr);
    ~RawFilePcmSource() override;
    void start() override;
    void stop() override;

private:
    void next();
    QString _path;
    int _chunkBytes;
    int _intervalMs;
    bool _trailingSilence;
    std::unique_ptr<QFile> _file;
    QTimer *_timer = nullptr;
    bool _done = false;
};

} // namespace vel
