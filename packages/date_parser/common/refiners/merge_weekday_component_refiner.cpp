#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

bool MergeWeekdayComponentRefiner::shouldMergeResults(const QString &between, const ParsingResult &current,
                                                      const ParsingResult &next, const ParsingContext &) {
    static const EcmaRegex pattern(QStringLiteral("^,?\\s*$"));
    return current.start.isOnlyWeekdayComponent() && !current.start.isCertain(Component::hour) &&
            next.start.isCertain(Component::day) && pattern.matches(between);
}

ParsingResult MergeWeekdayComponentRefiner::mergeResults(const QString &between, ParsingResult current,
                                                         ParsingResult next, const ParsingContext &) {
    ParsingResult merged = next.clone();
    merged.index = current.index;
    merged.text = current.text + between + next.text;
    const int weekday = current.start.get(Component::weekday).value_or(0);
    merged.start.assign(Component::weekday, weekday);
    if (merged.end) merged.end->assign(Component::weekday, weekday);
    return merged;
}

} // namespace date_parser
