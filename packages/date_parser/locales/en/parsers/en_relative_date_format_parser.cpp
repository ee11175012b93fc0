/*
 * Turns a modifier plus one time unit word, such as "next week" or "this month", into date
 * components. The pattern hands over the modifier and the unit word as groups 1 and 2. Forward and
 * backward modifiers become an offset of one unit from the reference, while "this" is built from
 * the reference's own date.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENRelativeDateFormatParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("(this|last|past|next|after\\s*this)\\s*(") +
                             matchAnyPatternOf(TIME_UNIT_DICTIONARY()) + QStringLiteral(")(?=\\s*)(?=\\W|$)"));
    return p;
}

Extracted ENRelativeDateFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const QString modifier = match.text(1).toLower();
    const QString unitWord = match.text(2).toLower();
    const auto unit = lookup(TIME_UNIT_DICTIONARY(), unitWord);
    if (!unit) return {};
    const ReferencePtr &ref = context.reference();
    // "after this" may be written with any spacing between its words, so a prefix test replaces an
    // exact comparison.
    if (modifier == QLatin1String("next") || modifier.startsWith(QLatin1String("after"))) {
        TimeUnits units;
        units.set(*unit, 1);
        return ParsingComponents::createRelativeFromReference(ref, units);
    }
    if (modifier == QLatin1String("last") || modifier == QLatin1String("past")) {
        TimeUnits units;
        units.set(*unit, -1);
        return ParsingComponents::createRelativeFromReference(ref, units);
    }
    // Just "this" gets here. Units other than week, month and year return the fresh components
    // without further changes.
    ParsingComponents c = context.createParsingComponents();
    const CalendarValue date = ref->instant();
    if (unitWord.contains(QLatin1String("week"))) {
        implySimilarDate(c, dates::startOfWeek(date));
    } else if (unitWord.contains(QLatin1String("month"))) {
        // The phrase names no day, so day 1 is implied while month and year are assigned: a
        // reference of 15 March 2024 gives month 3, year 2024.
        c.imply(Component::day, 1);
        c.assign(Component::month, date.month());
        c.assign(Component::year, date.year());
    } else if (unitWord.contains(QLatin1String("year"))) {
        c.imply(Component::day, 1);
        c.imply(Component::month, 1);
        c.assign(Component::year, date.year());
    }
    return c;
}

} // namespace date_parser::en
