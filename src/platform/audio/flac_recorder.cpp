/*
 * Moves samples from a QAudioSource through takeSamples() into the level meter and the FLAC
 * writer. Samples count only in the Recording state, so start() and resume() set it before the
 * source runs, while pause() and stop() drain the input before leaving it. The writer stays open
 * across pauses and interruptions until stop() closes it.
 */
#include "platform/audio/flac_recorder.h"

#include "core/errors/device_errors.h"
#include "platform/audio/capture_devices.h"

#include <QAudioSource>
#include <QIODevice>
#include <stdexcept>

namespace vel {

FlacRecorder::FlacRecorder(QObject *parent) : QObject(parent) {}

FlacRecorder::~FlacRecorder() {
    if (_state != State::Idle) stop();
}

void FlacRecorder::start(const QString &path, const QAudioDevice &device, int sampleRate, int channels) {
    if (_state != State::Idle) stop();
    // Checked before the writer opens, so a missing device leaves no file behind.
    if (device.isNull()) throw NoRecordingDeviceError(QStringLiteral("No recording device"));
    _writer.open(path, sampleRate, channels);
    _path = path;
    _device = device;
    _sampleRate = sampleRate;
    _channels = channels;
    _meter.reset();
    _pending.clear();
    _state = State::Recording;
    try {
        startSource();
    } catch (...) {
        // Closes and removes the file just created, then passes the exception on from an Idle
        // recorder.
        _state = State::Idle;
        _writer.finish();
        QFile::remove(path);
        throw;
    }
}

void FlacRecorder::start(const QString &path, const QString &deviceId, const RecordSettings &settings) {
    const std::optional<QAudioDevice> device = findCaptureDevice(deviceId);
    if (!device) throw NoRecordingDeviceError(QStringLiteral("The recording device is not present"));
    start(path, *device, settings.sampleRate, settings.channels);
}

void FlacRecorder::startSource() {
    QAudioFormat format;
    format.setSampleRate(_sampleRate);
    format.setChannelCount(_channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!_device.isFormatSupported(format))
        throw std::runtime_error("The recording device does not take 16-bit samples at this rate");
    _source = std::make_unique<QAudioSource>(_device, format);
    connect(_source.get(), &QAudioSource::stateChanged, this, [this] { onSourceState(); });
    _interrupted = false;
    // Started without a target device, the source returns one that it owns, so _input is cleared
    // when the source is reset.
    _input = _source->start();
    if (!_input) throw std::runtime_error("The recording device cannot be opened");
    connect(_input, &QIODevice::readyRead, this, [this] {
        if (_input && _state == State::Recording) takeSamples(_input->readAll());
    });
}

void FlacRecorder::onSourceState() {
    if (!_source || _state != State::Recording) return;
    // The recorder's own stop() also ends in StoppedState, but without an error, and passes by
    // here. The source is not destroyed, because its signal is still being handled; resume()
    // replaces it.
    if (_source->state() == QAudio::StoppedState && _source->error() != QAudio::NoError) {
        // The device went away or was taken: keep what is recorded and wait for a resume.
        _interrupted = true;
        _state = State::Paused;
    }
}

void FlacRecorder::takeSamples(const QByteArray &bytes) {
    if (_state != State::Recording || bytes.isEmpty()) return;
    _pending += bytes;
    // In stereo a frame is 4 bytes: 4101 pending bytes give 1025 frames, and 1 byte waits for the
    // next block. The meter is given single values, the writer whole frames.
    const qsizetype frameBytes = qsizetype(sizeof(int16_t)) * _channels;
    const qsizetype frames = _pending.size() / frameBytes;
    if (frames == 0) return;
    const auto *samples = reinterpret_cast<const int16_t *>(_pending.constData());
    _meter.add(samples, std::size_t(frames * _channels));
    _writer.write(samples, std::size_t(frames));
    _pending.remove(0, frames * frameBytes);
}

void FlacRecorder::pause() {
    if (_state != State::Recording) return;
    if (_source) {
        if (_input) takeSamples(_input->readAll());
        _source->suspend();
    }
    _state = State::Paused;
}

void FlacRecorder::resume() {
    if (_state != State::Paused) return;
    _state = State::Recording;
    if (_interrupted || !_source) {
        _source.reset();
        _input = nullptr;
        try {
            startSource();
        } catch (...) {
            // A failed restart leaves the recording paused with its file still open, so stop() can
            // still save what was recorded.
            _state = State::Paused;
            throw;
        }
    } else {
        _source->resume();
    }
}

QString FlacRecorder::stop() {
    if (_state == State::Idle) return {};
    if (_source) {
        if (_input && _state == State::Recording) takeSamples(_input->readAll());
        _source->stop();
        _source.reset();
        _input = nullptr;
    }
    // Set before the result is checked, so that a failed write, which removes the file and throws,
    // still leaves the recorder ready for a new start.
    _state = State::Idle;
    _pending.clear();
    const bool ok = _writer.finish();
    const QString path = _path;
    _path.clear();
    if (!ok) {
        QFile::remove(path);
        throw std::runtime_error("The recording could not be written");
    }
    return path;
}

} // namespace vel
