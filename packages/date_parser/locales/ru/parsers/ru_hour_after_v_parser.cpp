#include "date_parser/common/parsers/hour_alone.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

// "в 10", "в 10 вечера", "в 10 часов утра". Not glued to a Russian word ("в 10ти"), not followed
// by a colon or a digit group, and not a multiple or a share ("в 2 раза", "в 10 %").
const EcmaRegex &RUHourAfterVParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("в\\s*(\\d{1,2})(?:\\s*час(?:ов|а)?)?(?:\\s*(утра|дня|вечера|ночи))?"
                                            "(?=\\W|$)(?![А-Яа-яЁё])(?![:：]\\d)(?![./\\-]\\d)"
                                            "(?!\\s*(?:%|раза?(?![А-Яа-яЁё])))"));
    return p;
}

Extracted RUHourAfterVParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    DayPart part = DayPart::none;
    const QString word = match.text(2).toLower();
    if (word == QStringLiteral("утра")) part = DayPart::morning;
    if (word == QStringLiteral("дня")) part = DayPart::afternoon;
    if (word == QStringLiteral("вечера")) part = DayPart::evening;
    if (word == QStringLiteral("ночи")) part = DayPart::night;
    // "12 вечера" is no noon: it is left unread rather than guessed.
    auto c = hourAloneComponents(context, match.text(1).toInt(), part, QStringLiteral("parser/RUHourAfterVParser"),
                                 false);
    if (!c) return {};
    return std::move(*c);
}

} // namespace date_parser::ru
