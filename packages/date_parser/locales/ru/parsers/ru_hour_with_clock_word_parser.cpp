/*
 * Reads an hour marked by the word "час" after "в", so "в 15 часов" gives 15:00:00 with minute and
 * second assigned as zero.
 */
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUHourWithClockWordParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("в\\s*([0-2]?\\d)\\s*час(?:ов|а)?(?=\\W|$)"));
    return p;
}

Extracted RUHourWithClockWordParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const int hour = match.text(1).toInt();
    // The pattern admits two-digit numbers up to 29, so 24 to 29 are turned away here.
    if (hour > 23) return {};
    ParsingComponents c = context.createParsingComponents();
    c.assign(Component::hour, hour);
    c.assign(Component::minute, 0);
    c.assign(Component::second, 0);
    c.addTag(QStringLiteral("parser/RUHourWithClockWordParser"));
    return c;
}

} // namespace date_parser::ru
