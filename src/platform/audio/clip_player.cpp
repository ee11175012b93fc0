/*
 * Wraps a QMediaPlayer and folds its separate signals into one ClipState. Calls such as play() and
 * seek() go straight to the player; the state follows only when the player reports back to the
 * lambdas connected in the constructor. The end of a clip arrives as a media status, so two
 * handlers share the work.
 */
#include "platform/audio/clip_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace vel {

namespace {
// Qt's FFmpeg backend decodes FLAC and MP4 here without further plug-ins; a choice made in the
// environment stays.
QObject *withBackend(QObject *parent) {
    // Runs while the constructor's argument is evaluated, so the variable is set before the
    // QMediaPlayer exists and Qt picks its backend.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return parent;
}
} // namespace

MediaClipPlayer::MediaClipPlayer(bool withVideo, QObject *parent)
    : ClipPlayer(parent), _player(new QMediaPlayer(withBackend(this))), _audio(new QAudioOutput(this)) {
    _player->setAudioOutput(_audio);
    if (withVideo) {
        _sink = new QVideoSink(this);
        _player->setVideoSink(_sink);
        connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
            if (f.isValid()) Q_EMIT frame(f.toImage());
        });
    }
    connect(_player, &QMediaPlayer::durationChanged, this, &ClipPlayer::durationChanged);
    connect(_player, &QMediaPlayer::positionChanged, this, &ClipPlayer::positionChanged);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        // At the end of a clip the player reports StoppedState too; EndOfMedia filters it out, so
        // that stopped does not replace completed.
        if (s == QMediaPlayer::PlayingState) setState(ClipState::playing);
        else if (s == QMediaPlayer::PausedState) setState(ClipState::paused);
        else if (_player->mediaStatus() != QMediaPlayer::EndOfMedia) setState(ClipState::stopped);
    });
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s != QMediaPlayer::EndOfMedia) return;
        // The state goes first: a slot on completed() already reads ClipState::completed from
        // state().
        setState(ClipState::completed);
        Q_EMIT completed();
    });
    connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        _error = text.isEmpty() ? QStringLiteral("error") : text;
    });
}

// Stops while the lambdas still have live members to work on; the player itself is deleted later,
// as a child, by QObject's destructor.
MediaClipPlayer::~MediaClipPlayer() { _player->stop(); }

void MediaClipPlayer::setState(ClipState s) {
    if (_state == s) return;
    _state = s;
    Q_EMIT stateChanged(s);
}

void MediaClipPlayer::setSource(const QString &path) { _player->setSource(QUrl::fromLocalFile(path)); }
void MediaClipPlayer::play() { _player->play(); }
void MediaClipPlayer::pause() { _player->pause(); }
void MediaClipPlayer::seek(qint64 ms) { _player->setPosition(ms); }
void MediaClipPlayer::setRate(double rate) { _player->setPlaybackRate(rate); }
qint64 MediaClipPlayer::duration() const { return _player->duration(); }
qint64 MediaClipPlayer::position() const { return _player->position(); }
double MediaClipPlayer::rate() const { return _player->playbackRate(); }

ClipPlayerFactory &clipPlayerFactory() {
    // One factory for the process, returned by reference, so assigning to it changes what later
    // callers get.
    static ClipPlayerFactory factory = [](bool withVideo) -> std::unique_ptr<ClipPlayer> {
        return std::make_unique<MediaClipPlayer>(withVideo);
    };
    return factory;
}

} // namespace vel
