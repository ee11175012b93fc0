#include "core/theme/qt_theme.h"

namespace vel {

QString cssColor(const QColor &color) {
    const QColor c = color.toRgb();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(QString::number(c.alphaF(), 'g', 3));
}

QPalette toQPalette(const ThemeData &theme) {
    const AppPalette &p = AppPalette::of(theme);
    const QColor text = p.color(AppColorRole::primaryForeground);
    const QColor muted = p.color(AppColorRole::mutedText);
    QPalette q;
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
    all(QPalette::PlaceholderText, p.textFieldHint());
    all(QPalette::Button, p.filledButtonBackground());
    all(QPalette::ButtonText, p.filledButtonForeground());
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
    rule(QStringLiteral("QWidget"),
         QStringLiteral("color: %1;").arg(cssColor(p.color(AppColorRole::primaryForeground))));
    rule(QStringLiteral("QMainWindow, QDialog"),
         QStringLiteral("background-color: %1;").arg(cssColor(theme.scaffoldBackground)));
    rule(QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 12px; padding: 6px 10px; "
                        "selection-background-color: %3; color: %4;")
                 .arg(cssColor(p.textFieldBackground()), cssColor(p.textFieldBorder()),
                      cssColor(theme.selectionBackground), cssColor(p.textFieldCounter())));
    rule(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus"),
         QStringLiteral("border-color: %1;").arg(cssColor(p.color(AppColorRole::focusedInputBorder))));
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 12px; padding: 8px 16px;")
                 .arg(cssColor(p.filledButtonBackground()), cssColor(p.filledButtonForeground())));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(cssColor(p.color(AppColorRole::hoverBackground))));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("color: %1;").arg(cssColor(p.inlineButtonDisabledForeground())));
    rule(QStringLiteral("QPushButton[outlined=\"true\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                 .arg(cssColor(p.outlinedButtonBackground()), cssColor(p.outlinedButtonForeground()),
                      cssColor(p.outlinedButtonBorder())));
    rule(QStringLiteral("QCheckBox::indicator:unchecked"),
         QStringLiteral("border: 1px solid %1; border-radius: 4px;").arg(cssColor(p.checkboxBorder())));
    rule(QStringLiteral("QCheckBox::indicator:checked"),
         QStringLiteral("background-color: %1; border-radius: 4px;").arg(cssColor(p.switchActiveTrack())));
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                 .arg(cssColor(p.color(AppColorRole::macMenuBackground)), cssColor(p.dialogForeground()),
                      cssColor(p.color(AppColorRole::macMenuBorder))));
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background-color: %1;").arg(cssColor(p.color(AppColorRole::hoverBackground))));
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                 .arg(cssColor(p.dialogBackground()), cssColor(p.dialogForeground()), cssColor(p.divider())));
    rule(QStringLiteral("QScrollBar:vertical, QScrollBar:horizontal"),
         QStringLiteral("background: transparent; width: 8px; height: 8px;"));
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
