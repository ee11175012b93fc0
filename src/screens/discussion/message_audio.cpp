/*
 * Plays a voice message with a waveform that doubles as a seek bar, and shows its transcript
 * below. Signals from the clip player feed the duration, position and state, from which
 * refreshTexts and paintEvent draw the widget. All instances share two statics: a list of live
 * widgets and the current one, through which starting one clip resets another and a finished clip
 * hands over to the next. BorderLoader is the moving outline shown while a transcription is
 * running.
 */
#include "screens/discussion/message_audio.h"

#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_format.h"
#include "screens/discussion/themed_label.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <typeinfo>

namespace vel::discussion {

namespace {
// Held in audioText in place of a transcript while one is being made. It must never reach the
// screen as text, so code reading audioText has to compare against it first.
const QString kTranscribing = QStringLiteral("_loading");
// Plain pointers to the live widgets in order of creation, owning nothing: the constructor adds an
// entry and the destructor removes it.
QList<MessageAudio *> &views() {
    static QList<MessageAudio *> list;
    return list;
}
// Returns a reference to the pointer so that callers can assign it. It names the widget that is
// playing or paused, or is null.
MessageAudio *&currentView() {
    static MessageAudio *v = nullptr;
    return v;
}
// Decides which files take part in continuous playback; other attachments are passed over.
bool isVoiceName(const MessageElement &m) {
    if (!m.isFile || !m.fileName) return false;
    const QString ext = lowerExtension(*m.fileName);
    return ext == QLatin1String("mp3") || ext == QLatin1String("flac") || ext == QLatin1String("ogg");
}
} // namespace

MessageAudio *MessageAudio::current() { return currentView(); }
const QList<MessageAudio *> &MessageAudio::all() { return views(); }

MessageAudio::MessageAudio(MessageElement message, QList<MessageElement> audioMessages, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _audio(std::move(audioMessages)),
      _player(clipPlayerFactory()(false)) {
    setObjectName(QStringLiteral("MessageAudio"));
    views().push_back(this);
    _expanded = _message.audioTextUnwrapped;
    // One message keeps its pattern: the generator is seeded by the message's own uid.
    QRandomGenerator gen(qHash(_message.uid + _message.fileUid.value_or(QString())));
    for (int i = 0; i < 25; ++i) _bars << gen.generateDouble();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    _play = new kit::IconButton(QStringLiteral("assets/icons/voice_message_play.svg"), 32, QSize(32, 32), this);
    _play->setObjectName(QStringLiteral("AudioPlay"));
    // The icon draws in its own colours: a tint would paint the white triangle orange too.
    connect(_play, &QAbstractButton::clicked, this, [this] {
        // A paused or stopped clip goes to play, which does not seek, so a paused one resumes
        // where it was.
        if (_state == ClipState::playing) pause();
        else play();
    });
    row->addWidget(_play, 0, Qt::AlignVCenter);
    auto *area = new QWidget(this);
    area->setFixedSize(200, 52);
    // The area holds just the labels in its lower row; the wave is painted by the parent beneath
    // its empty upper part, so mouse events must pass through to the parent's seek handling.
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto muted = [] { return kit::hintColor(); };
    _length = new ThemedLabel(QString(), muted, area);
    _length->setObjectName(QStringLiteral("AudioLength"));
    _length->setFont(kit::kitFont(11));
    _time = new ThemedLabel(clockText(_message.createTime), muted, area);
    _time->setObjectName(QStringLiteral("AudioTime"));
    _time->setFont(kit::kitFont(11));
    grid->addWidget(_length, 1, 0, Qt::AlignLeft | Qt::AlignBottom);
    auto *timeRow = new QHBoxLayout();
    timeRow->setSpacing(4);
    timeRow->addStretch(1);
    // An unset isLoaded counts as still uploading, so the circle is shown then too.
    if (_message.isFile && _message.isLoaded != true) {
        _uploading = new kit::ProgressCircle(10, 1, std::nullopt, area);
        _uploading->setObjectName(QStringLiteral("AudioUploading"));
        timeRow->addWidget(_uploading, 0, Qt::AlignVCenter);
    }
    timeRow->addWidget(_time, 0, Qt::AlignVCenter);
    grid->addLayout(timeRow, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->setRowStretch(0, 1);
    row->addWidget(area);
    _transcribe = new kit::IconButton(QStringLiteral("assets/icons/transcribe_audio.svg"), 18, QSize(28, 20), this);
    _transcribe->setObjectName(QStringLiteral("AudioTranscribe"));
    _transcribe->setTintRole(AppColorRole::textPrimaryOrange500);
    connect(_transcribe, &QAbstractButton::clicked, this, [this] {
        const QString t = _message.audioText.value_or(QString());
        // The button has three meanings: nothing while a transcription runs, fold or unfold once
        // there is a transcript, and otherwise a request for one, which is only signalled and
        // changes nothing here.
        if (t == kTranscribing) return;
        if (!t.isEmpty()) {
            _expanded = !_expanded;
            refreshTexts();
            Q_EMIT transcriptionToggled(_expanded);
            return;
        }
        Q_EMIT transcriptionRequested();
    });
    // A child of the button with the same 28 x 20 size, so it frames the button exactly; it
    // ignores the mouse and does not block clicks.
    _loader = new BorderLoader(_transcribe);
    _loader->hide();
    row->addWidget(_transcribe, 0, Qt::AlignTop);
    col->addLayout(row);
    _text = new ThemedLabel(
            QString(), [] { return kit::role(AppColorRole::highContrastText, kit::textColor()); }, this);
    _text->setObjectName(QStringLiteral("AudioTranscript"));
    _text->setWordWrap(true);
    _text->setFont(kit::kitFont(14));
    _text->setTextFormat(Qt::PlainText);
    col->addWidget(_text);

    // Connected before setSource so that no signal sent during loading is missed, and after the
    // labels exist, since setDuration writes to them.
    connect(_player.get(), &ClipPlayer::durationChanged, this, [this](qint64 ms) { setDuration(ms); });
    connect(_player.get(), &ClipPlayer::positionChanged, this, [this](qint64 ms) {
        _position = ms;
        update();
    });
    connect(_player.get(), &ClipPlayer::stateChanged, this, [this](ClipState s) {
        // Completed is folded into stopped, so the button offers play again; moving on to the next
        // clip is left to the separate completed signal.
        _state = s == ClipState::completed ? ClipState::stopped : s;
        _play->setAsset(_state == ClipState::playing ? QStringLiteral("assets/icons/voice_message_stop.svg")
                                                     : QStringLiteral("assets/icons/voice_message_play.svg"));
    });
    connect(_player.get(), &ClipPlayer::completed, this, [this] { onCompleted(); });
    _player->setSource(localPath(_message));
    // Picks up a length the player may already know; one learned later arrives through
    // durationChanged.
    setDuration(_player->duration());
    refreshTexts();
}

MessageAudio::~MessageAudio() {
    // Both statics must forget the widget here, or a later play or onCompleted would follow a
    // dangling pointer.
    views().removeAll(this);
    if (currentView() == this) currentView() = nullptr;
}

void MessageAudio::setDuration(qint64 ms) {
    _duration = std::max<qint64>(0, ms);
    const QFileInfo file(localPath(_message));
    // Transcription is offered for files under 2,000,000 bytes and up to 60 whole seconds: 60,999
    // ms still passes, 61,000 does not. If the file is not on disk, the earlier answer stands.
    if (file.isFile()) _offered = file.size() < 2'000'000 && _duration / 1000 <= 60;
    refreshTexts();
}

QString MessageAudio::lengthText() const { return durationText(_duration); }

void MessageAudio::refreshTexts() {
    _length->setText(lengthText());
    const QString t = _message.audioText.value_or(QString());
    // Separates a real transcript from no text and from the running marker; the icon, the text and
    // its visibility all follow from this.
    const bool has = !t.isEmpty() && t != kTranscribing;
    _transcribe->setVisible(_offered);
    _loader->setVisible(t == kTranscribing);
    _transcribe->setAsset(has ? QStringLiteral("assets/icons/chevron_down.svg")
                              : QStringLiteral("assets/icons/transcribe_audio.svg"));
    _text->setText(has ? t : QString());
    _text->setVisible(has && _expanded);
    update();
}

void MessageAudio::applySpeed() {
    // A setting that cannot be read leaves the clip at the rate it has.
    try {
        const double v =
                env().settings ? env().settings->get<double>(SettingsArgument::voicePlaybackSpeed) : 1.0;
        // Only 1.5 and 2.0 are accepted and any other value, such as 1.25, plays at 1.0. Exact
        // comparison works because both are exact in binary.
        _player->setRate(v == 1.5 || v == 2.0 ? v : 1.0);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Voice playback speed application failed: ") +
                       QString::fromLatin1(typeid(e).name()));
    }
}

void MessageAudio::speedChanged() {
    // Only a playing clip needs the change at once; a paused one reads the setting again in play.
    if (MessageAudio *v = currentView(); v && v->_state == ClipState::playing) v->applySpeed();
}

void MessageAudio::play() {
    if (_state == ClipState::playing) return;
    // Keeps one clip sounding at a time. A paused clip is still the current one, so it too goes
    // back to its start when another begins.
    if (MessageAudio *other = currentView(); other && other != this) other->stopAndReset();
    currentView() = this;
    applySpeed();
    _player->play();
    // Set without waiting for the player's signal, so a second click straight away already pauses.
    _state = ClipState::playing;
    _play->setAsset(QStringLiteral("assets/icons/voice_message_stop.svg"));
}

void MessageAudio::pause() {
    _player->pause();
    _state = ClipState::paused;
    _play->setAsset(QStringLiteral("assets/icons/voice_message_play.svg"));
}

void MessageAudio::stopAndReset() {
    // Pausing and seeking to 0 rewinds the clip; clearing _position as well returns the wave to
    // its unplayed colour at the next paint.
    _player->pause();
    _player->seek(0);
    _position = 0;
    _state = ClipState::stopped;
    _play->setAsset(QStringLiteral("assets/icons/voice_message_play.svg"));
    if (currentView() == this) currentView() = nullptr;
    update();
}

void MessageAudio::onCompleted() {
    _state = ClipState::stopped;
    _play->setAsset(QStringLiteral("assets/icons/voice_message_play.svg"));
    // Finds the next voice file in the message list, not the next widget. With a.mp3, b.pdf and
    // c.ogg, the end of a leads to c.
    QList<MessageElement> voices;
    for (const MessageElement &m : _audio)
        if (isVoiceName(m)) voices << m;
    const auto at =
            std::find_if(voices.begin(), voices.end(), [&](const MessageElement &m) { return m.uid == _message.uid; });
    if (at == voices.end() || at + 1 == voices.end()) {
        if (currentView() == this) currentView() = nullptr;
        return;
    }
    const MessageElement &next = *(at + 1);
    // A next clip that is not on disk ends the chain; later ones are not tried.
    if (next.downloaded != true || !fileExists(next)) {
        if (currentView() == this) currentView() = nullptr;
        return;
    }
    for (MessageAudio *v : views())
        if (v->_message.uid == next.uid) {
            // This widget is still the current one here, so play on the next rewinds it before
            // taking over.
            if (v != currentView()) v->play();
            return;
        }
    if (currentView() == this) currentView() = nullptr;
}

// Used for both painting and seeking, so a click lands on the bar seen under it.
QRectF MessageAudio::waveRect() const {
    if (!_play) return {};
    return QRectF(_play->geometry().right() + 8, 6, 200, 22);
}

void MessageAudio::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = waveRect();
    // A length not known yet gives no progress instead of a division by zero.
    const double progress = _duration < 1 ? 0 : double(_position) / double(_duration);
    const double step = r.width() / _bars.size();
    for (int i = 0; i < _bars.size(); ++i) {
        // Random values from 0 to 1 give heights from 0.52 to just under 20.52 px, which fit the
        // 22 px of the wave and leave even the lowest bar a trace.
        const double h = 2 * (_bars[i] * 10 + 0.26);
        // A bar is coloured once progress passes its left edge: at 0.5 of 25 bars, bars 0 to 12
        // are lit.
        const QColor c = progress > double(i) / _bars.size()
                ? kit::role(AppColorRole::detailPrimaryOrange500, QColor(0xFF9500))
                : kit::role(AppColorRole::detailGrey500, QColor(0x9E9E9E));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(r.left() + i * step + (step - 3) / 2, r.center().y() - h / 2, 3, h), 1.5, 1.5);
    }
}

void MessageAudio::seekTo(double x) {
    const QRectF r = waveRect();
    // Clamping lets a drag run past either end: 100 px into the 200 px wave of a 30 s clip seeks
    // to 15,000 ms, and anything left of it to 0.
    const double f = std::clamp((x - r.left()) / r.width(), 0.0, 1.0);
    _position = qRound64(f * double(_duration));
    _player->seek(_position);
    update();
}

void MessageAudio::mousePressEvent(QMouseEvent *e) {
    // The waveform is a slider: a click or a drag along it seeks.
    const QRectF r = waveRect();
    // The band reaches 15 px above and below the wave for an easier grip. With no duration there
    // is nothing to seek in, so the press goes to the base class.
    if (e->button() == Qt::LeftButton && r.adjusted(0, -15, 0, 15).contains(e->position()) && _duration > 0) {
        _seeking = true;
        seekTo(e->position().x());
        return;
    }
    QWidget::mousePressEvent(e);
}

void MessageAudio::mouseMoveEvent(QMouseEvent *e) {
    // Only a press on the wave sets _seeking, so a drag begun there goes on even when the pointer
    // leaves the band.
    if (_seeking && (e->buttons() & Qt::LeftButton) && _duration > 0) {
        seekTo(e->position().x());
        return;
    }
    QWidget::mouseMoveEvent(e);
}

void MessageAudio::mouseReleaseEvent(QMouseEvent *e) {
    if (_seeking) {
        _seeking = false;
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// ---- the transcription's running frame ----

BorderLoader::BorderLoader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BorderLoader"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(28, 20);
    _run = new QVariantAnimation(this);
    _run->setStartValue(0.0);
    _run->setEndValue(1.0);
    _run->setDuration(1000);
    // Repeats without end; starting and stopping is left to the show and hide events, so nothing
    // ticks while the loader is hidden.
    _run->setLoopCount(-1);
    connect(_run, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _t = v.toDouble();
        update();
    });
}

void BorderLoader::showEvent(QShowEvent *) { _run->start(); }
void BorderLoader::hideEvent(QHideEvent *) { _run->stop(); }

void BorderLoader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The stretch of the outline from t to t + 0.2 of its length, wrapping round past the end.
    QPainterPath segment;
    constexpr int kSteps = 24;
    for (int i = 0; i <= kSteps; ++i) {
        // Takes 25 points along a fifth of the outline. With _t at 0.9, the points from the middle
        // on pass 1 and continue from 0.
        double at = _t + 0.2 * i / kSteps;
        if (at >= 1) at -= 1;
        // Path percentages are not proportional to length on curves, so the distance is converted
        // first; this keeps the speed even round the corners.
        const QPointF point = frame.pointAtPercent(frame.percentAtLength(at * frame.length()));
        // The first point after the wrap is less than one step from 0 and starts a new piece of
        // the path.
        if (i == 0 || (at < 0.2 * 1 / kSteps && i > 0)) segment.moveTo(point);
        else segment.lineTo(point);
    }
    p.setPen(QPen(kit::role(AppColorRole::detailPrimaryOrange500, QColor(0xFF9500)), 1, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(segment);
}

} // namespace vel::discussion
