/*
 * Maps the user's text size to font sizes and line heights: the setting picks a table column,
 * whose pair is written into a style while its other parts stay. Markdown headings scale by a
 * ratio instead, and toFont turns a style into a QFont.
 */
#include "core/theme/app_typography.h"

namespace vel {
namespace {

struct SizePair {
    double size;
    double line;
};

// Columns small, normal, large.
constexpr SizePair kTitle[3] = {{18, 22}, {20, 24}, {24, 30}};
constexpr SizePair kBody[3] = {{14, 20}, {16, 24}, {20, 28}};
constexpr SizePair kListTitle[3] = {{14, 18}, {16, 20}, {20, 26}};
constexpr SizePair kQuickAddHint[3] = {{16, 22}, {18, 24}, {22, 30}};

// Clamps, so a value outside the enum still gives an index from 0 to 2.
int column(TextSizeSetting s) {
    const int position = static_cast<int>(s);
    return position >= 2 ? 2 : (position == 1 ? 1 : 0);
}

AppTextStyle apply(AppTextStyle style, const SizePair &p) {
    style.fontSize = p.size;
    // Normal body text: 24 / 16 = 1.5.
    style.height = p.line / p.size;
    return style;
}

} // namespace

AppTextStyle AppTypography::title(AppTextStyle style) const { return apply(std::move(style), kTitle[column(_size)]); }
AppTextStyle AppTypography::body(AppTextStyle style) const { return apply(std::move(style), kBody[column(_size)]); }
AppTextStyle AppTypography::listTitle(AppTextStyle style) const {
    return apply(std::move(style), kListTitle[column(_size)]);
}

AppTextStyle AppTypography::quickAddHint() const {
    AppTextStyle style;
    style.family = QStringLiteral("Sf-Pro");
    style.weight = 400;
    return apply(style, kQuickAddHint[column(_size)]);
}

// Small gives 14 / 16 = 0.875, large 20 / 16 = 1.25.
double AppTypography::markdownScale() const { return kBody[column(_size)].size / kBody[1].size; }

AppTextStyle AppTypography::markdownHeading(AppTextStyle style) const {
    // An unset size stays unset, so the heading still inherits it.
    if (style.fontSize) style.fontSize = *style.fontSize * markdownScale();
    return style;
}

QFont toFont(const AppTextStyle &style, const QFont &base) {
    QFont f = base;
    if (!style.family.isEmpty()) f.setFamilies({style.family, QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    // QFont needs a pixel size above 0; an unset size keeps the base font's.
    if (style.fontSize) f.setPixelSize(qMax(1, qRound(*style.fontSize)));
    if (style.weight) f.setWeight(static_cast<QFont::Weight>(*style.weight));
    return f;
}

} // namespace vel
