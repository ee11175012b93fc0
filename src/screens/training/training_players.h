#pragma once

// The players of the training lessons and the course's gift book card.
// - TrainingVideoPlayer: a lesson video file from the maker's media storage; a preview with a
//   play button, replaced on a tap by TrainingVideoView, which plays the file in place (the
//   multimedia framework's FFmpeg backend) and offers "Try again" when it cannot.
// - TrainingMiniPlayer: a video page on the outside video host, played in an embedded web view
//   that loads our own player page around the host's embeddable player (VideoEmbed).
// - the gift book card downloads the book archive once (https, status 200, a ZIP under the size
//   cap, streamed to a ".part" file and renamed into place) and opens the stored file later.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QMediaPlayer;
class QVideoSink;
class QPushButton;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QFile;
class QStackedLayout;
namespace vel {
class TimerHandle;
}

namespace vel::webview {
class EmbeddedWebView;
}

namespace vel::training {

// A 16:9 frame with rounded corners holding a preview picture and a round play button.
class TrainingPreview : public QWidget {
    Q_OBJECT
public:
    // mini: the small translucent play button of the embedded players.
    TrainingPreview(QString preview, bool playable, QWidget *parent = nullptr, bool mini = false);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return QSize(480, 270); }
Q_SIGNALS:
    void played();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString _preview;
    bool _playable;
    bool _mini;
};

// The frames of a video sink, drawn at their own aspect ratio, centred on black.
class TrainingVideoFrame : public QWidget {
    Q_OBJECT
public:
    explicit TrainingVideoFrame(QWidget *parent = nullptr);
    QVideoSink *sink() const { return _sink; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVideoSink *_sink;
    QImage _image;
};

class TrainingVideoView : public QWidget {
    Q_OBJECT
public:
    explicit TrainingVideoView(QUrl source, QWidget *parent = nullptr);
    ~TrainingVideoView() override;
    QMediaPlayer *player() const { return _player; }
    QPushButton *retryButton() const { return _retry; }
    QPushButton *playButton() const { return _play; }
    // "The video cannot be loaded", shown with "Try again" in place of the video and its bar.
    QLabel *failureMessage() const { return _failed; }
    QWidget *controlBar() const { return _bar; }
    // The progress circle shown while the file opens.
    QWidget *openingIndicator() const { return _wait; }
    // A host that has not answered this long after the file was asked for (one that accepted
    // the connection and never answers) counts as one whose file cannot be opened.
    static constexpr qint64 kOpenLimitMs = 30000;
    // Follows whether the page is shown: hidden while playing pauses (it does not resume).
    void setActive(bool active);

protected:
    void hideEvent(QHideEvent *) override;

private:
    void load();
    void playAgain();
    void showFailed();
    QUrl _source;
    QMediaPlayer *_player = nullptr;
    TrainingVideoFrame *_video = nullptr;
    QPushButton *_retry = nullptr;
    QPushButton *_play = nullptr;
    QWidget *_wait = nullptr;
    QLabel *_failed = nullptr;
    std::shared_ptr<TimerHandle> _openLimit;
    QNetworkAccessManager *_net = nullptr;
    QPointer<QNetworkReply> _probe; // the host asked before the player opens the file
    QWidget *_failedBox = nullptr;
    QWidget *_bar = nullptr;
    std::function<void()> _refresh;
    bool _active = true;
    bool _progressed = false; // played on since it was (re)started
};

class TrainingVideoPlayer : public QWidget {
    Q_OBJECT
public:
    TrainingVideoPlayer(QString videoAddress, QString preview, QWidget *parent = nullptr);
    bool shown() const { return _view != nullptr; }
    TrainingPreview *preview() const { return _preview; }
    TrainingVideoView *view() const { return _view; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }

private:
    QString _address;
    TrainingPreview *_preview;
    TrainingVideoView *_view = nullptr;
};

// The embedded web view of a mini player: our player page loaded from text, navigations only to
// the video host (https on its domains) and about:blank, console lines to the debug log.
class VideoEmbedView;

class TrainingMiniPlayer : public QWidget {
    Q_OBJECT
public:
    TrainingMiniPlayer(QString videoPage, QString preview, QWidget *parent = nullptr);
    bool started() const { return _started; }
    bool playing() const { return _playing; }
    // False while the page is being left: the preview covers the web view again.
    void setPlayersVisible(bool visible);
    TrainingPreview *preview() const { return _preview; }
    webview::EmbeddedWebView *webView() const;
    // The video host answered, and the web view is shown (while the page is).
    bool hostReached() const { return _reached; }
    // "The video cannot be loaded" with "Try again" in place of the player: the host did not answer.
    bool showsUnreachable() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return QSize(480, 270); }

private:
    void play();
    void load();
    void reached(bool ok);
    void showCurrent();
    QString _page;
    TrainingPreview *_preview;
    QStackedLayout *_stack;
    VideoEmbedView *_web = nullptr;
    QWidget *_failed = nullptr;
    QNetworkAccessManager *_net = nullptr;
    QPointer<QNetworkReply> _probe;
    bool _reached = false;
    bool _unreachable = false;
    bool _started = false;
    bool _visible = true;
    bool _playing = false;
};

// The gift book archive in the documents folder: present only when it is a ZIP.
QString giftBookPath();
bool giftBookPresent();

// Downloads one archive; done reports success (the file is then in place).
class GiftBookDownload : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 512LL * 1024 * 1024;
    // A transfer that receives nothing for this long (a host that took the connection and went
    // silent) ends as failed.
    static constexpr qint64 kStallLimitMs = 30000;
    GiftBookDownload(QUrl source, QString target, QObject *parent = nullptr);
    ~GiftBookDownload() override;
    void start();
    // https, or http to this computer.
    static bool acceptedSource(const QUrl &url);
Q_SIGNALS:
    void done(bool ok);
    // After done: whether the archive is in place and was handed to the program that opens it.
    void settled(bool ok);

private:
    void finish(bool ok);
    void watchStall();
    QUrl _source;
    QString _target;
    QNetworkAccessManager *_net = nullptr;
    QPointer<QNetworkReply> _reply;
    QFile *_part = nullptr;
    qint64 _bytes = 0;
    bool _finished = false;
    std::shared_ptr<TimerHandle> _stall;
};

// The card of the gift book: download once, then open the stored archive.
QWidget *makeGiftBookCard(QWidget *parent);
// How the card opens a stored file (the system's program for it); tests replace it.
std::function<bool(const QString &path)> &fileOpener();

} // namespace vel::training
