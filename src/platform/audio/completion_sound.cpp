/*
 * Synthesises a short chime, stores it as a WAV file in the cache and plays it through a
 * QSoundEffect made at the first restart(). Each effect is known in two places: its
 * CompletionSound holds a QPointer, and a process-wide set lists it for deletion when the
 * application object ends. Whichever side comes first deletes it, and the other finds it gone.
 */
#include "platform/audio/completion_sound.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSoundEffect>
#include <QtEndian>
#include <cmath>
#include <utility>

namespace vel {

namespace {

// The sound effects alive now: the application object's end deletes those still there (a
// process-wide player is destroyed only after it, when the audio back end is gone).
QSet<QSoundEffect *> &liveEffects() {
    static QSet<QSoundEffect *> effects;
    return effects;
}

void dropLiveEffects() {
    const QSet<QSoundEffect *> all = std::exchange(liveEffects(), {});
    for (QSoundEffect *e : all) delete e;
}

} // namespace

CompletionSound::CompletionSound(QUrl source, QObject *parent) : QObject(parent), _source(std::move(source)) {}

CompletionSound::~CompletionSound() {
    if (_effect && liveEffects().remove(_effect.data())) delete _effect.data();
}

QUrl CompletionSound::defaultSource() {
    const QString dir =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/velora/sounds");
    const QString path = dir + QStringLiteral("/task_done.wav");
    const QByteArray wav = makeCompletionChimeWav();
    // A missing file has size 0 and is written too. The chime is 14112 frames of 2 bytes plus a
    // 44-byte header, 28268 bytes in all; a file of that size is kept without a look at its
    // content.
    if (QFileInfo(path).size() != wav.size()) {
        QDir().mkpath(dir);
        // QSaveFile puts the file in place only at commit(), so a half-written chime does not
        // appear under this name.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(wav);
            file.commit();
        }
    }
    return QUrl::fromLocalFile(path);
}

void CompletionSound::restart() {
    if (!_effect) {
        if (_source.isEmpty()) _source = defaultSource();
        if (!QCoreApplication::instance()) return;
        // The static initialiser runs once, so the clean-up is registered a single time however
        // many sounds start.
        static const bool registered = (qAddPostRoutine(dropLiveEffects), true);
        Q_UNUSED(registered);
        _effect = new QSoundEffect;
        liveEffects().insert(_effect.data());
        _effect->setSource(_source);
        _effect->setVolume(0.8f);
    }
    _effect->stop();
    _effect->play();
}

bool CompletionSound::isLoaded() const { return _effect && _effect->isLoaded(); }

QByteArray makeCompletionChimeWav() {
    constexpr int rate = 44100;
    constexpr double seconds = 0.32;
    const int frames = int(rate * seconds);
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // A fifth above a high E, the upper note entering a little later; short fade-in, soft decay.
        const double attack = std::min(1.0, t / 0.004);
        const double low = std::sin(2 * M_PI * 1318.5 * t) * std::exp(-t * 11.0);
        // The upper note starts at 0.06 s, frame 2646, where its sine is zero, so it enters
        // without a jump. The sum stays within 0.45 + 0.35 = 0.8, below the clamp.
        const double high = t < 0.06 ? 0.0 : std::sin(2 * M_PI * 1975.5 * (t - 0.06)) * std::exp(-(t - 0.06) * 13.0);
        const double v = attack * (0.45 * low + 0.35 * high);
        qToLittleEndian<qint16>(qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)), pcm.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the data
    // chunk's head make 36, then the samples.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2); // bytes per second
    u16(2);        // block align
    u16(16);       // bits per sample
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

} // namespace vel
