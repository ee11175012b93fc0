#pragma once

// Plays one local audio or video file. The application speaks to it through this interface; the
// real one runs on Qt Multimedia, tests drive a fake. Video frames, when a file has them, reach
// the frame callback as images that our own widget paints.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace vel {

enum class ClipState { stopped, playing, paused, completed };

class ClipPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setSource(const QString &path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void setRate(double rate) = 0;
    virtual qint64 duration() const = 0;
    virtual qint64 position() const = 0;
    virtual ClipState state() const = 0;
    virtual double rate() const = 0;
    // Decoding failed: the reason, empty while none.
    virtual QString error() const = 0;

Q_SIGNALS:
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void stateChanged(vel::ClipState state);
    void completed();
    void frame(const QImage &image);
};

class MediaClipPlayer final : public ClipPlayer {
    Q_OBJECT
public:
    explicit MediaClipPlayer(bool withVideo = false, QObject *parent = nullptr);
    ~MediaClipPlayer() override;
    void setSource(const QString &path) override;
    void play() override;
    void pause() override;
    void seek(qint64 ms) override;
    void setRate(double rate) override;
    qint64 duration() const override;
    qint64 position() const override;
    ClipState state() const override { return _state; }
    double rate() const override;
    QString error() const override { return _error; }

private:
    void setState(ClipState s);
    QMediaPlayer *_player;
    QAudioOutput *_audio;
    QVideoSink *_sink = nullptr;
    ClipState _state = ClipState::stopped;
    QString _error;
};

// Makes the players of the application (the real one unless a test put in its own).
using ClipPlayerFactory = std::function<std::unique_ptr<ClipPlayer>(bool withVideo)>;
ClipPlayerFactory &clipPlayerFactory();

} // namespace vel
