#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

std::vector<ParsingResult> ExtractTimezoneOffsetRefiner::refine(const ParsingContext &context,
                                                                std::vector<ParsingResult> results) {
    static const EcmaRegex pattern(QStringLiteral("^\\s*(?:\\(?(?:GMT|UTC)\\s?)?([+-])(\\d{1,2})(?::?(\\d{2}))?\\)?"));
    for (auto &result : results) {
        if (result.start.isCertain(Component::timezoneOffset)) continue;
        const QStringView suffix = QStringView(context.text()).mid(result.index + result.text.size());
        const auto m = pattern.matchValid(suffix);
        if (!m.hasMatch()) continue;
        const int hours = m.captured(2).toInt();
        const int minutes = m.capturedStart(3) >= 0 ? m.captured(3).toInt() : 0;
        int offset = hours * 60 + minutes;
        if (offset > 14 * 60) continue;
        if (m.captured(1) == QLatin1String("-")) offset = -offset;
        if (result.end) result.end->assign(Component::timezoneOffset, offset);
        result.start.assign(Component::timezoneOffset, offset);
        result.text += m.captured(0);
    }
    return results;
}

} // namespace date_parser
