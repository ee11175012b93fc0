#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENTimeUnitLaterFormatParser::innerPattern(const ParsingContext &) {
    // The amounts may be followed by spaces before "later": after several units ("1 hour 30 minutes
    // later") the unit pattern itself leaves the last space unread.
    static const EcmaRegex strict(QStringLiteral("(") + TIME_UNITS_NO_ABBR_PATTERN() +
                                  QStringLiteral(")\\s{0,5}(later|from now)(?=(?:\\W|$))"));
    static const EcmaRegex lenient(QStringLiteral("(") + TIME_UNITS_PATTERN() +
                                   QStringLiteral(")\\s{0,5}(later|from now)(?=(?:\\W|$))"));
    return _strict ? strict : lenient;
}

Extracted ENTimeUnitLaterFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    return ParsingComponents::createRelativeFromReference(context.reference(), parseTimeUnits(match.text(1)));
}

} // namespace date_parser::en
