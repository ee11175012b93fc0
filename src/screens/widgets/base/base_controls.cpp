/*
 * Paints and wires the kit's basic controls: text and search fields, buttons, a switch, an app
 * bar, a page scaffold and a divider. Options and callbacks are stored at construction; the paint
 * handlers read the kit palette afresh, so a repaint is enough to pick up their new colours, while
 * the text field also pushes colours into its child widgets. User input ends in a stored callback
 * or a signal. The switch is controlled from outside: it reports the value asked for and shows it
 * only after setValue(). Size hints and paint handlers share the same fixed measures and have to
 * be changed together.
 */
#include "screens/widgets/base/base_controls.h"

#include "screens/widgets/custom/decorations.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace vel::kit {

// ---- blank refusal ------------------------------------------------------------------------------

bool letterWithSpaceAccepts(const QString &oldText, const QString &newText) {
    // Anything that shortens the text passes, so a field can always be emptied or cut down to
    // blanks: "a b" to " " is accepted. Text of the same or greater length needs at least one
    // character that is not white space: "" to " " is refused, "a" to "a " is accepted.
    if (newText.size() < oldText.size() || newText.isEmpty()) return true;
    return !newText.trimmed().isEmpty();
}

// Keeps a copy of the field's current text, because a validator is handed only the proposed text
// and the rule compares the two. The field is the parent and so owns the validator.
LetterWithSpaceValidator::LetterWithSpaceValidator(QLineEdit *field) : QValidator(field), _shown(field->text()) {
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { _shown = text; });
}

QValidator::State LetterWithSpaceValidator::validate(QString &input, int &) const {
    // Invalid makes the line edit drop the keystroke or paste. Intermediate is not used, since
    // nothing here is half acceptable.
    return letterWithSpaceAccepts(_shown, input) ? Acceptable : Invalid;
}

// ---- text field ----------------------------------------------------------------------------------

BaseTextField::BaseTextField(Options options, QWidget *parent) : QWidget(parent), _o(std::move(options)) {
    // The order below matters: the box and its row come first, then the edit, then the label under
    // it. refreshColours() runs last because it touches both the edit and the label.
    setObjectName(QStringLiteral("BaseTextField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("BaseTextFieldBox"));
    // The fill and outline are painted by the parent underneath the box, so the box must not paint
    // a background over them.
    _box->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(_box);
    // Only the side padding belongs to the row. The top and bottom padding goes into the edit's
    // text margins, so a click in that padding still lands in the edit.
    row->setContentsMargins(_o.contentPadding.left(), 0, _o.contentPadding.right(), 0);
    row->setSpacing(0);
    if (_o.prefix) {
        QWidget *p = _o.prefix(_box);
        // Prefix views are kept between 20 and 40 in both directions.
        p->setMinimumSize(std::max(20, p->minimumWidth()), std::max(20, p->minimumHeight()));
        // With the line above, a plain widget without limits of its own ends up with a minimum of
        // 20 and a maximum of 40, while tighter limits set by the builder are kept.
        p->setMaximumSize(std::min(40, p->maximumWidth()), std::min(40, p->maximumHeight()));
        row->addWidget(p);
    }
    _edit = new QLineEdit(_box);
    _edit->setFrame(false);
    _edit->setFont(kitFont(_o.textPixelSize, 400));
    _edit->setPlaceholderText(_o.hintText);
    _edit->setTextMargins(0, _o.contentPadding.top(), 0, _o.contentPadding.bottom());
    // The outline depends on the edit's focus but is drawn by this widget, which gets no focus
    // events for its child; the filter brings them here.
    _edit->installEventFilter(this);
    // The validator connects to textChanged in its constructor, ahead of the relay below. Slots
    // run in connection order, so its copy of the text is already current when listeners of this
    // field hear of a change.
    if (!_o.noFormatter) _edit->setValidator(new LetterWithSpaceValidator(_edit));
    row->addWidget(_edit, 1);
    if (_o.suffix) row->addWidget(_o.suffix(_box));
    // A height of zero or less leaves the box to the layout, which sizes it from the font and the
    // padding.
    if (_o.height > 0) _box->setFixedHeight(_o.height);
    column->addWidget(_box);
    _below = new QLabel(this);
    _below->setWordWrap(true);
    _below->setFont(kitFont(12, 400));
    _below->setContentsMargins(_o.contentPadding.left(), 0, _o.contentPadding.right(), 0);
    column->addWidget(_below);
    // Focus given to the field as a whole goes to the edit, so callers need not reach inside.
    setFocusProxy(_edit);
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString &t) { Q_EMIT textChanged(t); });
    refreshColours();
}

QString BaseTextField::text() const { return _edit->text(); }
void BaseTextField::setText(const QString &text) { _edit->setText(text); }

// An empty string clears the error and brings the helper text back. The refresh handles the label
// and text colours; update() is needed as well for the outline, which is painted here.
void BaseTextField::setErrorText(const QString &error) {
    _o.errorText = error;
    refreshColours();
    update();
}

// Safe to call repeatedly: it rebuilds everything from the options and the current palette. It
// changes only the edit and the label, not this widget's own palette, so the call from
// changeEvent() does not trigger itself again.
void BaseTextField::refreshColours() {
    const AppPalette &pal = kit::palette();
    QPalette p = _edit->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, textColor());
    p.setColor(QPalette::PlaceholderText, _o.hintColor.value_or(pal.textFieldHint()));
    _edit->setPalette(p);
    // The field draws its own outline: the window's line-edit rule (frame, fill, padding, text
    // colour) must not show through inside it.
    _edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; "
                                        "margin: 0px; color: %1; }")
                                 .arg(textColor().name(QColor::HexArgb)));
    // Error and helper text share one label, and the error wins while there is one.
    const bool error = !_o.errorText.isEmpty();
    const QString shown = error ? _o.errorText : _o.helperText;
    _below->setText(shown);
    // A hidden label takes no room in the column, so a field without a text below is only as tall
    // as its box.
    _below->setVisible(!shown.isEmpty());
    // An error is cut off after three lines so that a long message cannot push the page apart;
    // lifting the limit again matters when the same label returns to the helper text.
    _below->setMaximumHeight(error ? QFontMetrics(_below->font()).lineSpacing() * 3 : QWIDGETSIZE_MAX);
    _below->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg((error ? pal.textFieldError() : hintColor()).name(QColor::HexArgb)));
}

void BaseTextField::showEvent(QShowEvent *) {
    refreshColours();
    // Autofocus happens on the first show only. Without the flag, a field on a page that is hidden
    // and shown again would take the focus each time.
    if (_o.autofocus && !_autofocused) {
        _autofocused = true;
        _edit->setFocus(Qt::OtherFocusReason);
    }
}

void BaseTextField::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) refreshColours();
}

bool BaseTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _edit) {
        // update() only schedules a repaint; paintEvent() then asks the edit itself whether it has
        // the focus.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
        // Sent for a press of any mouse button, before the edit handles it.
        if (event->type() == QEvent::MouseButtonPress) Q_EMIT tapped();
    }
    // The event is passed on, not swallowed, so the edit still places its caret and takes the
    // focus.
    return QWidget::eventFilter(watched, event);
}

void BaseTextField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = kit::palette();
    // The box is a direct child, so its geometry is already in this widget's coordinates. The
    // half-pixel inset puts the one-pixel pen on whole pixels; without it the outline would blur
    // over two rows.
    const QRectF r = QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = roundedPath(r, _o.radius);
    if (_o.filled) p.fillPath(shape, _o.fillColor.value_or(pal.textFieldBackground()));
    // Precedence is error, then focus, then normal. A focused field without a focus colour of its
    // own falls back to the normal border option before the palette.
    QColor border;
    if (!_o.errorText.isEmpty()) border = pal.textFieldError();
    else if (_edit->hasFocus()) border = _o.focusedBorderColor.value_or(_o.borderColor.value_or(pal.textFieldBorder()));
    else border = _o.borderColor.value_or(pal.textFieldBorder());
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

// ---- app button ----------------------------------------------------------------------------------

BaseAppButton::BaseAppButton(const QString &label, Options options, QWidget *parent)
    : QAbstractButton(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("BaseAppButton"));
    setText(label);
    setAccessibleName(label);
    // A button made without a handler starts disabled. The click handler checks again because
    // enabling it later does not supply one.
    setEnabled(bool(_o.onPressed));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(_o.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_o.onPressed) _o.onPressed();
    });
}

// Background and foreground go through readablePair() with the same two inputs here and in
// foregroundColor(), so the halves always belong together. Changing the inputs in one method alone
// would break the match.
QColor BaseAppButton::backgroundColor() const {
    const QColor normal = readablePair(_o.foreground.value_or(kit::palette().filledButtonForeground()),
                                       _o.background.value_or(kit::palette().filledButtonBackground()))
                                  .background;
    if (isEnabled() || _o.keepBackgroundWhenDisabled) return normal;
    return role(AppColorRole::disabledControlBackground, withOpacity(textColor(), 0.12));
}

QColor BaseAppButton::foregroundColor() const {
    return readablePair(_o.foreground.value_or(kit::palette().filledButtonForeground()),
                        _o.background.value_or(kit::palette().filledButtonBackground()))
            .foreground;
}

QSize BaseAppButton::sizeHint() const {
    // The hint leaves 24 pixels on each side, while painting needs only 12. A label 100 wide asks
    // for 148 and is elided only once the button is too narrow to leave it 100, that is below 124.
    return {QFontMetrics(kitFont(16, 500)).horizontalAdvance(text()) + 48, int(_o.height)};
}

void BaseAppButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = backgroundColor();
    // The pressed shade is derived from the colour chosen above, so it follows custom backgrounds
    // too.
    if (isDown()) bg = bg.darker(108);
    p.fillPath(roundedPath(QRectF(rect()), _o.radius), bg);
    QColor fg = foregroundColor();
    if (!isEnabled()) fg = withOpacity(fg, 0.5);
    p.setPen(fg);
    p.setFont(kitFont(16, 500));
    p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width() - 24));
}

// ---- inline button -------------------------------------------------------------------------------

BaseInlineButton::BaseInlineButton(QString iconAsset, QString label, ButtonIconPosition position,
                                   std::function<void()> onTap, ButtonVisualState state, QWidget *parent)
    : QWidget(parent), _icon(std::move(iconAsset)), _label(std::move(label)), _position(position),
      _onTap(std::move(onTap)), _state(state) {
    setObjectName(QStringLiteral("BaseInlineButton"));
    setAccessibleName(_label);
    setAttribute(Qt::WA_Hover);
    // Maximum lets a layout make the button narrower than its hint, where the label is elided, but
    // not wider, so no empty space beside the text takes taps.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setVisualState(state);
}

BaseInlineButton *BaseInlineButton::leading(const QString &iconAsset, const QString &label, std::function<void()> onTap,
                                            ButtonVisualState state, QWidget *parent) {
    return new BaseInlineButton(iconAsset, label, ButtonIconPosition::leading, std::move(onTap), state, parent);
}
BaseInlineButton *BaseInlineButton::trailing(const QString &iconAsset, const QString &label,
                                             std::function<void()> onTap, ButtonVisualState state, QWidget *parent) {
    return new BaseInlineButton(iconAsset, label, ButtonIconPosition::trailing, std::move(onTap), state, parent);
}
BaseInlineButton *BaseInlineButton::text(const QString &label, std::function<void()> onTap, ButtonVisualState state,
                                         QWidget *parent) {
    // Without an icon, the position passed here has no effect.
    return new BaseInlineButton({}, label, ButtonIconPosition::leading, std::move(onTap), state, parent);
}
BaseInlineButton *BaseInlineButton::icon(const QString &iconAsset, std::function<void()> onTap, ButtonVisualState state,
                                         QWidget *parent) {
    // Without a label, painting draws the icon at the left edge whatever the position says.
    return new BaseInlineButton(iconAsset, {}, ButtonIconPosition::leading, std::move(onTap), state, parent);
}

QColor BaseInlineButton::foreground() const {
    const AppPalette &pal = kit::palette();
    switch (_state) {
    case ButtonVisualState::hovered:
    case ButtonVisualState::pressed: return pal.inlineButtonActiveForeground();
    case ButtonVisualState::disabled: return pal.inlineButtonDisabledForeground();
    case ButtonVisualState::defaultState: break;
    }
    // On the dark page the palette's near-black inline text cannot be read: the accent text then.
    return readableOn(pal.inlineButtonForeground(), pageColor());
}

// Width is label, icon and a gap of 12 only when both are there. A label 50 wide counts as 51, so
// with an icon the hint is 51 + 16 + 12 = 79 by 20; an icon alone gives 16 by 16. paintEvent()
// repeats these numbers.
QSize BaseInlineButton::sizeHint() const {
    const QFontMetrics fm(kitFont(14, 500));
    const int labelW = _label.isEmpty() ? 0 : fm.horizontalAdvance(_label) + 1;
    const int iconW = _icon.isEmpty() ? 0 : 16;
    const int gap = labelW && iconW ? 12 : 0;
    return {labelW + iconW + gap, std::max(_label.isEmpty() ? 0 : 20, iconW)};
}

void BaseInlineButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = foreground();
    const QFontMetrics fm(kitFont(14, 500));
    const int labelW = _label.isEmpty() ? 0 : fm.horizontalAdvance(_label) + 1;
    const bool both = labelW && !_icon.isEmpty();
    int x = 0;
    // Both lambdas draw at x and then move it on, so the order in which they are called below
    // decides which part comes first.
    auto drawIcon = [&] {
        paintIcon(p, QRectF(x, 0, 16, height()), _icon, QSize(16, 16), fg);
        x += 16 + (both ? 12 : 0);
    };
    auto drawLabel = [&] {
        p.setFont(kitFont(14, 500));
        p.setPen(fg);
        // The label gets at most the room left after whatever was drawn before it, and is elided
        // to that width.
        const int w = std::min(labelW, width() - x);
        p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(_label, Qt::ElideRight, w));
        x += w + (both ? 12 : 0);
    };
    // A leading icon sits at 0 and the label starts at 28. With a trailing icon, a label counted
    // as 51 wide ends at 51 and the icon starts at 63. The !labelW test keeps an icon without a
    // label from being drawn by neither branch or by both.
    if (!_icon.isEmpty() && (_position == ButtonIconPosition::leading || !labelW)) drawIcon();
    if (labelW) drawLabel();
    if (!_icon.isEmpty() && _position == ButtonIconPosition::trailing && labelW) drawIcon();
}

void BaseInlineButton::mousePressEvent(QMouseEvent *e) {
    if (!takesTaps() || e->button() != Qt::LeftButton) {
        // An ignored press travels on to the parent widget, so a button that takes no taps does
        // not block a clickable row behind it.
        e->ignore();
        return;
    }
    _down = true;
    e->accept();
}

// A tap needs a press that began here and a release inside the button; dragging out before letting
// go cancels it. takesTaps() is asked again because the state may have changed while the button
// was held.
void BaseInlineButton::mouseReleaseEvent(QMouseEvent *e) {
    const bool wasDown = _down;
    // Cleared before any return, so a cancelled tap leaves nothing behind for the next release.
    _down = false;
    if (!wasDown || !takesTaps() || !rect().contains(e->position().toPoint())) return;
    _onTap();
}

// ---- text button ---------------------------------------------------------------------------------

BaseTextButton::BaseTextButton(const QString &label, Options options, QWidget *parent)
    : QAbstractButton(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("BaseTextButton"));
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Unlike BaseAppButton, a button without a handler stays enabled here and a click simply
        // does nothing.
        if (_o.onPressed) _o.onPressed();
    });
}

QSize BaseTextButton::sizeHint() const {
    const QFontMetrics fm(kitFont(16, 600));
    int w = fm.horizontalAdvance(text()) + 1 + _o.padding.left() + _o.padding.right();
    // The icon's 20 pixels and the gap of 8 are the 28 that paintEvent() uses.
    if (!_o.leadingIcon.isEmpty()) w += 20 + 8;
    return {w, std::max(fm.height(), 20) + _o.padding.top() + _o.padding.bottom()};
}

void BaseTextButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = kit::palette();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(roundedPath(r, _o.radius), pal.outlinedButtonBackground());
    // The pressed tint is laid over the fill instead of replacing it, so it must come after the
    // fill and before the outline and content.
    if (isDown()) p.fillPath(roundedPath(r, _o.radius), withOpacity(textColor(), 0.12));
    p.setPen(QPen(_o.borderColor.value_or(pal.outlinedButtonBorder()), 1));
    p.drawPath(roundedPath(r, _o.radius));
    const QColor fg = _o.labelColor.value_or(pal.outlinedButtonForeground());
    const QFontMetrics fm(kitFont(16, 600));
    const int labelW = fm.horizontalAdvance(text()) + 1;
    const int contentW = labelW + (_o.leadingIcon.isEmpty() ? 0 : 28);
    // Icon and label are centred as one block but never start left of the left padding. In a
    // button 200 wide, a label counted as 71 with an icon makes 99, so the icon starts at 50 and
    // the label at 78.
    int x = std::max(_o.padding.left(), (width() - contentW) / 2);
    if (!_o.leadingIcon.isEmpty()) {
        paintIcon(p, QRectF(x, 0, 20, height()), _o.leadingIcon, QSize(20, 20), fg);
        x += 28;
    }
    p.setFont(kitFont(16, 600));
    p.setPen(isEnabled() ? fg : withOpacity(fg, 0.5));
    p.drawText(QRect(x, 0, width() - x - _o.padding.right() + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, width() - x - _o.padding.right() + 1));
}

// ---- switch --------------------------------------------------------------------------------------

namespace {

// Dynamic property that marks an accessible name as taken from the row, which tells it apart from
// a name the view gave.
constexpr const char *kSwitchAutoName = "_vel_switch_auto_name";

// The layout (inside `l`) that holds `w` itself.
QLayout *switchRowLayout(QLayout *l, const QWidget *w) {
    // Searches nested layouts depth first and returns the innermost one holding the widget
    // directly, not the outer layout around it. Child widgets' own layouts are not entered.
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem *item = l->itemAt(i);
        if (item->widget() == w) return l;
        if (QLayout *sub = item->layout())
            if (QLayout *found = switchRowLayout(sub, w)) return found;
    }
    return nullptr;
}

QString switchRowText(QLayout *l) {
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem *item = l->itemAt(i);
        // The first label with visible text wins, in layout order. simplified() turns line breaks
        // and runs of spaces into single spaces, so "Show\n  names" is read as "Show names".
        if (auto *label = qobject_cast<QLabel *>(item->widget()); label && !label->text().trimmed().isEmpty())
            return label->text().simplified();
        if (QLayout *sub = item->layout())
            if (QString t = switchRowText(sub); !t.isEmpty()) return t;
    }
    return {};
}

} // namespace

BaseSwitch::BaseSwitch(bool value, std::function<void(bool)> onChanged_, QWidget *parent)
    : QWidget(parent), onChanged(std::move(onChanged_)), _value(value) {
    setObjectName(QStringLiteral("BaseSwitch"));
    setFixedSize(51, 31);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    a11y::setRole(this, QAccessible::CheckBox);
    // The constructor publishes the starting state without calling onChanged, which is kept for
    // input by the user.
    a11y::setChecked(this, value);
}

// The only place after construction where the shown value changes. It does not call onChanged, so
// an onChanged handler can call it to confirm the new value without starting a loop.
void BaseSwitch::setValue(bool value) {
    _value = value;
    a11y::setChecked(this, value);
    // Once a row speaks for the switch, its state has to move along, or a screen reader would read
    // the old one.
    if (_row) a11y::setChecked(_row, value);
    update();
}

// Makes the row the check box a screen reader meets, and takes the switch out of the tab order so
// that the same setting is not a second stop. The current value is copied at once; later ones
// arrive through setValue().
void BaseSwitch::speakThrough(QWidget *row) {
    _row = row;
    setFocusPolicy(Qt::NoFocus);
    a11y::setRole(row, QAccessible::CheckBox);
    a11y::setChecked(row, _value);
}

// A switch the view did not name reads as its row's text ("Show property names"); the name
// follows the row's text when the language changes.
void BaseSwitch::nameFromRow() {
    // A name set by the view is left alone; one marked as automatic may be replaced when the row's
    // text changes.
    if (!accessibleName().isEmpty() && !property(kSwitchAutoName).toBool()) return;
    QWidget *p = parentWidget();
    // Starting from the layout that directly holds the switch keeps the search to its own row, so
    // a label elsewhere on the same parent is not picked up.
    QLayout *row = p && p->layout() ? switchRowLayout(p->layout(), this) : nullptr;
    const QString name = row ? switchRowText(row) : QString();
    // If no text is found, the earlier name stays instead of being wiped.
    if (name.isEmpty() || name == accessibleName()) return;
    setProperty(kSwitchAutoName, true);
    setAccessibleName(name);
}

void BaseSwitch::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Done on show because the switch has no place in a row yet while its constructor runs.
    nameFromRow();
}

void BaseSwitch::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A hidden switch can wait: showEvent() names it again before it is seen.
    if (e->type() == QEvent::LanguageChange && isVisible()) nameFromRow();
}

void BaseSwitch::keyPressEvent(QKeyEvent *e) {
    const int key = e->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        e->accept();
        // Holding the key down toggles once: repeats are accepted but do nothing. The handler gets
        // the opposite of the current value, and the switch does not flip by itself.
        if (!e->isAutoRepeat() && isEnabled() && onChanged) onChanged(!_value);
        return;
    }
    QWidget::keyPressEvent(e);
}

void BaseSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = kit::palette();
    const QColor track = _value ? _active.value_or(pal.switchActiveTrack()) : pal.switchInactiveTrack();
    p.fillPath(roundedPath(QRectF(rect()), height() / 2.0), isEnabled() ? track : withOpacity(track, 0.5));
    if (!_value) {
        // The off track has the colour of many pages and cards (the dark page, the light grey
        // panels), so it carries the controls' outline to stay visible on any of them.
        const QColor outline = role(AppColorRole::controlOutline, withOpacity(textColor(), 0.4));
        p.strokePath(roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), (height() - 1) / 2.0),
                     QPen(isEnabled() ? outline : withOpacity(outline, 0.5), 1.0));
    }
    // At the fixed size of 51 by 31 the knob is 27 across, starting at x = 2 when off and at 51 -
    // 2 - 27 = 22 when on. The shadow is the same circle drawn first, 0.8 lower, so only its edge
    // shows.
    const double d = height() - 4;
    const double x = _value ? width() - 2 - d : 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(QRectF(x, 2.8, d, d));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 2, d, d));
}

// Accepting the press makes Qt deliver the release here, and keeps a clickable parent from
// reacting to the same click.
void BaseSwitch::mousePressEvent(QMouseEvent *e) { e->accept(); }

void BaseSwitch::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    // Letting go outside the switch cancels the change. As with the keyboard, only the request is
    // sent; the knob moves when setValue() is called.
    if (isEnabled() && rect().contains(e->position().toPoint()) && onChanged) onChanged(!_value);
}

// ---- app bar -------------------------------------------------------------------------------------

BaseAppBar::BaseAppBar(Options options, QWidget *parent) : QWidget(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("BaseAppBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(int(preferredHeight()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    if (_o.leading) {
        // Leading widget, actions and bottom are builder functions called with their future
        // parent, so Qt's parent ownership covers what they create.
        QWidget *lead = _o.leading(bar);
        if (_o.leadingWidth) lead->setFixedWidth(int(*_o.leadingWidth));
        row->addWidget(lead);
    }
    row->addSpacing(int(_o.titleSpacing));
    auto *title = new QLabel(_o.title, bar);
    title->setObjectName(QStringLiteral("BaseAppBarTitle"));
    title->setFont(kitFont(20, 600));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColor().name()));
    // The title takes all spare width, which pushes the actions to the right edge.
    row->addWidget(title, 1, Qt::AlignVCenter | Qt::AlignLeft);
    for (const auto &action : _o.actions) row->addWidget(action(bar));
    column->addWidget(bar);
    if (_o.bottom) column->addWidget(_o.bottom(this));
}

QSize BaseAppBar::sizeHint() const { return {QWIDGETSIZE_MAX, int(preferredHeight())}; }

void BaseAppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _o.background.value_or(surfaceColor()));
}

// ---- scaffold ------------------------------------------------------------------------------------

BaseScaffold::BaseScaffold(Options options, QWidget *parent) : QWidget(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("BaseScaffold"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_o.appBar) _column->addWidget(_o.appBar);
    // The body takes all height the bars leave. Without a body, the stretch takes its place so
    // that the bottom bar stays at the bottom.
    if (_o.body) _column->addWidget(_o.body, 1);
    else _column->addStretch(1);
    if (_o.bottomBar) _column->addWidget(_o.bottomBar);
    // The floating button is a child but not part of the layout, because it overlaps the body;
    // resizeEvent() places it.
    if (_o.floatingButton) {
        _o.floatingButton->setParent(this);
        _o.floatingButton->raise();
    }
}

void BaseScaffold::resizeEvent(QResizeEvent *) {
    if (QWidget *fab = _o.floatingButton) {
        const QSize s = fab->sizeHint();
        // The button keeps 16 pixels from the right edge and from the bottom bar, or from the
        // lower edge when there is no bar. On a page 400 wide with the bar's top at 740, a button
        // of 56 by 56 goes to 328, 668.
        const int bottom = _o.bottomBar ? _o.bottomBar->geometry().top() : height();
        fab->setGeometry(width() - 16 - s.width(), bottom - 16 - s.height(), s.width(), s.height());
        fab->raise();
    }
}

void BaseScaffold::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The colour goes down first and stays visible if the picture is missing, fails to load or has
    // transparent parts.
    p.fillRect(rect(), _o.background.value_or(surfaceColor()));
    if (_o.backgroundImagePath.isEmpty()) return;
    if (_imagePath != _o.backgroundImagePath) {
        // The picture is keyed by its path: a new path loads a new picture.
        _imagePath = _o.backgroundImagePath;
        _image = QPixmap(_imagePath);
    }
    // The path is remembered even when loading failed, so a bad file is not read again on every
    // repaint.
    if (_image.isNull()) return;
    // The picture is enlarged or reduced until it covers the page, then centred, and what sticks
    // out is cropped. A 100 by 50 picture on a 200 by 200 page becomes 400 by 200 and is drawn
    // from x = -100.
    const QSize scaled = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.drawPixmap(target, _image);
}

void BaseScaffold::mousePressEvent(QMouseEvent *e) {
    // Only presses that nothing inside took arrive here: a press into empty space.
    if (QWidget *focused = window()->focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    e->accept();
}

// ---- search input --------------------------------------------------------------------------------

namespace {
// A free function because its result is needed for the base class constructor, before the search
// input itself exists.
BaseTextField::Options searchOptions(const BaseSearchInput::SearchOptions &s) {
    BaseTextField::Options o;
    const AppPalette &pal = kit::palette();
    o.radius = 6;
    o.hintText = s.hintText;
    o.hintColor = pal.searchFieldHint();
    o.filled = true;
    o.fillColor = pal.searchFieldBackground();
    o.borderColor = pal.searchFieldBorder();
    // The same colour as the normal border, so the outline does not change when the field gets the
    // focus.
    o.focusedBorderColor = pal.searchFieldBorder();
    o.contentPadding = QMargins(12, 10, 16, 10);
    o.height = 44;
    // Copied so that the builder below owns what it needs: it is stored in the options and may
    // outlive the reference passed in.
    const QString icon = s.prefixIcon;
    const int size = s.prefixIconSize;
    const auto tint = s.prefixIconColor;
    o.prefix = [icon, size, tint](QWidget *parent) {
        auto *box = new QWidget(parent);
        // Four pixels wider than the icon to leave a gap before the text, and clamped to the
        // limits the text field puts on a prefix. An icon of 16 gets a box of 20 by 20 and sits at
        // x = 0, y = 2.
        box->setFixedSize(std::clamp(size + 4, 20, 40), std::clamp(size, 20, 40));
        auto *iconView = new SvgIcon(icon, QSize(size, size), box);
        if (tint) iconView->setTint(tint);
        iconView->setGeometry(0, (box->height() - size) / 2, size, size);
        return box;
    };
    o.suffix = s.trailing;
    o.ignoreSheetFocusDismissal = true;
    return o;
}
} // namespace

BaseSearchInput::BaseSearchInput(SearchOptions options, QWidget *parent)
    : BaseTextField(searchOptions(options), parent) {
    // Replaces the object name the base constructor has just set, so look-ups by name tell the two
    // kinds of field apart; the inner box keeps its name.
    setObjectName(QStringLiteral("BaseSearchInput"));
}

// ---- divider -------------------------------------------------------------------------------------

BaseDivider::BaseDivider(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BaseDivider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Fills the one-pixel strip with the current divider colour, so a repaint is all it needs after a
// palette change.
void BaseDivider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::palette().listDividerColor());
}

} // namespace vel::kit
