#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

namespace mergingCalculation {

ParsingComponents mergeDateTimeComponent(const ParsingComponents &date, const ParsingComponents &time) {
    ParsingComponents c = date.clone();
    if (time.isCertain(Component::hour)) {
        c.assign(Component::hour, time.get(Component::hour).value_or(0));
        c.assign(Component::minute, time.get(Component::minute).value_or(0));
        if (time.isCertain(Component::second)) {
            c.assign(Component::second, time.get(Component::second).value_or(0));
            if (time.isCertain(Component::millisecond)) {
                c.assign(Component::millisecond, time.get(Component::millisecond).value_or(0));
            } else {
                c.imply(Component::millisecond, time.get(Component::millisecond).value_or(0));
            }
        } else {
            c.imply(Component::second, time.get(Component::second).value_or(0));
            c.imply(Component::millisecond, time.get(Component::millisecond).value_or(0));
        }
    } else {
        c.imply(Component::hour, time.get(Component::hour).value_or(0));
        c.imply(Component::minute, time.get(Component::minute).value_or(0));
        c.imply(Component::second, time.get(Component::second).value_or(0));
        c.imply(Component::millisecond, time.get(Component::millisecond).value_or(0));
    }
    if (time.isCertain(Component::timezoneOffset))
        c.assign(Component::timezoneOffset, *time.get(Component::timezoneOffset));
    if (time.isCertain(Component::meridiem)) {
        c.assign(Component::meridiem, *time.get(Component::meridiem));
    } else if (time.get(Component::meridiem) && !c.get(Component::meridiem)) {
        c.imply(Component::meridiem, *time.get(Component::meridiem));
    }
    if (c.get(Component::meridiem) == int(Meridiem::PM) && c.get(Component::hour).value_or(0) < 12) {
        const int hour = c.get(Component::hour).value_or(0) + 12;
        if (time.isCertain(Component::hour)) {
            c.assign(Component::hour, hour);
        } else {
            c.imply(Component::hour, hour);
        }
    }
    c.addTags(date.tags());
    c.addTags(time.tags());
    return c;
}

ParsingResult mergeDateTimeResult(const ParsingResult &dateResult, const ParsingResult &timeResult) {
    ParsingResult result = dateResult.clone();
    result.start = mergeDateTimeComponent(dateResult.start, timeResult.start);
    if (!dateResult.end && !timeResult.end) return result;
    const ParsingComponents &dateEnd = dateResult.end ? *dateResult.end : dateResult.start;
    const ParsingComponents &timeEnd = timeResult.end ? *timeResult.end : timeResult.start;
    ParsingComponents end = mergeDateTimeComponent(dateEnd, timeEnd);
    if (!dateResult.end && end.date().isBefore(result.start.date())) {
        // A time range over midnight ends on the next day.
        const CalendarValue next = end.dayjs().addDays(1);
        if (end.isCertain(Component::day)) {
            assignSimilarDate(end, next);
        } else {
            implySimilarDate(end, next);
        }
    }
    result.end = std::move(end);
    return result;
}

} // namespace mergingCalculation

bool AbstractMergeDateTimeRefiner::shouldMergeResults(const QString &between, const ParsingResult &current,
                                                      const ParsingResult &next, const ParsingContext &) {
    return ((current.start.isOnlyDate() && next.start.isOnlyTime()) ||
            (next.start.isOnlyDate() && current.start.isOnlyTime())) &&
            patternBetween().matches(between);
}

ParsingResult AbstractMergeDateTimeRefiner::mergeResults(const QString &between, ParsingResult current,
                                                         ParsingResult next, const ParsingContext &) {
    const bool currentIsDate = current.start.isOnlyDate();
    ParsingResult result = currentIsDate ? mergingCalculation::mergeDateTimeResult(current, next)
                                         : mergingCalculation::mergeDateTimeResult(next, current);
    result.index = current.index;
    result.text = current.text + between + next.text;
    return result;
}

} // namespace date_parser
