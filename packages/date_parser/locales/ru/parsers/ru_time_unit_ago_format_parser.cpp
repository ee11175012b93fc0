/*
 * Reads amounts of time followed by "назад" or "раньше" and counts them back from the reference.
 */
#include "date_parser/locales/ru/constants.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUTimeUnitAgoFormatParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("(") + TIME_UNITS_PATTERN() +
                             QStringLiteral(")\\s{0,5}(?:назад|раньше)(?=\\W|$)"));
    return p;
}

Extracted RUTimeUnitAgoFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    // parseTimeUnits gives positive amounts, so "2 часа назад" becomes 2 hours and is reversed to
    // -2 before being applied.
    return ParsingComponents::createRelativeFromReference(context.reference(),
                                                          reverseTimeUnits(parseTimeUnits(match.text(1))));
}

} // namespace date_parser::ru
