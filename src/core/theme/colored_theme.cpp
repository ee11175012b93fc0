/*
 * Derives a coloured look from a light or dark base theme. Macro lists are expanded into constant
 * tables of looks, role sources and palette sources; a look's name is resolved to its row index,
 * which then selects both its base colours and its column in the role table. buildColoredTheme
 * first overlays the palette, then overwrites theme fields on a copy of the base, so whatever it
 * does not assign keeps the base theme's value.
 */
#include "core/theme/colored_theme.h"

#include "core/errors/errors.h"

#include <array>

namespace vel {
namespace {

// Must equal the number of LookBaseColor values, since the enum value indexes the array: too many
// initialisers fail to compile, too few leave transparent black at the end.
constexpr int kBaseCount = 21;
constexpr int kLookCount = 8;

struct Look {
    const char *name;
    bool darkBased;
    std::array<QRgb, kBaseCount> colors;
};

constexpr std::array<Look, kLookCount> kLooks = {{
#define VEL_LOOK_ROW(name, dark, ...) {#name, dark != 0, {{__VA_ARGS__}}},
        VEL_COLORED_LOOKS(VEL_LOOK_ROW)
#undef VEL_LOOK_ROW
}};

// Where a role's colour comes from in one look: argb when literal is set, otherwise the look's
// colour named by base.
struct Source {
    bool literal;
    LookBaseColor base;
    QRgb argb;
    double alpha; // below 0: keep the colour's own alpha
};

// perLook must follow the row order of kLooks, because one index is used for both.
struct RoleSources {
    AppColorRole role;
    std::array<Source, kLookCount> perLook;
};

#define VEL_SRC(lit, b, a, al) \
    Source { lit != 0, LookBaseColor::b, a, al }
#define VEL_ROLE_SOURCES(r, ...) RoleSources{AppColorRole::r, {{__VA_ARGS__}}},
const std::array<RoleSources, VEL_COLORED_ROLE_COUNT> kRoleSources = {
        {VEL_COLORED_ROLE_COLORS(VEL_ROLE_SOURCES, VEL_SRC)}};
#undef VEL_ROLE_SOURCES
#undef VEL_SRC

struct PaletteSource {
    AppPalette::Field field;
    LookBaseColor base;
};
constexpr PaletteSource kPaletteSources[] = {
#define VEL_PALETTE_SRC(f, b) {AppPalette::Field::f, LookBaseColor::b},
        VEL_COLORED_PALETTE_COLORS(VEL_PALETTE_SRC)
#undef VEL_PALETTE_SRC
};

// The match is exact and case-sensitive; -1 means no such look.
int lookIndex(const QString &look) {
    for (int i = 0; i < kLookCount; ++i)
        if (look == QLatin1String(kLooks[i].name)) return i;
    return -1;
}

AppTextStyle recolored(AppTextStyle style, const QColor &c) {
    style.color = c;
    return style;
}

} // namespace

std::optional<QColor> lookBaseColor(const QString &look, LookBaseColor which) {
    const int i = lookIndex(look);
    if (i < 0) return std::nullopt;
    return QColor::fromRgba(kLooks[i].colors[static_cast<int>(which)]);
}

ThemeData buildColoredTheme(const ThemeData &base, const QString &look) {
    // Both checks come before any use: li indexes the tables and base.palette is dereferenced
    // below.
    const int li = lookIndex(look);
    if (li < 0) throw ArgumentError(QStringLiteral("Unknown coloured look: ") + look);
    if (!base.palette) throw ArgumentError(QStringLiteral("The base theme carries no palette"));
    const Look &L = kLooks[li];
    auto c = [&](LookBaseColor b) { return QColor::fromRgba(L.colors[static_cast<int>(b)]); };
    const bool lightBased = base.colorScheme.brightness != Brightness::dark;

    // 1 and 2: named colours and role colours, one copyWith of the base palette.
    AppPalette::Changes changes;
    for (const PaletteSource &p : kPaletteSources) changes.set(p.field, c(p.base));
    for (const RoleSources &r : kRoleSources) {
        const Source &s = r.perLook[li];
        QColor value = s.literal ? QColor::fromRgba(s.argb) : c(s.base);
        // 0 is a real alpha here; a negative one leaves the value as it is.
        if (s.alpha >= 0) value = withAlpha(value, s.alpha);
        changes.colors[r.role] = value;
    }
    using B = LookBaseColor;
    ThemeData t = base;
    t.name = look;
    t.palette = base.palette->copyWith(changes);

    // 3: the theme data follows the look.
    t.primaryColor = c(B::accent);
    t.scaffoldBackground = c(B::screen);
    t.canvasColor = c(B::content);
    t.cardColor = c(B::content);
    t.shadowColor = c(B::border);
    t.dividerColor = c(B::border);
    t.disabledColor = c(B::muted);
    // A reference into t, so these writes land in the returned theme; brightness is left as copied
    // from the base.
    ColorScheme &s = t.colorScheme;
    s.primary = c(B::group);
    s.onPrimary = c(B::text);
    s.secondary = c(B::text);
    s.onSecondary = c(B::content);
    s.tertiary = c(B::screen);
    s.primaryContainer = c(B::content);
    s.secondaryContainer = c(B::control);
    s.surface = c(B::content);
    s.onSurface = c(B::text);
    s.surfaceTint = c(B::content);
    t.bodyTextColor = c(B::text);
    t.bodyMedium = recolored(t.bodyMedium, c(B::text));
    t.iconColor = c(B::icon);
    t.navigationRailBackground = c(B::navigation);
    t.appBarBackground = c(B::navigation);
    t.appBarForeground = c(B::text);
    t.appBarIconColor = c(B::icon);
    t.appBarTitle = recolored(t.appBarTitle, c(B::text));
    t.appBarDarkContent = lightBased;
    t.statusBarColor = c(B::navigation);
    t.dialogBackground = c(B::content);
    t.dialogTitleColor = c(B::text);
    t.dialogContentColor = c(B::muted);
    t.bottomSheetBackground = c(B::content);
    t.bottomSheetModalBackground = c(B::content);
    t.selectionCursor = c(B::accentForeground);
    t.selectionBackground = c(B::backdrop);
    t.inputDecoration.fillColor = c(B::group);
    // Reset first, so that the family, size and weight of the base hint are dropped and just the
    // colour is set.
    t.inputDecoration.hintStyle = AppTextStyle{};
    t.inputDecoration.hintStyle.color = c(B::muted);
    // Built from scratch, so brightness and the action text style have to be carried over from the
    // base explicitly.
    CupertinoTheme cu;
    cu.brightness = base.cupertino.brightness;
    cu.primaryColor = c(B::accentForeground);
    cu.primaryContrastingColor = c(B::onAccent);
    cu.barBackground = c(B::navigation);
    cu.scaffoldBackground = c(B::screen);
    cu.actionTextStyle = recolored(base.cupertino.actionTextStyle, c(B::accentForeground));
    cu.textColor = c(B::text);
    t.cupertino = cu;
    return t;
}

} // namespace vel
