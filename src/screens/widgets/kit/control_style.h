#pragma once

// The application's widget style: the platform's Fusion style with the kit's own check boxes
// and radio buttons, drawn from the palette of the theme in force when they paint. The window's
// style sheet leaves these indicators to it, so a plain QCheckBox, a radio button and the check
// column of an item view (the tag tree) look the same as the kit's boxes in every theme.

#include <QProxyStyle>

namespace vel::kit {

class ControlStyle : public QProxyStyle {
public:
    ControlStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    // A click on a slider's track moves the knob to the pointer, not a page towards it.
    // A plain text field (no style sheet or hint colour of its own) shows its hint in the
    // theme's input hint colour: the window's style sheet would otherwise derive it from the
    // text colour at half alpha. Each polish reads the theme in force, and the window's new
    // style sheet re-polishes every field when the look changes.
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// Makes ControlStyle the application's style once (later calls do nothing), with the kit's
// accessible interfaces and keyboard focus ring (a11y::installAccessibility).
void installControlStyle();

// Draws a check box of the kit into the rectangle: ticked, a filled accent box with a white
// check mark; not ticked, an inset box with the control outline. Partly ticked shows a bar.
void paintCheckBox(QPainter &painter, const QRectF &box, Qt::CheckState state, bool enabled = true);

} // namespace vel::kit
