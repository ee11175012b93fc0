/*
 * Reads a month without a day, such as "in May" or "May 2024", and implies the first of that
 * month. The month is stated, while a year that is not written is implied from the reference.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENMonthNameParser::innerPattern(const ParsingContext &) {
    // The closing lookahead refuses a month followed by a space and a digit that is not part of a
    // year, so "May 5" is left to parsers that read a day.
    static const EcmaRegex p(
            QStringLiteral("((?:in)\\s*)?(") + matchAnyPatternOf(MONTH_WORDS()) +
            QStringLiteral(
                    ")\\s*(?:[,-]?\\s*((?:[1-9][0-9]{0,3}\\s{0,2}(?:BE|AD|BC|BCE|CE)|[1-2][0-9]{3}|[5-9][0-9]))?)?(?=[^\\s\\w]|\\s+[^0-9]|\\s+$|$)"));
    return p;
}

Extracted ENMonthNameParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const QString monthName = match.text(2).toLower();
    // A short phrase needs a full month name: "may" is a month, "mar" alone is not.
    if (match.length(0) < 4 && !lookup(FULL_MONTH_WORDS(), monthName)) return {};
    const auto month = lookup(MONTH_WORDS(), monthName);
    if (!month) return {};
    // Cuts "in " off the phrase: for "in May" the index moves on by 3 and the text becomes "May",
    // so the two still agree. The length test above counts the prefix, so "in mar" passes where
    // "mar" does not.
    const qsizetype prefix = match.length(1);
    ParsingResult result = context.createParsingResult(match.index + prefix, match.text(0).mid(prefix));
    result.start.imply(Component::day, 1);
    result.start.assign(Component::month, *month);
    if (match.has(3)) {
        result.start.assign(Component::year, parseYear(match.text(3)));
    } else {
        result.start.imply(Component::year, years::findYearClosestToRef(context.reference()->instant(), 1, *month));
    }
    return result;
}

} // namespace date_parser::en
