#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/theme_settings.h"

#include <QColor>
#include <QString>
#include <optional>

namespace vel {

// The colour scheme of a theme (the toolkit's base roles).
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor tertiary;
    QColor primaryContainer;
    QColor secondaryContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceTint;
};

// A text style: family, weight, size, line-height factor and colour; unset parts inherit.
struct AppTextStyle {
    QString family;
    std::optional<int> weight;      // CSS-like weight 100..900
    std::optional<double> fontSize; // logical pixels
    std::optional<double> height;   // line height divided by font size
    std::optional<QColor> color;
    bool operator==(const AppTextStyle &) const = default;
};

// Default decoration of text fields that set none of their own.
struct InputDecorationTheme {
    AppTextStyle labelStyle;
    AppTextStyle hintStyle;
    QColor fillColor;
    QColor enabledBorder;
    double enabledRadius = 16;
    QColor focusedBorder;
    double focusedRadius = 16;
    QColor disabledBorder;
    QColor errorBorder;
    double errorGapPadding = 4;
};

// The iOS-style sub-theme; on this platform it only carries colours that other parts follow.
struct CupertinoTheme {
    Brightness brightness = Brightness::light;
    std::optional<QColor> primaryColor;
    std::optional<QColor> primaryContrastingColor;
    QColor barBackground;
    QColor scaffoldBackground;
    AppTextStyle actionTextStyle;
    std::optional<QColor> textColor;
};

// The complete look that the root view hands to its widgets (palette, style sheet).
struct ThemeData {
    ColorScheme colorScheme;
    QString fontFamily = QStringLiteral("Sf-Pro");
    QColor primaryColor;
    QColor scaffoldBackground;
    QColor canvasColor;
    QColor cardColor;
    QColor shadowColor;
    QColor dividerColor;
    QColor disabledColor;
    QColor iconColor;
    QColor bottomSheetBackground;
    QColor bottomSheetModalBackground;
    QColor dialogBackground;
    double dialogRadius = 16;
    double dialogInsetPadding = 16;
    QColor dialogTitleColor;
    QColor dialogContentColor;
    std::optional<QColor> dialogBarrierColor;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor appBarIconColor;
    AppTextStyle appBarTitle;
    std::optional<QColor> statusBarColor;
    bool appBarDarkContent = true; // dark status-bar content (light looks)
    QColor navigationRailBackground;
    // Text theme: colour of the body and display styles and of the other ten styles.
    QColor bodyTextColor;
    QColor otherTextColor;
    AppTextStyle titleLarge;
    AppTextStyle bodyMedium;
    AppTextStyle labelSmall;
    QColor selectionCursor;
    QColor selectionBackground;
    InputDecorationTheme inputDecoration;
    CupertinoTheme cupertino;
    std::optional<AppPalette> palette; // the theme extension
    QString name;                      // "light", "dark" or the coloured look's name
};

namespace ThemeResource {
const ThemeData &lightTheme();
const ThemeData &darkTheme();
// darkTheme for dark, the generated look for a coloured setting, lightTheme for the rest
// (light, and system, which callers resolve beforehand).
const ThemeData &forSetting(ThemeModeSetting setting);
} // namespace ThemeResource

} // namespace vel
