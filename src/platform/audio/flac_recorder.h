#pragma once

#include "platform/audio/audio_level.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/flac_writer.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QAudioSource;
class QIODevice;

namespace vel {

// Records from an input device into a FLAC file (16-bit samples at the given rate and channel
// count) and follows the input level. An interruption of the device pauses the recording; a
// resume carries on in the same file.
class FlacRecorder : public QObject, public AudioRecorder {
    Q_OBJECT
public:
    explicit FlacRecorder(QObject *parent = nullptr);
    ~FlacRecorder() override;

    // Throws std::runtime_error when the device or the file cannot be used.
    void start(const QString &path, const QAudioDevice &device, int sampleRate = 48000, int channels = 2);
    // The device by its identifier (see capture_devices.h).
    void start(const QString &path, const QString &deviceId, const RecordSettings &settings) override;
    void pause() override;
    void resume() override;
    QString stop() override;

    bool isRecording() const override { return _state == State::Recording; }
    bool isPaused() const override { return _state == State::Paused; }
    AudioLevel level() const override { return _meter.level(); }

    // Takes interleaved 16-bit samples as the device delivers them (also used by tests).
    void takeSamples(const QByteArray &bytes);

private:
    enum class State { Idle, Recording, Paused };
    void startSource();
    void onSourceState();

    State _state = State::Idle;
    QString _path;
    QAudioDevice _device;
    int _sampleRate = 48000;
    int _channels = 2;
    FlacWriter _writer;
    LevelMeter _meter;
    QByteArray _pending; // a partial frame left from the last block
    std::unique_ptr<QAudioSource> _source;
    QIODevice *_input = nullptr;
    bool _interrupted = false;
};

} // namespace vel
