#include "date_parser/locales/ru/refiners/ru_refiners.h"

namespace date_parser::ru {

std::vector<ParsingResult> RUMergeLeadingYearRefiner::refine(const ParsingContext &context, std::vector<ParsingResult> results) {
    static const EcmaRegex leadingYear(QStringLiteral("([1-2]\\d{3})\\s*$"));
    for (auto &result : results) {
        if (!result.start.isCertain(Component::month) || result.start.isCertain(Component::year) || result.index <= 0) continue;
        const QStringView before = QStringView(context.text()).left(result.index);
        const auto m = leadingYear.match(before);
        if (!m.hasMatch()) continue;
        const qsizetype yearStart = m.capturedStart(1);
        if (yearStart > 0) {
            const QChar c = before[yearStart - 1];
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
        }
        const int year = m.captured(1).toInt();
        result.start.assign(Component::year, year);
        if (result.end && !result.end->isCertain(Component::year)) result.end->assign(Component::year, year);
        result.text = context.text().mid(yearStart, result.index - yearStart) + result.text;
        result.index = yearStart;
    }
    return results;
}

}  // namespace date_parser::ru
