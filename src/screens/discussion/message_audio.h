#pragma once

// A voice message's player: play or pause, a 25-bar waveform that fills as the clip plays and
// seeks on a click, the clip's length, the time, and the transcription button that asks for the
// text and then shows or hides it. One clip plays at a time in the whole program; when a clip
// ends, the next downloaded voice message of the same discussion starts by itself.

#include "domain/models/elements/message_element.h"
#include "platform/audio/clip_player.h"

#include <QWidget>
#include <memory>

class QLabel;
class QVariantAnimation;

namespace vel::kit {
class IconButton;
}

namespace vel::discussion {

class MessageAudio : public QWidget {
    Q_OBJECT
public:
    MessageAudio(MessageElement message, QList<MessageElement> audioMessages, QWidget *parent = nullptr);
    ~MessageAudio() override;

    const MessageElement &message() const { return _message; }
    ClipPlayer &player() const { return *_player; }
    ClipState state() const { return _state; }
    void play();
    void pause();
    void stopAndReset();
    // The view playing now, if any.
    static MessageAudio *current();
    static const QList<MessageAudio *> &all();
    qint64 duration() const { return _duration; }
    QString lengthText() const;
    bool offersTranscription() const { return _offered; }
    bool expanded() const { return _expanded; }
    kit::IconButton *playButton() const { return _play; }
    kit::IconButton *transcribeButton() const { return _transcribe; }
    QLabel *transcript() const { return _text; }
    // The running frame round the transcription button while a transcription is being made.
    QWidget *transcribing() const { return _loader; }
    // The circle before the time while the clip is still on its way up.
    QWidget *uploading() const { return _uploading; }
    // The 25 bar heights (0..1), the same for every view of the same message.
    QList<double> bars() const { return _bars; }
    // The speed setting was changed: a playing clip takes it at once.
    static void speedChanged();

Q_SIGNALS:
    void transcriptionRequested();
    void transcriptionToggled(bool shown);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void seekTo(double x);
    void applySpeed();
    void onCompleted();
    void setDuration(qint64 ms);
    void refreshTexts();
    QRectF waveRect() const;

    MessageElement _message;
    QList<MessageElement> _audio;
    std::unique_ptr<ClipPlayer> _player;
    ClipState _state = ClipState::stopped;
    qint64 _duration = 0;
    qint64 _position = 0;
    bool _expanded = false;
    bool _offered = false;
    QList<double> _bars;
    kit::IconButton *_play = nullptr;
    kit::IconButton *_transcribe = nullptr;
    QLabel *_length = nullptr;
    QLabel *_time = nullptr;
    QLabel *_text = nullptr;
    QWidget *_loader = nullptr;
    QWidget *_uploading = nullptr;
    bool _seeking = false;
};

// A segment of a fifth of a rounded frame's outline running round it once a second.
class BorderLoader : public QWidget {
    Q_OBJECT
public:
    explicit BorderLoader(QWidget *parent = nullptr);
    double phase() const { return _t; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *_run = nullptr;
    double _t = 0;
};

} // namespace vel::discussion
