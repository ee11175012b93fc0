/*
 * Matches "через" followed by time units and adds the units parsed from the captured text to the
 * reference moment through createRelativeFromReference(), which settles which components become
 * certain.
 */
#include "date_parser/locales/ru/constants.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUTimeUnitLaterFormatParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("(?:через)\\s{0,5}(") + TIME_UNITS_PATTERN() +
                             QStringLiteral(")(?=\\W|$)"));
    return p;
}

Extracted RUTimeUnitLaterFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    return ParsingComponents::createRelativeFromReference(context.reference(), parseTimeUnits(match.text(1)));
}

} // namespace date_parser::ru
