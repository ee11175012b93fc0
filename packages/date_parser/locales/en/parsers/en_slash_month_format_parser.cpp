/*
 * Reads a month and a four-digit year joined by a slash: "9/2012" assigns month 9 and year 2012
 * and merely implies day 1.
 */
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENSlashMonthFormatParser::innerPattern(const ParsingContext &) {
    // For "12/2012" the one-digit choice takes 1, fails at the slash, and backtracking then finds
    // 12.
    static const EcmaRegex p(QStringLiteral("([0-9]|0[1-9]|1[012])/([0-9]{4})"), RegexFlags{false});
    return p;
}

Extracted ENSlashMonthFormatParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    ParsingComponents c = context.createParsingComponents();
    c.imply(Component::day, 1);
    c.assign(Component::month, match.text(1).toInt());
    c.assign(Component::year, match.text(2).toInt());
    return c;
}

} // namespace date_parser::en
