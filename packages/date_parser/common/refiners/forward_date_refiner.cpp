#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

std::vector<ParsingResult> ForwardDateRefiner::refine(const ParsingContext &context,
                                                      std::vector<ParsingResult> results) {
    if (!context.option().forwardDate) return results;
    for (auto &result : results) {
        CalendarValue ref = context.reference()->getDateWithAdjustedTimezone();
        if (result.start.isOnlyTime() && ref.isAfter(result.start.dayjs())) {
            ref = ref.addDays(1);
            implySimilarDate(result.start, ref);
            if (result.end && result.end->isOnlyTime()) {
                implySimilarDate(*result.end, ref);
                if (result.start.dayjs().isAfter(result.end->dayjs())) {
                    ref = ref.addDays(1);
                    implySimilarDate(*result.end, ref);
                }
            }
        } else if (result.start.isOnlyWeekdayComponent() && ref.isAfter(result.start.dayjs())) {
            const int weekday = result.start.get(Component::weekday).value_or(0);
            int days = (weekday - int(weekById(ref.weekday())) + 7) % 7;
            if (days == 0) days = 7;
            const CalendarValue target = ref.addDays(days);
            implySimilarDate(result.start, target);
            if (result.end && result.end->isOnlyWeekdayComponent()) {
                const int endWeekday = result.end->get(Component::weekday).value_or(0);
                const int endDays = (endWeekday - int(weekById(target.weekday())) + 7) % 7;
                implySimilarDate(*result.end, target.addDays(endDays));
            }
        } else if (result.start.isDateWithUnknownYear() && ref.isAfter(result.start.dayjs())) {
            for (int i = 0; i < 3 && ref.isAfter(result.start.dayjs()); ++i) {
                result.start.imply(Component::year, result.start.get(Component::year).value_or(0) + 1);
                if (result.end && !result.end->isCertain(Component::year)) {
                    result.end->imply(Component::year, result.end->get(Component::year).value_or(0) + 1);
                }
            }
        }
    }
    return results;
}

} // namespace date_parser
