/*
 * Reads a weekday name with an optional modifier before it ("next Friday") or a week phrase after
 * it ("Friday next week"), and leaves the choice of the actual date to the shared weekday code.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENWeekdayParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(
            QStringLiteral("(?:(?:\\,|\\(|\\（)\\s*)?(?:on\\s*?)?(?:(this|last|past|next)\\s*)?(") +
            matchAnyPatternOf(WEEKDAY_WORDS()) +
            QStringLiteral(")(?:\\s*(?:\\,|\\)|\\）))?(?:\\s*(this|last|past|next)\\s*week)?(?=\\W|$)"));
    return p;
}

Extracted ENWeekdayParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const auto weekday = lookup(WEEKDAY_WORDS(), match.text(2).toLower());
    if (!weekday) return {};
    // The modifier in front wins when both are present; otherwise the one before "week" is used.
    const QString word = (match.has(1) ? match.text(1) : match.text(3)).toLower();
    QString modifier;
    // "past" is folded into "last", so the weekday code gets one word for both. With no modifier
    // in the text, the string stays empty.
    if (word == QLatin1String("last") || word == QLatin1String("past")) {
        modifier = QStringLiteral("last");
    } else if (word == QLatin1String("next")) {
        modifier = QStringLiteral("next");
    } else if (word == QLatin1String("this")) {
        modifier = QStringLiteral("this");
    }
    return weekdays::createParsingComponentsAtWeekday(context.reference(), Weekday(*weekday), modifier);
}

} // namespace date_parser::en
