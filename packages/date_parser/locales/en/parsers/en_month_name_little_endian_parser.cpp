/*
 * Reads dates with the day before the month, such as "5 May 2024", and day ranges within one
 * month. The extractor builds the start first and derives the end of a range from it. Without a
 * written year, the one closest to the reference is implied.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENMonthNameLittleEndianParser::innerPattern(const ParsingContext &) {
    // Groups: 1 first day, 2 last day, 3 month, 4 year. The lookahead after the year refuses it
    // when a non-space and a digit follow, so "5 May 60.5" yields only "5 May".
    static const EcmaRegex p(
            QStringLiteral("(?:on\\s{0,3})?(") + ORDINAL_NUMBER_PATTERN() +
            QStringLiteral(")(?:\\s{0,3}(?:to|\\-|\\–|until|through|till)?\\s{0,3}(") + ORDINAL_NUMBER_PATTERN() +
            QStringLiteral("))?(?:-|/|\\s{0,3}(?:of)?\\s{0,3})(") + matchAnyPatternOf(MONTH_WORDS()) +
            QStringLiteral(
                    ")(?:(?:-|/|,?\\s{0,3})((?:[1-9][0-9]{0,3}\\s{0,2}(?:BE|AD|BC|BCE|CE)|[1-2][0-9]{3}|[5-9][0-9])(?![^\\s]\\d)))?(?=\\W|$)"));
    return p;
}

Extracted ENMonthNameLittleEndianParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    ParsingResult result = context.createParsingResult(match.index, match.text(0));
    const auto month = lookup(MONTH_WORDS(), match.text(3).toLower());
    if (!month) return {};
    const int day = parseOrdinalNumberPattern(match.text(1));
    if (day > 31) {
        // The match is passed by reference, so the caller sees the index moved past the number: by
        // 2 for "45 May".
        match.index += match.length(1);
        return {};
    }
    result.start.assign(Component::month, *month);
    result.start.assign(Component::day, day);
    if (match.has(4)) {
        result.start.assign(Component::year, parseYear(match.text(4)));
    } else {
        result.start.imply(Component::year, years::findYearClosestToRef(context.reference()->instant(), day, *month));
    }
    if (match.has(2)) {
        // Cloned only once month and year are set: "10 - 12 May 2024" ends on 12 May 2024 by
        // replacing just the day.
        ParsingComponents end = result.start.clone();
        end.assign(Component::day, parseOrdinalNumberPattern(match.text(2)));
        result.end = std::move(end);
    }
    return result;
}

} // namespace date_parser::en
