/*
 * Reads amounts of time led by a word or a sign, such as "next 2 weeks" or "+15 minutes", and
 * offsets the reference by them.
 */
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENTimeUnitCasualRelativeFormatParser::innerPattern(const ParsingContext &) {
    // Group 1 must stay the prefix and group 2 the amounts, since the extraction reads them by
    // number.
    static const EcmaRegex withAbbr(QStringLiteral("(this|last|past|next|after|\\+|-)\\s*(") + TIME_UNITS_PATTERN() +
                                    QStringLiteral(")(?=\\W|$)"));
    static const EcmaRegex noAbbr(QStringLiteral("(this|last|past|next|after|\\+|-)\\s*(") +
                                  TIME_UNITS_NO_ABBR_PATTERN() + QStringLiteral(")(?=\\W|$)"));
    return _allowAbbreviations ? withAbbr : noAbbr;
}

Extracted ENTimeUnitCasualRelativeFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const QString prefix = match.text(1).toLower();
    TimeUnits units = parseTimeUnits(match.text(2));
    // The prefix alone decides the direction: "-2 hours" is parsed as 2 hours and reversed, while
    // "this", "next", "after" and "+" leave the amounts as parsed.
    if (prefix == QLatin1String("last") || prefix == QLatin1String("past") || prefix == QLatin1String("-"))
        units = reverseTimeUnits(units);
    return ParsingComponents::createRelativeFromReference(context.reference(), units);
}

} // namespace date_parser::en
