/*
 * Turns a Russian modifier plus one unit word, such as "следующий месяц", into date components.
 * Next and previous forms shift the reference by one unit. "этот" (this) is built from the
 * reference's own date instead.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/ru/constants.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RURelativeDateFormatParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("(этот|прошлый|предыдущий|следующий)\\s*(") +
                             matchAnyPatternOf(TIME_UNIT_DICTIONARY()) + QStringLiteral(")(?=\\s*)(?=\\W|$)"));
    return p;
}

Extracted RURelativeDateFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const QString modifier = match.text(1).toLower();
    const auto unit = lookup(TIME_UNIT_DICTIONARY(), match.text(2).toLower());
    if (!unit) return {};
    const ReferencePtr &ref = context.reference();
    if (modifier == QStringLiteral("следующий") || modifier == QStringLiteral("прошлый") ||
        modifier == QStringLiteral("предыдущий")) {
        TimeUnits units;
        // Both words for "previous" fall on the -1 side, so "прошлый год" and "предыдущий год"
        // give the same result.
        units.set(*unit, modifier == QStringLiteral("следующий") ? 1 : -1);
        return ParsingComponents::createRelativeFromReference(ref, units);
    }
    ParsingComponents c = context.createParsingComponents();
    const CalendarValue date = ref->instant();
    // The dictionary's unit key is compared, not the matched word, so "мес" and "месяц" take the
    // same branch.
    if (*unit == QLatin1String("month")) {
        // Only the period is named, so the day is implied: "этот месяц" on 20 May 2024 assigns
        // month 5 and year 2024 and implies day 1.
        c.imply(Component::day, 1);
        c.assign(Component::month, date.month());
        c.assign(Component::year, date.year());
    } else if (*unit == QLatin1String("year")) {
        c.imply(Component::day, 1);
        c.imply(Component::month, 1);
        c.assign(Component::year, date.year());
    } else if (*unit == QLatin1String("week")) {
        // The week is represented by its first day, as dates::startOfWeek computes it.
        implySimilarDate(c, dates::startOfWeek(date));
    }
    return c;
}

} // namespace date_parser::ru
