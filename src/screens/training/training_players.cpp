/*
 * Shows lesson videos behind a still preview and fetches the gift book to disk. Both players start
 * as a preview and build their heavy part (a media player or a web view) on the first click.
 * Before a network video or a framed player is put on screen, a small request asks whether its
 * host answers; silence or refusal leads to a message with a retry button that runs load() again.
 * The book download is one job for the whole process, and cards find it through a shared pointer.
 * Replies and timers can report late, so most handlers first check that they still belong to the
 * current attempt.
 */
#include "screens/training/training_players.h"

#include "core/config/transport_policy.h"
#include "core/theme/app_color_role.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "domain/cubit/training/video_courses.h"
#include "screens/training/training_frame.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "web_view/embedded_web_view.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>

namespace vel::training {

namespace {

// "The video cannot be loaded", white on the black of a player.
QLabel *unreachableMessage(QWidget *parent) {
    // Shared by both players. The label carries no retry button of its own; each caller places one
    // beneath it.
    auto *l = new QLabel(tr4("video_unreachable"), parent);
    l->setObjectName(QStringLiteral("TrainingVideoUnreachable"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(kit::kitFont(15, 500));
    l->setContentsMargins(16, 0, 16, 0);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

} // namespace

// ---- Preview ----

TrainingPreview::TrainingPreview(QString preview, bool playable, QWidget *parent, bool mini)
    : QWidget(parent), _preview(std::move(preview)), _playable(playable), _mini(mini) {
    // The size policy declares the height dependent on the width, which makes a parent layout ask
    // for heightForWidth() instead of using a fixed height.
    setObjectName(QStringLiteral("TrainingPreview"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMinimumHeight(120);
    setCursor(playable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A video without its address shows greyed, and tells why on hover.
    setEnabled(playable);
    if (!playable) setToolTip(tr4("video_missing"));
}

void TrainingPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    // This ground is painted before the picture, so it stays visible wherever the picture leaves
    // pixels uncovered. The rounded clip set above also cuts the veil drawn later.
    p.fillRect(rect(), kit::role(AppColorRole::backgroundInk, QColor(20, 20, 20)));
    kit::paintIcon(p, QRectF(rect()), _preview, size());
    const double d = _mini ? 40 : 60;
    const QRectF button(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d);
    p.setPen(Qt::NoPen);
    // The small button is white at 10 % over the picture.
    QColor fill = _mini ? kit::withOpacity(Qt::white, 0.1)
                        : kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor());
    if (!_playable) {
        // Greyed: the picture under a veil of the page's colour, the button a grey disc.
        p.fillRect(rect(), kit::withOpacity(kit::pageColor(), 0.6));
        fill = kit::withOpacity(kit::hintColor(), 0.55);
    }
    p.setBrush(fill);
    p.drawEllipse(button);
    // The insets leave a 16 by 16 glyph in the small button (40 - 12 - 12) and 24 by 24 in the
    // large one (60 - 20 - 16 wide, 60 - 18 - 18 high). In the large one the uneven side insets
    // move the glyph 2 pixels right of the centre.
    const QRectF glyph = _mini ? button.adjusted(12, 12, -12, -12) : button.adjusted(20, 18, -16, -18);
    kit::paintIcon(p, glyph, art(QStringLiteral("play")), glyph.size().toSize(),
                   _playable ? QColor(Qt::white) : kit::withOpacity(Qt::white, 0.7));
}

// A release outside the preview cancels the click, as with an ordinary button. The rest of the
// player waits for played(), so a preview that is not playable builds nothing.
void TrainingPreview::mouseReleaseEvent(QMouseEvent *e) {
    if (_playable && rect().contains(e->position().toPoint())) Q_EMIT played();
}

// ---- Video view ----

TrainingVideoFrame::TrainingVideoFrame(QWidget *parent) : QWidget(parent), _sink(new QVideoSink(this)) {
    // Having this widget as the context delivers the frame on the widget's thread, where the image
    // may be swapped and a repaint requested. An invalid frame gives a null image, which
    // paintEvent() shows as plain black.
    connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        _image = frame.toImage();
        update();
    });
}

void TrainingVideoFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_image.isNull()) return;
    // Fits the whole picture and centres it, leaving black bars. A 1920 by 1080 frame in an 800 by
    // 600 widget becomes 800 by 450 and starts at y = (600 - 450) / 2 = 75.
    const QSize s = _image.size().scaled(size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), _image);
}

// Builds the four faces of the view (waiting, video, failure box, control bar) and then starts the
// first load. The backend variable has to be set before load() makes a QMediaPlayer, because Qt
// reads it when its multimedia part is first set up; a value already in the environment wins.
TrainingVideoView::TrainingVideoView(QUrl source, QWidget *parent) : QWidget(parent), _source(std::move(source)) {
    setObjectName(QStringLiteral("TrainingVideoView"));
    // The FFmpeg backend plays MP4 here without extra plug-ins.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _wait = new QWidget(this);
    _wait->setObjectName(QStringLiteral("TrainingVideoOpening"));
    {
        auto *centre = new QVBoxLayout(_wait);
        centre->addWidget(new kit::ProgressCircle(36, 4, std::nullopt, _wait), 0, Qt::AlignCenter);
    }
    _video = new TrainingVideoFrame(this);
    _retry = primaryButton(
            tr4("try_again"), [this] { load(); }, this);
    _retry->setObjectName(QStringLiteral("TrainingVideoRetry"));
    _failed = unreachableMessage(this);
    auto *bar = new QWidget(this);
    _bar = bar;
    bar->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.8);"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 4);
    _play = new QPushButton(bar);
    _play->setObjectName(QStringLiteral("TrainingVideoPlay"));
    _play->setFlat(true);
    auto *progress = new QSlider(Qt::Horizontal, bar);
    row->addWidget(_play);
    row->addWidget(progress, 1);
    // In place of the video when it cannot be opened: the message and "Try again".
    _failedBox = new QWidget(this);
    auto *failed = new QVBoxLayout(_failedBox);
    failed->addStretch(1);
    // The message and the button were made before the box existed, so they move into it here. From
    // then on, showing or hiding the box covers both.
    _failed->setParent(_failedBox);
    _retry->setParent(_failedBox);
    failed->addWidget(_failed);
    failed->addSpacing(12);
    failed->addWidget(_retry, 0, Qt::AlignCenter);
    failed->addStretch(1);
    column->addWidget(_wait, 1);
    column->addWidget(_video, 1);
    column->addWidget(_failedBox, 1);
    column->addWidget(bar);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TrainingVideoView { background: black; }"));
    // At the end of the file a plain play() is not enough, so that case goes through playAgain(),
    // which opens the source anew.
    connect(_play, &QPushButton::clicked, this, [this] {
        if (!_player) return;
        if (_player->playbackState() == QMediaPlayer::PlayingState) _player->pause();
        else if (_player->mediaStatus() == QMediaPlayer::EndOfMedia) playAgain();
        else _player->play();
    });
    // sliderMoved comes from the user's drag and not from setValue(), so the position updates made
    // in refresh do not turn into seeks.
    connect(progress, &QSlider::sliderMoved, this, [this](int v) {
        if (_player) _player->setPosition(v);
    });
    auto refresh = [this, progress] {
        const bool playing = _player && _player->playbackState() == QMediaPlayer::PlayingState;
        _play->setIcon(QIcon(kit::iconPixmap(art(playing ? QStringLiteral("pause") : QStringLiteral("play")),
                                             QSize(18, 18), Qt::white, 2)));
        _play->setToolTip(playing ? tr4("pause") : tr4("play"));
        if (_player) {
            // Milliseconds are narrowed to int for the slider, which holds about 24 days. The
            // maximum is set before the value, since a slider cuts a value down to its current
            // maximum.
            progress->setMaximum(int(_player->duration()));
            // While the user holds the handle, playback must not pull it back to the current
            // position.
            if (!progress->isSliderDown()) progress->setValue(int(_player->position()));
        }
    };
    // Has to be stored before load(), which calls _refresh() itself and connects it to the
    // player's signals.
    _refresh = refresh;
    load();
}

TrainingVideoView::~TrainingVideoView() = default;

// Starts one attempt from nothing, for the constructor and for "Try again". The earlier probe,
// player and time limit are dropped first, so a late result of the old attempt cannot change what
// the new one shows.
void TrainingVideoView::load() {
    if (QNetworkReply *probe = _probe) {
        _probe = nullptr;
        // abort() emits finished at once. Disconnecting first keeps that signal from being taken
        // as the outcome of an attempt.
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
    }
    if (_player) {
        // The old player is silenced now but deleted from the event loop, so that it is not
        // destroyed beneath a signal it may still be sending.
        _player->disconnect(this);
        _player->deleteLater();
    }
    _openLimit.reset();
    _player = new QMediaPlayer(this);
    auto *audio = new QAudioOutput(_player);
    _player->setAudioOutput(audio);
    _player->setVideoSink(_video->sink());
    _player->setLoops(QMediaPlayer::Infinite);
    _wait->show();
    _video->hide();
    _failedBox->hide();
    // The bar works on an opened file only.
    _bar->hide();
    // The handlers compare this pointer with _player, so they act for the player of their own
    // attempt and ignore one that has been replaced.
    QMediaPlayer *current = _player;
    connect(_player, &QMediaPlayer::errorOccurred, this, [this, current] {
        if (current == _player) showFailed();
    });
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this, current](QMediaPlayer::MediaStatus s) {
        if (current != _player) return;
        if (s == QMediaPlayer::InvalidMedia) showFailed();
        // The lesson loops; a backend that stops at the end anyway starts it again from the top,
        // once for each time it played on (an end that comes at once is not chased).
        if (s == QMediaPlayer::EndOfMedia && _active && _progressed) playAgain();
        // Either status means the file is open, and this ends the waiting. The failure box is
        // checked because stopping a failed player reports a loaded state, which would otherwise
        // bring the video and the bar back over the message. A view that is not active shows the
        // opened file without starting it.
        if ((s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) && _failedBox->isHidden()) {
            _openLimit.reset();
            _wait->hide();
            _video->show();
            _bar->show();
            if (_active && _player->playbackState() != QMediaPlayer::PlayingState) _player->play();
        }
    });
    connect(_player, &QMediaPlayer::playbackStateChanged, this, [this] { _refresh(); });
    connect(_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // Allows one restart at the end of the file. A file that ends at once, still at position
        // 0, leaves the flag false, and so the EndOfMedia handler does not reopen it in an endless
        // circle.
        if (position > 0 && _player->mediaStatus() != QMediaPlayer::EndOfMedia) _progressed = true;
        _refresh();
    });
    // A video from the network comes over TLS, or from a server on this computer.
    const bool plainElsewhere = _source.scheme() == QLatin1String("http") && !isTransportAllowed(_source);
    // These addresses fail before any request is made. It comes after the faces are reset and the
    // signals connected, so the failure box replaces the waiting circle and a retry passes through
    // the same check.
    if (!_source.isValid() || _source.isEmpty() || plainElsewhere) {
        showFailed();
        return;
    }
    _refresh();
    // A local file has no host to ask, so it skips the probe and the time limit and goes straight
    // to the player.
    if (_source.isLocalFile()) {
        _player->setSource(_source);
        return;
    }
    // The media backend opens a network file on the loop and waits on a host that took the
    // connection and never answers for minutes, the window held all the while. The host is asked
    // first (its answer head only), and the file goes to the player once it answered; one that
    // does not answer within the limit counts as a file that cannot be opened.
    if (!_net) _net = new QNetworkAccessManager(this);
    QNetworkRequest request(_source);
    // Asks for the first byte alone. A server that knows ranges answers 206 and one that does not
    // answers 200; both count as success below.
    request.setRawHeader("Range", "bytes=0-0");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = _net->get(request);
    _probe = reply;
    // The time limit's callback is not tied to this object by a connection, so it needs a guarded
    // pointer to notice that the view is gone.
    QPointer<TrainingVideoView> self(this);
    // The answer's head, the end of the reply and the time limit all end here, and the first one
    // wins: it clears _probe, so the others return at the check. The reply is disconnected before
    // abort(), which would otherwise call back through finished. The player is given its source
    // here and not earlier, so nothing is opened before the host has answered.
    auto settle = [self, current, reply](bool answered) {
        if (!self || current != self->_player || self->_probe != reply) return;
        self->_probe = nullptr;
        self->_openLimit.reset();
        reply->disconnect(self);
        reply->abort();
        reply->deleteLater();
        if (answered) current->setSource(self->_source);
        else self->showFailed();
    };
    // Normally decides the matter before any body is read. With a redirect, 302 is passed over and
    // a following 206 settles it as answered; a 404 settles it as failed.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, settle] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) return; // followed
        settle(status >= 200 && status < 300);
    });
    // Covers a reply that ends without a deciding head, such as a refused connection or a redirect
    // that was not followed. There the status is 0 or 3xx, and the attempt fails.
    connect(reply, &QNetworkReply::finished, this, [reply, settle] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        settle(reply->error() == QNetworkReply::NoError && status >= 200 && status < 300);
    });
    _openLimit = TimerSource::instance().singleShot(kOpenLimitMs, [settle] { settle(false); });
}

void TrainingVideoView::playAgain() {
    // The FFmpeg backend here neither loops nor plays on from a position set at the end (it ends
    // again at once), and a stream served without ranges cannot seek: the source is set anew,
    // which opens it from its start.
    _progressed = false;
    // QMediaPlayer ignores a source equal to the one it has, so it is emptied first to make the
    // next line open the file again.
    _player->setSource(QUrl());
    _player->setSource(_source);
    _player->play();
}

// Reached from a player error, a refused address, a failed probe or the time limit. It ends
// whatever is still pending, so no later answer can replace the message; load() is the way out of
// this state.
void TrainingVideoView::showFailed() {
    _openLimit.reset();
    if (QNetworkReply *probe = _probe) {
        _probe = nullptr;
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
    }
    _wait->hide();
    _video->hide();
    _bar->hide();
    _failedBox->show(); // first: the player's stop reports a loaded state
    if (_player) _player->stop();
}

// Does not start playback when switched on: the flag is read when a file finishes opening or
// reaches its end. Switching it off pauses a playing video and keeps its position.
void TrainingVideoView::setActive(bool active) {
    _active = active;
    if (!active && _player && _player->playbackState() == QMediaPlayer::PlayingState) _player->pause();
}

// Besides pausing, this clears the flag, so a file that finishes opening while the view is hidden
// does not begin to play unseen.
void TrainingVideoView::hideEvent(QHideEvent *) { setActive(false); }

// ---- Players ----

TrainingVideoPlayer::TrainingVideoPlayer(QString videoAddress, QString preview, QWidget *parent)
    : QWidget(parent), _address(std::move(videoAddress)) {
    setObjectName(QStringLiteral("TrainingVideoPlayer"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    auto *stack = new QStackedLayout(this);
    _preview = new TrainingPreview(std::move(preview), !_address.isEmpty(), this);
    stack->addWidget(_preview);
    // The view is made on the first click and kept. With an empty address the preview is not
    // playable and does not emit played(), so no view is made.
    connect(_preview, &TrainingPreview::played, this, [this, stack] {
        if (_view) return;
        _view = new TrainingVideoView(QUrl(_address), this);
        stack->addWidget(_view);
        stack->setCurrentWidget(_view);
    });
}

// The web view of a mini player: the player page, navigations only to the video host (https on
// its domains) and about:blank, the page's console on the debug log, its player state reported.
class VideoEmbedView final : public webview::EmbeddedWebView {
public:
    // options() is static because it runs before the base class is constructed, when no member of
    // this object may be used yet.
    VideoEmbedView(std::function<void(bool)> onPlayerState, QWidget *parent)
        : webview::EmbeddedWebView(options(std::move(onPlayerState)), parent) {
        setObjectName(QStringLiteral("TrainingEmbedView"));
    }
    void loadPlayer(const QString &videoPage) {
        const QString root = TrainingConfig::current().videoHostOrigin;
        loadHtml(VideoEmbed::buildVideoEmbedPage(videoPage, root), QUrl(root));
    }

private:
    static webview::EmbeddedWebViewOptions options(std::function<void(bool)> onPlayerState) {
        webview::EmbeddedWebViewOptions o;
        const QStringList domains = TrainingConfig::current().videoHostDomains;
        // The domains are copied when the view is built, so a later change of the configuration
        // does not reach a view that already exists.
        o.allowNavigation = [domains](const QUrl &url) {
            return VideoEmbed::isAllowedVideoNavigation(url.toString(QUrl::FullyEncoded), domains);
        };
        // The console doubles as the channel from the page to the program.
        // "velora-player-state:true" calls back with true, the same prefix with other text calls
        // back with false, and neither is logged. Other messages go to the debug log.
        o.console = [onPlayerState](int level, const QString &message) {
            static const QString kState = QStringLiteral("velora-player-state:");
            if (message.startsWith(kState)) {
                if (onPlayerState) onPlayerState(message.mid(kState.size()) == QLatin1String("true"));
                return;
            }
            // The level is used directly as an index, so it has to be 0, 1 or 2.
            static const char *kLevels[] = {"info", "warning", "error"};
            logger().debug(QStringLiteral("[WEBVIEW] %1: %2").arg(QLatin1String(kLevels[level]), message));
        };
        o.fullScreen = [](bool on) {
            logger().debug(on ? QStringLiteral("ENTER FULLSCREEN") : QStringLiteral("EXIT FULLSCREEN"));
        };
        return o;
    }
};

TrainingMiniPlayer::TrainingMiniPlayer(QString videoPage, QString preview, QWidget *parent)
    : QWidget(parent), _page(std::move(videoPage)) {
    setObjectName(QStringLiteral("TrainingMiniPlayer"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _preview = new TrainingPreview(std::move(preview), !_page.isEmpty(), this, true);
    _stack->addWidget(_preview);
    connect(_preview, &TrainingPreview::played, this, [this] { play(); });
}

// Null until the first play, because the web view does not exist before that.
webview::EmbeddedWebView *TrainingMiniPlayer::webView() const { return _web; }

// Runs once per player. Later attempts go through load(), which uses the same web view again.
void TrainingMiniPlayer::play() {
    if (_started || _page.isEmpty()) return;
    _started = true;
    // The web view is made on the first play, so a page of many lessons holds no engine views
    // until one is played.
    QPointer<TrainingMiniPlayer> self(this);
    // The callback is held by the web view and may come while this player is being torn down,
    // hence the guarded pointer.
    _web = new VideoEmbedView(
            [self](bool playing) {
                if (self) self->_playing = playing;
            },
            this);
    _stack->addWidget(_web);
    load();
}

// The page starts loading in the web view at once, but with both flags cleared showCurrent() keeps
// the preview in front until reached() gives a verdict.
void TrainingMiniPlayer::load() {
    _reached = false;
    _unreachable = false;
    _web->loadPlayer(_page);
    showCurrent();
    // The framed player comes from the video host, and a host that cannot be reached leaves the
    // engine's broken-page picture in the frame: the host is asked for the player first, and the
    // web view is shown once it answers (any answer: the host's own page tells what is wrong).
    const QUrl embed(VideoEmbed::buildVideoEmbedUrl(_page, TrainingConfig::current().videoHostOrigin));
    // Without a host there is nobody to ask, so the web view is shown with whatever the page makes
    // of it.
    if (!embed.isValid() || embed.host().isEmpty()) {
        reached(true);
        return;
    }
    if (!isTransportAllowed(embed)) {
        reached(false);
        return;
    }
    if (!_net) _net = new QNetworkAccessManager(this);
    // _probe is cleared before the abort. The old reply's finished handler runs inside abort(),
    // sees that it is no longer current, and deletes the reply without giving a verdict.
    if (QPointer<QNetworkReply> old = _probe) {
        _probe = nullptr;
        old->abort();
    }
    QNetworkRequest request(embed);
    // Qt aborts the request when no data moves for 20 seconds. It then ends in the finished
    // handler without a status, which counts as no answer.
    request.setTransferTimeout(20000);
    QNetworkReply *reply = _net->get(request);
    _probe = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != _probe) return;
        // The verdict has to come before the abort: finished fires inside abort(), and _reached
        // being set makes it return early instead of judging the aborted reply.
        reached(true);
        reply->abort(); // the answer's head is enough
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != _probe) return;
        _probe = nullptr;
        if (_reached) return;
        // No answer at all (refused, no such host, timed out, TLS refused); an HTTP answer with
        // an error status still came from the host.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        reached(answered);
    });
}

void TrainingMiniPlayer::reached(bool ok) {
    // The first verdict of an attempt stands. load() clears both flags, which opens the way for
    // the next one.
    if (_reached || _unreachable) return;
    _reached = ok;
    _unreachable = !ok;
    if (!ok) {
        // Nothing plays behind the message.
        _web->runJavaScript(QStringLiteral("document.getElementById('player').src='about:blank'"));
        // The box is built on the first failure and shown again on later ones. Its button calls
        // load(), whose showCurrent() brings the preview back while the host is asked again.
        if (!_failed) {
            _failed = new QWidget(this);
            _failed->setObjectName(QStringLiteral("TrainingMiniPlayerUnreachable"));
            _failed->setAttribute(Qt::WA_StyledBackground);
            _failed->setStyleSheet(
                    QStringLiteral("#TrainingMiniPlayerUnreachable { background: black; border-radius: 8px; }"));
            auto *column = new QVBoxLayout(_failed);
            column->addStretch(1);
            column->addWidget(unreachableMessage(_failed));
            column->addSpacing(12);
            auto *retry = primaryButton(
                    tr4("try_again"), [this] { load(); }, _failed);
            retry->setObjectName(QStringLiteral("TrainingMiniPlayerRetry"));
            column->addWidget(retry, 0, Qt::AlignCenter);
            column->addStretch(1);
            _stack->addWidget(_failed);
        }
    }
    showCurrent();
}

void TrainingMiniPlayer::setPlayersVisible(bool visible) {
    _visible = visible;
    showCurrent();
}

// Tells what is on screen, not the last verdict: it is false while the page is hidden, even if the
// host could not be reached.
bool TrainingMiniPlayer::showsUnreachable() const { return _failed && _stack->currentWidget() == _failed; }

// The one place that picks the face. The failure box and the web view each need a started, visible
// player and their own verdict; in the remaining cases, such as waiting for the host, the preview
// stands in.
void TrainingMiniPlayer::showCurrent() {
    if (_started && _visible && _unreachable && _failed) _stack->setCurrentWidget(_failed);
    else if (_web && _started && _visible && _reached) _stack->setCurrentWidget(_web);
    else _stack->setCurrentWidget(_preview);
    // A page being left stops its framed player.
    if (_web && !_visible) _web->runJavaScript(QStringLiteral("document.getElementById('player').src='about:blank'"));
}

// ---- Gift book ----

namespace {
// Opens the file itself, so the caller must hand it over closed. Four bytes are compared: a web
// page saved under the book's name fails, and so does a file shorter than four bytes.
bool looksLikeZip(QFile &f) {
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    f.close();
    return head == QByteArray("PK\x03\x04", 4);
}
} // namespace

QString giftBookPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("velora_book_archive.zip"));
}

// Reads the disk on each call. A file of the right name that does not begin like a zip counts as
// absent, so the card offers the download again and finish() replaces it.
bool giftBookPresent() {
    QFile f(giftBookPath());
    return f.exists() && f.size() > 0 && looksLikeZip(f);
}

// Returns a reference, so assigning to the result replaces the opener for later callers throughout
// the process.
std::function<bool(const QString &path)> &fileOpener() {
    static std::function<bool(const QString &)> opener = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

GiftBookDownload::GiftBookDownload(QUrl source, QString target, QObject *parent)
    : QObject(parent), _source(std::move(source)), _target(std::move(target)) {}

// A job destroyed midway leaves no .part file. Aborting a running reply emits finished, which
// leads to finish(false) and removes the file; the block below covers a job whose reply is not
// there to do so.
GiftBookDownload::~GiftBookDownload() {
    if (_reply) _reply->abort();
    if (_part) {
        _part->close();
        _part->remove();
    }
}

// Used for the first address and again for each redirect, so a redirect cannot lead to another
// scheme or to a transport the policy refuses.
bool GiftBookDownload::acceptedSource(const QUrl &url) {
    return (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
            isTransportAllowed(url);
}

// The outcome comes through done(), early refusals included. Those are queued, so done() is not
// emitted while the caller is still inside start().
void GiftBookDownload::start() {
    if (!acceptedSource(_source)) {
        QMetaObject::invokeMethod(
                this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    QDir().mkpath(QFileInfo(_target).absolutePath());
    // The data goes into a file beside the target, and a book already there stays untouched until
    // the new one has been checked. Truncating drops what an earlier attempt may have left.
    _part = new QFile(_target + QStringLiteral(".part"), this);
    if (!_part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QMetaObject::invokeMethod(
                this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    _net = new QNetworkAccessManager(this);
    QNetworkRequest request(_source);
    // A redirect is followed only to an address this program would ask itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    _reply = _net->get(request);
    // Under this policy the request waits until redirectAllowed is emitted. The abort ends it
    // through finished, and so as a failed download.
    connect(_reply, &QNetworkReply::redirected, this, [this](const QUrl &to) {
        if (acceptedSource(to)) _reply->redirectAllowed();
        else _reply->abort();
    });
    // The watch begins before the first byte, so a host that accepts the connection and stays
    // silent is caught too.
    watchStall();
    connect(_reply, &QNetworkReply::readyRead, this, [this] {
        watchStall();
        const QByteArray chunk = _reply->readAll();
        _bytes += chunk.size();
        // The size is tested before the write, so the chunk that crosses kMaxBytes is not stored.
        // A short write, as on a full disk, ends the download the same way.
        if (_bytes > kMaxBytes || _part->write(chunk) != chunk.size()) {
            _reply->abort();
            return;
        }
    });
    connect(_reply, &QNetworkReply::finished, this, [this] {
        const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The whole file was asked for, so 200 is the one status accepted; a 206 or an error page
        // with another status fails, as does an empty answer.
        const bool ok = _reply->error() == QNetworkReply::NoError && status == 200 && _bytes > 0 && _bytes <= kMaxBytes;
        if (ok) _part->write(_reply->readAll());
        _reply->deleteLater();
        finish(ok);
    });
}

// Each chunk restarts the limit, so it measures silence and not the total time: a slow download
// that keeps moving is not cut off.
void GiftBookDownload::watchStall() {
    if (_stall) _stall->cancel();
    _stall = TimerSource::instance().singleShot(kStallLimitMs, [self = QPointer<GiftBookDownload>(this)] {
        if (!self || self->_finished) return;
        logger().warning(QStringLiteral("The gift book's host sent nothing for %1 s").arg(kStallLimitMs / 1000));
        if (self->_reply) self->_reply->abort();
        else self->finish(false);
    });
}

// Runs once, whichever of the finished reply or the stall watch comes first. The file is closed
// before its head is checked, and the handle is gone before done() is emitted, so a listener can
// open the book straight away.
void GiftBookDownload::finish(bool ok) {
    if (_finished) return;
    _finished = true;
    if (_stall) _stall->cancel();
    if (_part) {
        _part->close();
        if (ok) ok = looksLikeZip(*_part);
        if (ok) {
            // QFile's rename does not overwrite an existing file, so the old book has to go first.
            // By now the new one has passed the zip check.
            QFile::remove(_target);
            ok = _part->rename(_target);
        }
        if (!ok) _part->remove();
        delete _part;
        _part = nullptr;
    }
    Q_EMIT done(ok);
}

namespace {

// The one book download of the process. It belongs to no card: a card rebuilt or left while it
// runs neither stops it nor loses it (a new card shows it running and tells how it ended).
QPointer<GiftBookDownload> &runningBookDownload() {
    // The guarded pointer falls back to null if the job is destroyed by other means, and the cards
    // then see no download running.
    static QPointer<GiftBookDownload> job;
    return job;
}

} // namespace

// The card keeps no state of its own. Its button is derived from the running job and the file on
// disk, so a card built at any moment shows the right one of three labels: downloading, open or
// download.
QWidget *makeGiftBookCard(QWidget *parent) {
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("TrainingGiftBook"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#TrainingGiftBook { background: %1; border-radius: 12px; }")
                                .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(new kit::SvgIcon(art(QStringLiteral("books")), QSize(72, 72), card));
    auto *col = new QVBoxLayout;
    auto *pick = new QLabel(tr4("book_pick"), card);
    auto *title = new QLabel(tr4("book_title"), card);
    title->setFont(kit::kitFont(18, 600));
    auto *button = outlineButton(
            QString(), [] {}, card);
    button->setObjectName(QStringLiteral("TrainingGiftBookButton"));
    col->addWidget(pick);
    col->addWidget(title);
    col->addWidget(button);
    row->addLayout(col, 1);
    // The turning circle beside "Downloading...", left of the centred text.
    auto *spinner = new kit::ProgressCircle(16, 2, kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()),
                                       button);
    spinner->setObjectName(QStringLiteral("TrainingGiftBookSpinner"));
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner->hide();
    auto place = [button, spinner] {
        const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
        // With a 300 wide button, text 100 wide and a 16 wide circle, x is (300 - 100) / 2 - 16 -
        // 8 = 76. On a 120 wide button the same sum gives -14, and the circle stops at 8.
        const int x = std::max(8, (button->width() - text) / 2 - spinner->width() - 8);
        spinner->move(x, (button->height() - spinner->height()) / 2);
    };
    struct Follow final : QObject {
        std::function<void()> fn;
        Follow(QObject *p, std::function<void()> f) : QObject(p), fn(std::move(f)) {}
        bool eventFilter(QObject *, QEvent *e) override {
            // The filter returns false so that the button still handles its own resize. It is a
            // child of the button and goes with it.
            if (e->type() == QEvent::Resize) fn();
            return false;
        }
    };
    button->installEventFilter(new Follow(button, place));
    auto label = [button, spinner, place] {
        const bool downloading = runningBookDownload() != nullptr;
        button->setEnabled(!downloading);
        button->setText(downloading                 ? tr4("book_downloading")
                                : giftBookPresent() ? tr4("book_open")
                                                    : tr4("book_download"));
        button->setIcon(downloading ? QIcon()
                                    : QIcon(kit::iconPixmap(QStringLiteral("assets/icons/download.svg"), QSize(18, 18),
                                                            kit::role(AppColorRole::backgroundPrimaryOrange500,
                                                                      kit::primaryColor()),
                                                            2)));
        spinner->setVisible(downloading);
        // Comes after the text is set, because the position is measured from the new text.
        place();
    };
    // How the running download ended, told by this card while it is there: a book that came but
    // could not be opened is told as a failure too.
    auto follow = [card, label](GiftBookDownload *job) {
        // Listens to settled and not to done, because by then the running job is cleared and the
        // attempt to open the book has been made. With the card as context the connection ends
        // with the card.
        QObject::connect(job, &GiftBookDownload::settled, card, [card, label](bool ok) {
            label();
            const kit::SnackBarOptions o{.closeScreen = false, .icon = art(QStringLiteral("download"))};
            kit::CustomSnackBar::showSnackBar(card, ok ? tr4("book_done") : tr4("book_failed"), o);
        });
    };
    if (GiftBookDownload *job = runningBookDownload()) follow(job);
    label();
    // Removes the empty handler the button was made with; the real one needs label and follow,
    // which did not exist then.
    QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(button, &QPushButton::clicked, card, [label, follow] {
        // Another card that was already on screen when the download began may still have its
        // button enabled. Its click must not start a second job on the same file.
        if (runningBookDownload()) return;
        if (giftBookPresent()) {
            fileOpener()(giftBookPath());
            return;
        }
        const QString origin = TrainingConfig::current().mediaOrigin;
        const QUrl source(origin +
                          QStringLiteral("/%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0_%D0%B0%D1%80%D1%85%D0%B8%D0%B2.zip"));
        // Owned by the application object, so closing the card or its page does not destroy the
        // download.
        auto *job = new GiftBookDownload(source, giftBookPath(), QCoreApplication::instance());
        runningBookDownload() = job;
        // First of its listeners: the download is over for every card that then looks.
        QObject::connect(job, &GiftBookDownload::done, job, [job](bool ok) {
            // Cleared before settled is emitted, since the cards' label() reads it and would
            // otherwise still show a download. The job is deleted later because its own signal is
            // still being delivered.
            runningBookDownload() = nullptr;
            job->deleteLater();
            // A failed download skips the opener, so settled carries true only when the book both
            // arrived and opened.
            const bool opened = ok && fileOpener()(giftBookPath());
            Q_EMIT job->settled(opened);
        });
        // The card follows the job and shows it as running before start(), so the outcome finds
        // its listener in place.
        follow(job);
        label();
        job->start();
    });
    return card;
}

} // namespace vel::training
