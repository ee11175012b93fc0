/*
 * Chooses the plural form of a count by language. Whole counts go through the integer rules, and
 * fractional ones are settled by the second overload.
 */
#include "core/l10n/plural_rules.h"

#include <cmath>

namespace vel {

QString pluralCategoryName(PluralCategory c) {
    switch (c) {
    case PluralCategory::zero: return QStringLiteral("zero");
    case PluralCategory::one: return QStringLiteral("one");
    case PluralCategory::two: return QStringLiteral("two");
    case PluralCategory::few: return QStringLiteral("few");
    case PluralCategory::many: return QStringLiteral("many");
    case PluralCategory::other: break;
    }
    return QStringLiteral("other");
}

PluralCategory pluralCategory(const QString &language, qint64 count) {
    const qint64 n = count < 0 ? -count : count;
    if (language == u"ru") {
        const qint64 mod10 = n % 10, mod100 = n % 100;
        // 21 ends in 1 and gives one, but 11 and 111 have mod100 equal to 11 and fall through to
        // many.
        if (mod10 == 1 && mod100 != 11) return PluralCategory::one;
        // 22 gives few; 12 has the same last digit but is held back by mod100 and gives many.
        if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) return PluralCategory::few;
        return PluralCategory::many;
    }
    if (language == u"es" || language == u"pt") {
        if (n == 1 || (language == u"pt" && n == 0)) return PluralCategory::one;
        if (n != 0 && n % 1000000 == 0) return PluralCategory::many;
        return PluralCategory::other;
    }
    return n == 1 ? PluralCategory::one : PluralCategory::other;
}

PluralCategory pluralCategory(const QString &language, double count) {
    // Below 9e15, which is under 2^53, a double holds whole numbers exactly and the cast fits: 3.0
    // in Russian becomes 3 and gives few.
    if (std::floor(count) == count && std::fabs(count) < 9e15)
        return pluralCategory(language, static_cast<qint64>(count));
    if (language == u"pt" && std::fabs(count) < 2) return PluralCategory::one; // CLDR: i = 0,1
    return PluralCategory::other;
}

} // namespace vel
