/*
 * Draws the voice capture over its parent and turns recognised speech into a save request carrying
 * a date, a phrase and a performer. The engine chosen by the params publishes its state;
 * onEngineState swaps the recording view for a ConfirmationCard once listening has ended,
 * confirmation is active and there is text. arm then starts a countdown that ends in the same
 * onSave callback as the card's button. The card reports its edits back, so _range, _phrase and
 * _person hold what the countdown will save. Nothing is stored here: results leave through the
 * callbacks in the params.
 */
#include "screens/voice/voice_overlay.h"

#include "core/async/async.h"
#include "core/utils/clock/clock.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/dates/smart_input_match_helper.h"
#include "screens/voice/voice_texts.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vel::voice_ui {

namespace {

// Gives #AARRGGBB, the alpha-first order Qt reads in style sheets: ff8a00 at alpha 0.2 becomes
// #33ff8a00.
QString css(const QColor &c) { return c.name(QColor::HexArgb); }
// These colour functions ask the kit on each call and cache nothing, so a painter that calls them
// while drawing follows a change of look at its next repaint. A style sheet built from them keeps
// the colour it was built with.
QColor accent() { return kit::role(AppColorRole::detailPrimaryOrange500, QColor(0xff, 0x8a, 0x00)); }
QColor green() { return kit::role(AppColorRole::iconSpringGreen600, QColor(0x1f, 0xb2, 0x6b)); }
QColor red() { return kit::role(AppColorRole::backgroundPrimaryRed500, QColor(0xee, 0x44, 0x44)); }
QColor surface() { return kit::role(AppColorRole::taskEditorSurface, kit::surfaceColor()); }
QColor grey() { return kit::role(AppColorRole::textGrey500, kit::hintColor()); }
// The chips' recessed fill: the text colour faintly over the dialog, so it shows in both looks.
QColor chipFill() {
    QColor c = kit::textColor();
    c.setAlphaF(0.08);
    return c;
}
QString textCss() { return QStringLiteral("color: %1;").arg(kit::textColor().name(QColor::HexArgb)); }

// A round button of one colour with a white icon (44 across), or the save button: a green
// circle under the countdown's ring (64 across).
class RoundButton final : public QAbstractButton {
public:
    // Colour and ring come as functions because paintEvent evaluates them anew on each repaint. An
    // empty ring function makes a plain button.
    RoundButton(QString icon, std::function<QColor()> color, int size, std::function<double()> ring, QWidget *parent)
        : QAbstractButton(parent), _icon(std::move(icon)), _color(std::move(color)), _ring(std::move(ring)) {
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // With a ring the filled circle shrinks by 2 on each side, which leaves the widget's edge
        // free for the stroke.
        const double inset = _ring ? 2 : 0;
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? _color().darker(115) : _color());
        p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
        if (_ring) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(green(), 2, Qt::SolidLine, Qt::RoundCap));
            const double v = std::clamp(_ring(), 0.0, 1.0);
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting
            // at 90 * 16 puts the start at the top, and the negative span runs clockwise: v = 0.25
            // gives -1440, a quarter turn. The inset of 1 keeps the 2 wide pen inside the widget.
            p.drawArc(r.adjusted(1, 1, -1, -1), 90 * 16, -int(std::lround(v * 360 * 16)));
        }
        kit::paintIcon(p, r, _icon, QSize(24, 24), QColor(Qt::white));
    }

private:
    QString _icon;
    std::function<QColor()> _color;
    std::function<double()> _ring;
};

// Our own drawing of the recording: bars that rise and fall while the capture listens.
class RecordingWave final : public QWidget {
public:
    // The timer is a child of the widget and ticks for as long as the widget lives; while the wave
    // is hidden, update() causes no painting.
    explicit RecordingWave(QWidget *parent) : QWidget(parent) {
        setFixedHeight(120);
        auto *t = new QTimer(this);
        t->setInterval(60);
        connect(t, &QTimer::timeout, this, [this] {
            _phase += 0.35;
            update();
        });
        t->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int bars = 9;
        const double w = 8, gap = 8;
        // Nine bars and eight gaps of 8 each make 136, centred in the width.
        const double total = bars * w + (bars - 1) * gap;
        double x = (width() - total) / 2;
        for (int i = 0; i < bars; ++i) {
            // Neighbouring bars are 0.7 apart in phase and a tick adds 0.35, so a crest moves one
            // bar to the left every two ticks. The center factor is 1 for the middle bar and 5/9
            // for the outermost ones, so the middle swings between 16 and 80 high and the outer
            // bars reach only about 52.
            const double wave = 0.5 + 0.5 * std::sin(_phase + i * 0.7);
            const double center = 1.0 - std::abs(i - (bars - 1) / 2.0) / bars;
            const double h = 16 + 64 * wave * center;
            QColor c = accent();
            c.setAlphaF(0.45 + 0.55 * center);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, (height() - h) / 2, w, h), w / 2, w / 2);
            x += w + gap;
        }
    }

private:
    double _phase = 0;
};

// Builds an icon, a label and a round close button in one row. The label and the button are handed
// back through the reference parameters for the caller to fill and connect; the returned widget
// owns both. The object name is also the style sheet's selector, so changing it on the chip loses
// the fill.
QWidget *chip(QWidget *parent, const QString &icon, QLabel *&label, QAbstractButton *&close) {
    auto *c = new QWidget(parent);
    c->setObjectName(QStringLiteral("voiceChip"));
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#voiceChip { background: %1; border-radius: 6px; }").arg(css(chipFill())));
    auto *row = new QHBoxLayout(c);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *glyph = new kit::SvgIcon(icon, QSize(24, 24), c);
    glyph->setTintRole(AppColorRole::primaryForeground); // the text's colour, light on the dark card
    row->addWidget(glyph);
    label = new QLabel(c);
    label->setFont(kit::kitFont(16));
    label->setStyleSheet(textCss());
    row->addWidget(label);
    auto *closeButton = new RoundButton(
            QStringLiteral("assets/icons/close.svg"), [] { return grey(); }, 24, {}, c);
    closeButton->setAccessibleName(kit::loc(QStringLiteral("kit_delete")));
    close = closeButton;
    row->addWidget(closeButton);
    return c;
}

} // namespace

// Gives the words the date parser recognised, for the highlight. It takes the last result, as
// dateFromText does, so the marked words and the date come from the same match.
std::optional<QString> datePhraseOf(const QString &text, bool smartInput, const QString &languageCode) {
    if (!smartInput || text.isEmpty()) return std::nullopt;
    auto &parser = smartInputParserForLanguage(languageCode);
    const auto results = parseSmartInputText(parser, text, date_parser::ReferenceWithTimezone(Clock::instance().now()));
    if (results.empty()) return std::nullopt;
    return results.back().text;
}

// Works out the new task's range. A date without a time covers the whole day, 00:00:00 to
// 23:59:59; a time gives a range whose start and end are equal. A date found in the text wins over
// initialDate, and with smart input off the text is not looked at.
std::optional<DateRange> dateFromText(const QString &text, const std::optional<QDateTime> &initialDate, bool smartInput,
                                      const QString &languageCode) {
    const auto wholeDay = [](QDate d) { return DateRange{QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59))}; };
    if (!smartInput) {
        if (!initialDate) return std::nullopt;
        return wholeDay(initialDate->date());
    }
    std::optional<QDate> d;
    std::optional<QTime> t;
    auto &parser = smartInputParserForLanguage(languageCode);
    const auto results = parseSmartInputText(parser, text, date_parser::ReferenceWithTimezone(Clock::instance().now()));
    if (!results.empty()) {
        d = results.back().date();
        t = results.back().time();
    }
    // Seconds are dropped: 14:30:45 becomes 14:30:00 for both start and end.
    const auto at = [](QDate day, QTime time) {
        const QDateTime m(day, QTime(time.hour(), time.minute()));
        return DateRange{m, m};
    };
    if (d && t) return at(*d, *t);
    if (d) return wholeDay(*d);
    // A time alone needs a day: with 14:30 spoken and a list open on 5 March the result is 5 March
    // 14:30, and without an initial date it is today at 14:30.
    if (t) return at(initialDate ? initialDate->date() : Clock::instance().now().date(), *t);
    if (initialDate) return wholeDay(initialDate->date());
    return std::nullopt;
}

// Returns rich text for the card's label. Each way out escapes the spoken text, since the label
// would otherwise read a spoken or typed "<" as markup.
QString highlightedText(const QString &text, const std::optional<QString> &phrase) {
    if (text.isEmpty() || !phrase || phrase->isEmpty()) return text.toHtmlEscaped();
    // The phrase must not touch a letter on either side, so it is not marked inside a longer word.
    // It is escaped because it may hold characters with a meaning in a pattern.
    const QRegularExpression re(
            QStringLiteral("(^|[^\\p{L}])") + QRegularExpression::escape(*phrase) + QStringLiteral("([^\\p{L}]|$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch last;
    for (auto it = re.globalMatch(text); it.hasNext();) last = it.next();
    if (!last.hasMatch()) return text.toHtmlEscaped();
    QColor mark = accent();
    mark.setAlphaF(0.2);
    // The match includes the neighbouring characters: for "buy milk tomorrow" it starts at 8, the
    // space, and that space is marked too. The three pieces are cut first and escaped afterwards,
    // because the offsets belong to the unescaped text.
    return text.left(last.capturedStart()).toHtmlEscaped() +
            QStringLiteral("<span style=\"background-color: %1;\">").arg(mark.name(QColor::HexArgb)) +
            last.captured(0).toHtmlEscaped() + QStringLiteral("</span>") + text.mid(last.capturedEnd()).toHtmlEscaped();
}

// ---- the overlay ------------------------------------------------------------------------------

SpeechToTextWidget::SpeechToTextWidget(SpeechWidgetParams params, QWidget *parent)
    : QWidget(parent), _p(std::move(params)), _dialog(new QWidget(this)) {
    setObjectName(QStringLiteral("speech_widget"));
    // Mouse events the overlay or its children leave unhandled stop here instead of reaching the
    // parent widget underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    _dialog->setObjectName(QStringLiteral("voiceDialog"));
    _person = _p.initialPerson;
    // Runs before an engine exists, so the first refresh inside it works on the empty state that
    // engineState falls back to.
    buildRecording();
    const QString language = kit::language();
    // The callbacks share this flag because the engine outlives the widget: the destructor hands
    // it to a detached close, and a callback arriving then must not touch the widget's members.
    const std::shared_ptr<bool> alive = _alive;
    VoskCubit::Callbacks cb;
    cb.onTextChanged = [this, alive](const QString &t) {
        if (*alive && _p.onText) _p.onText(t);
    };
    // The card follows the published state in onEngineState, so the final result and the disposal
    // need no reaction of their own.
    cb.onFinalResult = [](const QString &) {};
    cb.onSpeechUnavailable = [this, alive](bool denied) {
        if (*alive && _p.onUnavailable) _p.onUnavailable(denied);
    };
    cb.onDispose = [](const QString &) {};
    if (_p.engine == SpeechToTextType::vosk) {
        _vosk = std::make_unique<VoskCubit>(language, false, cb);
        // This listener holds a bare pointer to the widget without checking the flag; the
        // destructor's cancel of _sub is what ends it.
        _sub = _vosk->listen([this](const VoskState &s) { onEngineState(s); });
        // This engine is created with confirmation off and told about an open card afterwards,
        // once the listener is in place. The other engine takes the value in its constructor.
        if (_p.cardOpen) async::detach(updateConfirmation(), QStringLiteral("voice card"));
    } else {
        _system = std::make_unique<SpeechToTextCubit>(language, _p.cardOpen, cb);
        _sub = _system->listen([this](const VoskState &s) { onEngineState(s); });
    }
    refreshRecording();
}

// Lowers the shared flag first, so that callbacks and timers still on their way find it down, then
// ends the subscription and the countdown, and last lets the engine go.
SpeechToTextWidget::~SpeechToTextWidget() {
    *_alive = false;
    _sub.cancel();
    if (_timer) _timer->cancel();
    // The engine lets the microphone go on its own time.
    if (_vosk) {
        auto *engine = _vosk.release();
        // The engine goes in as a parameter, not a capture: a parameter is kept in the coroutine's
        // own frame, while captures would die with the temporary lambda at the first suspension.
        // The delete waits until close has finished.
        async::detach(
                [](VoskCubit *e) -> QCoro::Task<> {
                    auto c = e->close();
                    co_await std::move(c);
                    delete e;
                }(engine),
                QStringLiteral("voice close"));
    }
    if (_system) {
        auto *engine = _system.release();
        async::detach(
                [](SpeechToTextCubit *e) -> QCoro::Task<> {
                    auto c = e->close();
                    co_await std::move(c);
                    delete e;
                }(engine),
                QStringLiteral("speech close"));
    }
}

// The static empty state makes the reference valid even while there is no engine, as during
// buildRecording.
const VoskState &SpeechToTextWidget::engineState() const {
    static const VoskState none;
    if (_vosk) return _vosk->state();
    if (_system) return _system->state();
    return none;
}

void SpeechToTextWidget::buildRecording() {
    _dialog->setAttribute(Qt::WA_StyledBackground);
    _dialog->setStyleSheet(QStringLiteral("#voiceDialog { background: %1; border-radius: 16px; }").arg(css(surface())));
    _recording = new QWidget(_dialog);
    auto *col = new QVBoxLayout(_recording);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto *scroll = new QScrollArea(_recording);
    scroll->setAccessibleName(kit::loc(QStringLiteral("planner_name_hint")));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("voiceTitle"));
    _title->setWordWrap(true);
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    _title->setFont(kit::kitFont(20, 600));
    _title->setStyleSheet(textCss());
    scroll->setWidget(_title);
    // The newest words stay in view.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
            [scroll](int, int max) { scroll->verticalScrollBar()->setValue(max); });
    col->addWidget(scroll, 1);
    _wave = new RecordingWave(_recording);
    col->addWidget(_wave);
    _hint = new QLabel(texts::releaseToSave(), _recording);
    _hint->setAlignment(Qt::AlignHCenter);
    _hint->setFont(kit::kitFont(14));
    _hint->setStyleSheet(textCss());
    col->addWidget(_hint);
    col->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    kit::BaseAppButton::Options cancel;
    cancel.height = 40;
    cancel.radius = 8;
    cancel.background = chipFill();
    cancel.foreground = kit::textColor();
    cancel.onPressed = [this] {
        if (_p.onCancel) _p.onCancel();
    };
    auto *cancelButton = new kit::BaseAppButton(texts::cancel(), cancel, _recording);
    cancelButton->setObjectName(QStringLiteral("voiceCancel"));
    row->addWidget(cancelButton, 1);
    col->addLayout(row);
    // Finish is rebuilt with the text: enabled (accent) only while there is something to save.
    refreshRecording();
}

// Brings title, hint and Finish in line with the engine's state. It runs on each published state
// and each change of params, so it must stay cheap and repeatable; the buttons are made on the
// first call only.
void SpeechToTextWidget::refreshRecording() {
    const VoskState &s = engineState();
    const bool enabled = !s.text.isEmpty();
    _title->setText(title());
    _hint->setVisible(s.isListening && !_p.listening);
    // Two buttons, one shown: the accent one while there is something to save.
    if (!_finish) {
        // Index 4 is the button row as buildRecording adds it: scroll area 0, wave 1, hint 2,
        // spacing 3, row 4. Nothing checks the casts, so an item added before the row must change
        // this number too.
        auto *row = static_cast<QHBoxLayout *>(static_cast<QVBoxLayout *>(_recording->layout())->itemAt(4)->layout());
        for (const bool on : {true, false}) {
            kit::BaseAppButton::Options finish;
            finish.height = 40;
            finish.radius = 8;
            finish.keepBackgroundWhenDisabled = true;
            finish.background = on ? accent() : chipFill();
            finish.foreground = on ? kit::role(AppColorRole::onAccent, Qt::white) : grey();
            if (on)
                finish.onPressed = [this] {
                    if (_p.onFinish) _p.onFinish();
                };
            auto *button = new kit::BaseAppButton(texts::finish(), finish, _recording);
            button->setEnabled(on);
            row->addWidget(button, 1);
            (on ? _finish : _finishOff) = button;
        }
    }
    _finish->setVisible(enabled);
    _finishOff->setVisible(!enabled);
    // The name moves to whichever button is shown, so a lookup by "voiceFinish" finds the visible
    // one.
    _finish->setObjectName(enabled ? QStringLiteral("voiceFinish") : QString());
    _finishOff->setObjectName(enabled ? QString() : QStringLiteral("voiceFinish"));
}

// The prompt to speak appears only while the engine is ready, listening and has heard nothing;
// otherwise the text is shown, even if empty.
QString SpeechToTextWidget::title() const {
    const VoskState &s = engineState();
    if (s.speechEnabled && s.isListening && s.text.isEmpty()) return texts::speak();
    return s.text;
}

// Takes new params for a running overlay. The engine and the language stay as the constructor
// chose them, and the performer in _person is kept: initialPerson counts only at construction.
void SpeechToTextWidget::updateParams(const SpeechWidgetParams &params) {
    // Both comparisons need the old params, so they come before the assignment. Acting on the
    // change to stopped, not on its value, means repeated updates do not stop the engine again.
    const bool cardChanged = params.cardOpen != _p.cardOpen;
    const bool stoppedNow = params.stopped && !_p.stopped;
    const std::optional<Persons> person = _person;
    _p = params;
    _person = person;
    if (cardChanged) async::detach(updateConfirmation(), QStringLiteral("voice card"));
    if (stoppedNow) {
        if (_vosk) async::detach(_vosk->stopListening(true), QStringLiteral("voice stop"));
        if (_system) async::detach(_system->stopListening(), QStringLiteral("speech stop"));
        if (_cardShown) showCard(false);
        disarm();
        _range.reset();
        _phrase.reset();
    }
    refreshRecording();
}

// Passes cardOpen on to the engine; the card itself appears later, through onEngineState.
// updateParams must therefore store the new params before calling this.
QCoro::Task<> SpeechToTextWidget::updateConfirmation() {
    // The coroutine's own copy keeps the flag readable after the wait, when the widget may be
    // gone.
    const std::shared_ptr<bool> alive = _alive;
    if (_vosk) {
        auto set = _vosk->setVoiceConfirmationIsActive(_p.cardOpen);
        co_await std::move(set);
        if (!*alive) co_return;
        // A Finish that leaves nothing to confirm closes the capture.
        if (_p.cardOpen && !_p.stopped && _vosk->state().text.isEmpty() && _p.onCancel) _p.onCancel();
    } else if (_system) {
        _system->setVoiceConfirmationIsActive(_p.cardOpen);
    }
}

// Decides between recording view and card. Listening always brings the recording view back and
// drops the countdown with its date and phrase. Otherwise the card is wanted when confirmation is
// active and the text is not empty.
void SpeechToTextWidget::onEngineState(const VoskState &s) {
    refreshRecording();
    if (s.isListening) {
        if (_cardShown) showCard(false);
        disarm();
        _range.reset();
        _phrase.reset();
        return;
    }
    const bool wanted = s.voiceConfirmationIsActive && !s.text.isEmpty();
    // With the card already up, only a changed text restarts the countdown. A repeated state with
    // the same text leaves it running; restarting each time could put the automatic save off
    // without end.
    if (wanted == _cardShown) {
        if (wanted && _armedText != s.text) arm(s.text);
        return;
    }
    showCard(wanted);
    if (!wanted) {
        disarm();
        _range.reset();
        _phrase.reset();
        return;
    }
    // Comes after showCard because arm passes the text to the card that now exists.
    arm(s.text);
}

// Replaces the card instead of reusing it: any old one is dropped, and a new one is built from the
// current text, date and performer.
void SpeechToTextWidget::showCard(bool shown) {
    _cardShown = shown;
    if (_card) {
        // Deferred, because this can be reached from one of the card's own handlers, which must
        // return before the object goes.
        _card->deleteLater();
        _card = nullptr;
    }
    _recording->setVisible(!shown);
    if (shown) {
        const QString text = engineState().text;
        const QString language = kit::language();
        ConfirmationCard::Inputs in;
        in.text = text;
        // These values are for the card; arm, called next by onEngineState, derives the overlay's
        // own copies from the same text for the countdown.
        in.range = dateFromText(text, _p.initialDate, _p.smartInput, language);
        in.phrase = datePhraseOf(text, _p.smartInput, language);
        in.person = _person;
        in.progress = [this] { return progress(); };
        in.onSave = [this](std::optional<DateRange> r, std::optional<QString> ph, std::optional<Persons> p) {
            save(std::move(r), std::move(ph), std::move(p));
        };
        // Keeps the overlay's copies in step with the card. Without this a date removed on the
        // card would come back with the automatic save.
        in.onDateChanged = [this](std::optional<DateRange> r, std::optional<QString> ph) {
            _range = std::move(r);
            _phrase = std::move(ph);
        };
        in.onPersonChanged = [this](std::optional<Persons> p) { _person = std::move(p); };
        in.onDelete = [this] {
            // The countdown ends before the callback runs, so it cannot save a text the user has
            // just discarded.
            disarm();
            if (_p.onDelete) _p.onDelete();
        };
        in.onEdit = [this] {
            disarm();
            if (_p.onEdit) _p.onEdit();
        };
        in.onPause = [this] { pauseAutoSave(); };
        in.onResume = [this] { resumeAutoSave(); };
        in.pickPerson = _p.pickPerson;
        _card = new ConfirmationCard(std::move(in), _dialog);
        _card->show();
    }
    place();
}

// Starts the countdown from zero for this text and remembers the text, so that onEngineState can
// tell a repeat from a change. An earlier timer is cancelled first, or two saves could follow.
void SpeechToTextWidget::arm(const QString &text) {
    _armedText = text;
    const QString language = kit::language();
    _range = dateFromText(text, _p.initialDate, _p.smartInput, language);
    _phrase = datePhraseOf(text, _p.smartInput, language);
    if (_card) _card->setText(text);
    if (_timer) _timer->cancel();
    _progressBase = 0;
    _runningSince = Clock::instance().now();
    const std::shared_ptr<bool> alive = _alive;
    _timer = TimerSource::instance().singleShot(kCountdownMs, [this, alive] {
        if (*alive) autoSave();
    });
    // The repaint timer is made once and reused. About 30 times a second it redraws the save
    // button, whose ring reads progress(); the saving itself hangs on _timer alone.
    if (!_repaint) {
        _repaint = new QTimer(this);
        _repaint->setInterval(33);
        connect(_repaint, &QTimer::timeout, this, [this] {
            if (_card) _card->update();
            if (_card && _card->saveButton()) _card->saveButton()->update();
        });
    }
    _repaint->start();
}

// Forgets the countdown altogether, unlike pauseAutoSave, which keeps the part already run.
void SpeechToTextWidget::disarm() {
    if (_timer) _timer->cancel();
    _timer.reset();
    _armedText.reset();
    _progressBase = 0;
    _runningSince = {};
    if (_repaint) _repaint->stop();
}

// Adds the share gathered before the last pause to the time since _runningSince; an invalid
// _runningSince means the countdown stands still. With a base of 0.25 and half of kCountdownMs
// gone since, the result is 0.75.
double SpeechToTextWidget::progress() const {
    double v = _progressBase;
    if (_runningSince.isValid()) v += double(_runningSince.msecsTo(Clock::instance().now())) / kCountdownMs;
    return std::clamp(v, 0.0, 1.0);
}

void SpeechToTextWidget::pauseAutoSave() {
    // Must be read before _runningSince is cleared, or the time since the last start would be
    // lost.
    _progressBase = progress();
    _runningSince = {};
    if (_timer) _timer->cancel();
    _timer.reset();
    if (_repaint) _repaint->stop();
}

// Runs the countdown on for what is left: paused at 0.4, the new timer gets 0.6 of kCountdownMs.
// It does nothing without a card, while already running, or when the countdown is used up.
void SpeechToTextWidget::resumeAutoSave() {
    if (!_cardShown || _runningSince.isValid()) return;
    const double v = progress();
    if (v >= 1.0) return;
    _runningSince = Clock::instance().now();
    const std::shared_ptr<bool> alive = _alive;
    _timer = TimerSource::instance().singleShot(qint64(std::lround(kCountdownMs * (1.0 - v))), [this, alive] {
        if (*alive) autoSave();
    });
    if (_repaint) _repaint->start();
}

// Uses the overlay's copies, while the card's button passes the card's own values; the change
// callbacks keep the two alike.
void SpeechToTextWidget::autoSave() { save(_range, _phrase, _person); }

// Both ways of saving meet here. The timer is cancelled first, so a press on the button is not
// followed by the automatic save. _armedText stays, so a repeated state with the same text does
// not arm again.
void SpeechToTextWidget::save(std::optional<DateRange> range, std::optional<QString> phrase,
                              std::optional<Persons> person) {
    if (_timer) _timer->cancel();
    _timer.reset();
    if (_repaint) _repaint->stop();
    if (_p.onSave) _p.onSave(std::move(range), std::move(phrase), std::move(person));
}

void SpeechToTextWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void SpeechToTextWidget::mousePressEvent(QMouseEvent *e) { e->accept(); } // the barrier does not dismiss

void SpeechToTextWidget::resizeEvent(QResizeEvent *) { place(); }

// Centres the dialog with at least 24 free on each side where the window allows: 400 wide gives
// 352 at x = 24. Recording view and card both fill the dialog, since only one is shown at a time.
void SpeechToTextWidget::place() {
    const int h = _cardShown ? 600 : 340;
    const int w = std::min(520, width() - 48);
    const int hh = std::min(h, height() - 48);
    // A window smaller than 48 would make the size negative, hence the floor of 0.
    _dialog->setGeometry((width() - w) / 2, (height() - hh) / 2, std::max(0, w), std::max(0, hh));
    _recording->setGeometry(_dialog->rect());
    if (_card) _card->setGeometry(_dialog->rect());
}

// ---- the card ---------------------------------------------------------------------------------

ConfirmationCard::ConfirmationCard(Inputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("voiceCard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 48, 20, 40);
    col->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(kit::loc(QStringLiteral("planner_name_hint")));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("voiceCardText"));
    _text->setWordWrap(true);
    _text->setTextFormat(Qt::RichText);
    _text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _text->setFont(kit::kitFont(20, 600));
    _text->setStyleSheet(textCss());
    scroll->setWidget(_text);
    col->addWidget(scroll, 1);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addStretch(1);
    _dateChip = chip(this, QStringLiteral("assets/icons/calendar.svg"), _dateText, _removeDate);
    _dateChip->setObjectName(QStringLiteral("voiceChip"));
    _personChip = chip(this, QStringLiteral("assets/icons/user.svg"), _personText, _removePerson);
    _personChip->setCursor(Qt::PointingHandCursor);
    _personChip->installEventFilter(this);
    chips->addWidget(_dateChip);
    chips->addWidget(_personChip);
    chips->addStretch(1);
    col->addLayout(chips);
    col->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    // The column already insets by 20, so -4 brings this row to 16 from the card's edge.
    buttons->setContentsMargins(16 - 20, 0, 16 - 20, 0);
    buttons->setSpacing(24);
    buttons->addStretch(1);
    _delete = new RoundButton(
            QStringLiteral("assets/icons/trash.svg"), [] { return red(); }, 44, {}, this);
    _delete->setObjectName(QStringLiteral("voiceDelete"));
    _save = new RoundButton(
            QStringLiteral("assets/icons/check.svg"), [] { return green(); }, 64, _in.progress, this);
    _save->setObjectName(QStringLiteral("voiceSave"));
    _edit = new RoundButton(
            QStringLiteral("assets/icons/pencil.svg"), [] { return QColor(0x1c, 0x1c, 0x1e); }, 44, {}, this);
    _edit->setObjectName(QStringLiteral("voiceEdit"));
    _delete->setAccessibleName(kit::loc(QStringLiteral("kit_delete")));
    _save->setAccessibleName(kit::loc(QStringLiteral("kit_save")));
    _edit->setAccessibleName(kit::loc(QStringLiteral("kit_edit")));
    for (QAbstractButton *b : {_delete, _save, _edit}) buttons->addWidget(b, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    col->addLayout(buttons);

    connect(_delete, &QAbstractButton::clicked, this, [this] {
        if (_in.onDelete) _in.onDelete();
    });
    connect(_edit, &QAbstractButton::clicked, this, [this] {
        if (_in.onEdit) _in.onEdit();
    });
    connect(_save, &QAbstractButton::clicked, this, [this] {
        if (_in.onSave) _in.onSave(_in.range, _in.phrase, _in.person);
    });
    // Date and phrase go together, so the highlight disappears with the chip. The overlay is told
    // as well, because the countdown saves its own copies.
    connect(_removeDate, &QAbstractButton::clicked, this, [this] {
        _in.range.reset();
        _in.phrase.reset();
        if (_in.onDateChanged) _in.onDateChanged(std::nullopt, std::nullopt);
        refresh();
    });
    connect(_removePerson, &QAbstractButton::clicked, this, [this] {
        _in.person.reset();
        if (_in.onPersonChanged) _in.onPersonChanged(std::nullopt);
        refresh();
    });
    refresh();
}

// The label lets mouse events through to the chip, where this filter sees them; the close button
// handles its own, so a click on it does not open the picker.
bool ConfirmationCard::eventFilter(QObject *watched, QEvent *event) {
    // A tap on the performer chip (outside its close button) opens the picker.
    if (watched == _personChip && event->type() == QEvent::MouseButtonRelease) {
        async::detach(openPicker(), QStringLiteral("voice picker"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConfirmationCard::setText(const QString &text) {
    _in.text = text;
    refresh();
}

// Redraws everything from _in, so a handler changes _in first and then calls this. The date chip
// vanishes without a range, while the performer chip stays and offers to assign someone.
void ConfirmationCard::refresh() {
    _text->setText(highlightedText(_in.text, _in.phrase));
    _dateChip->setVisible(_in.range.has_value());
    if (_in.range)
        _dateText->setText(DateFormatService::getDate(std::optional<QDateTime>(_in.range->start),
                                                      std::optional<QDateTime>(_in.range->end)));
    if (_in.person) {
        // A performer without a name is shown by email, cut with an ellipsis at 220 pixels.
        const QString name = _in.person->name.isEmpty() ? _in.person->email : _in.person->name;
        _personText->setText(QFontMetrics(_personText->font()).elidedText(name, Qt::ElideRight, 220));
        _personText->setStyleSheet(textCss());
    } else {
        _personText->setText(texts::assign());
        _personText->setStyleSheet(QStringLiteral("color: %1;").arg(css(grey())));
    }
    _removePerson->setVisible(_in.person.has_value());
}

// Lets the user choose a performer while the countdown stands still, so that the task is not saved
// behind the open picker. _picking turns away a second tap until the first picker has answered.
QCoro::Task<> ConfirmationCard::openPicker() {
    if (_picking || !_in.pickPerson) co_return;
    const std::shared_ptr<bool> alive = _alive;
    _picking = true;
    if (_in.onPause) _in.onPause();
    const std::optional<Persons> before = _in.person;
    auto pick = _in.pickPerson(this);
    // The outer optional tells whether the user answered, the inner one whom they chose: an empty
    // outer value keeps the earlier performer, while an answer holding nobody clears it.
    const std::optional<std::optional<Persons>> chosen = co_await std::move(pick);
    // The card can be replaced while the picker is open, so the flag is checked before any member
    // is touched.
    if (!*alive) co_return;
    _picking = false;
    // Dismissed: the performer shown before stays.
    _in.person = chosen ? *chosen : before;
    if (_in.onPersonChanged) _in.onPersonChanged(_in.person);
    refresh();
    if (_in.onResume) _in.onResume();
}

} // namespace vel::voice_ui
