/*
 * Reads dates with a written month, such as "15 марта 2020", and day ranges within one month, such
 * as "10-12 марта". The start is completed first, and the end is then derived from it. A missing
 * year is implied from the reference.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/ru/constants.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUDateWithMonthNameParser::innerPattern(const ParsingContext &) {
    // The groups are 1 for the first day, 2 for the optional last day, 3 for the month and 4 for
    // the optional year.
    static const EcmaRegex p(
            QStringLiteral(
                    "(?:на\\s{0,3})?([0-3]{0,1}[0-9]{1})(?:\\s{0,3}(?:\\-|\\–|до)\\s{0,3}([0-3]{0,1}[0-9]{1}))?(?:\\s{0,3}(?:-|/|\\s{0,3})\\s{0,3})(") +
            matchAnyPatternOf(MONTH_WORDS_RU()) +
            QStringLiteral(")(?:(?:\\s{0,3}(?:-|/|,)?\\s{0,3})([1-2][0-9]{3}))?(?=\\W|$)"));
    return p;
}

Extracted RUDateWithMonthNameParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    ParsingResult result = context.createParsingResult(match.index, match.text(0));
    const auto month = lookup(MONTH_WORDS_RU(), match.text(3).toLower());
    if (!month) return {};
    const int day = match.text(1).toInt();
    // The pattern lets through day numbers from 0 to 39, so 0 and 32 to 39 are rejected here.
    if (day < 1 || day > 31) return {};
    result.start.assign(Component::month, *month);
    result.start.assign(Component::day, day);
    if (match.has(4)) {
        result.start.assign(Component::year, match.text(4).toInt());
    } else {
        // Implied rather than assigned, because the text doesn't state the year; it is the one
        // that brings this day and month closest to the reference.
        result.start.imply(Component::year, years::findYearClosestToRef(context.reference()->instant(), day, *month));
    }
    if (match.has(2)) {
        const int endDay = match.text(2).toInt();
        // An invalid last day drops just the end: "10-35 марта" still gives 10 March.
        if (endDay >= 1 && endDay <= 31) {
            // Cloned after month and year are set, so that the end takes them over and differs in
            // the day alone.
            ParsingComponents end = result.start.clone();
            end.assign(Component::day, endDay);
            result.end = std::move(end);
        }
    }
    return result;
}

} // namespace date_parser::ru
