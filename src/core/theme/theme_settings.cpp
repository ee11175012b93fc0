/*
 * Converts the look and text size between enum values, stored ids and names. An id is the value's
 * position in its enum, so the name tables must keep the enum's order; ids that cannot be used
 * fall back to system or normal.
 */
#include "core/theme/theme_settings.h"

#include <array>

namespace vel {
namespace {
constexpr std::array<const char *, 11> kThemeNames = {"system", "light", "dark", "gray",   "coffee",  "orange",
                                                      "purple", "blue",  "sea",  "forest", "midnight"};
constexpr std::array<const char *, 3> kSizeNames = {"small", "normal", "large"};
} // namespace

QString themeModeName(ThemeModeSetting s) { return QString::fromLatin1(kThemeNames[static_cast<int>(s)]); }
QString textSizeName(TextSizeSetting s) { return QString::fromLatin1(kSizeNames[static_cast<int>(s)]); }
QString themeModeText(ThemeModeSetting s) { return QStringLiteral("ThemeModeSetting.") + themeModeName(s); }
QString textSizeText(TextSizeSetting s) { return QStringLiteral("TextSizeSetting.") + textSizeName(s); }

ThemeModeSetting themeModeFromId(std::optional<int> id) {
    if (!id || *id < 0 || *id >= static_cast<int>(kThemeNames.size())) return ThemeModeSetting::system;
    return static_cast<ThemeModeSetting>(*id);
}

TextSizeSetting textSizeFromId(const QVariant &stored) {
    const auto type = stored.typeId();
    // toLongLong() would also convert text, so the type is checked first: a stored string "2"
    // gives normal, not large.
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
        type != QMetaType::ULongLong && type != QMetaType::Short && type != QMetaType::Long)
        return TextSizeSetting::normal;
    const qlonglong id = stored.toLongLong();
    // The range is checked in 64 bits before the cast, so 4294967297 gives normal instead of being
    // cut down to 1.
    if (id < 0 || id > 2) return TextSizeSetting::normal;
    return static_cast<TextSizeSetting>(id);
}

bool isDarkLook(ThemeModeSetting s) {
    return s == ThemeModeSetting::dark || s == ThemeModeSetting::forest || s == ThemeModeSetting::midnight;
}

// system, light and dark are 0 to 2. Forest is 9, so it counts as both coloured and dark.
bool isColoredLook(ThemeModeSetting s) { return static_cast<int>(s) > 2; }

} // namespace vel
