#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace vel {

// The look the user chose; `id` is what the settings store keeps.
enum class ThemeModeSetting { system, light, dark, gray, coffee, orange, purple, blue, sea, forest, midnight };
// The text size the user chose; `id` is what the settings store keeps.
enum class TextSizeSetting { small, normal, large };

inline int themeModeId(ThemeModeSetting s) { return static_cast<int>(s); }
inline int textSizeId(TextSizeSetting s) { return static_cast<int>(s); }
// "system", "forest", ...
QString themeModeName(ThemeModeSetting s);
QString textSizeName(TextSizeSetting s);
// "ThemeModeSetting.forest", "TextSizeSetting.large".
QString themeModeText(ThemeModeSetting s);
QString textSizeText(TextSizeSetting s);
// The first value whose id equals the stored one; system when none does (or nothing is stored).
ThemeModeSetting themeModeFromId(std::optional<int> id);
// The value whose id equals the stored one when it is an integer; normal otherwise.
TextSizeSetting textSizeFromId(const QVariant &stored);
// Forest and midnight are built on the dark theme.
bool isDarkLook(ThemeModeSetting s);
bool isColoredLook(ThemeModeSetting s);

} // namespace vel
