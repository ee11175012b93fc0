/*
 * Fills a MarkdownTheme from the palette, role by role, and takes the heading scale from the
 * typography when there is one.
 */
#include "core/services/markdown/markdown_theme.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_typography.h"

namespace vel {

MarkdownTheme markdownThemeFrom(const AppPalette &palette, const std::optional<AppTypography> &typography) {
    const MarkdownTheme defaults;
    auto color = [&](AppColorRole role, const QColor &fallback) {
        // Asking through optionalColor matters: color() throws StateError for a role with no
        // colour under this brightness, whereas here the default-constructed theme supplies the
        // missing one.
        return palette.optionalColor(role).value_or(fallback);
    };
    MarkdownTheme t;
    t.backgroundPrimaryOrange500 = color(AppColorRole::backgroundPrimaryOrange500, defaults.backgroundPrimaryOrange500);
    t.textMaterialBlue = color(AppColorRole::textMaterialBlue, defaults.textMaterialBlue);
    t.markdownDivider = color(AppColorRole::markdownDivider, defaults.markdownDivider);
    t.insetSurfaceBackground = color(AppColorRole::insetSurfaceBackground, defaults.insetSurfaceBackground);
    t.controlOutline = color(AppColorRole::controlOutline, defaults.controlOutline);
    t.textSizeFactor = typography ? typography->markdownScale() : 1.0;
    return t;
}

} // namespace vel
