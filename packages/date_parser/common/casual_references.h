// Casual references shared by the locales: components for "now", "today", "tomorrow", ...
#pragma once

#include "date_parser/results.h"

namespace date_parser::casual_references {
ParsingComponents now(const ReferencePtr &reference);
ParsingComponents today(const ReferencePtr &reference);
ParsingComponents yesterday(const ReferencePtr &reference);
ParsingComponents tomorrow(const ReferencePtr &reference);
ParsingComponents theDayBefore(const ReferencePtr &reference, int numDay = 1);
ParsingComponents theDayAfter(const ReferencePtr &reference, int nDays);
ParsingComponents tonight(const ReferencePtr &reference, int implyHour = 22);
ParsingComponents evening(const ReferencePtr &reference, int implyHour = 20);
ParsingComponents afternoon(const ReferencePtr &reference, int implyHour = 15);
ParsingComponents morning(const ReferencePtr &reference, int implyHour = 6);
ParsingComponents noon(const ReferencePtr &reference);
ParsingComponents midnight(const ReferencePtr &reference);
} // namespace date_parser::casual_references

namespace date_parser::weekdays {
// Components with the weekday known and its date implied; modifier "this", "last", "next" or empty.
ParsingComponents createParsingComponentsAtWeekday(const ReferencePtr &reference, Weekday weekday,
                                                   const QString &modifier);
int getDaysToWeekday(const CalendarValue &date, Weekday weekday, const QString &modifier);
int getDaysForwardToWeekday(const CalendarValue &date, Weekday weekday);
int getBackwardDaysToWeekday(const CalendarValue &date, Weekday weekday);
} // namespace date_parser::weekdays

namespace date_parser::years {
// The year that puts day/month closest in time to the reference date.
int findYearClosestToRef(const CalendarValue &refDate, int day, int month);
} // namespace date_parser::years

namespace date_parser::dates {
// The first day (Monday) of the week of the reference, at the reference's time.
CalendarValue startOfWeek(const CalendarValue &value);
} // namespace date_parser::dates
