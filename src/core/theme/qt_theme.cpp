/*
 * Translates a ThemeData into what Qt widgets understand: a QPalette, an application font and a
 * style sheet. The palette and the sheet read the same theme and share plainButtonBackground, so a
 * plain button gets the same fill by either route. The sheet is built by appending rules through a
 * small helper, with colours written by cssColor. The order of the rules matters, since later ones
 * override earlier ones of equal specificity.
 */
#include "core/theme/qt_theme.h"

#include <algorithm>
#include <cmath>

namespace vel {

QString cssColor(const QColor &color) {
    // Brings colours given in HSV or another model to RGB before the channels are read.
    const QColor c = color.toRgb();
    // Alpha is written as a fraction with up to three significant digits: 128 of 255 becomes
    // 0.502.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(QString::number(c.alphaF(), 'g', 3));
}

namespace {
// Relative luminance as in WCAG: each sRGB channel is linearised, then weighted, giving 0 for
// black and 1 for white. Alpha is ignored.
double luminance(const QColor &c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Taking the larger luminance on top makes the argument order irrelevant; the result runs from 1
// for equal colours to 21 for black and white.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The fill of a button the kit did not style. The dark palette's filled-button pair is white on
// white (kit buttons always give their own colours), so where the theme's text cannot be read on
// the filled-button fill, a plain button takes the muted action grey instead.
QColor plainButtonBackground(const AppPalette &p) {
    const QColor text = p.color(AppColorRole::primaryForeground);
    // 4.5 is the WCAG AA minimum for normal text. White on white gives 1.05 / 1.05 = 1 and falls
    // through to the grey.
    if (contrast(text, p.filledButtonBackground()) >= 4.5) return p.filledButtonBackground();
    return p.color(AppColorRole::mutedActionBackground);
}
} // namespace

QPalette toQPalette(const ThemeData &theme) {
    const AppPalette &p = AppPalette::of(theme);
    const QColor text = p.color(AppColorRole::primaryForeground);
    const QColor muted = p.color(AppColorRole::mutedText);
    QPalette q;
    // Fills the three colour groups at once; setting a role for one group would leave the other
    // two unchanged.
    auto all = [&q](QPalette::ColorRole role, const QColor &c) {
        q.setColor(QPalette::Active, role, c);
        q.setColor(QPalette::Inactive, role, c);
        q.setColor(QPalette::Disabled, role, c);
    };
    all(QPalette::Window, theme.scaffoldBackground);
    all(QPalette::WindowText, text);
    all(QPalette::Base, p.color(AppColorRole::surfaceBackground));
    all(QPalette::AlternateBase, p.color(AppColorRole::secondarySurfaceBackground));
    all(QPalette::Text, text);
    // The theme's hint colour has priority; the palette's is used when the style carries none.
    all(QPalette::PlaceholderText, theme.inputDecoration.hintStyle.color.value_or(p.textFieldHint()));
    all(QPalette::Button, plainButtonBackground(p));
    all(QPalette::ButtonText, text);
    all(QPalette::BrightText, p.color(AppColorRole::inverseText));
    all(QPalette::Highlight, theme.selectionBackground);
    all(QPalette::HighlightedText, text);
    all(QPalette::Link, theme.primaryColor);
    all(QPalette::LinkVisited, theme.primaryColor);
    all(QPalette::ToolTipBase, p.dialogBackground());
    all(QPalette::ToolTipText, p.dialogForeground());
    all(QPalette::Light, p.color(AppColorRole::elevatedSurfaceBackground));
    all(QPalette::Midlight, p.divider());
    all(QPalette::Mid, p.color(AppColorRole::surfaceBorder));
    all(QPalette::Dark, p.color(AppColorRole::strongSurfaceBorder));
    all(QPalette::Shadow, theme.shadowColor);
    // These must come after the calls above, which also write the Disabled group and would
    // overwrite them.
    q.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    q.setColor(QPalette::Disabled, QPalette::Text, p.color(AppColorRole::disabledText));
    q.setColor(QPalette::Disabled, QPalette::ButtonText, p.inlineButtonDisabledForeground());
    return q;
}

QFont appFont(const ThemeData &theme, const AppTypography &typography) {
    QFont f;
    f.setFamilies({theme.fontFamily, QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(qRound(typography.body().fontSize.value_or(16)));
    return f;
}

QString styleSheet(const ThemeData &theme, const AppTypography &) {
    const AppPalette &p = AppPalette::of(theme);
    QString css;
    auto rule = [&css](const QString &selector, const QString &body) {
        css += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    // Goes first: QWidget matches its subclasses as well, and Qt gives both type selectors equal
    // weight, so a later QPushButton or QMenu rule can replace the colour.
    rule(QStringLiteral("QWidget"),
         QStringLiteral("color: %1;").arg(cssColor(p.color(AppColorRole::primaryForeground))));
    rule(QStringLiteral("QMainWindow, QDialog"),
         QStringLiteral("background-color: %1;").arg(cssColor(theme.scaffoldBackground)));
    // Fields that draw no decoration of their own take the theme's: its fill, its outlines and
    // their radii when enabled, focused and disabled (the hint colour goes through the palette).
    const InputDecorationTheme &input = theme.inputDecoration;
    const QString fieldSelector = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox");
    // The state has to be repeated on each selector, because in a comma list it applies just to
    // the one it is attached to.
    auto fieldState = [](const QString &state) {
        return QStringLiteral("QLineEdit:%1, QTextEdit:%1, QPlainTextEdit:%1, QSpinBox:%1, QComboBox:%1").arg(state);
    };
    // Each arg() call fills the lowest-numbered places left, so the calls must stay in this order:
    // two colours for %1 and %2, the radius for %3, two colours for %4 and %5.
    rule(fieldSelector,
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: %3px; padding: 6px 10px; "
                        "selection-background-color: %4; color: %5;")
                 .arg(cssColor(input.fillColor), cssColor(input.enabledBorder))
                 .arg(qRound(input.enabledRadius))
                 .arg(cssColor(theme.selectionBackground), cssColor(p.textFieldCounter())));
    // Width and line style come from the rule above; this one changes the border's colour and
    // radius, which in the light theme goes from 16 to 12 pixels.
    rule(fieldState(QStringLiteral("focus")), QStringLiteral("border-color: %1; border-radius: %2px;")
                                                      .arg(cssColor(input.focusedBorder))
                                                      .arg(qRound(input.focusedRadius)));
    // The decoration has no radius of its own for disabled fields, so they share the enabled one.
    rule(fieldState(QStringLiteral("disabled")), QStringLiteral("border-color: %1; border-radius: %2px;")
                                                         .arg(cssColor(input.disabledBorder))
                                                         .arg(qRound(input.enabledRadius)));
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 12px; padding: 8px 16px;")
                 .arg(cssColor(plainButtonBackground(p)), cssColor(p.color(AppColorRole::primaryForeground))));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(cssColor(p.color(AppColorRole::hoverBackground))));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("color: %1;").arg(cssColor(p.inlineButtonDisabledForeground())));
    // Matches buttons whose dynamic property outlined is true; radius and padding still come from
    // the QPushButton rule. Qt does not re-evaluate the selector when the property changes later,
    // so the widget must then be polished again.
    rule(QStringLiteral("QPushButton[outlined=\"true\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                 .arg(cssColor(p.outlinedButtonBackground()), cssColor(p.outlinedButtonForeground()),
                      cssColor(p.outlinedButtonBorder())));
    // Check boxes and radio buttons (also an item view's check column) are drawn by the
    // application's style from the palette in force; a rule here would take that over.
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                 .arg(cssColor(p.color(AppColorRole::macMenuBackground)), cssColor(p.dialogForeground()),
                      cssColor(p.color(AppColorRole::macMenuBorder))));
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background-color: %1;").arg(cssColor(p.color(AppColorRole::hoverBackground))));
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                 .arg(cssColor(p.dialogBackground()), cssColor(p.dialogForeground()), cssColor(p.divider())));
    // Width sizes the vertical bar and height the horizontal one.
    rule(QStringLiteral("QScrollBar:vertical, QScrollBar:horizontal"),
         QStringLiteral("background: transparent; width: 8px; height: 8px;"));
    // The radius is half of the bar's 8 pixels, which rounds the ends of the thumb.
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background: %1; border-radius: 4px;")
                 .arg(cssColor(p.color(AppColorRole::calendarScrollbarThumb))));
    // A slim bar has no arrow buttons: without this rule each end kept a few pixels of one.
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
         QStringLiteral("width: 0; height: 0; border: none; background: transparent;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QFrame[divider=\"true\"]"),
         QStringLiteral("background-color: %1;").arg(cssColor(p.divider())));
    return css;
}

} // namespace vel
