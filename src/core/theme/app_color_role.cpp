/*
 * Expands the role list into one constant table that serves names, light and dark defaults, and
 * lookup by name. The enum is expanded from the same list, so a role's numeric value is its row
 * index and no search is needed.
 */
#include "core/theme/app_color_role.h"

#include <QHash>
#include <array>

namespace vel {
namespace {

struct RoleRow {
    const char *name;
    bool hasLight;
    QRgb light;
    bool hasDark;
    QRgb dark;
};

constexpr std::array<RoleRow, kAppColorRoleCount> kRoles = {{
#define VEL_ROLE_ROW(name, hl, l, hd, d) {#name, hl != 0, l, hd != 0, d},
        VEL_APP_COLOR_ROLES(VEL_ROLE_ROW)
#undef VEL_ROLE_ROW
}};

const RoleRow &row(AppColorRole role) { return kRoles[static_cast<std::size_t>(role)]; }

} // namespace

QString appColorRoleName(AppColorRole role) { return QString::fromLatin1(row(role).name); }

QString appColorRoleText(AppColorRole role) { return QStringLiteral("AppColorRole.") + appColorRoleName(role); }

std::optional<AppColorRole> appColorRoleFromName(const QString &name) {
    // Built once, on the first call, then only read. Matching is exact, including case.
    static const QHash<QString, AppColorRole> byName = [] {
        QHash<QString, AppColorRole> map;
        for (int i = 0; i < kAppColorRoleCount; ++i) map.insert(QString::fromLatin1(kRoles[i].name), appColorRoleAt(i));
        return map;
    }();
    auto it = byName.constFind(name);
    if (it == byName.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QColor> lightDefault(AppColorRole role) {
    const RoleRow &r = row(role);
    // The flag decides, not the colour value, because 0 is itself a valid QRgb (fully transparent
    // black). fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores.
    if (!r.hasLight) return std::nullopt;
    return QColor::fromRgba(r.light);
}

std::optional<QColor> darkDefault(AppColorRole role) {
    const RoleRow &r = row(role);
    if (!r.hasDark) return std::nullopt;
    return QColor::fromRgba(r.dark);
}

} // namespace vel
