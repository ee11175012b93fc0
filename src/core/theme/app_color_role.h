#pragma once

#include "core/theme/resources/theme_tables.generated.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace vel {

// A colour asked for by meaning. Every role carries a default for light and for dark brightness
// (a few carry none for one or both); a palette may give it an explicit colour instead.
enum class AppColorRole : std::uint16_t {
#define VEL_ROLE_ENUM(name, hl, l, hd, d) name,
    VEL_APP_COLOR_ROLES(VEL_ROLE_ENUM)
#undef VEL_ROLE_ENUM
};

inline constexpr int kAppColorRoleCount = VEL_APP_COLOR_ROLE_COUNT;

// "taskBackground" for the role taskBackground.
QString appColorRoleName(AppColorRole role);
// "AppColorRole.taskBackground".
QString appColorRoleText(AppColorRole role);
// The role of that name, or none.
std::optional<AppColorRole> appColorRoleFromName(const QString &name);

std::optional<QColor> lightDefault(AppColorRole role);
std::optional<QColor> darkDefault(AppColorRole role);

inline AppColorRole appColorRoleAt(int index) { return static_cast<AppColorRole>(index); }

} // namespace vel
