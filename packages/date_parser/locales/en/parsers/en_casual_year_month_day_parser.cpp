/*
 * Reads year-first dates whose month is a number or a name, such as "2012/8/10" or "2012 Aug 10",
 * and states all three parts.
 */
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENCasualYearMonthDayParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("([0-9]{4})[\\.\\/\\s](?:(") + matchAnyPatternOf(MONTH_WORDS()) +
                             QStringLiteral(")|([0-9]{1,2}))[\\.\\/\\s]([0-9]{1,2})(?=\\W|$)"));
    return p;
}

Extracted ENCasualYearMonthDayParser::innerExtract(const ParsingContext &, RegExpChronoMatch &match) {
    int month = 0;
    // Group 3 is a numeric month and group 2 a month name; a match fills just one.
    if (match.has(3)) {
        month = match.text(3).toInt();
    } else {
        month = lookup(MONTH_WORDS(), match.text(2).toLower()).value_or(0);
    }
    // Drops "2012/13/01", and also a name the lookup missed, which arrives as 0.
    if (month < 1 || month > 12) return {};
    return KnownValues{{Component::day, match.text(4).toInt()},
                       {Component::month, month},
                       {Component::year, match.text(1).toInt()}};
}

} // namespace date_parser::en
