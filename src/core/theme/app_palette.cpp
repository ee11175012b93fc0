/*
 * Resolves roles to colours for a theme and derives new palettes from existing ones. A role lookup
 * tries the explicit role map first and then the built-in default for the palette's brightness;
 * color() turns a missing result into an error, while optionalColor() passes it on. The named
 * fields are stored apart from the roles and take no part in that lookup. Copying, copyWith and
 * lerp never alter an existing role map, which is what lets palettes share one.
 */
#include "core/theme/app_palette.h"

#include "core/errors/errors.h"
#include "core/theme/resources/theme_resource.h"
#include "core/theme/theme_manager.h"

#include <set>

namespace vel {

QColor withAlpha(const QColor &color, double alpha) {
    QColor c = color.toRgb();
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    auto mix = [t](float p, float q) { return static_cast<float>(p + (q - p) * t); };
    // Keeps channels in range when t lies outside 0..1: going from 0.8 to 1.0 at t = 1.5 gives
    // 1.1, which is cut to 1.0.
    auto clamp = [](float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); };
    return QColor::fromRgbF(clamp(mix(x.redF(), y.redF())), clamp(mix(x.greenF(), y.greenF())),
                            clamp(mix(x.blueF(), y.blueF())), clamp(mix(x.alphaF(), y.alphaF())));
}

AppPalette::AppPalette(Brightness brightness, std::array<QColor, kFieldCount> fields,
                       std::shared_ptr<const RoleColors> colors)
    : _brightness(brightness), _fields(std::move(fields)), _colors(std::move(colors)) {}

const AppPalette &AppPalette::lightFallback() {
    // The role map is empty but never null, since lookups dereference it unchecked. With no
    // explicit entries, each role resolves to its light default.
    static const AppPalette palette(Brightness::light,
                                    {{
#define VEL_FIELD_LIGHT(name, l, d) QColor::fromRgba(l),
                                            VEL_APP_PALETTE_FIELDS(VEL_FIELD_LIGHT)
#undef VEL_FIELD_LIGHT
                                    }},
                                    std::make_shared<const RoleColors>());
    return palette;
}

const AppPalette &AppPalette::darkFallback() {
    static const AppPalette palette(Brightness::dark,
                                    {{
#define VEL_FIELD_DARK(name, l, d) QColor::fromRgba(d),
                                            VEL_APP_PALETTE_FIELDS(VEL_FIELD_DARK)
#undef VEL_FIELD_DARK
                                    }},
                                    std::make_shared<const RoleColors>());
    return palette;
}

// Returns a reference that may point to the theme's own palette, so don't keep it longer than the
// theme.
const AppPalette &AppPalette::of(const ThemeData &theme) {
    if (theme.palette) return *theme.palette;
    return theme.colorScheme.brightness == Brightness::dark ? darkFallback() : lightFallback();
}

std::optional<QColor> AppPalette::optionalContextColor(const ThemeData &theme, AppColorRole role,
                                                       std::optional<QColor>) {
    return of(theme).color(role);
}

QColor AppPalette::contextColor(const ThemeData &theme, AppColorRole role, std::optional<QColor>) {
    return of(theme).color(role);
}

QColor AppPalette::appThemeColor(const ThemeData &theme) {
    const AppPalette &palette = of(theme);
    // Searches the explicit entries only. Going through color() here would find the role's default
    // and never reach the theme manager's look.
    auto it = palette.colors().find(AppColorRole::emptyTaskListText);
    if (it != palette.colors().end()) return it->second;
    const ThemeData &resolved = ThemeResource::forSetting(ThemeManager::instance().resolvedSetting());
    return of(resolved).color(AppColorRole::emptyTaskListText);
}

std::optional<QColor> AppPalette::defaultFor(AppColorRole role) const {
    return _brightness == Brightness::dark ? darkDefault(role) : lightDefault(role);
}

std::optional<QColor> AppPalette::optionalColor(AppColorRole role) const {
    auto it = _colors->find(role);
    if (it != _colors->end()) return it->second;
    return defaultFor(role);
}

QColor AppPalette::color(AppColorRole role) const {
    auto c = optionalColor(role);
    if (!c)
        throw StateError(
                QStringLiteral("No colour for %1 under %2 brightness")
                        .arg(appColorRoleText(role), isDark() ? QStringLiteral("dark") : QStringLiteral("light")));
    return *c;
}

QColor AppPalette::propertyColor(AppColorRole role) const {
    auto c = defaultFor(role);
    if (!c)
        throw StateError(
                QStringLiteral("No default colour for %1 under %2 brightness")
                        .arg(appColorRoleText(role), isDark() ? QStringLiteral("dark") : QStringLiteral("light")));
    return *c;
}

std::function<QColor(AppColorRole)> AppPalette::colorFunction() const {
    // Captures a copy, so the returned function stays usable after this palette is gone; the role
    // map is shared, not duplicated.
    const AppPalette self = *this;
    return [self](AppColorRole role) { return self.color(role); };
}

std::function<QColor(const QString &)> AppPalette::colorByName() const {
    const AppPalette self = *this;
    return [self](const QString &name) {
        const auto role = appColorRoleFromName(name);
        if (!role) throw ArgumentError(QStringLiteral("Unknown colour role: ") + name);
        return self.color(*role);
    };
}

QColor AppPalette::listDividerColor(std::optional<AppColorRole> role) const { return role ? color(*role) : divider(); }

QColor AppPalette::timePickerSelectedHour(const QColor &base) const {
    auto it = _colors->find(AppColorRole::timePickerSelectedHour);
    if (it != _colors->end()) return it->second;
    // Reached only without an explicit entry, so color() yields the role's default here; just its
    // alpha is used, and the red, green and blue come from base.
    return withAlpha(base, color(AppColorRole::timePickerSelectedHour).alphaF());
}

AppPalette AppPalette::copyWith(const Changes &changes) const {
    std::array<QColor, kFieldCount> fields = _fields;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto f = static_cast<Field>(i);
        // These four keep their old value even when the changes contain one.
        if (f == Field::textFieldError || f == Field::dialogDestructiveAction || f == Field::avatarByMeBorder ||
            f == Field::avatarToMeBorder)
            continue;
        if (changes.fields[i]) fields[i] = *changes.fields[i];
    }
    std::shared_ptr<const RoleColors> colors = _colors;
    if (!changes.colors.empty()) {
        // The current map may be shared with other palettes, so additions go into a copy. Without
        // role changes the same map is passed on.
        auto merged = std::make_shared<RoleColors>(*_colors);
        for (const auto &[role, c] : changes.colors) (*merged)[role] = c;
        colors = std::move(merged);
    }
    return AppPalette(_brightness, std::move(fields), std::move(colors));
}

AppPalette AppPalette::lerp(const AppPalette *other, double t) const {
    if (!other) return *this;
    std::set<AppColorRole> roles;
    for (const auto &entry : *_colors) roles.insert(entry.first);
    for (const auto &entry : *other->_colors) roles.insert(entry.first);
    // The result has a single brightness, which flips at t = 0.5, so roles left to their defaults
    // would jump there. Writing those whose light and dark defaults differ as explicit entries
    // lets them blend instead.
    if (_brightness != other->_brightness) {
        for (int i = 0; i < kAppColorRoleCount; ++i) {
            const AppColorRole role = appColorRoleAt(i);
            if (lightDefault(role) != darkDefault(role)) roles.insert(role);
        }
    }
    auto merged = std::make_shared<RoleColors>();
    for (AppColorRole role : roles) {
        std::optional<QColor> a = optionalColor(role);
        std::optional<QColor> b = other->optionalColor(role);
        std::optional<QColor> entry;
        // With a colour on one side only there is nothing to blend, so the role switches at the
        // midpoint. If a is absent and t is 0.3, no entry is stored; the result still has this
        // palette's brightness, so the role stays without a colour.
        if (a && b) entry = lerpColor(*a, *b, t);
        else entry = t < 0.5 ? a : b;
        if (entry) (*merged)[role] = *entry;
    }
    std::array<QColor, kFieldCount> fields;
    for (int i = 0; i < kFieldCount; ++i) fields[i] = lerpColor(_fields[i], other->_fields[i], t);
    // Even at t = 1 the result can compare unequal to other, because defaults may have become
    // explicit entries in the merged map.
    return AppPalette(t < 0.5 ? _brightness : other->_brightness, std::move(fields), std::move(merged));
}

// Compares explicit entries, not resolved colours: a palette that spells out a role's default
// differs from one that leaves it out. The pointer test spares comparing maps that are shared.
bool AppPalette::operator==(const AppPalette &o) const {
    return _brightness == o._brightness && _fields == o._fields && (_colors == o._colors || *_colors == *o._colors);
}

} // namespace vel
