#include "date_parser/common/refiners/refiners.h"

#include "date_parser/common/timezone.h"

namespace date_parser {

std::vector<ParsingResult> ExtractTimezoneAbbrRefiner::refine(const ParsingContext &context,
                                                              std::vector<ParsingResult> results) {
    static const EcmaRegex pattern(QStringLiteral("^\\s*,?\\s*\\(?([A-Z]{2,4})\\)?(?=\\W|$)"));
    for (auto &result : results) {
        const QStringView suffix = QStringView(context.text()).mid(result.index + result.text.size());
        const auto m = pattern.matchValid(suffix);
        if (!m.hasMatch()) continue;
        const QString written = m.captured(1);
        const QString abbr = written.toUpper();
        const auto offset = timezone::toTimezoneOffset(abbr, result.start.date());
        if (!offset) continue;
        const bool upperCase = written == abbr;
        if (auto current = result.start.get(Component::timezoneOffset); current && *current != *offset) {
            if (result.start.isCertain(Component::timezoneOffset)) continue;
            if (!upperCase) continue;
        }
        // A date alone takes only an upper-case abbreviation: "tomorrow get" is no zone.
        if (result.start.isOnlyDate() && !upperCase) continue;
        result.text += m.captured(0);
        if (!result.start.isCertain(Component::timezoneOffset)) result.start.assign(Component::timezoneOffset, *offset);
        if (result.end && !result.end->isCertain(Component::timezoneOffset))
            result.end->assign(Component::timezoneOffset, *offset);
    }
    return results;
}

} // namespace date_parser
