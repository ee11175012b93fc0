#include "date_parser/common/parsers/hour_alone.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

// "at 10", "at 10pm", "at 10 a.m.", "at 10 o'clock". Not followed by a colon or a digit group
// ("at 10:60" and "at 10.5" are no times) or a per cent sign.
const EcmaRegex &ENHourAfterAtParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("at\\s*(\\d{1,2})(?:\\s*(a\\.m\\.|p\\.m\\.|am|pm))?(?:\\s*o\\W{0,2}clock)?"
                                            "(?=\\W|$)(?![:：]\\d)(?![./\\-]\\d)(?!\\s*%)"));
    return p;
}

Extracted ENHourAfterAtParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    DayPart part = DayPart::none;
    if (match.has(2)) part = match.text(2).at(0).toLower() == QLatin1Char('a') ? DayPart::morning : DayPart::evening;
    auto c = hourAloneComponents(context, match.text(1).toInt(), part, QStringLiteral("parser/ENHourAfterAtParser"));
    if (!c) return {};
    return std::move(*c);
}

} // namespace date_parser::en
