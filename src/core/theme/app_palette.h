#pragma once

#include "core/theme/app_color_role.h"

#include <QColor>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vel {

enum class Brightness { light, dark };

struct ThemeData;

// The colours of a theme: thirty named colours of the shared base controls, the explicit role
// colours of the theme (`colors`) and the brightness whose role defaults apply otherwise.
// An immutable value; copies share the role map.
class AppPalette {
public:
    enum class Field : std::uint8_t {
#define VEL_FIELD_ENUM(name, l, d) name,
        VEL_APP_PALETTE_FIELDS(VEL_FIELD_ENUM)
#undef VEL_FIELD_ENUM
    };
    static constexpr int kFieldCount = VEL_APP_PALETTE_FIELD_COUNT;
    using RoleColors = std::map<AppColorRole, QColor>;

    // The built-in palettes that the light and dark themes carry.
    static const AppPalette &lightFallback();
    static const AppPalette &darkFallback();

    // The palette of a theme; when the theme carries none, the built-in palette of the
    // brightness of its colour scheme.
    static const AppPalette &of(const ThemeData &theme);
    static std::optional<QColor> optionalContextColor(const ThemeData &theme, AppColorRole role,
                                                      std::optional<QColor> legacyColor = std::nullopt);
    static QColor contextColor(const ThemeData &theme, AppColorRole role,
                               std::optional<QColor> legacyColor = std::nullopt);
    // The accent colour of the theme in force: the theme palette's explicit colour of
    // emptyTaskListText, else that role's colour in the look the theme manager resolves now.
    static QColor appThemeColor(const ThemeData &theme);

    Brightness brightness() const { return _brightness; }
    bool isDark() const { return _brightness == Brightness::dark; }
    QColor field(Field f) const { return _fields[static_cast<std::size_t>(f)]; }
#define VEL_FIELD_GETTER(name, l, d) \
    QColor name() const { return field(Field::name); }
    VEL_APP_PALETTE_FIELDS(VEL_FIELD_GETTER)
#undef VEL_FIELD_GETTER

    const RoleColors &colors() const { return *_colors; }

    // The explicit colour of the role, else its default for this brightness; may be none.
    std::optional<QColor> optionalColor(AppColorRole role) const;
    // As optionalColor, but the colour must exist: asking for a role without a colour for this
    // brightness is a programming error (StateError). Read such roles through optionalColor.
    QColor color(AppColorRole role) const;
    // The built-in default of the role for this brightness, ignoring the explicit colours.
    QColor propertyColor(AppColorRole role) const;
    // `color` as a function value, for builders that map roles to colours.
    std::function<QColor(AppColorRole)> colorFunction() const;
    // The same by role name ("taskStatusReady"); an unknown name is an ArgumentError.
    std::function<QColor(const QString &)> colorByName() const;
    QColor listDividerColor(std::optional<AppColorRole> role = std::nullopt) const;
    // The explicit timePickerSelectedHour colour, else `base` at that role's alpha.
    QColor timePickerSelectedHour(const QColor &base) const;

    struct Changes {
        std::array<std::optional<QColor>, kFieldCount> fields{};
        RoleColors colors;
        Changes &set(Field f, const QColor &c) {
            fields[static_cast<std::size_t>(f)] = c;
            return *this;
        }
    };
    // New palette: the given named colours replace the old ones except textFieldError,
    // dialogDestructiveAction, avatarByMeBorder and avatarToMeBorder; the given role colours are
    // added to the old ones (a given entry wins). Brightness is kept.
    AppPalette copyWith(const Changes &changes) const;
    // Interpolation towards `other` at t, as used while a theme change animates.
    AppPalette lerp(const AppPalette *other, double t) const;

    bool operator==(const AppPalette &o) const;
    bool operator!=(const AppPalette &o) const { return !(*this == o); }

private:
    AppPalette(Brightness brightness, std::array<QColor, kFieldCount> fields, std::shared_ptr<const RoleColors> colors);
    std::optional<QColor> defaultFor(AppColorRole role) const;

    Brightness _brightness;
    std::array<QColor, kFieldCount> _fields;
    std::shared_ptr<const RoleColors> _colors;
};

// The colour with its alpha channel replaced by exactly `alpha` (0 to 1).
QColor withAlpha(const QColor &color, double alpha);
// Channel-wise linear interpolation of two colours at t.
QColor lerpColor(const QColor &a, const QColor &b, double t);

} // namespace vel
