#pragma once

#include "core/theme/resources/theme_resource.h"

#include <QString>
#include <optional>

namespace vel {

// The 21 base colours of a coloured look.
enum class LookBaseColor : std::uint8_t {
#define VEL_BASE_ENUM(name) name,
    VEL_LOOK_BASE_COLORS(VEL_BASE_ENUM)
#undef VEL_BASE_ENUM
};

// The base colour of a look ("gray" ... "midnight"); none for an unknown look.
std::optional<QColor> lookBaseColor(const QString &look, LookBaseColor which);

// The theme of a coloured look, generated from the light theme (gray, coffee, orange, purple,
// blue, sea) or the dark theme (forest, midnight) and the look's base colours. The base theme
// must carry a palette; the name must be one of the eight looks (ArgumentError otherwise).
ThemeData buildColoredTheme(const ThemeData &base, const QString &look);

} // namespace vel
