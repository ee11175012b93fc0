/*
 * Reads dates with the month before the day, such as "March 3, 2024", and day ranges such as
 * "March 3 to 5". A single date is returned as bare components, while a range needs a full result
 * to carry its end. A missing year is implied as the one closest to the reference.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENMonthNameMiddleEndianParser::innerPattern(const ParsingContext &) {
    // Two lookaheads keep times out: in "May 5 pm" the 5 is an hour, not a day, and "May 10:30" is
    // refused because a colon and a digit follow the 10.
    static const EcmaRegex p(
            QStringLiteral("(") + matchAnyPatternOf(MONTH_WORDS()) + QStringLiteral(")(?:-|/|\\s*,?\\s*)(") +
            ORDINAL_NUMBER_PATTERN() + QStringLiteral(")(?!\\s*(?:am|pm))\\s*(?:(?:to|\\-)\\s*(") +
            ORDINAL_NUMBER_PATTERN() +
            QStringLiteral(
                    ")\\s*)?(?:(?:-|/|\\s*,?\\s*)((?:[1-9][0-9]{0,3}\\s{0,2}(?:BE|AD|BC|BCE|CE)|[1-2][0-9]{3}|[5-9][0-9])))?(?=\\W|$)(?!\\:\\d)"));
    return p;
}

Extracted ENMonthNameMiddleEndianParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const auto month = lookup(MONTH_WORDS(), match.text(1).toLower());
    if (!month) return {};
    const int day = parseOrdinalNumberPattern(match.text(2));
    if (day > 31) return {};
    ParsingComponents c = context.createParsingComponents();
    c.assign(Component::day, day);
    c.assign(Component::month, *month);
    if (match.has(4)) {
        c.assign(Component::year, parseYear(match.text(4)));
    } else {
        c.imply(Component::year, years::findYearClosestToRef(context.reference()->instant(), day, *month));
    }
    if (!match.has(3)) return c;
    // The end is cloned before the start is moved into the result below; after that move, c must
    // not be read.
    ParsingComponents end = c.clone();
    end.assign(Component::day, parseOrdinalNumberPattern(match.text(3)));
    ParsingResult result = context.createParsingResult(match.index, match.text(0), std::move(c));
    result.end = std::move(end);
    return result;
}

} // namespace date_parser::en
