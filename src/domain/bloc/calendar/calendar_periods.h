#pragma once

// The periods of the calendar's five views and the small date steps they share. Every value is a
// zone-free wall-clock date-time (Qt::UTC carrying the local fields), so a step of one day never
// moves the time of day across a daylight-saving change. The month, year and ten-year views read
// their ranges from here as the day and week views do.

#include <QDateTime>
#include <utility>

namespace vel::calendar_periods {

enum class CalendarView { day = 0, week = 1, month = 2, year = 3, tenYears = 4 };
inline constexpr int kViewCount = 5;

using Range = std::pair<QDateTime, QDateTime>;

// The date at 00:00:00 (wall clock).
QDateTime startOfDay(const QDateTime &date);
// The date at 23:59:59 (wall clock).
QDateTime endOfDay(const QDateTime &date);
// The Monday of the week of date at 00:00.
QDateTime mondayOf(const QDateTime &date);
// The week the state holder loads for a week date: Monday 00:00 to the day + 6 at 23:59:59.
Range loadedWeek(const QDateTime &weekDate);
// The week the views show: Monday 00:00 to Sunday 23:59:59 of the week that holds the date,
// whatever day of it the date is.
Range shownWeek(const QDateTime &weekDate);
Range monthRange(const QDateTime &date);
// The six weeks the month page draws: the Monday of the week of the 1st, 00:00, to 41 days later
// at 23:59:59.
Range monthGrid(const QDateTime &date);
// The twelve months from the date's month: its first day 00:00 to one millisecond before the
// same month a year later.
Range rollingYear(const QDateTime &date);
// 1 January of the date's year to 31 December nine years later, 23:59:59.
Range decade(const QDateTime &date);
// The same month and day in another year (29 February in a common year rolls to 1 March).
QDateTime withYear(const QDateTime &date, int year);
// The decade start the ten-year view aligns to, given the current and the selected year.
int alignedDecadeYear(int currentYear, int selectedYear);
// The nearest half hour (halves up), keeping the time spec.
QDateTime nearestHalfHour(const QDateTime &date);
// Start 00:00:00 and end 23:59:59 of one day.
bool isWholeDay(const QDateTime &begin, const QDateTime &end);
// Wall-clock milliseconds of a zone-free value.
qint64 wallMs(const QDateTime &date);

} // namespace vel::calendar_periods
