/*
 * Paints a side-list row and fades its fill and label colour between states. Selection and hover
 * changes both go through moveTo, which keeps the colours showing now as the start, stores the new
 * flags and runs _t from 0 to 1. Painting asks fillColor and labelColor, which mix that start with
 * the target for the current flags by _t. Icon, label text, count and emphasis sit outside the
 * fade: their setters store the value and request a repaint.
 */
#include "desktop_ui/menus/desktop_task_menu_item.h"

#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vel::kit {

namespace {
constexpr int kHeight = 36;
constexpr int kSide = 10;
constexpr int kIconBox = 32;
constexpr int kGap = 10;
constexpr int kChangeMs = 200;

// Interpolates the four channels, alpha included. From transparent to a colour of alpha 0.12, t =
// 0.5 gives that same hue at alpha 0.06. At or beyond either end the input comes back untouched,
// without rounding.
QColor mix(const QColor &a, const QColor &b, double t) {
    if (t >= 1) return b;
    if (t <= 0) return a;
    // A transparent end takes the other end's hue, so a fill fades in instead of through black.
    const QColor from = a.alpha() == 0 ? QColor(b.red(), b.green(), b.blue(), 0) : a;
    const QColor to = b.alpha() == 0 ? QColor(a.red(), a.green(), a.blue(), 0) : b;
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                            float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
}
} // namespace

DesktopTaskMenuItem::DesktopTaskMenuItem(QString label, IconPainter icon, QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)) {
    setObjectName(QStringLiteral("DesktopTaskMenuItem"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setText(label);
    setAccessibleName(label);
    a11y::setRole(this, QAccessible::Button);
    a11y::setSelected(this, false);
    // With _t at 1, mix returns the target, so these starts do not show; moveTo overwrites them
    // before it sets _t to 0.
    _fromFill = targetFill(false, false);
    _fromLabel = targetLabel(false);
}

DesktopTaskMenuItem::IconPainter DesktopTaskMenuItem::tintedIcon(QString asset, int size) {
    // The tint is looked up at each call, so the icon switches colour at the first paint after a
    // selection change while the label still fades.
    return [asset = std::move(asset), size](QPainter &p, const QRectF &box, bool selected) {
        const QColor tint = selected ? role(AppColorRole::iconPrimaryOrange500, primaryColor())
                                     : role(AppColorRole::macNavigationIcon, iconColor());
        paintIcon(p, box, asset, QSize(size, size), tint);
    };
}

void DesktopTaskMenuItem::setLabel(const QString &label) {
    if (label == text()) return;
    setText(label);
    // The accessible name was set explicitly, so it has to be changed together with the text.
    setAccessibleName(label);
    update();
}

void DesktopTaskMenuItem::setIcon(IconPainter icon) {
    _icon = std::move(icon);
    update();
}

void DesktopTaskMenuItem::setSelected(bool selected) {
    // Without this check a repeated call would restart the fade.
    if (selected == _selected) return;
    moveTo(selected, _hovered);
    a11y::setSelected(this, selected);
}

void DesktopTaskMenuItem::setCount(std::optional<qint64> count) {
    if (count == _count) return;
    _count = count;
    update();
}

void DesktopTaskMenuItem::setEmphasised(bool emphasised) {
    if (emphasised == _emphasised) return;
    _emphasised = emphasised;
    update();
}

QColor DesktopTaskMenuItem::targetFill(bool selected, bool hovered) const {
    // Selection wins over hover: pointing at a selected row leaves its fill as it is.
    if (selected) return role(AppColorRole::macNavigationSelection, withOpacity(primaryColor(), 0.12));
    if (hovered) return role(AppColorRole::hoverBackground, withOpacity(textColor(), 0.06));
    return Qt::transparent;
}

QColor DesktopTaskMenuItem::targetLabel(bool selected) const {
    return selected ? role(AppColorRole::textPrimaryOrange500, primaryColor())
                    : role(AppColorRole::macNavigationText, textColor());
}

QColor DesktopTaskMenuItem::fillColor() const { return mix(_fromFill, targetFill(_selected, _hovered), _t); }
QColor DesktopTaskMenuItem::labelColor() const { return mix(_fromLabel, targetLabel(_selected), _t); }
QString DesktopTaskMenuItem::countText() const {
    // None, zero and negative counts all give an empty string, for which paintEvent reserves no
    // room.
    return _count && *_count > 0 ? QString::number(*_count) : QString();
}

void DesktopTaskMenuItem::moveTo(bool selected, bool hovered) {
    // The change starts from what shows now, even half-way through an earlier one.
    _fromFill = fillColor();
    // Both starts must be read before the flags and _t change, since they are computed from them.
    // If the pointer leaves when _t is 0.5, the fade out begins at half the hover alpha instead of
    // jumping to the full fill.
    _fromLabel = labelColor();
    _selected = selected;
    _hovered = hovered;
    // The earlier run must stop first, or two animations would write _t.
    if (_animation) _animation->stop();
    _t = 0;
    _animation = animate(
            this, 0, 1, kChangeMs, QEasingCurve::InOutCubic,
            [this](double t) {
                _t = t;
                update();
            },
            [this] { _animation = nullptr; });
    update();
}

void DesktopTaskMenuItem::enterEvent(QEnterEvent *) { moveTo(_selected, true); }
void DesktopTaskMenuItem::leaveEvent(QEvent *) { moveTo(_selected, false); }

void DesktopTaskMenuItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A row that cannot be chosen yet shows greyed.
    if (!isEnabled()) p.setOpacity(0.45);
    if (const QColor fill = fillColor(); fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill);
    }
    const QRectF box(kSide, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    if (_icon) {
        // Whatever pen, opacity or transform the icon painter sets is undone before the count and
        // label are drawn.
        p.save();
        _icon(p, box, _selected);
        p.restore();
    }
    // Right limit of the label, moved left by a count. In a row 240 wide it starts at 230; a count
    // 14 wide takes 216 to 230 and leaves 206. The label begins at 10 + 32 + 10 = 52, so it gets
    // 154.
    double right = width() - kSide;
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont f = kitFont(12);
        const int w = QFontMetrics(f).horizontalAdvance(count);
        p.setFont(f);
        p.setPen(role(AppColorRole::macNavigationText, textColor()));
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= w + kGap;
    }
    const QFont f = kitFont(14, _emphasised ? 600 : 400);
    p.setFont(f);
    p.setPen(labelColor());
    const double left = box.right() + kGap;
    const QFontMetrics fm(f);
    // A row too narrow for the label gives width 0, not a negative rectangle.
    const QRectF text(left, 0, std::max(0.0, right - left), height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, int(text.width())));
}

} // namespace vel::kit
