#include "date_parser/common/parsers/slash_date_format_parser.h"

#include "date_parser/common/casual_references.h"

namespace date_parser {

namespace {
constexpr int kOpeningGroup = 1, kEndingGroup = 5, kYearGroup = 4;
}

SlashDateFormatParser::SlashDateFormatParser(bool littleEndian)
    : _groupNumberMonth(littleEndian ? 3 : 2), _groupNumberDay(littleEndian ? 2 : 3) {}

const EcmaRegex &SlashDateFormatParser::pattern(const ParsingContext &) {
    static const EcmaRegex pattern(QStringLiteral(
            "([^\\d]|^)([0-3]{0,1}[0-9]{1})[\\/\\.\\-]([0-3]{0,1}[0-9]{1})(?:[\\/\\.\\-]([0-9]{4}|[0-9]{2}))?(\\W|$)"));
    return pattern;
}

Extracted SlashDateFormatParser::extract(const ParsingContext &context, RegExpChronoMatch &match) {
    static const EcmaRegex version1(QStringLiteral("^\\d\\.\\d$"));
    static const EcmaRegex version2(QStringLiteral("^\\d\\.\\d{1,2}\\.\\d{1,2}\\s*$"));
    const QString &text = context.text();
    const QString opening = match.text(kOpeningGroup);
    if (opening.isEmpty() && match.index > 0 && match.index < text.size()) {
        const QChar before = text[match.index - 1];
        if (before >= QLatin1Char('0') && before <= QLatin1Char('9')) return {};
    }
    const qsizetype index = match.index + opening.size();
    const QString whole = match.text(0);
    const QString phrase = whole.mid(opening.size(), whole.size() - opening.size() - match.length(kEndingGroup));
    if (version1.matches(phrase) || version2.matches(phrase)) return {};
    if (!match.has(kYearGroup) && !whole.contains(QLatin1Char('/'))) return {};

    int month = match.text(_groupNumberMonth).toInt();
    int day = match.text(_groupNumberDay).toInt();
    if (month < 1 || month > 12) {
        if (month > 12) {
            if (day >= 1 && day <= 12 && month <= 31) {
                std::swap(day, month);
            } else {
                return {};
            }
        }
    }
    if (day < 1 || day > 31) return {};

    ParsingResult result = context.createParsingResult(index, phrase);
    result.start.assign(Component::day, day);
    result.start.assign(Component::month, month);
    if (match.has(kYearGroup)) {
        int year = match.text(kYearGroup).toInt();
        if (year < 100) year += year < 51 ? 2000 : 1900;
        result.start.assign(Component::year, year);
    } else {
        result.start.imply(Component::year, years::findYearClosestToRef(context.reference()->instant(), day, month));
    }
    return result;
}

} // namespace date_parser
