#include "date_parser/common/refiners/refiners.h"

#include <utility>

namespace date_parser {

bool AbstractMergeDateRangeRefiner::shouldMergeResults(const QString &between, const ParsingResult &current,
                                                       const ParsingResult &next, const ParsingContext &) {
    return !current.end && !next.end && patternBetween().matches(between);
}

ParsingResult AbstractMergeDateRangeRefiner::mergeResults(const QString &between, ParsingResult from, ParsingResult to,
                                                          const ParsingContext &) {
    if (!from.start.isOnlyWeekdayComponent() && !to.start.isOnlyWeekdayComponent()) {
        const auto toKnown = to.start.getCertainComponents();
        const auto fromKnown = from.start.getCertainComponents();
        for (Component c : toKnown)
            if (!from.start.isCertain(c)) from.start.imply(c, *to.start.get(c));
        for (Component c : fromKnown)
            if (!to.start.isCertain(c)) to.start.imply(c, *from.start.get(c));
    }
    if (from.start.date().isAfter(to.start.date())) {
        CalendarValue fromMoment = from.start.dayjs();
        CalendarValue toMoment = to.start.dayjs();
        if (to.start.isOnlyWeekdayComponent() && toMoment.addDays(7).isAfter(fromMoment)) {
            implySimilarDate(to.start, toMoment.addDays(7));
        } else if (from.start.isOnlyWeekdayComponent() && fromMoment.addDays(-7).isBefore(toMoment)) {
            implySimilarDate(from.start, fromMoment.addDays(-7));
        } else if (to.start.isDateWithUnknownYear() && toMoment.addYears(1).isAfter(fromMoment)) {
            to.start.imply(Component::year, toMoment.addYears(1).year());
        } else if (from.start.isDateWithUnknownYear() && fromMoment.addYears(-1).isBefore(toMoment)) {
            from.start.imply(Component::year, fromMoment.addYears(-1).year());
        } else {
            std::swap(from, to);
        }
    }
    ParsingResult result = from.clone();
    result.start = from.start;
    result.end = to.start;
    result.index = std::min(from.index, to.index);
    result.text = from.index < to.index ? from.text + between + to.text : to.text + between + from.text;
    return result;
}

} // namespace date_parser
