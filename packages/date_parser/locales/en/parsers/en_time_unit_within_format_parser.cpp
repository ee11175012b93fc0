/*
 * Reads amounts introduced by "within", "in" or "for" and adds them to the reference.
 */
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENTimeUnitWithinFormatParser::innerPattern(const ParsingContext &) {
    // The introducing and approximating words sit outside group 1, so "in about 2 hours" passes
    // just "2 hours" to parseTimeUnits. The tilde is accepted after an approximating word, not
    // alone.
    static const EcmaRegex strict(
            QStringLiteral("(?:within|in|for)\\s*(?:(?:about|around|roughly|approximately|just)\\s*(?:~\\s*)?)?(") +
            TIME_UNITS_NO_ABBR_PATTERN() + QStringLiteral(")(?=\\W|$)"));
    static const EcmaRegex lenient(
            QStringLiteral("(?:within|in|for)\\s*(?:(?:about|around|roughly|approximately|just)\\s*(?:~\\s*)?)?(") +
            TIME_UNITS_PATTERN() + QStringLiteral(")(?=\\W|$)"));
    return _strict ? strict : lenient;
}

Extracted ENTimeUnitWithinFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    return ParsingComponents::createRelativeFromReference(context.reference(), parseTimeUnits(match.text(1)));
}

} // namespace date_parser::en
