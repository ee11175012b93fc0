/*
 * Reads an amount of time followed by "ago", "before" or "earlier" and counts it back from the
 * reference.
 */
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENTimeUnitAgoFormatParser::innerPattern(const ParsingContext &) {
    // Both patterns are built on the first call and shared by all instances, so _strict selects
    // between them instead of changing their text.
    static const EcmaRegex strict(QStringLiteral("(") + TIME_UNITS_NO_ABBR_PATTERN() +
                                  QStringLiteral(")\\s{0,5}(?:ago|before|earlier)(?=\\W|$)"));
    static const EcmaRegex lenient(QStringLiteral("(") + TIME_UNITS_PATTERN() +
                                   QStringLiteral(")\\s{0,5}(?:ago|before|earlier)(?=\\W|$)"));
    return _strict ? strict : lenient;
}

Extracted ENTimeUnitAgoFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    // The amount is parsed as positive and then negated: "3 days ago" gives 3 days, then -3 days
    // from the reference.
    return ParsingComponents::createRelativeFromReference(context.reference(),
                                                          reverseTimeUnits(parseTimeUnits(match.text(1))));
}

} // namespace date_parser::en
