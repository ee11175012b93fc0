/*
 * Edits a time as text, with a floating list of suggestions that lives in the window's overlay and
 * not inside the field. The text rules are kept in _input: keys, typing and list clicks go to it,
 * and the widgets then show its text and options. Gaining focus opens the list and installs an
 * application-wide filter; a choice, Enter, Escape, the clear button, a press elsewhere or loss of
 * focus ends the edit. Each ending passes a Commit to report(), which calls the owner's callbacks,
 * and _finishing keeps finish() from reporting again when it drops the focus.
 */
#include "desktop_ui/widget/base/desktop_time_field.h"

#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace vel::kit {

namespace {
constexpr int kGap = 4;   // between the field and its list
constexpr int kPadY = 12; // above and below the rows
constexpr int kPadX = 4;  // left and right of the rows
} // namespace

// ---- the list ------------------------------------------------------------------------------------

TimeOptionsList::TimeOptionsList(std::function<void(QString)> onSelected, QWidget *parent)
    : QWidget(parent), _onSelected(std::move(onSelected)) {
    setObjectName(QStringLiteral("TimeOptionsList"));
    setMouseTracking(true);
    // The list must not take the focus: the field would lose it on the press, and its focus-out
    // would close the list before the release could choose a row.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

// Height of the panel alone, capped at kVisibleRows rows plus 24 of padding; refreshList() adds
// the shadow's room.
int TimeOptionsList::panelHeight(int optionCount) {
    return std::min(optionCount, DesktopTimeInput::kVisibleRows) * DesktopTimeInput::kRowHeight + 2 * kPadY;
}

double TimeOptionsList::visibleHeight() const {
    return std::min<int>(int(_options.size()), DesktopTimeInput::kVisibleRows) * double(DesktopTimeInput::kRowHeight);
}

// Zero when all the options fit, which makes the wheel and the clamps keep the list at the top.
double TimeOptionsList::maxOffset() const {
    return std::max(0.0, double(_options.size()) * DesktopTimeInput::kRowHeight - visibleHeight());
}

void TimeOptionsList::setOptions(QStringList options, int initialIndex, std::optional<int> active) {
    // These three comparisons need the old options and active row, so they come before the
    // assignments.
    const bool fresh = _options.isEmpty();
    const bool firstChanged = !fresh && !options.isEmpty() && options.first() != _options.first();
    const bool activeChanged = active != _active;
    _options = std::move(options);
    _active = active;
    // The row under the pointer may now hold another option, so the hover waits for the next mouse
    // move.
    _hover = -1;
    const double visible = visibleHeight();
    const double max = maxOffset();
    // The first filling scrolls to the suggested row. Later ones scroll only if the active row or
    // the first option changed, so an unchanged list keeps the place the user wheeled to. With no
    // active row, row 0 is brought into view.
    if (fresh) {
        _offset = DesktopTimeInput::firstRow(int(_options.size()), initialIndex) * double(DesktopTimeInput::kRowHeight);
    } else if (activeChanged || firstChanged) {
        _offset = DesktopTimeInput::scrollToRow(_active.value_or(0), _offset, visible, max);
    }
    // A shorter list lowers the maximum, so an offset that was kept may now lie past the end.
    _offset = std::clamp(_offset, 0.0, max);
    update();
}

// The panel's body lies 6 in from the sides, 2 from the top and 10 from the bottom (the shadow's
// room); the rows start kPadY below its top.
QRect TimeOptionsList::rowRect(int row) const {
    // At offset 0, row 0 starts at y 14. Rows scrolled out get rectangles above or below the
    // visible part, so callers must clip or test for that.
    return QRect(6 + kPadX, 2 + kPadY + int(row * DesktopTimeInput::kRowHeight - _offset), width() - 12 - 2 * kPadX,
                 DesktopTimeInput::kRowHeight);
}

// The inverse of rowRect() in height only; x is not looked at. The first test keeps the padding
// from hitting rows that are scrolled out beneath it.
int TimeOptionsList::rowAt(QPoint p) const {
    const int top = 2 + kPadY;
    if (p.y() < top || p.y() >= top + visibleHeight()) return -1;
    const int row = int((p.y() - top + _offset) / DesktopTimeInput::kRowHeight);
    return row >= 0 && row < _options.size() ? row : -1;
}

void TimeOptionsList::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(6, 2, -6, -10);
    // The shadow (macMenuShadow at 12 %, 4 down, blur 8), then the panel and its outline.
    QColor shadow = role(AppColorRole::macMenuShadow, Qt::black);
    // Eight stacked shapes at 1.5 % each build up to roughly 12 % in the middle and fade outwards.
    // The largest reaches 4 past the sides and 8 below the body, within the margins of 6 and 10.
    for (int i = 8; i >= 1; --i) {
        shadow.setAlphaF(0.12 / 8);
        QPainterPath s;
        s.addRoundedRect(body.adjusted(-i / 2.0, 4 - i / 2.0, i / 2.0, 4 + i / 2.0), 8 + i / 2.0, 8 + i / 2.0);
        p.fillPath(s, shadow);
    }
    QPainterPath panel;
    panel.addRoundedRect(body, 8, 8);
    p.fillPath(panel, role(AppColorRole::macMenuBackground, surfaceColor()));
    p.setPen(QPen(withOpacity(role(AppColorRole::foregroundText, textColor()), 0.1), 1));
    p.drawPath(panel);
    // Rows that are partly scrolled out would otherwise paint over the panel's padding.
    p.setClipRect(QRectF(body.left(), 2 + kPadY, body.width(), visibleHeight()));
    p.setFont(kitFont(14, 400));
    const QColor hover = role(AppColorRole::hoverBackground, withOpacity(textColor(), 0.06));
    for (int i = 0; i < _options.size(); ++i) {
        const QRect r = rowRect(i);
        if (r.bottom() < 0 || r.top() > height()) continue;
        // The keyboard's active row and the hovered row look alike, and both can show at once.
        if ((_active && *_active == i) || _hover == i) {
            QPainterPath row;
            row.addRoundedRect(QRectF(r), 6, 6);
            p.fillPath(row, hover);
        }
        p.setPen(role(AppColorRole::foregroundText, textColor()));
        p.drawText(r.adjusted(12, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, _options[i]);
    }
    if (_options.size() > DesktopTimeInput::kVisibleRows) {
        // The thin position bar: 3 thick, radius 2, at least 23 long.
        const double track = visibleHeight();
        const double visible = DesktopTimeInput::kVisibleRows * double(DesktopTimeInput::kRowHeight);
        const double total = _options.size() * double(DesktopTimeInput::kRowHeight);
        // With twice as many options as visible rows the bar is half the track, unless that is
        // under 23. Its top moves over what remains of the track, so the largest offset puts its
        // end at the track's end.
        const double len = std::max(23.0, track * visible / total);
        const double y = 2 + kPadY + (track - len) * (_offset / std::max(1.0, total - visible));
        QPainterPath bar;
        bar.addRoundedRect(QRectF(body.right() - 6, y, 3, len), 2, 2);
        p.setClipping(false);
        p.fillPath(bar, withOpacity(role(AppColorRole::foregroundText, textColor()), 0.5));
    }
}

void TimeOptionsList::mouseMoveEvent(QMouseEvent *e) {
    const int row = rowAt(e->position().toPoint());
    if (row != _hover) {
        _hover = row;
        update();
    }
}

void TimeOptionsList::leaveEvent(QEvent *) {
    _hover = -1;
    update();
}

// An ignored press would travel on to the parent widget.
void TimeOptionsList::mousePressEvent(QMouseEvent *e) { e->accept(); }

void TimeOptionsList::mouseReleaseEvent(QMouseEvent *e) {
    const int row = rowAt(e->position().toPoint());
    // Choosing closes this list, so nothing of it may be used after the callback.
    if (row >= 0 && _onSelected) _onSelected(_options[row]);
}

void TimeOptionsList::wheelEvent(QWheelEvent *e) {
    // One wheel notch is 120 units and moves one row; turning up is positive and lowers the
    // offset. The event is accepted at the ends too, so nothing behind the list scrolls.
    _offset = std::clamp(_offset - e->angleDelta().y() / 120.0 * DesktopTimeInput::kRowHeight, 0.0, maxOffset());
    update();
    e->accept();
}

// ---- the field -----------------------------------------------------------------------------------

DesktopTimeField::DesktopTimeField(Options options, QWidget *parent)
    : QWidget(parent), _o(std::move(options)), _input(_o.saved, _o.startText) {
    setObjectName(QStringLiteral("DesktopTimeField"));
    setFixedHeight(44);
    setAttribute(Qt::WA_TranslucentBackground);
    _clock = new SvgIcon(QStringLiteral("assets/icons/clock.svg"), QSize(24, 24), this);
    _clock->setTintRole(AppColorRole::foregroundIcon);
    _edit = new QLineEdit(this);
    _edit->setObjectName(QStringLiteral("DesktopTimeFieldInput"));
    _edit->setFrame(false);
    // The field paints its own surface and border; the application's style sheet for line
    // edits would draw a second box inside it.
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    _edit->setFont(kitFont(16, 400));
    _edit->setPlaceholderText(_o.hintText);
    _edit->setInputMethodHints(Qt::ImhTime);
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, role(AppColorRole::foregroundText, textColor()));
    pal.setColor(QPalette::PlaceholderText, hintColor());
    _edit->setPalette(pal);
    // Focus changes and keys of the line edit are handled in eventFilter(), ahead of the edit
    // itself.
    _edit->installEventFilter(this);
    _chevron = new SvgIcon(QStringLiteral("assets/icons/chevron_down.svg"), QSize(18, 18), this);
    _chevron->setTintRole(AppColorRole::foregroundIcon);
    // Presses on the arrow go through to the field under it.
    _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    _clear = new IconButton(QStringLiteral("assets/icons/close.svg"), 16, QSize(32, 32), this);
    _clear->setObjectName(QStringLiteral("DesktopTimeFieldClear"));
    _clear->setTintRole(AppColorRole::foregroundIcon);
    _clear->setToolTip(loc(QStringLiteral("kit_delete")));
    connect(_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing from code does not emit textEdited, so onEdited() stays out of this and
        // finish() alone reports the deletion.
        _edit->clear();
        finish(_input.clear());
    });
    // textEdited comes from user input only; with textChanged, the setText() calls below would run
    // back into onEdited().
    connect(_edit, &QLineEdit::textEdited, this, &DesktopTimeField::onEdited);
    showText();
}

DesktopTimeField::~DesktopTimeField() {
    // The filter goes first, so no press reaches a half-destroyed field. The list is not a child
    // of the field and has to be closed by hand.
    qApp->removeEventFilter(this);
    closeList();
}

bool DesktopTimeField::showsClearButton() const { return !_input.saved().isEmpty() && !_edit->hasFocus(); }

void DesktopTimeField::setSaved(const QString &saved) {
    _input.setSaved(saved);
    // While the user types, the typed text is left alone.
    if (_edit->hasFocus()) return;
    // The result is dropped, so a value set from outside is not reported back.
    _input.commit();
    showText();
}

void DesktopTimeField::showText() {
    // Setting even the same text would move the cursor to the end and empty the undo history.
    if (_edit->text() != _input.text()) _edit->setText(_input.text());
    refreshTrailing();
}

void DesktopTimeField::refreshTrailing() {
    const bool clear = showsClearButton();
    _clear->setVisible(clear);
    _chevron->setVisible(!clear);
    update();
}

// The last 44 pixels hold either the arrow or the clear button, each centred there: 13 + 18 + 13
// and 6 + 32 + 6. At width 200 the edit is 116 wide, the arrow sits at 169 and the button at 162.
void DesktopTimeField::resizeEvent(QResizeEvent *) {
    _clock->setGeometry(8, (height() - 24) / 2, 24, 24);
    _edit->setGeometry(40, 0, std::max(0, width() - 40 - 44), height());
    _chevron->setGeometry(width() - 44 + 13, (height() - 18) / 2, 18, 18);
    _clear->setGeometry(width() - 44 + 6, (height() - 32) / 2, 32, 32);
}

void DesktopTimeField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-wide outline on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, role(AppColorRole::inputSurfaceBackground, surfaceColor()));
    const AppColorRole border =
            _edit->hasFocus() ? AppColorRole::timeInputBorder : AppColorRole::timeInputDisabledBorder;
    p.setPen(QPen(role(border, withOpacity(textColor(), 0.2)), 1));
    p.drawPath(shape);
}

void DesktopTimeField::onEdited(const QString &text) {
    if (!_input.edit(text)) {
        // Refused: the old value stays.
        const int cursor = std::max(0, _edit->cursorPosition() - int(text.size() - _input.text().size()));
        _edit->setText(_input.text());
        _edit->setCursorPosition(std::min(cursor, int(_input.text().size())));
    } else if (_input.text() != text) {
        // Accepted but rewritten by _input; the cursor then goes to the end.
        _edit->setText(_input.text());
    }
    if (_o.onTimeInputReady) _o.onTimeInputReady(_input.isComplete());
    refreshList();
}

// Calls at most one of onValue and onDeleteText, then always reports the input as no longer ready,
// even if nothing changed. Members are used after the callbacks, so these must not delete the
// field on the spot.
void DesktopTimeField::report(const DesktopTimeInput::Commit &c) {
    if (c.value && _o.onValue) _o.onValue(*c.value);
    else if (c.deleted && _o.onDeleteText) _o.onDeleteText();
    if (_o.onTimeInputReady) _o.onTimeInputReady(false);
    // The picker may have saved a new value in answer: show it (nothing is edited any more, so
    // this reports nothing).
    _input.commit();
    showText();
    refreshList();
}

// clearFocus() delivers the focus-out at once, and onFocusChanged() would report a second time
// without the flag. hadKeys is read before the focus goes, because afterwards it would always be
// false. If another widget already holds the focus, it keeps it.
void DesktopTimeField::finish(const DesktopTimeInput::Commit &c) {
    _finishing = true;
    report(c);
    closeList();
    const bool hadKeys = _edit->hasFocus();
    _edit->clearFocus();
    // The keys stay in the dialog around the field (its next Escape closes it, Tab goes round it):
    // the nearest ancestor that takes the focus holds it.
    if (hadKeys && !QApplication::focusWidget())
        for (QWidget *p = parentWidget(); p; p = p->parentWidget())
            if (p->focusPolicy() != Qt::NoFocus && p->isVisible() && p->isEnabled()) {
                p->setFocus(Qt::OtherFocusReason);
                break;
            }
    _finishing = false;
    _input.commit();
    showText();
}

void DesktopTimeField::onFocusChanged(bool focused) {
    if (!focused) {
        qApp->removeEventFilter(this);
        // Switching to another window also sends a focus-out, so that ends the edit and reports it
        // as well.
        if (!_finishing) report(_input.commit());
        closeList();
        refreshTrailing();
        return;
    }
    QWidget *top = window();
    const QPoint topLeft = mapTo(top, QPoint(0, 0));
    const double spaceBelow = top->height() - (topLeft.y() + height());
    // The direction is settled once per focus, from the room below and above within the window, so
    // the list does not jump sides as the options shrink.
    _openUp = DesktopTimeInput::opensUp(spaceBelow, topLeft.y());
    // Needed only while editing, to notice presses on other widgets.
    qApp->installEventFilter(this);
    openList();
    refreshTrailing();
    // After the press that gave the focus has placed the cursor.
    QMetaObject::invokeMethod(_edit, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void DesktopTimeField::openList() {
    OverlayHost *host = OverlayHost::of(this);
    // Without an overlay host the field still works as plain text input, only with no list.
    if (!host || _list) return;
    // The overlay holds the list, which may outlive the field, so the callback goes through a
    // guarded pointer.
    QPointer<DesktopTimeField> self(this);
    _list = new TimeOptionsList([self](const QString &option) {
        if (!self) return;
        self->_edit->setText(option);
        self->finish(self->_input.choose(option));
    });
    host->insert(_list, OverlayHost::Options{false, {}});
    refreshList();
}

// May be called repeatedly: finish() closes the list and the focus-out that follows calls this
// again, finding it cleared. A list the overlay no longer contains is deleted here instead.
void DesktopTimeField::closeList() {
    if (!_list) return;
    if (OverlayHost *host = OverlayHost::of(_list); host && host->contains(_list)) host->remove(_list);
    else _list->deleteLater();
    _list.clear();
}

void DesktopTimeField::refreshList() {
    if (!_list) return;
    OverlayHost *host = OverlayHost::of(_list);
    const QStringList options = _input.options();
    // A whole typed time that is itself the one option left has nothing to offer: the list would
    // only lie over what is under it (the picker's Save) and take the click meant for it.
    const bool onlyTheTyped = options.size() == 1 && _input.isComplete() && options.first() == _input.text();
    if (options.isEmpty() || onlyTheTyped || !host) {
        // Hidden, not closed, so the next keystroke can bring it back with its scroll position.
        _list->hide();
        return;
    }
    _list->setOptions(options, _input.initialIndex(), _input.activeIndex());
    const int h = TimeOptionsList::panelHeight(int(options.size())) + 12; // and the shadow's room
    const QPoint at = host->toLayer(this);
    // The list is larger than its body by the shadow margins, which the 10 and the 2 take back.
    // Opening down from a field at y 100 and 44 high gives 146, so the body starts at 148, 4 below
    // the field. Opening up, the body ends 4 above it. The 6 and 12 make the body exactly as wide
    // as the field.
    const int y = _openUp ? at.y() - kGap - h + 10 : at.y() + height() + kGap - 2;
    _list->setGeometry(at.x() - 6, y, width() + 12, h);
    _list->show();
    _list->raise();
}

bool DesktopTimeField::eventFilter(QObject *watched, QEvent *event) {
    // While focused, the edit's events pass the application filter first and the edit's own filter
    // next. A handled key returns true there and so acts once.
    if (watched == _edit) {
        if (event->type() == QEvent::FocusIn) onFocusChanged(true);
        else if (event->type() == QEvent::FocusOut) onFocusChanged(false);
        else if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            switch (k->key()) {
            case Qt::Key_Down:
                _input.move(+1);
                refreshList();
                // Consumed, so the line edit does not act on the arrow too.
                return true;
            case Qt::Key_Up:
                _input.move(-1);
                refreshList();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: finish(_input.submit()); return true;
            // Consumed like Enter, so a surrounding dialog does not close on the same key press.
            case Qt::Key_Escape: finish(_input.cancel()); return true;
            default: break;
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && _edit->hasFocus()) {
        // A press outside the field and its list finishes the edit.
        auto *w = qobject_cast<QWidget *>(watched);
        // The list is tested separately because it lies in the overlay and is not a descendant of
        // the field.
        const bool inside = w && (w == this || isAncestorOf(w) || (_list && (w == _list || _list->isAncestorOf(w))));
        // The edit is reported before the pressed widget handles the press, and the press still
        // goes through, so one click on a button both finishes the edit and works the button.
        if (w && !inside && w->isWindow() == false) finish(_input.commit());
    }
    return false;
}

} // namespace vel::kit
