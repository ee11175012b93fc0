#pragma once

// One row of the desktop side lists (the calendar sidebar, the training sidebar): 36 high, 10 in
// from both sides, the icon centred in a 32 x 32 box, 10 further the label (14 px, one line cut
// with an ellipsis, semibold when emphasised) and, with a count above 0, the count (12 px) at the
// right end. Selected, the label takes the accent on the navigation selection fill; hovered, the
// hover fill; the fill and the label change colour over 200 ms. A screen reader hears one button,
// selected while selected; a click emits clicked().

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace vel::kit {

class DesktopTaskMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    // paintIcon draws the leading view into its 32 x 32 box; it is told whether the row is selected.
    using IconPainter = std::function<void(QPainter &, const QRectF &box, bool selected)>;
    DesktopTaskMenuItem(QString label, IconPainter icon, QWidget *parent = nullptr);
    // An SVG icon of that size, tinted iconPrimaryOrange500 when selected, else macNavigationIcon.
    static IconPainter tintedIcon(QString asset, int size = 24);

    // The label is the button's text (a change of the interface language swaps it in place).
    QString label() const { return text(); }
    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setCount(std::optional<qint64> count);
    void setEmphasised(bool emphasised);
    void setIcon(IconPainter icon);

    // What a paint shows now (the fill is transparent when neither selected nor hovered).
    QColor labelColor() const;
    QColor fillColor() const;
    QString countText() const;
    QSize sizeHint() const override { return {240, 36}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void moveTo(bool selected, bool hovered);
    QColor targetFill(bool selected, bool hovered) const;
    QColor targetLabel(bool selected) const;

    IconPainter _icon;
    std::optional<qint64> _count;
    bool _selected = false;
    bool _hovered = false;
    bool _emphasised = false;
    // The colours animate from the look at the last change towards the current state.
    QColor _fromFill, _fromLabel;
    double _t = 1;
    QVariantAnimation *_animation = nullptr;
};

} // namespace vel::kit
