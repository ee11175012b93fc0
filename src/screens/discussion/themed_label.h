#pragma once

// A plain-text label of the discussion in a colour of the look in force when it paints. A colour
// taken when the label was built would stay behind after a change of look, and the window's
// style sheet (which gives every widget the look's text colour) outranks a palette colour.

#include <QColor>
#include <QLabel>
#include <functional>

namespace vel::discussion {

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString &text, std::function<QColor()> color, QWidget *parent = nullptr);
    void setColor(std::function<QColor()> color);
    // The colour it paints with now.
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<QColor()> _color;
};

} // namespace vel::discussion
