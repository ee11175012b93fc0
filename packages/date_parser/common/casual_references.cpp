/*
 * Builds date components relative to a reference moment, and holds the weekday, year and week
 * arithmetic that goes with them. Values a phrase states are assigned and count as known, while
 * values it only suggests are implied. The weekday helpers return signed day offsets, which
 * createParsingComponentsAtWeekday applies to the reference.
 */
#include "date_parser/common/casual_references.h"

#include <cstdlib>

namespace date_parser::casual_references {

// Date and time are both assigned, since the phrase fixes the exact moment. The date is taken in
// the adjusted timezone.
ParsingComponents now(const ReferencePtr &reference) {
    ParsingComponents c(reference);
    const CalendarValue target = reference->getDateWithAdjustedTimezone();
    assignSimilarDate(c, target);
    assignSimilarTime(c, target);
    c.addTag(QStringLiteral("casualReference/now"));
    return c;
}

// Only the date is known here; the reference's time of day is just implied.
ParsingComponents today(const ReferencePtr &reference) {
    ParsingComponents c(reference);
    const CalendarValue target = reference->instant();
    assignSimilarDate(c, target);
    implySimilarTime(c, target);
    c.addTag(QStringLiteral("casualReference/today"));
    return c;
}

// Days are added before the fields are copied, so the end of a month or year carries over. A
// negative count goes back, which is how theDayBefore works.
ParsingComponents theDayAfter(const ReferencePtr &reference, int nDays) {
    ParsingComponents c(reference);
    const CalendarValue target = reference->instant().addDays(nDays);
    assignSimilarDate(c, target);
    implySimilarTime(c, target);
    return c;
}

ParsingComponents theDayBefore(const ReferencePtr &reference, int numDay) { return theDayAfter(reference, -numDay); }

ParsingComponents yesterday(const ReferencePtr &reference) {
    ParsingComponents c = theDayBefore(reference, 1);
    c.addTag(QStringLiteral("casualReference/yesterday"));
    return c;
}

ParsingComponents tomorrow(const ReferencePtr &reference) {
    ParsingComponents c = theDayAfter(reference, 1);
    c.addTag(QStringLiteral("casualReference/tomorrow"));
    return c;
}

// The date is assigned, unlike in evening, which sets only the hour and meridiem and leaves the
// date as the new components have it.
ParsingComponents tonight(const ReferencePtr &reference, int implyHour) {
    ParsingComponents c(reference);
    assignSimilarDate(c, reference->instant());
    c.imply(Component::hour, implyHour);
    c.imply(Component::meridiem, int(Meridiem::PM));
    c.addTag(QStringLiteral("casualReference/tonight"));
    return c;
}

ParsingComponents evening(const ReferencePtr &reference, int implyHour) {
    ParsingComponents c(reference);
    c.imply(Component::meridiem, int(Meridiem::PM));
    c.imply(Component::hour, implyHour);
    c.addTag(QStringLiteral("casualReference/evening"));
    return c;
}

namespace {
// Shared by the day parts that start on the full hour. Everything is implied, so nothing here
// counts as certain.
ParsingComponents dayPart(const ReferencePtr &reference, Meridiem meridiem, int hour, const char *tag) {
    ParsingComponents c(reference);
    c.imply(Component::meridiem, int(meridiem));
    c.imply(Component::hour, hour);
    c.imply(Component::minute, 0);
    c.imply(Component::second, 0);
    c.imply(Component::millisecond, 0);
    c.addTag(QLatin1String(tag));
    return c;
}
} // namespace

ParsingComponents afternoon(const ReferencePtr &reference, int implyHour) {
    return dayPart(reference, Meridiem::PM, implyHour, "casualReference/afternoon");
}
ParsingComponents morning(const ReferencePtr &reference, int implyHour) {
    return dayPart(reference, Meridiem::AM, implyHour, "casualReference/morning");
}
ParsingComponents noon(const ReferencePtr &reference) {
    return dayPart(reference, Meridiem::AM, 12, "casualReference/noon");
}

ParsingComponents midnight(const ReferencePtr &reference) {
    ParsingComponents c(reference);
    const CalendarValue target = reference->instant();
    // Up to 02:59 the midnight meant is the one just past, so the day stays. At 15:00 it is the
    // coming one, which belongs to the next day.
    if (target.hour() > 2) implyTheNextDay(c, target);
    // Only the hour is assigned; the smaller units are implied as zero.
    c.assign(Component::hour, 0);
    c.imply(Component::minute, 0);
    c.imply(Component::second, 0);
    c.imply(Component::millisecond, 0);
    c.addTag(QStringLiteral("casualReference/midnight"));
    return c;
}

} // namespace date_parser::casual_references

namespace date_parser::weekdays {

ParsingComponents createParsingComponentsAtWeekday(const ReferencePtr &reference, Weekday weekday,
                                                   const QString &modifier) {
    // The offset is negative for "last": from a Wednesday, last Monday is -2. The weekday is
    // assigned afterwards, so it is certain while the date stays implied.
    const int days = getDaysToWeekday(reference->getDateWithAdjustedTimezone(), weekday, modifier);
    TimeUnits units;
    units.set(QStringLiteral("d"), days);
    ParsingComponents c = addImpliedTimeUnits(ParsingComponents(reference), units);
    c.assign(Component::weekday, int(weekday));
    return c;
}

// Gives 0 to 6, with 0 when the date already falls on that weekday. From Friday (5) to Monday (1)
// the difference is -4, which becomes 3.
int getDaysForwardToWeekday(const CalendarValue &date, Weekday weekday) {
    const int ref = int(weekById(date.weekday()));
    int diff = int(weekday) - ref;
    if (diff < 0) diff += 7;
    return diff;
}

// Gives -7 to -1, never 0: the same weekday means a full week back. From Wednesday (3) to Friday
// (5) the difference is 2, which becomes -5.
int getBackwardDaysToWeekday(const CalendarValue &date, Weekday weekday) {
    const int ref = int(weekById(date.weekday()));
    const int diff = int(weekday) - ref;
    return diff < 0 ? diff : diff - 7;
}

int getDaysToWeekday(const CalendarValue &date, Weekday weekday, const QString &modifier) {
    const Weekday ref = weekById(date.weekday());
    if (modifier == QLatin1String("this")) return getDaysForwardToWeekday(date, weekday);
    if (modifier == QLatin1String("last")) return getBackwardDaysToWeekday(date, weekday);
    // "next" picks the day in the following week, with weeks running Monday to Sunday. From a
    // Saturday, Monday is 2 days on and Sunday 8.
    if (modifier == QLatin1String("next")) {
        if (ref == Weekday::SUNDAY) return weekday == Weekday::SUNDAY ? 7 : int(weekday);
        if (ref == Weekday::SATURDAY) {
            if (weekday == Weekday::SATURDAY) return 7;
            if (weekday == Weekday::SUNDAY) return 8;
            return 1 + int(weekday);
        }
        // Days not yet passed this week need an extra week: from Wednesday, Friday gives 2 + 7 =
        // 9. Monday has already passed, so the plain forward distance of 5 lands in the next week.
        // Sunday is numbered 0 but ends the week, hence its own test.
        if (int(weekday) >= int(ref) || weekday == Weekday::SUNDAY) return getDaysForwardToWeekday(date, weekday) + 7;
        return getDaysForwardToWeekday(date, weekday);
    }
    // An empty or unknown modifier counts like "this".
    return getDaysForwardToWeekday(date, weekday);
}

} // namespace date_parser::weekdays

namespace date_parser::years {

// The candidate takes the reference's time of day, so that does not skew the distances. For 5
// January seen from 20 December 2024, this year's date is 350 days away and next year's 16, so the
// result is 2025. A tie keeps the reference's year.
int findYearClosestToRef(const CalendarValue &refDate, int day, int month) {
    const CalendarValue date = CalendarValue::fromFields(refDate.zone(), refDate.year(), month, day, refDate.hour(),
                                                         refDate.minute(), refDate.second(), refDate.millisecond());
    const CalendarValue nextYear = date.addYears(1);
    const CalendarValue lastYear = date.addYears(-1);
    const qint64 dThis = std::llabs(date.diffMs(refDate));
    if (std::llabs(nextYear.diffMs(refDate)) < dThis) return nextYear.year();
    if (std::llabs(lastYear.diffMs(refDate)) < dThis) return lastYear.year();
    return date.year();
}

} // namespace date_parser::years

namespace date_parser::dates {
CalendarValue startOfWeek(const CalendarValue &value) {
    // Monday is weekday 1 and subtracts nothing, Sunday subtracts 6. The day can fall below 1, as
    // for a Wednesday the 1st (1 - 2 = -1), so this relies on fromFields carrying into the
    // previous month.
    return CalendarValue::fromFields(value.zone(), value.year(), value.month(), value.day() - (value.weekday() - 1),
                                     value.hour(), value.minute(), value.second(), value.millisecond());
}
} // namespace date_parser::dates
