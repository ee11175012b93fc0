#pragma once

#include "core/theme/resources/theme_resource.h"
#include "core/theme/theme_settings.h"

#include <QFont>

namespace vel {

// Font sizes and line heights of the text kinds, by the user's text size. Immutable.
class AppTypography {
public:
    explicit AppTypography(TextSizeSetting size = TextSizeSetting::normal) : _size(size) {}
    TextSizeSetting sizeSetting() const { return _size; }

    // The typography the root view installed; normal when none is installed.
    static AppTypography of(const std::optional<AppTypography> &installed) {
        return installed.value_or(AppTypography());
    }

    AppTextStyle title(AppTextStyle style = {}) const;
    AppTextStyle body(AppTextStyle style = {}) const;
    AppTextStyle listTitle(AppTextStyle style = {}) const;
    // "Sf-Pro", weight 400, with the quick-add hint size.
    AppTextStyle quickAddHint() const;
    // A heading of the light markup scaled by this size's body size over the normal body size.
    AppTextStyle markdownHeading(AppTextStyle style) const;
    double markdownScale() const;
    // A change of text size is not animated: the other one wins when given.
    AppTypography lerp(const std::optional<AppTypography> &other, double) const { return other.value_or(*this); }

    bool operator==(const AppTypography &) const = default;

private:
    TextSizeSetting _size;
};

// The font that draws a style (family, pixel size, weight); line height is left to the caller.
QFont toFont(const AppTextStyle &style, const QFont &base = QFont());

} // namespace vel
