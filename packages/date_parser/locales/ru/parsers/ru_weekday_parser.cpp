/*
 * Finds a Russian weekday name with an optional modifier word before or after it, and hands the
 * weekday and a "last", "next" or "this" modifier to the shared weekday resolver.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/ru/constants.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUWeekdayParser::innerPattern(const ParsingContext &) {
    // The closing lookahead lists the Cyrillic letters itself because \W is ASCII-only here and
    // would accept a stop inside a Russian word.
    static const EcmaRegex p(
            QStringLiteral("(?:(?:\\,|\\(|\\（)\\s*)?(?:в\\s+)?(?:(этот|прошлый|предыдущий|следующий)\\s+)?(") +
            matchAnyPatternOf(WEEKDAY_WORDS_RU()) +
            QStringLiteral(
                    ")(?:\\s*(?:\\,|\\)|\\）))?(?:\\s*(этот|прошлый|предыдущий|следующий)\\s*недел[еяи])?(?=[^0-9A-Za-zА-Яа-яЁё_]|$)"));
    return p;
}

Extracted RUWeekdayParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const auto weekday = lookup(WEEKDAY_WORDS_RU(), match.text(2).toLower());
    if (!weekday) return {};
    // The word in front wins over the one after the weekday; with neither, modifier stays empty.
    const QString word = (match.has(1) ? match.text(1) : match.text(3)).toLower();
    QString modifier;
    if (word == QStringLiteral("прошлый") || word == QStringLiteral("предыдущий")) {
        modifier = QStringLiteral("last");
    } else if (word == QStringLiteral("следующий")) {
        modifier = QStringLiteral("next");
    } else if (word == QStringLiteral("этот")) {
        modifier = QStringLiteral("this");
    }
    return weekdays::createParsingComponentsAtWeekday(context.reference(), Weekday(*weekday), modifier);
}

} // namespace date_parser::ru
