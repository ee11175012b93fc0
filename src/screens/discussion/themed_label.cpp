/*
 * Draws the label itself and asks the stored callback for its colour at each paint, so a repaint
 * is enough to follow a colour change; with an empty callback the palette's window text colour is
 * used.
 */
#include "screens/discussion/themed_label.h"

#include <QPainter>

namespace vel::discussion {

ThemedLabel::ThemedLabel(const QString &text, std::function<QColor()> color, QWidget *parent)
    : QLabel(text, parent), _color(std::move(color)) {
    setTextFormat(Qt::PlainText);
}

void ThemedLabel::setColor(std::function<QColor()> color) {
    _color = std::move(color);
    update();
}

QColor ThemedLabel::color() const { return _color ? _color() : palette().color(QPalette::WindowText); }

void ThemedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(color());
    int flags = int(alignment());
    if (wordWrap()) flags |= Qt::TextWordWrap;
    p.drawText(contentsRect(), flags, text());
}

} // namespace vel::discussion
