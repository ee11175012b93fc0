/*
 * Sizes and paints two flat buttons by hand. Colours are looked up during painting, so setters
 * that touch only the look just ask for a repaint, while those that change the text button's
 * metrics call updateGeometry. The text button's sizeHint and paintEvent share one font and one
 * icon gap and must change together.
 */
#include "screens/widgets/custom/plain_buttons.h"

#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QPainter>

namespace vel::kit {

PlainTextButton::PlainTextButton(const QString &label, std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent), _color(color) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
}

// The role is asked first; setColorRole keeps any fixed colour underneath, and setColor drops the
// role so that its own colour can show.
QColor PlainTextButton::color() const {
    if (_role) return role(*_role, textColor());
    return _color.value_or(textColor());
}

QSize PlainTextButton::sizeHint() const {
    const QFontMetrics fm(kitFont(_px, _weight));
    int w = fm.horizontalAdvance(text());
    int h = fm.height();
    if (!_iconAsset.isEmpty()) {
        w += _iconSize + 8;
        h = std::max(h, _iconSize);
    }
    // With an icon of 24, a label 50 wide asks for 50 + 24 + 8 + 2 = 84.
    return {w + 2, h};
}

void PlainTextButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color();
    if (!isEnabled()) c = withOpacity(c, 0.5);
    else if (isDown()) c = withOpacity(c, 0.7);
    int x = 0;
    if (!_iconAsset.isEmpty()) {
        paintIcon(p, QRectF(0, 0, _iconSize, height()), _iconAsset, QSize(_iconSize, _iconSize), c);
        x = _iconSize + 8;
    }
    p.setFont(kitFont(_px, _weight));
    p.setPen(c);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

IconButton::IconButton(const QString &asset, int iconSize, QSize box, QWidget *parent)
    : QAbstractButton(parent), _asset(asset), _iconSize(iconSize), _box(box) {
    setFixedSize(box);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void IconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (_circle) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(role(_circle->first, surfaceColor()));
        p.setPen(QPen(role(_circle->second, withOpacity(textColor(), 0.1)), 1));
        // A 1-wide pen straddles its path, so the half-pixel inset keeps the outline inside the
        // widget instead of losing its outer half.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    std::optional<QColor> tint = _tint;
    if (_role) tint = role(*_role, iconColor());
    if (!isEnabled() && tint) tint = withOpacity(*tint, 0.4);
    if (_rotation % 360 != 0) {
        // QPainter turns about its origin, so the origin moves to the centre and back; the circle
        // is already drawn and stays unturned.
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.rotate(_rotation);
        p.translate(-centre);
    }
    paintIcon(p, rect(), _asset, QSize(_iconSize, _iconSize), tint);
}

} // namespace vel::kit
