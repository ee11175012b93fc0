/*
 * Adds a year to results with a certain month but no certain year when four digits starting with 1
 * or 2 stand right before the phrase, and widens the result to cover them.
 */
#include "date_parser/locales/ru/refiners/ru_refiners.h"

namespace date_parser::ru {

std::vector<ParsingResult> RUMergeLeadingYearRefiner::refine(const ParsingContext &context,
                                                             std::vector<ParsingResult> results) {
    // "([1-2]\d{3})\s*$" on the text before the phrase, read from its end so that the cost does
    // not grow with the text in front.
    static const EcmaRegex space(QStringLiteral("^\\s$"));
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (auto &result : results) {
        if (!result.start.isCertain(Component::month) || result.start.isCertain(Component::year) || result.index <= 0)
            continue;
        const QStringView before = QStringView(context.text()).left(result.index);
        qsizetype end = before.size();
        while (end > 0 && space.matchValid(before.mid(end - 1, 1)).hasMatch()) --end;
        if (end < 4) continue;
        const qsizetype yearStart = end - 4;
        const QChar first = before[yearStart];
        if (first != QLatin1Char('1') && first != QLatin1Char('2')) continue;
        if (!isDigit(before[yearStart + 1]) || !isDigit(before[yearStart + 2]) || !isDigit(before[yearStart + 3]))
            continue;
        // A fifth digit in front means a longer number: "12025 15 января" gets no year.
        if (yearStart > 0 && isDigit(before[yearStart - 1])) continue;
        const int year = before.mid(yearStart, 4).toInt();
        result.start.assign(Component::year, year);
        // An end with its own certain year keeps it.
        if (result.end && !result.end->isCertain(Component::year)) result.end->assign(Component::year, year);
        // Needs the old index, so it runs before index moves: in "2025 15 января" index is 5 and
        // yearStart is 0, which prepends "2025 ".
        result.text = context.text().mid(yearStart, result.index - yearStart) + result.text;
        result.index = yearStart;
    }
    return results;
}

} // namespace date_parser::ru
