#pragma once

#include "core/services/markdown/markdown_types.h"

#include <optional>

namespace vel {

class AppPalette;
class AppTypography;

// The markup colours and heading scale of a view: read from its palette (roles
// backgroundPrimaryOrange500, textMaterialBlue, markdownDivider, insetSurfaceBackground,
// controlOutline) and its typography (no typography: scale 1).
MarkdownTheme markdownThemeFrom(const AppPalette &palette, const std::optional<AppTypography> &typography);

} // namespace vel
