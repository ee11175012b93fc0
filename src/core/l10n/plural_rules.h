#pragma once

#include <QString>

namespace vel {

enum class PluralCategory { zero, one, two, few, many, other };

QString pluralCategoryName(PluralCategory c);
// The CLDR category of a whole count in a language ("en", "es", "pt", "ru"; others follow
// English). English: one for 1. Spanish: one for 1, many for non-zero multiples of 1,000,000.
// Portuguese: one for 0 and 1, many as Spanish. Russian: one for ...1 but not ...11; few for ...2-4
// but not ...12-14; many otherwise.
PluralCategory pluralCategory(const QString &language, qint64 count);
// Russian fractional counts fall into other.
PluralCategory pluralCategory(const QString &language, double count);

} // namespace vel
