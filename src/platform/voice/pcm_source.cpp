/*
 * Two sources feed the same pair of signals. On the microphone path the device sets the pace:
 * readyRead leads to read(), which passes the bytes on as they are or runs them through
 * toSpeechPcm() first. On the file path a timer sets the pace, and each tick reads one chunk. Both
 * keep a flag that marks the stream as closed, and once it is set no further chunk is emitted. A
 * start() that fails throws and does not emit ended().
 */
#include "platform/voice/pcm_source.h"

#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace vel {

namespace {
// Scales integer samples to the range -1 to 1. Unsigned 8-bit audio is centred on 128, so 0 gives
// -1.0, 128 gives 0 and 255 gives about 0.992. Float samples pass unscaled and may lie outside the
// range.
double sampleAt(const char *p, QAudioFormat::SampleFormat f) {
    switch (f) {
    case QAudioFormat::UInt8: return (int(*reinterpret_cast<const quint8 *>(p)) - 128) / 128.0;
    case QAudioFormat::Int16: return *reinterpret_cast<const qint16 *>(p) / 32768.0;
    case QAudioFormat::Int32: return *reinterpret_cast<const qint32 *>(p) / 2147483648.0;
    case QAudioFormat::Float: return *reinterpret_cast<const float *>(p);
    default: return 0;
    }
}
} // namespace

QByteArray toSpeechPcm(const QByteArray &bytes, const QAudioFormat &format, double &phase) {
    const int channels = std::max(1, format.channelCount());
    const int width = format.bytesPerSample();
    if (width <= 0 || format.sampleRate() <= 0) return {};
    // Integer division counts whole frames only: 10 bytes of 16-bit stereo make 2 frames.
    const qsizetype frames = bytes.size() / (width * channels);
    std::vector<double> mono(size_t(frames), 0.0);
    for (qsizetype i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sampleAt(bytes.constData() + (i * channels + c) * width, format.sampleFormat());
        mono[size_t(i)] = sum / channels;
    }
    // Linear interpolation from the device's rate to 16 kHz.
    const double step = double(format.sampleRate()) / PcmSource::kSampleRate;
    QByteArray out;
    // At 44100 Hz the step is 2.75625. A block of 4 frames entered at phase 0 gives two outputs,
    // at 0 and at 2.75625; the second mixes mono[2] and mono[3] with weights 0.24375 and 0.75625.
    // The loop then ends with phase at 5.5125.
    for (; phase < double(frames); phase += step) {
        const auto i = qsizetype(phase);
        const double t = phase - double(i);
        // The last frame has no successor in this block, so its own value is held.
        const double next = i + 1 < frames ? mono[size_t(i + 1)] : mono[size_t(i)];
        // Float input can exceed 1, which would not fit a qint16 after scaling.
        const double v = std::clamp(mono[size_t(i)] * (1 - t) + next * t, -1.0, 1.0);
        const auto s = qint16(std::lround(v * 32767));
        out.append(reinterpret_cast<const char *>(&s), 2);
    }
    // Makes the position relative to the next block: 5.5125 - 4 = 1.5125. It cannot go negative,
    // because the loop ends at or past the last frame.
    phase -= double(frames);
    return out;
}

MicrophonePcmSource::MicrophonePcmSource(QObject *parent) : PcmSource(parent) {}
MicrophonePcmSource::~MicrophonePcmSource() {
    if (_source) _source->stop();
}

void MicrophonePcmSource::start() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw std::runtime_error("There is no default recording device");
    QAudioFormat wanted;
    wanted.setSampleRate(kSampleRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    _format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    _source = std::make_unique<QAudioSource>(device, _format);
    _input = _source->start();
    if (!_input || _source->error() != QAudio::NoError) throw std::runtime_error("The microphone cannot be opened");
    connect(_input, &QIODevice::readyRead, this, &MicrophonePcmSource::read);
    connect(_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State s) {
        // The device went away: the stream ends.
        if (s == QAudio::StoppedState && !_stopped && _source->error() != QAudio::NoError) {
            _stopped = true;
            Q_EMIT ended();
        }
    });
}

void MicrophonePcmSource::read() {
    if (_stopped || !_input) return;
    const QByteArray bytes = _input->readAll();
    if (bytes.isEmpty()) return;
    const bool direct = _format.sampleRate() == kSampleRate && _format.channelCount() == 1 &&
            _format.sampleFormat() == QAudioFormat::Int16;
    const QByteArray pcm = direct ? bytes : toSpeechPcm(bytes, _format, _phase);
    if (!pcm.isEmpty()) Q_EMIT chunk(pcm);
}

void MicrophonePcmSource::stop() {
    if (_stopped) return;
    if (_source) {
        // Fetches what the device still holds. This must come before _stopped is set, since read()
        // does nothing afterwards.
        read();
        _source->stop();
    }
    _stopped = true;
    Q_EMIT ended();
}

RawFilePcmSource::RawFilePcmSource(QString path, int chunkBytes, int intervalMs, bool trailingSilence, QObject *parent)
    : PcmSource(parent), _path(std::move(path)), _chunkBytes(std::max(2, chunkBytes)), _intervalMs(intervalMs),
      _trailingSilence(trailingSilence) {}
RawFilePcmSource::~RawFilePcmSource() = default;

void RawFilePcmSource::start() {
    _file = std::make_unique<QFile>(_path);
    if (!_file->open(QIODevice::ReadOnly)) throw std::runtime_error("The recording cannot be read");
    _timer = new QTimer(this);
    _timer->setInterval(_intervalMs);
    connect(_timer, &QTimer::timeout, this, &RawFilePcmSource::next);
    _timer->start();
}

void RawFilePcmSource::next() {
    if (_done) return;
    QByteArray bytes = _file->read(_chunkBytes);
    // With chunks of 3200 bytes and 1200 left, 2000 zero bytes are added. The full size also keeps
    // the test below false, so the stream goes on.
    if (_trailingSilence && bytes.size() < _chunkBytes) bytes.append(QByteArray(_chunkBytes - bytes.size(), '\0'));
    if (!bytes.isEmpty()) Q_EMIT chunk(bytes);
    // A short read marks the end of the file. A file that is an exact multiple of the chunk size
    // ends one tick later, on an empty read that emits no chunk.
    if (bytes.size() < _chunkBytes) stop();
}

void RawFilePcmSource::stop() {
    if (_done) return;
    _done = true;
    if (_timer) _timer->stop();
    Q_EMIT ended();
}

} // namespace vel
