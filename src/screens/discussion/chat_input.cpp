/*
 * Builds the comment input: a text field that grows with its lines, a button that sends text or
 * records voice, and a banner for the message being answered or edited. The TaskInputCubit holds
 * the shared state: typing, sending, pasting and recording are calls into it, and the widgets
 * redraw from the ChatInputState it publishes. Programmatic text changes are fenced off from typed
 * ones so that they do not echo back into the cubit. Much of the work runs as coroutines that may
 * outlast the widgets, so code that resumes checks that its widget is still there before using it.
 */
#include "screens/discussion/chat_input.h"

#include "screens/discussion/message_widget.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QApplication>
#include <QDateTime>
#include <QVariantAnimation>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vel::discussion {

// ---- gestures ----

CustomGestureDetector::CustomGestureDetector(QWidget *target, std::function<void()> onClick,
                                             std::function<void()> onLongPressStart,
                                             std::function<void()> onLongPressEnd)
    : QObject(target), _onClick(std::move(onClick)), _onStart(std::move(onLongPressStart)),
      _onEnd(std::move(onLongPressEnd)), _timer(new QTimer(this)) {
    _timer->setSingleShot(true);
    // A press held for 200 ms becomes a long press. Released after 150 ms it runs onClick;
    // released after 250 ms it has already run onLongPressStart at 200 ms and now runs
    // onLongPressEnd, without a click.
    _timer->setInterval(200);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (!_pressed) return;
        _long = true;
        if (_onStart) _onStart();
    });
    // The detector is a child of the target and is destroyed with it, so callers create it with
    // new and keep no pointer.
    target->installEventFilter(this);
}

bool CustomGestureDetector::eventFilter(QObject *, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        _pressed = true;
        _long = false;
        _timer->start();
        // Swallowing the press and the release keeps a button from emitting clicked() for the
        // mouse, which would run the same action a second time.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Qt delivers the second press of a double click as MouseButtonDblClick, which is
        // swallowed below without setting _pressed. The release that follows it ends here, so a
        // quick double click runs onClick once.
        if (!_pressed) return true;
        _pressed = false;
        _timer->stop();
        if (_long) {
            _long = false;
            if (_onEnd) _onEnd();
        } else if (_onClick) {
            _onClick();
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) return true;
    return false;
}

// ---- the field ----

ChatTextField::ChatTextField(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("ChatInputField"));
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setFont(kit::kitFont(16));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The field grows with its lines (up to five) and shrinks back.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGeometry(); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

// Counts wrapped lines, not just paragraphs: two paragraphs wrapping to 2 and 4 lines give 6, cut
// to 5. A block not laid out yet has no lines and counts as one, and the loop stops once five are
// reached, so a long text costs no more than a short one.
int ChatTextField::shownLines() const {
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && lines < 5; b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return std::clamp(lines, 1, 5);
}

// With a line spacing of 20, a document margin of 4 and no frame, one line gives 20 + 8 + 12 = 40,
// raised to a minimum of 44; five lines give 100 + 8 + 12 = 120. The minimum height must not
// exceed the maximum, as std::clamp requires.
QSize ChatTextField::sizeHint() const {
    const int text = shownLines() * fontMetrics().lineSpacing() + int(std::ceil(2 * document()->documentMargin())) +
            2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom() +
            12; // 10 above and below the text, the document's own margin included
    return QSize(QPlainTextEdit::sizeHint().width(), std::clamp(text, minimumHeight(), maximumHeight()));
}

QSize ChatTextField::minimumSizeHint() const { return QSize(QPlainTextEdit::minimumSizeHint().width(), minimumHeight()); }

void ChatTextField::resizeEvent(QResizeEvent *e) {
    QPlainTextEdit::resizeEvent(e);
    // A new width wraps the text again: the height follows.
    updateGeometry();
}

void ChatTextField::keyPressEvent(QKeyEvent *e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier; with it masked out, both Enter keys
    // send. While an input method is composing, Enter is not taken for sending.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier && !composing() && !isReadOnly()) {
        // Enter is taken here whatever happens: no line break; it sends only on a fresh press.
        if (!e->isAutoRepeat() && onEnter) onEnter();
        e->accept();
        return;
    }
    if (enter && (mods & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        e->accept();
        return;
    }
    // The shortcut is caught before the base class sees it, so the owner decides what a paste
    // does, such as attaching instead of inserting text.
    if (e->matches(QKeySequence::Paste) && onPaste && !isReadOnly()) {
        onPaste();
        e->accept();
        return;
    }
    // A comment never begins with blanks or line breaks.
    if (toPlainText().trimmed().isEmpty() && !e->text().isEmpty() && e->text().trimmed().isEmpty() &&
        e->key() != Qt::Key_Backspace && e->key() != Qt::Key_Delete) {
        // A space typed into a field that is empty or holds just blanks ends here. Arrow keys and
        // the like carry no text and go on to the base class.
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void ChatTextField::inputMethodEvent(QInputMethodEvent *e) {
    // Stored before the base class handles the event, so that code run by the resulting text
    // change already sees the new composition. An empty string means that nothing is being
    // composed.
    _preedit = e->preeditString();
    QPlainTextEdit::inputMethodEvent(e);
}

// QPlainTextEdit::paste() ends up here, so a paste that does not come through keyPressEvent is
// handed to onPaste as well.
void ChatTextField::insertFromMimeData(const QMimeData *source) {
    if (onPaste && !isReadOnly()) {
        onPaste();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void ChatTextField::contextMenuEvent(QContextMenuEvent *e) {
    QMenu *menu = createStandardContextMenu();
    if (onPaste && !isReadOnly())
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("edit-paste")) {
                // The standard action is still connected to the editor's own paste(). Left in
                // place, that connection would reach onPaste through insertFromMimeData and the
                // paste would run twice.
                disconnect(a, nullptr, nullptr, nullptr);
                connect(a, &QAction::triggered, this, [this] { onPaste(); });
            }
    menu->exec(e->globalPos());
    // createStandardContextMenu() passes ownership to the caller, and exec() returns once the menu
    // is closed, so it can be deleted here.
    delete menu;
}

// ---- the recorder ----

namespace {
// The recording dot: 8 px, in the accent colour while recording and grey while paused, at the
// opacity its blink gives.
class RecordDot : public QWidget {
public:
    explicit RecordDot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("RecordDot"));
        setFixedSize(8, 8);
    }
    // The opacity counts only while recording; a paused dot is drawn fully opaque whatever value
    // is passed.
    void setLook(bool paused, double opacity) {
        _paused = paused;
        _opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_paused ? kit::hintColor() : kit::primaryColor());
        p.setOpacity(_paused ? 1.0 : _opacity);
        p.drawEllipse(QRectF(rect()));
    }

private:
    bool _paused = false;
    double _opacity = 1;
};

// One turn of ring 0, 1 and 2 takes 3, 4 and 5 seconds.
constexpr double kRingTurnMs[3] = {3000, 4000, 5000};
} // namespace

SoundRecordWidget::SoundRecordWidget(TaskInputCubit &input, std::function<std::optional<MessageElement>()> reply,
                                     std::function<std::optional<MessageElement>()> edit, std::function<void()> onSent,
                                     QWidget *parent)
    : QWidget(parent), _input(input), _reply(std::move(reply)), _edit(std::move(edit)), _onSent(std::move(onSent)) {
    setObjectName(QStringLiteral("SoundRecordWidget"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(8);
    _dot = new RecordDot(this);
    _time = new QLabel(this);
    _time->setObjectName(QStringLiteral("RecordTime"));
    _time->setFont(kit::kitFont(16));
    row->addWidget(_dot, 0, Qt::AlignVCenter);
    row->addWidget(_time);
    row->addStretch(1);
    auto *cancel = new QPushButton(kit::loc(QStringLiteral("chat_cancel")), this);
    cancel->setObjectName(QStringLiteral("RecordCancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-size: 18px; border: none; background: transparent; }")
                    .arg(kit::primaryColor().name()));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Raising the attempt number makes a start still in progress find itself outdated, so its
        // session is not adopted once it finishes.
        ++_attempt;
        // A QCoro task starts at once and runs on after its Task object is gone. The local
        // therefore needs no awaiting here, nor in the other handlers that drop their job this
        // way.
        auto job = _input.cancelRecording();
        Q_UNUSED(job);
    });
    _cancel = cancel;
    row->addWidget(_cancel);
    row->addStretch(1);
    _button = new kit::IconButton(QStringLiteral("assets/icons/record_button.svg"), 24, QSize(44, 44), this);
    _button->setObjectName(QStringLiteral("RecordSendButton"));
    row->addWidget(_button);
    _spin = new QTimer(this);
    // About 30 repaints a second. The tick just asks for a repaint; the ring angles come from the
    // clock, so a late tick does not slow the rings down.
    _spin->setInterval(33);
    connect(_spin, &QTimer::timeout, this, [this] { update(); });
    // The dot fades out and back in, a second each way, while a recording runs.
    _blink = new QVariantAnimation(this);
    _blink->setStartValue(0.0);
    _blink->setEndValue(1.0);
    _blink->setDuration(1000);
    _blink->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_blink, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        static_cast<RecordDot *>(_dot)->setLook(_input.state().isPaused, v.toDouble());
    });
    connect(_blink, &QAbstractAnimation::finished, this, [this] {
        // Each finished fade starts the next one in the opposite direction, which keeps the blink
        // going until the recording flag is cleared. Calling stop() does not emit finished(), so
        // apply() can end the loop.
        if (!_recording) return;
        _blink->setDirection(_blink->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        _blink->start();
    });
    std::weak_ptr<bool> alive = _alive;
    // One button, three actions: in text mode it sends the text, when idle it starts a locked
    // recording, and while recording it sends the voice message. The reply and the edited message
    // are fetched at the moment of the click, so the current selection is used. Clicks are ignored
    // while a start is pending.
    const auto click = [this] {
        const ChatInputState &s = _input.state();
        const bool textMode = s.isTextType && !s.isStartRecord;
        if (_starting) return;
        if (textMode) {
            if (s.text.trimmed().isEmpty()) return;
            auto job = _input.send(_edit(), _onSent, _reply());
            Q_UNUSED(job);
        } else if (!s.isStartRecord) {
            auto job = start(true);
            Q_UNUSED(job);
        } else {
            auto job = _input.send(std::nullopt, _onSent, _reply());
            Q_UNUSED(job);
        }
    };
    // A click from the keyboard or the accessibility layer acts as a mouse click.
    connect(_button, &QAbstractButton::clicked, this, click);
    new CustomGestureDetector(
            _button, click,
            [this] {
                const ChatInputState &s = _input.state();
                // Holding the button records only from an empty, idle input. With text typed, or
                // with a recording already running, the hold does nothing.
                if (!s.text.isEmpty() || s.isLocked || s.isStartRecord) return;
                auto job = start(false);
                Q_UNUSED(job);
            },
            [this] {
                ++_attempt; // a start still in progress is abandoned
                // A locked recording goes on after the release and is ended by the send or cancel
                // button. A session of 0 means the hold has no recording to end, for example
                // because it did not start one.
                if (_input.state().isLocked || _session == 0) return;
                auto job = _input.endRecording(_onSent, _reply(), _session);
                Q_UNUSED(job);
            });
    kit::rebuildOnState<ChatInputState>(_input, this, [this](const ChatInputState &s) { apply(s); });
}

SoundRecordWidget::~SoundRecordWidget() {
    *_alive = false;
    // A pending start is outdated first, then the recording this widget holds a session for is
    // cancelled, so that it does not run on without its controls. A closed cubit is left alone.
    ++_attempt;
    if (!_input.isClosed() && _session != 0) {
        auto job = _input.cancelRecording(_session);
        Q_UNUSED(job);
    }
}

QAbstractButton *SoundRecordWidget::button() const { return _button; }

void SoundRecordWidget::cancelForInactive() {
    auto job = _input.cancelRecording();
    Q_UNUSED(job);
}

// Starts a recording and remembers its session. Each start takes a new attempt number, and the
// callback given to the cubit says whether that number is still current: a hold that began as
// attempt 5 is outdated when its release raises the counter to 6, and the id it returns is then
// dropped.
QCoro::Task<> SoundRecordWidget::start(bool locked) {
    if (_starting) co_return;
    _starting = true;
    const int attempt = ++_attempt;
    std::weak_ptr<bool> alive = _alive;
    auto job = _input.startRecording(
            [this, alive, attempt] { return alive.lock() && *alive.lock() && _attempt == attempt; }, locked);
    const int id = co_await std::move(job);
    // The widget may have been destroyed during the wait, so this test must come before any member
    // is touched. The flag lives outside the widget and is checked through a weak pointer.
    if (!alive.lock() || !*alive.lock()) co_return;
    _starting = false;
    if (_attempt == attempt) _session = id;
}

void SoundRecordWidget::apply(const ChatInputState &s) {
    const bool textMode = s.isTextType && !s.isStartRecord;
    _dot->setVisible(s.isStartRecord);
    _time->setVisible(s.isStartRecord);
    _time->setText(s.recordTime);
    // States also arrive for other changes, such as the running time. The blink and the ring clock
    // restart only when recording begins; doing it on each state would hold both near their start.
    if (s.isStartRecord != _recording) {
        _recording = s.isStartRecord;
        if (_recording) {
            _spinStart = QDateTime::currentMSecsSinceEpoch();
            _blink->stop();
            _blink->setDirection(QAbstractAnimation::Forward);
            _blink->start();
        } else {
            _blink->stop();
        }
    }
    static_cast<RecordDot *>(_dot)->setLook(s.isPaused, _recording ? _blink->currentValue().toDouble() : 1.0);
    // The cancel button belongs to a locked recording. One made by holding the button ends with
    // the release.
    _cancel->setVisible(s.isStartRecord && s.isLocked);
    // Text mode shows the send icon in the accent colour, a locked recording the send icon in
    // white, a held recording the microphone in white, and the idle state the microphone in the
    // hint colour.
    _button->setAsset(textMode || s.isLocked ? QStringLiteral("assets/icons/send.svg")
                                             : QStringLiteral("assets/icons/record_button.svg"));
    _button->setTint(s.isStartRecord ? QColor(Qt::white) : textMode ? kit::primaryColor() : kit::hintColor());
    _button->setAccessibleName(kit::loc(textMode || s.isLocked ? QStringLiteral("chat_send_comment")
                                                               : QStringLiteral("a11y_record_voice")));
    if (s.isStartRecord && !_spin->isActive()) _spin->start();
    if (!s.isStartRecord) {
        _spin->stop();
        // The session ends with the recording, so a later release or the destructor does not act
        // on an old id.
        _session = 0;
    }
    update();
}

void SoundRecordWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = _button->geometry();
    if (_input.state().isStartRecord) {
        // Three rings behind the button, swelling with the microphone's level; the first and the
        // third turn clockwise, the second the other way.
        const double scale = _input.state().noiseLevel * 0.15 + 0.85;
        // A noise level of 0 gives a scale of 0.85 and rings 37.4 px wide; a level of 1 gives 1.0
        // and the full 44 px.
        const double side = 44 * scale;
        for (int i = 0; i < 3; ++i) {
            p.save();
            p.translate(b.center());
            p.rotate(ringAngle(i) * 180 / 3.14159);
            kit::paintIcon(p, QRectF(-side / 2, -side / 2, side, side),
                           QStringLiteral("assets/icons/voice_anim_%1.svg").arg(i + 1), QSize(qRound(side), qRound(side)));
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kit::primaryColor());
        // A disc 36 px across, painted by the parent and therefore beneath the button, whose icon
        // is tinted white while recording.
        p.drawEllipse(b.center(), 18, 18);
    }
}

// The angle is in radians and follows the time since the recording began. After 5000 ms, ring 1 is
// 1000 ms into its second 4000 ms turn: a quarter turn, about 1.571, negated because it runs the
// other way. Without a recording, or for a ring outside 0 to 2, the angle is 0.
double SoundRecordWidget::ringAngle(int ring) const {
    if (!_recording || ring < 0 || ring > 2) return 0;
    const double elapsed = double(QDateTime::currentMSecsSinceEpoch() - _spinStart);
    const double turn = std::fmod(elapsed, kRingTurnMs[ring]) / kRingTurnMs[ring] * 2 * 3.14159;
    return ring == 1 ? -turn : turn;
}

double SoundRecordWidget::dotOpacity() const {
    return _recording && !_input.state().isPaused ? _blink->currentValue().toDouble() : 1.0;
}

void SoundRecordWidget::mousePressEvent(QMouseEvent *e) {
    const ChatInputState &s = _input.state();
    const bool textMode = s.isTextType && !s.isStartRecord;
    // When idle and without text, a click beside the button counts as a click on the input and
    // focuses the field. In other states it is passed on.
    if (e->button() == Qt::LeftButton && !textMode && !s.isStartRecord && onAreaClicked) {
        onAreaClicked();
        return;
    }
    QWidget::mousePressEvent(e);
}

// ---- the input ----

ChatInputWidget::ChatInputWidget(TaskInputCubit &input, Options options, QWidget *parent)
    : QWidget(parent), _input(input), _o(std::move(options)) {
    setObjectName(_o.readOnly ? QStringLiteral("ChatInputEntry") : QStringLiteral("ChatInput"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("ChatInputBox"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 4, 4);
    row->setSpacing(0);
    _attach = new kit::IconButton(QStringLiteral("assets/icons/file.svg"), 24, QSize(44, 44), box);
    _attach->setObjectName(QStringLiteral("ChatAttach"));
    _attach->setAccessibleName(kit::loc(QStringLiteral("chat_file")));
    _attach->setTintRole(AppColorRole::foregroundIcon);
    connect(_attach, &QAbstractButton::clicked, this, [this] {
        auto job = attach();
        Q_UNUSED(job);
    });
    row->addWidget(_attach, 0, Qt::AlignBottom);
    _field = new ChatTextField(box);
    _field->setPlaceholderText(kit::loc(QStringLiteral("td_comment")));
    _field->setReadOnly(_o.readOnly);
    _field->setMinimumHeight(_o.readOnly ? 36 : 44); // with the box's margins: 44 and 52
    _field->setMaximumHeight(120);
    // The box is the field's frame: the window's style sheet would give the text its own bordered,
    // padded frame inside it.
    _field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; padding: 0; }")
                                  .arg(kit::textColor().name(QColor::HexArgb)));
    {
        // The hint and the text in the colours of the look in use.
        QPalette pal = _field->palette();
        pal.setColor(QPalette::PlaceholderText, kit::hintColor());
        _field->setPalette(pal);
    }
    // In a scroll area the mouse events go to the viewport, not to the field itself, so the filter
    // has to sit there.
    _field->viewport()->installEventFilter(this);
    if (_o.readOnly) {
        _field->setFocusPolicy(Qt::NoFocus);
        _field->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        _field->onEnter = [this] {
            sendNow();
            return true;
        };
        _field->onPaste = [this] {
            auto job = paste();
            Q_UNUSED(job);
        };
    }
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by apply() came from the cubit; sending it back would report it as typed by the
        // user.
        if (_applying) return;
        _input.textEdited(_field->toPlainText());
    });
    row->addWidget(_field, 1);
    if (_o.enableVoice && !_o.readOnly) {
        // The reply and edit are passed as functions because the selection changes after the
        // recorder is built; it must read the current values when it sends.
        _recorder = new SoundRecordWidget(
                _input, [this] { return _reply; }, [this] { return _edit; },
                [this] {
                    if (_o.onClearSelection) _o.onClearSelection();
                },
                box);
        _recorder->onAreaClicked = [this] { focusField(); };
        row->addWidget(_recorder, 0, Qt::AlignBottom);
        _pause = new kit::IconButton(QStringLiteral("assets/icons/pause.svg"), 20, QSize(40, 40), this);
        _pause->setObjectName(QStringLiteral("RecordPause"));
        connect(_pause, &QAbstractButton::clicked, this, [this] {
            auto job = _input.state().isPaused ? _input.resumeRecording() : _input.pauseRecording();
            Q_UNUSED(job);
        });
        col->addWidget(_pause, 0, Qt::AlignRight);
    }
    col->addWidget(box);
    // ApplicationStateChange goes to the application object, so the filter is installed there. It
    // then sees the events of other objects too, which is why eventFilter() checks the event type
    // and, for clicks, the watched object.
    if (!_o.readOnly) qApp->installEventFilter(this);
    kit::rebuildOnState<ChatInputState>(_input, this, [this](const ChatInputState &s) { apply(s); });
}

ChatInputWidget::~ChatInputWidget() { *_alive = false; }

void ChatInputWidget::focusField() { _field->setFocus(Qt::OtherFocusReason); }

void ChatInputWidget::setSelection(std::optional<MessageElement> reply, std::optional<MessageElement> edit) {
    // Must be worked out before _edit is overwritten. Selecting the message already being edited
    // is not a new edit, so the changes typed so far are kept.
    const bool newEdit = edit && (!_edit || _edit->uid != edit->uid);
    _reply = std::move(reply);
    _edit = std::move(edit);
    if (_banner) {
        // This call may come out of the banner's own clear callback, so the banner is deleted
        // later, once control is back in the event loop.
        _banner->deleteLater();
        _banner = nullptr;
    }
    if (_reply || _edit) {
        _banner = new TopMessage(
                [this] {
                    if (_o.onClearSelection) _o.onClearSelection();
                },
                _reply, _edit, this);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, _banner);
    }
    if (newEdit) {
        _input.setText(_edit->msg.value_or(QString()));
        apply(_input.state()); // the field shows the message's text at once
    }
    if (_reply || _edit) focusField();
}

void ChatInputWidget::apply(const ChatInputState &s) {
    // States arrive a turn late and in order; the field may have shown a newer one already.
    if (s.textRevision > _revision) {
        // Revisions keep an old state from overwriting newer text: with revision 7 applied, a
        // state carrying 6 or 7 leaves the field alone.
        _revision = s.textRevision;
        // setPlainText() resets the caret and the undo history, so it is skipped when the text is
        // already the same. After a real change the caret is put at the end.
        if (_field->toPlainText() != s.text) {
            _applying = true;
            _field->setPlainText(s.text);
            QTextCursor c = _field->textCursor();
            c.movePosition(QTextCursor::End);
            _field->setTextCursor(c);
            _applying = false;
        }
    }
    // A read-only input has no typing to protect, so it follows the state's text whatever the
    // revision.
    if (_o.readOnly && _field->toPlainText() != s.text) {
        _applying = true;
        _field->setPlainText(s.text);
        _applying = false;
    }
    const bool recording = _o.enableVoice && !_o.readOnly && s.isStartRecord;
    _attach->setVisible(!recording && _o.pickFiles); // hidden where files cannot be attached
    auto *effect = _field->graphicsEffect();
    Q_UNUSED(effect);
    _field->setVisible(!recording);
    if (_pause) {
        // Pausing is offered for a locked recording; a held one has the pointer on the record
        // button. The icon shows what a click will do: the microphone resumes, the bars pause.
        _pause->setVisible(recording && s.isLocked);
        _pause->setAsset(s.isPaused ? QStringLiteral("assets/icons/microphone_orange_icon_x20.svg")
                                    : QStringLiteral("assets/icons/pause.svg"));
    }
}

void ChatInputWidget::sendNow() {
    // Enter has no effect during a recording, and a field with nothing but blanks is not sent.
    if (_input.state().isStartRecord) return;
    if (_field->toPlainText().trimmed().isEmpty()) return;
    auto job = _input.send(
            _edit,
            [this] {
                if (_o.onClearSelection) _o.onClearSelection();
            },
            _reply);
    Q_UNUSED(job);
    // The holder emptied the field (or refused at once): show it now, not on the next turn.
    apply(_input.state());
}

QCoro::Task<> ChatInputWidget::attach() {
    if (!_o.pickFiles) co_return;
    // The file dialog may stay open for long and the widget can go meanwhile. The guard is tested
    // first after the wait, before _input is read through this.
    QPointer<ChatInputWidget> guard(this);
    auto pick = _o.pickFiles(this);
    const QStringList files = co_await std::move(pick);
    if (!guard || files.isEmpty() || _input.isClosed()) co_return;
    auto job = _input.attachFiles(files);
    co_await std::move(job);
}

QCoro::Task<> ChatInputWidget::paste() {
    QPointer<ChatInputWidget> guard(this);
    // Lets the cubit ask whether the paste still applies. It answers no once the widget is gone or
    // hidden, the cubit is closed, a recording has started or the field has lost the focus; the
    // guard comes first because the other tests use this.
    auto active = [guard, this] {
        return guard && isVisible() && !_input.isClosed() && !_input.state().isStartRecord && _field->hasFocus();
    };
    auto job = _input.pasteClipboard(
            [guard, this](const QString &text) {
                if (!guard) return;
                QTextCursor c = _field->textCursor();
                // Replaces the selected text, if there is some, and raises textChanged, through
                // which the cubit learns of the pasted text as if it were typed.
                c.insertText(text);
                _field->setTextCursor(c);
                _field->ensureCursorVisible();
            },
            active, [] {});
    co_await std::move(job);
}

bool ChatInputWidget::eventFilter(QObject *watched, QEvent *event) {
    if (_o.readOnly && watched == _field->viewport() && event->type() == QEvent::MouseButtonRelease) {
        if (_o.onTap) _o.onTap();
        // The release is swallowed: a read-only input acts as one large button that reports the
        // tap to its host.
        return true;
    }
    // In the editable input the click goes on to the field (the caret) and tells the host too.
    if (!_o.readOnly && watched == _field->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && _o.onTap)
        _o.onTap();
    // The window going inactive ends a recording.
    // The event carries the new state.
    if (!_o.readOnly && event->type() == QEvent::ApplicationStateChange) {
        const Qt::ApplicationState now = static_cast<QApplicationStateChangeEvent *>(event)->applicationState();
        if (now != Qt::ApplicationActive && _input.state().isStartRecord) {
            auto job = _input.cancelRecording();
            Q_UNUSED(job);
        }
        // Back in front: the microphone's permission is read again (it may have been granted
        // meanwhile).
        if (now == Qt::ApplicationActive && _recorder && !_input.isClosed()) _input.checkPermission();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatInputWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QWidget *box = findChild<QWidget *>(QStringLiteral("ChatInputBox"));
    if (!box) return;
    QPainterPath path;
    // Moving the edges in by half a pixel centres the one-pixel border on whole pixels: a box from
    // 0 to 100 gets its outline at 0.5 and 99.5, which stays sharp and inside the box.
    path.addRoundedRect(QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path,
               _o.readOnly ? kit::role(AppColorRole::selectedSurfaceBackground, QColor(0xF7F7F7))
                           : kit::role(AppColorRole::taskEditorSurface, Qt::white));
    p.setPen(kit::role(AppColorRole::taskEditorBorder, QColor(0xDDDDDD)));
    p.drawPath(path);
}

} // namespace vel::discussion
