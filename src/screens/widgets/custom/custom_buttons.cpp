/*
 * Draws and drives a set of small hand-painted controls. The button constructors store the look
 * and connect clicked to the caller's callback, while paintEvent draws from the stored members, so
 * a change of state shows only after a repaint. The check box and the drag handle are plain
 * widgets without clicked. Two buttons run coroutines from press(); these hold a QPointer to their
 * button, because it can be deleted while they are suspended. Callers own the meaning of a click:
 * the check box and the tab segment do not change their own value.
 */
#include "screens/widgets/custom/custom_buttons.h"

#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/widgets/custom/decorations.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vel::kit {

namespace {
// A small turning ring for buttons that wait.
class ButtonSpinner : public QWidget {
public:
    // Lies over a button as its child, so it lets the mouse through; otherwise it would cover the
    // middle of the button's click area.
    ButtonSpinner(QColor color, QWidget *parent) : QWidget(parent), _color(color) {
        setObjectName(QStringLiteral("ButtonSpinner"));
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_color, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top and runs 270 degrees, leaving the upper right quarter open.
        // The inset of 2 keeps the 2.5 wide pen, which reaches 1.25 outwards, inside the widget.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
    }

private:
    QColor _color;
};
} // namespace

// ---- custom button -------------------------------------------------------------------------------

CustomButton::CustomButton(QWidget *content, std::function<void()> onTap, QColor background, double radius,
                           QWidget *parent)
    : QAbstractButton(parent), _content(content), _onTap(std::move(onTap)), _background(background), _radius(radius) {
    setObjectName(QStringLiteral("CustomButton"));
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The onTap parameter has been moved from by now, so these checks read the member. Without a
    // callback the button is disabled, though paintEvent draws it no differently.
    setEnabled(bool(_onTap));
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (_content) {
        // The button becomes the parent and so the owner of the content. Mouse events pass through
        // the content, so a child that accepts presses can't take them from the button.
        _content->setParent(this);
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) _onTap();
    });
}

CustomButton *CustomButton::standart(QColor background, std::function<void()> onTap, const QString &label,
                                     QColor foreground, double radius, const QString &iconAsset, bool isLoading,
                                     QWidget *parent) {
    // Created without a parent; the CustomButton constructor below adopts it. The stretches on
    // both sides keep the icon and label together in the middle.
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addStretch(1);
    if (isLoading) {
        row->addWidget(new ButtonSpinner(foreground, content));
    } else {
        if (!iconAsset.isEmpty()) {
            auto *icon = new SvgIcon(iconAsset, QSize(24, 24), content);
            icon->setTint(foreground);
            icon->setFixedSize(24, 24);
            row->addWidget(icon);
        }
        auto *text = new QLabel(label, content);
        text->setObjectName(QStringLiteral("CustomButtonLabel"));
        text->setFont(kitFont(16, 500));
        text->setStyleSheet(
                QStringLiteral("color: %1; background: transparent;").arg(foreground.name(QColor::HexArgb)));
        text->setMinimumWidth(0);
        // Lets the layout make the label narrower than its text, which a plain QLabel would
        // resist.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // resizeEvent overwrites the label's text with a shortened one, so the full text is kept
        // here. Without it a button that grows again could not get its cut letters back.
        text->setProperty("fullText", label);
        row->addWidget(text, 1);
    }
    row->addStretch(1);
    // While loading the tap is not attached, so the button cannot be tapped.
    auto *button = new CustomButton(content, isLoading ? std::function<void()>() : std::move(onTap), background, radius,
                                    parent);
    button->setText(label);
    button->setAccessibleName(label);
    return button;
}

QSize CustomButton::sizeHint() const { return {_content ? _content->sizeHint().width() : 44, 44}; }

void CustomButton::resizeEvent(QResizeEvent *) {
    if (!_content) return;
    // The content is in no layout of the button, so its geometry has to follow the button by hand.
    _content->setGeometry(rect());
    // Cut the label with an ellipsis when the room runs out; the icon keeps its size.
    if (auto *label = _content->findChild<QLabel *>(QStringLiteral("CustomButtonLabel"))) {
        const QString full = label->property("fullText").toString();
        const QFontMetrics fm(label->font());
        const int iconRoom = _content->findChild<SvgIcon *>() ? 24 + 8 : 0;
        // 24 is the row's two side margins of 12, and the icon takes its 24 plus the spacing of 8.
        // A 200 wide button with an icon leaves 200 - 24 - 32 = 144 for the label; a very narrow
        // one leaves 0, never less.
        const int room = std::max(0, width() - 24 - iconRoom);
        const QString shown = fm.elidedText(full, Qt::ElideRight, room);
        label->setText(shown);
        // The label gets just the width of what it shows, and the two stretches share the rest,
        // which centres it. In a room of 144, a text 60 wide gets 61; the extra pixel keeps the
        // last glyph from being clipped.
        label->setFixedWidth(std::min(room, fm.horizontalAdvance(shown) + 1));
    }
}

void CustomButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), _radius), isDown() ? _background.darker(110) : _background);
}

// ---- cupertino button ----------------------------------------------------------------------------

CustomCupertinoButton::CustomCupertinoButton(Options options, QWidget *parent)
    : QAbstractButton(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("CustomCupertinoButton"));
    setText(_o.label);
    setAccessibleName(_o.label);
    setFixedHeight(int(_o.height));
    setEnabled(!_o.disabled);
    setCursor(_o.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The spinner lets the mouse through, so presses still reach the button while it shows.
    if (_o.isLoading) _spinner = new ButtonSpinner(_o.textColor, this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Checks the option as well as the widget's enabled state, so calling setEnabled(true)
        // from outside does not bring the callback of a disabled button back.
        if (!_o.disabled && _o.onPressed) _o.onPressed();
    });
}

QColor CustomCupertinoButton::backgroundColor() const {
    if (_o.disabled) return role(AppColorRole::disabledControlBackground, withOpacity(textColor(), 0.12));
    return _o.background;
}

QSize CustomCupertinoButton::sizeHint() const {
    // The spinner or the label, plus 12 of padding on each side: a label 80 wide asks for 81 + 24
    // = 105. The font must match the one in paintEvent, or the label could be cut at its own
    // preferred size.
    const int content = _o.isLoading ? 24 : QFontMetrics(kitFont(16, 500)).horizontalAdvance(_o.label) + 1;
    return {content + 24, int(_o.height)};
}

void CustomCupertinoButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), 6), isDown() ? backgroundColor().darker(110) : backgroundColor());
    if (_spinner) {
        // The spinner is in no layout and there is no resizeEvent, so painting centres it: at 100
        // x 44 it goes to 38, 10. Returning here leaves the label undrawn.
        _spinner->move((width() - 24) / 2, (height() - 24) / 2);
        return;
    }
    p.setFont(kitFont(16, 500));
    p.setPen(_o.textColor);
    // The same 12 at the sides that sizeHint adds; at a height of 44 the text has 24 left.
    const QRect text = rect().adjusted(12, 10, -12, -10);
    p.drawText(text, Qt::AlignCenter, QFontMetrics(p.font()).elidedText(_o.label, Qt::ElideRight, text.width()));
}

// ---- async icon button ---------------------------------------------------------------------------

AsyncIconButton::AsyncIconButton(Action action, QString iconAsset, int iconSize, QColor color, QColor busyColor,
                                 QWidget *parent)
    : QAbstractButton(parent), _action(std::move(action)), _icon(std::move(iconAsset)), _iconSize(iconSize),
      _color(color), _busyColor(busyColor) {
    setObjectName(QStringLiteral("AsyncIconButton"));
    setCursor(Qt::PointingHandCursor);
    setEnabled(bool(_action));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The lambda captures nothing and takes the pointer as a parameter, because a coroutine
        // copies its parameters into its own frame, while captures would die with the lambda. The
        // Task is dropped right after; QCoro lets the started coroutine run to its end regardless.
        auto running = [](QPointer<AsyncIconButton> self) -> QCoro::Task<> {
            if (!self) co_return;
            try {
                auto job = self->press();
                co_await std::move(job);
            } catch (...) {
                // A click has no caller to hand the failure to.
            }
        }(this);
        Q_UNUSED(running);
    });
}

// A small icon still gets a 32 x 32 click area: icon size 20 gives 32, icon size 40 gives 40.
QSize AsyncIconButton::sizeHint() const { return {std::max(32, _iconSize), std::max(32, _iconSize)}; }

// Runs the action once and restores the button whether it succeeds or fails. A call while the
// button is busy returns at once: it neither starts the action again nor waits for the one that
// runs.
QCoro::Task<> AsyncIconButton::press() {
    if (_busy || !_action) co_return;
    QPointer<AsyncIconButton> self(this);
    // Set before the action is called, because its code may run at once up to its first suspension
    // and could lead back into press().
    _busy = true;
    setEnabled(false);
    update();
    auto job = _action();
    try {
        co_await std::move(job);
    } catch (...) {
        // The button may have been deleted while the action ran, so its members are reached only
        // through the QPointer. The state is restored before the rethrow, which would otherwise
        // leave the button disabled for good.
        if (self) {
            self->_busy = false;
            self->setEnabled(true);
            self->update();
        }
        throw;
    }
    if (self) {
        self->_busy = false;
        self->setEnabled(true);
        self->update();
    }
}

void AsyncIconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour follows the busy flag and not the enabled state, so a button disabled from
    // outside keeps its normal colour.
    paintIcon(p, QRectF(rect()), _icon, QSize(_iconSize, _iconSize), _busy ? _busyColor : _color);
}

// ---- social button -------------------------------------------------------------------------------

SocialButton::SocialButton(std::function<void()> onTap, QString iconAsset, QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(iconAsset)) {
    setObjectName(QStringLiteral("SocialButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A missing callback leaves this button enabled and its click without effect, unlike
    // CustomButton, which disables itself.
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
}

void SocialButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 wide outline on pixel centres, which keeps it sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(roundedPath(r, 6), role(AppColorRole::surfaceBackground, surfaceColor()));
    p.setPen(QPen(role(AppColorRole::strongSurfaceBorder, withOpacity(textColor(), 0.2)), 1));
    p.drawPath(roundedPath(r, 6));
    paintIcon(p, QRectF(rect()), _icon, QSize(24, 24));
}

// ---- check box -----------------------------------------------------------------------------------

CustomCheckbox::CustomCheckbox(Options options, QWidget *parent) : QWidget(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("CustomCheckbox"));
    // The size may be fractional; rounding up keeps the last part of a pixel from being cut off,
    // so 20.5 gives a 21 wide widget.
    setFixedSize(int(std::ceil(_o.size)), int(std::ceil(_o.size)));
    setCursor(Qt::PointingHandCursor);
}

void CustomCheckbox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(0, 0, _o.size, _o.size).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_o.value) {
        const QColor accent = role(AppColorRole::detailPrimaryOrange500, primaryColor());
        p.fillPath(roundedPath(r, _o.radius), accent);
        // The outline is drawn in the fill colour as well, so the ticked box has the same outer
        // size as the unticked one.
        p.setPen(QPen(accent, 1));
        p.drawPath(roundedPath(r, _o.radius));
        // At size 20 the icon's box is 16, placed 2 from each edge.
        const double box = iconBox(_o.size);
        paintIcon(p, QRectF((_o.size - box) / 2, (_o.size - box) / 2, box, box),
                  QStringLiteral("assets/icons/check_orange.svg"), QSize(int(box), int(box)),
                  role(AppColorRole::onAccent, Qt::white));
        return;
    }
    p.fillPath(roundedPath(r, _o.radius), _o.uncheckedFill);
    p.setPen(QPen(_o.uncheckedBorder, 1));
    p.drawPath(roundedPath(r, _o.radius));
}

// QWidget ignores presses by default, and an ignored press goes on to the parent along with its
// release. Accepting it here is what brings mouseReleaseEvent to the check box.
void CustomCheckbox::mousePressEvent(QMouseEvent *e) { e->accept(); }

void CustomCheckbox::mouseReleaseEvent(QMouseEvent *e) {
    // Dragging off the box before letting go cancels the click. The stored value stays as it is
    // until the owner answers with setValue().
    if (rect().contains(e->position().toPoint()) && _o.onChanged) _o.onChanged(!_o.value);
}

// ---- back button ---------------------------------------------------------------------------------

QCoro::Task<> waitKeyboardClose() {
    // The field that loses the focus gets its focus-out event here, before the awaiting caller
    // goes on.
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    // The desktop has no on-screen keyboard: its inset is always 0.
    co_return;
}

CustomLeadingBackButton::CustomLeadingBackButton(std::function<QCoro::Task<>()> onTap, QMargins padding,
                                                 QSize minimumSize, bool waitForKeyboard, QWidget *parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)), _padding(padding), _wait(waitForKeyboard) {
    setObjectName(QStringLiteral("CustomLeadingBackButton"));
    setAccessibleName(kit::loc(QStringLiteral("pk_back")));
    setCursor(Qt::PointingHandCursor);
    // A default QSize is -1 x -1 and so invalid, which means that no minimum was asked for.
    if (minimumSize.isValid()) setMinimumSize(minimumSize);
    connect(this, &QAbstractButton::clicked, this, [this] {
        auto job = press();
        Q_UNUSED(job);
    });
}

QSize CustomLeadingBackButton::sizeHint() const {
    // The 24 x 24 arrow plus its padding, but no less than the minimum size. The default padding
    // gives 56 x 24; with a minimum of 44 x 44 it becomes 56 x 44.
    return QSize(24 + _padding.left() + _padding.right(), 24 + _padding.top() + _padding.bottom())
            .expandedTo(minimumSize());
}

// Runs the tap callback if there is one, otherwise asks the nearest navigator to pop, never both.
// When asked to wait, it first takes the focus away from the current field.
QCoro::Task<> CustomLeadingBackButton::press() {
    QPointer<CustomLeadingBackButton> self(this);
    if (_wait) {
        auto wait = waitKeyboardClose();
        co_await std::move(wait);
        // The button may be gone after the wait, and nothing below may touch it then.
        if (!self) co_return;
    }
    if (self->_onTap) {
        auto tap = self->_onTap();
        co_await std::move(tap);
        // Nothing of the button is used after the callback, which may well have closed the screen
        // that holds it.
        co_return;
    }
    // Outside of a navigator the press does nothing.
    if (Navigator *nav = Navigator::of(self)) nav->maybePop();
}

void CustomLeadingBackButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintIcon(p, QRectF(rect()).marginsRemoved(QMarginsF(_padding)), QStringLiteral("assets/icons/back_arrow.svg"),
              QSize(24, 24), iconColor());
}

// ---- creation header button ----------------------------------------------------------------------

namespace {
// Only draws; the click, the names and the enabled state are set by creationHeaderButton().
// Highlighting changes the fill and the border together, while the icon keeps the colour it was
// given.
class CreationHeaderButton : public QAbstractButton {
public:
    CreationHeaderButton(QColor iconColor, QString icon, int iconSize, bool highlighted, QWidget *parent)
        : QAbstractButton(parent), _iconColor(iconColor), _icon(std::move(icon)), _iconSize(iconSize),
          _highlighted(highlighted) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // A disabled button looks the same.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill =
                role(_highlighted ? AppColorRole::creationHeaderButtonBackground : AppColorRole::mutedSurfaceBackground,
                     surfaceColor());
        const QColor border =
                role(_highlighted ? AppColorRole::creationHeaderButtonBorder : AppColorRole::elevatedSurfaceBorder,
                     withOpacity(textColor(), 0.15));
        p.setPen(QPen(border, 1));
        // The pen and the brush draw the circle in one go; a pressed button darkens its fill but
        // not its border.
        p.setBrush(isDown() ? fill.darker(108) : fill);
        p.drawEllipse(r);
        paintIcon(p, QRectF(rect()), _icon, QSize(_iconSize, _iconSize), _iconColor);
    }

private:
    QColor _iconColor;
    QString _icon;
    int _iconSize;
    bool _highlighted;
};
} // namespace

QAbstractButton *creationHeaderButton(QColor iconColor, const QString &iconAsset, const QString &objectName,
                                      const QString &accessibleLabel, std::function<void()> onPressed, int iconSize,
                                      bool highlighted, QWidget *parent) {
    // With a null parent the caller has to take ownership of the returned button.
    auto *b = new CreationHeaderButton(iconColor, iconAsset, iconSize, highlighted, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(accessibleLabel);
    b->setEnabled(bool(onPressed));
    b->setCursor(onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (onPressed) QObject::connect(b, &QAbstractButton::clicked, b, [onPressed] { onPressed(); });
    return b;
}

// ---- tab segment ---------------------------------------------------------------------------------

CustomTabBarWidget::CustomTabBarWidget(const QString &title, bool selected, std::function<void()> onTap,
                                       QWidget *parent)
    : QAbstractButton(parent), _selected(selected) {
    setObjectName(QStringLiteral("CustomTabBarWidget"));
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A click only reports. The segment looks selected once the owner calls setSelected(), which
    // lets the owner switch both segments together.
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
}

QSize CustomTabBarWidget::sizeHint() const {
    // Measured in the font that paintEvent uses, plus 24 of room: a title 50 wide asks for 74.
    return {QFontMetrics(kitFont(14, 500)).horizontalAdvance(text()) + 24, 32};
}

void CustomTabBarWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_selected) p.fillPath(roundedPath(QRectF(rect()), 4), role(AppColorRole::surfaceBackground, surfaceColor()));
    p.setFont(kitFont(14, 500));
    p.setPen(_selected ? role(AppColorRole::primaryForeground, textColor())
                       : role(AppColorRole::detailGrey500, hintColor()));
    // Keeps at least 4 free at each side before the title is cut, so a segment 74 wide offers it
    // 66.
    p.drawText(rect(), Qt::AlignCenter, QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width() - 8));
}

// ---- scroll-to-newest ----------------------------------------------------------------------------

BottomScrollButton::BottomScrollButton(std::function<void()> scrollToLatest, std::function<bool()> isRecording,
                                       QWidget *parent)
    : QAbstractButton(parent), _scroll(std::move(scrollToLatest)), _recording(std::move(isRecording)) {
    setObjectName(QStringLiteral("BottomScrollButton"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    _effect = new QGraphicsOpacityEffect(this);
    _effect->setOpacity(0);
    setGraphicsEffect(_effect);
    // An opacity of 0 hides the button but does not stop clicks, so it must also let the mouse
    // through to the chat until it is shown.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_scroll) _scroll();
    });
    refresh();
}

double BottomScrollButton::opacity() const { return _effect->opacity(); }

void BottomScrollButton::setShown(bool shown) {
    _shown = shown;
    // Clicks are switched at once, not at the end of the fade: a button fading out already lets
    // them through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    QPointer<BottomScrollButton> self(this);
    // Starts from the present opacity, so a change of mind halfway does not jump: hiding at 0.4
    // fades from 0.4 to 0.
    animate(this, _effect->opacity(), shown ? 1.0 : 0.0, durations::scrollButtonFade, QEasingCurve::Linear,
            [self](double v) {
                // The animation calls this later on, when the button may already be deleted.
                if (self) self->_effect->setOpacity(v);
            });
}

void BottomScrollButton::refresh() {
    // While a voice message is recorded the button is not there at all.
    setVisible(!(_recording && _recording()));
}

void BottomScrollButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // This 0.9 is multiplied by the fade: at an effect opacity of 0.5 the disc is drawn at 0.45.
    p.setBrush(withOpacity(role(AppColorRole::backgroundGrey200, hintColor()), 0.9));
    p.drawEllipse(QRectF(rect()));
    paintIcon(p, QRectF(rect()), QStringLiteral("assets/icons/chevron_down.svg"), QSize(24, 24),
              role(AppColorRole::iconWhite, Qt::white));
}

// ---- knob ----------------------------------------------------------------------------------------

Knob::Knob(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Knob"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Asked anew by sizeHint and by paintEvent, with no answer stored from the constructor.
bool Knob::isInsidePickerDialog() const { return DesktopPropertyPickerScope::isActive(this); }

// With the fixed vertical policy, a hint of 0 makes a layout give the handle no height.
QSize Knob::sizeHint() const { return isInsidePickerDialog() ? QSize(0, 0) : QSize(30, 6); }

void Knob::paintEvent(QPaintEvent *) {
    // Draws nothing there even if the widget was given a size in spite of its empty hint.
    if (isInsidePickerDialog()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The widget may be as wide as the sheet, but the bar stays 30 wide and centred: at a width of
    // 390 it starts at 180.
    p.fillPath(roundedPath(QRectF((width() - 30) / 2.0, (height() - 6) / 2.0, 30, 6), 4),
               role(AppColorRole::knobBackground, hintColor()));
}

} // namespace vel::kit
