#include "date_parser/common/parsers/iso_format_parser.h"

namespace date_parser {

const EcmaRegex &ISOFormatParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex pattern(QStringLiteral(
            "([0-9]{4})\\-([0-9]{1,2})\\-([0-9]{1,2})(?:T([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.(\\d{1,4}))?)?"
            "(?:Z|([+-]\\d{2}):?(\\d{2})?)?)?(?=\\W|$)"));
    return pattern;
}

Extracted ISOFormatParser::innerExtract(const ParsingContext &, RegExpChronoMatch &match) {
    KnownValues values{{Component::year, match.text(1).toInt()},
                       {Component::month, match.text(2).toInt()},
                       {Component::day, match.text(3).toInt()}};
    if (match.has(4)) {
        values.emplace_back(Component::hour, match.text(4).toInt());
        values.emplace_back(Component::minute, match.text(5).toInt());
        if (match.has(6)) values.emplace_back(Component::second, match.text(6).toInt());
        if (match.has(7)) values.emplace_back(Component::millisecond, match.text(7).toInt());
        if (!match.has(8)) {
            values.emplace_back(Component::timezoneOffset, 0);
        } else {
            const int hourOffset = match.text(8).toInt();
            int minuteOffset = match.has(9) ? match.text(9).toInt() : 0;
            if (hourOffset < 0 || match.text(8).startsWith(QLatin1Char('-'))) minuteOffset = -minuteOffset;
            values.emplace_back(Component::timezoneOffset, hourOffset * 60 + minuteOffset);
        }
    }
    return values;
}

} // namespace date_parser
