/*
 * Holds the light and dark themes as literal values and derives the coloured looks from them
 * through buildColoredTheme. forSetting is the selector: it answers dark first, then looks up
 * coloured settings in a map, and treats everything else as light. The themes live in
 * function-local statics, built on first use and then shared by reference; C++ makes that
 * construction thread-safe. The references stay valid until static destruction.
 */
#include "core/theme/resources/theme_resource.h"

#include "core/theme/colored_theme.h"

#include <map>

namespace vel {
namespace {

// fromRgba keeps the top byte as alpha, which the QColor(QRgb) constructor would drop: 0x66000000
// is black at 102 / 255 = 0.4.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Line height is left unset, and so is the colour unless one is passed.
AppTextStyle font(double size, int weight, std::optional<QColor> color = std::nullopt) {
    AppTextStyle s;
    s.family = QStringLiteral("Sf-Pro");
    s.fontSize = size;
    s.weight = weight;
    s.color = color;
    return s;
}

// Primary, contrasting and text colours stay unset here; buildColoredTheme fills them for the
// coloured looks.
CupertinoTheme cupertinoTheme(bool isLight) {
    CupertinoTheme c;
    c.brightness = isLight ? Brightness::light : Brightness::dark;
    c.barBackground = argb(isLight ? 0xFFFFFFFFU : 0xFF27282DU);
    c.scaffoldBackground = c.barBackground;
    c.actionTextStyle = font(16, 400);
    return c;
}

// Fields without an assignment keep ThemeData's defaults, such as the dialog radius of 16 and an
// unset barrier colour.
ThemeData buildLight() {
    ThemeData t;
    t.name = QStringLiteral("light");
    ColorScheme &s = t.colorScheme;
    s.brightness = Brightness::light;
    s.primary = argb(0xFFEEEEF1U);
    s.onPrimary = argb(0xFFFFFFFFU);
    s.secondary = argb(0xFF0A0A0CU);
    s.onSecondary = argb(0xFFFFFFFFU);
    s.tertiary = argb(0xFFFFFFFFU);
    s.primaryContainer = withAlpha(argb(0xFFFFFFFFU), 0.75);
    s.secondaryContainer = argb(0x66000000U);
    s.surface = argb(0xFFFFFFFFU);
    s.onSurface = argb(0xFF000000U); // the toolkit's default
    s.surfaceTint = argb(0xFFEEEEF1U);
    t.primaryColor = argb(0xFFFF4C00U);
    t.scaffoldBackground = argb(0xFFFFFFFFU);
    t.canvasColor = argb(0xFFEEEEF1U);
    t.cardColor = argb(0xFFFFFFFFU);
    t.shadowColor = argb(0xFFDCDCE2U);
    t.dividerColor = argb(0x1F000000U);
    t.disabledColor = argb(0x61000000U);
    t.iconColor = argb(0xFF000000U);
    t.bottomSheetBackground = argb(0xFFFFFFFFU);
    t.bottomSheetModalBackground = argb(0xFFF3F3F5U);
    t.dialogBackground = argb(0xFFEEEEF1U);
    t.dialogTitleColor = argb(0xFF000000U);
    t.dialogContentColor = argb(0xD71B1B1CU);
    t.appBarBackground = argb(0xFFFFFFFFU);
    t.appBarForeground = argb(0xFF000000U);
    t.appBarIconColor = argb(0xFF000000U);
    t.appBarTitle = font(24, 600, argb(0xFF000000U));
    t.appBarDarkContent = true;
    t.navigationRailBackground = argb(0xFFFFFFFFU);
    t.bodyTextColor = argb(0xFF0A0A0CU);
    t.otherTextColor = argb(0xFF0A0A0CU);
    // The styles copy the two text colours, so those have to be assigned first.
    t.titleLarge = font(20, 600, t.otherTextColor);
    t.bodyMedium = font(16, 400, t.bodyTextColor);
    t.labelSmall = font(12, 400, t.otherTextColor);
    t.selectionCursor = argb(0xFFFF4C00U);
    t.selectionBackground = argb(0xFFFF9566U);
    InputDecorationTheme &in = t.inputDecoration;
    in.labelStyle = font(18, 400);
    in.hintStyle = font(18, 400);
    in.fillColor = argb(0xFFFFFFFFU);
    in.enabledBorder = withAlpha(argb(0xFF1B1B1CU), 0.15);
    in.enabledRadius = 16;
    in.focusedBorder = withAlpha(argb(0xFF1B1B1CU), 0.5);
    in.focusedRadius = 12;
    in.disabledBorder = withAlpha(argb(0xFF000000U), 0.5);
    in.errorBorder = argb(0xFFF44336U);
    t.cupertino = cupertinoTheme(true);
    // Needed by buildColoredTheme, which throws ArgumentError for a base without a palette.
    t.palette = AppPalette::lightFallback();
    return t;
}

// Also the base of the looks that isDarkLook accepts: a changed value here reaches them wherever
// buildColoredTheme leaves the field alone, as with the input borders.
ThemeData buildDark() {
    ThemeData t;
    t.name = QStringLiteral("dark");
    ColorScheme &s = t.colorScheme;
    s.brightness = Brightness::dark;
    s.primary = argb(0xFF0A0A0CU);
    s.onPrimary = argb(0xFF000000U);
    s.secondary = argb(0xFFFFFFFFU);
    s.onSecondary = argb(0xFF000000U);
    s.tertiary = argb(0xFF000000U);
    s.primaryContainer = argb(0xFF000000U);
    s.secondaryContainer = argb(0x66FFFFFFU);
    s.surface = argb(0xFF27282DU);
    s.onSurface = argb(0xFFFFFFFFU);
    s.surfaceTint = argb(0xFF3B3B44U);
    t.primaryColor = argb(0xFFFF4C00U);
    t.scaffoldBackground = argb(0xFF27282DU);
    t.canvasColor = argb(0xFF18191CU);
    t.cardColor = argb(0xFF27282DU);
    t.shadowColor = argb(0xFF18191CU);
    t.dividerColor = argb(0x1FFFFFFFU);
    t.disabledColor = argb(0x62FFFFFFU);
    t.iconColor = argb(0xFFFFFFFFU);
    t.bottomSheetBackground = argb(0xFF18191CU);
    t.bottomSheetModalBackground = argb(0xFF27282DU);
    t.dialogBackground = argb(0xFF3B3B44U);
    t.dialogTitleColor = argb(0xFFFFFFFFU);
    t.dialogContentColor = withAlpha(argb(0xFFFFFFFFU), 0.85);
    // The light theme leaves this unset; looks built on the dark one inherit it.
    t.dialogBarrierColor = argb(0xB1000000U);
    t.appBarBackground = argb(0xFF27282DU);
    t.appBarForeground = argb(0xFFFFFFFFU);
    t.appBarIconColor = argb(0xFFFFFFFFU);
    t.appBarTitle = font(24, 600, argb(0xFFFFFFFFU));
    t.appBarDarkContent = false;
    t.navigationRailBackground = argb(0xFF27282DU);
    t.bodyTextColor = argb(0xFFFFFFFFU);
    t.otherTextColor = argb(0xFFFFFFFFU);
    t.titleLarge = font(20, 600, t.otherTextColor);
    t.bodyMedium = font(16, 400, t.bodyTextColor);
    t.labelSmall = font(12, 400, t.otherTextColor);
    t.selectionCursor = argb(0xFFFF4C00U);
    t.selectionBackground = argb(0xFFFF9566U);
    InputDecorationTheme &in = t.inputDecoration;
    in.labelStyle = font(18, 400);
    // Carries a colour but no family, size or weight, unlike the light theme's hint, so those
    // parts inherit.
    in.hintStyle = AppTextStyle{};
    in.hintStyle.color = withAlpha(argb(0xFFFFFFFFU), 0.85);
    in.fillColor = argb(0x33000000U);
    in.enabledBorder = withAlpha(argb(0xFFFFFFFFU), 0.2);
    in.enabledRadius = 16;
    in.focusedBorder = argb(0xFF1B1B1CU);
    in.focusedRadius = 16;
    in.disabledBorder = withAlpha(argb(0xFFFFFFFFU), 0.5);
    in.errorBorder = argb(0xFFF44336U);
    t.cupertino = cupertinoTheme(false);
    t.palette = AppPalette::darkFallback();
    return t;
}

// Builds the coloured looks together on the first call. The initialiser calls lightTheme or
// darkTheme, which never call back here, so the statics cannot wait on each other.
const std::map<ThemeModeSetting, ThemeData> &coloredThemes() {
    static const std::map<ThemeModeSetting, ThemeData> themes = [] {
        std::map<ThemeModeSetting, ThemeData> m;
        // Walks the enum by number, so each value from 3 to midnight needs a name that
        // buildColoredTheme knows; an unknown one throws ArgumentError, and the next call starts
        // the build again.
        for (int id = 3; id <= static_cast<int>(ThemeModeSetting::midnight); ++id) {
            const auto s = static_cast<ThemeModeSetting>(id);
            const ThemeData &base = isDarkLook(s) ? ThemeResource::darkTheme() : ThemeResource::lightTheme();
            m.emplace(s, buildColoredTheme(base, themeModeName(s)));
        }
        return m;
    }();
    return themes;
}

} // namespace

namespace ThemeResource {

const ThemeData &lightTheme() {
    static const ThemeData theme = buildLight();
    return theme;
}

const ThemeData &darkTheme() {
    static const ThemeData theme = buildDark();
    return theme;
}

const ThemeData &forSetting(ThemeModeSetting setting) {
    // Tested before the coloured looks, so asking for dark does not build the map.
    if (setting == ThemeModeSetting::dark) return darkTheme();
    // at() throws std::out_of_range for a missing key, so what isColoredLook accepts has to lie in
    // the range built above.
    if (isColoredLook(setting)) return coloredThemes().at(setting);
    return lightTheme();
}

} // namespace ThemeResource
} // namespace vel
