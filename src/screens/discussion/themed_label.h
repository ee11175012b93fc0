#pragma once

// A plain-text label of the discussion in a colour of the look in force when it paints. A colour
// taken when the label was built would stay behind after a change of look, and the window's
// style sheet (which gives every widget the look's text colour) outranks a palette colour.

#include <QColor>
#include <QLabel>
#include <QPainter>
#include <functional>

namespace vel::discussion {

class ThemedLabel : public QLabel {
public:
    ThemedLabel(const QString &text, std::function<QColor()> color, QWidget *parent = nullptr)
        : QLabel(text, parent), _color(std::move(color)) {
        setTextFormat(Qt::PlainText);
    }
    // The colour it paints with now.
    QColor color() const { return _color ? _color() : palette().color(QPalette::WindowText); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(color());
        int flags = int(alignment());
        if (wordWrap()) flags |= Qt::TextWordWrap;
        p.drawText(contentsRect(), flags, text());
    }

private:
    std::function<QColor()> _color;
};

} // namespace vel::discussion
