/*
 * Builds the calendar's date ranges by plain calendar arithmetic on the input's own year, month
 * and day, then turns each result back into a date-time through at(). No state is kept, so the
 * functions may be called in any order. Range ends are inclusive, the last second or millisecond
 * that still belongs to the period.
 */
#include "domain/bloc/calendar/calendar_periods.h"

namespace vel::calendar_periods {

namespace {
// Keeps the wall-clock fields and converts nothing: a local input gives a local result, and every
// other time spec gives UTC.
QDateTime at(const QDate &d, const QTime &t, const QDateTime &like) {
    QDateTime out(d, t, like.timeSpec() == Qt::LocalTime ? Qt::LocalTime : Qt::UTC);
    return out;
}
} // namespace

QDateTime startOfDay(const QDateTime &date) { return at(date.date(), QTime(0, 0), date); }
QDateTime endOfDay(const QDateTime &date) { return at(date.date(), QTime(23, 59, 59), date); }

QDateTime mondayOf(const QDateTime &date) {
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday steps back 2 days and a
    // Sunday 6.
    return at(date.date().addDays(1 - date.date().dayOfWeek()), QTime(0, 0), date);
}

Range loadedWeek(const QDateTime &weekDate) {
    // The end counts from weekDate itself, not from its Monday: a Wednesday gives nine days, up to
    // the next Tuesday.
    return {mondayOf(weekDate), at(weekDate.date().addDays(6), QTime(23, 59, 59), weekDate)};
}

Range shownWeek(const QDateTime &weekDate) {
    const QDateTime monday = mondayOf(weekDate);
    return {monday, at(monday.date().addDays(6), QTime(23, 59, 59), weekDate)};
}

Range monthRange(const QDateTime &date) {
    const QDate first(date.date().year(), date.date().month(), 1);
    // Stepping back from the next month's first day handles month lengths: February 2024 goes to 1
    // March, then 29 February.
    return {at(first, QTime(0, 0), date), at(first.addMonths(1).addDays(-1), QTime(23, 59, 59), date)};
}

Range monthGrid(const QDateTime &date) {
    const QDate first(date.date().year(), date.date().month(), 1);
    const QDate monday = first.addDays(1 - first.dayOfWeek());
    return {at(monday, QTime(0, 0), date), at(monday.addDays(41), QTime(23, 59, 59), date)};
}

Range rollingYear(const QDateTime &date) {
    const QDate first(date.date().year(), date.date().month(), 1);
    return {at(first, QTime(0, 0), date), at(first.addYears(1), QTime(0, 0), date).addMSecs(-1)};
}

Range decade(const QDateTime &date) {
    const int y = date.date().year();
    return {at(QDate(y, 1, 1), QTime(0, 0), date), at(QDate(y + 9, 12, 31), QTime(23, 59, 59), date)};
}

QDateTime withYear(const QDateTime &date, int year) {
    const QDate d = date.date();
    QDate moved(year, d.month(), d.day());
    // 28 February plus 29 - 28 = 1 day gives 1 March.
    if (!moved.isValid()) moved = QDate(year, d.month(), 28).addDays(d.day() - 28);
    return at(moved, date.time(), date);
}

// With 2025 as the current year, 2040 gives -15 / 10 = -1 and so 2035, while 2018 gives 0 and
// stays at 2025.
int alignedDecadeYear(int currentYear, int selectedYear) {
    // Integer division in C++ truncates toward zero, as the alignment asks.
    return currentYear - ((currentYear - selectedYear) / 10) * 10;
}

QDateTime nearestHalfHour(const QDateTime &date) {
    const int m = date.time().minute();
    // Minute 14 gives 58 / 60 = 0, minute 15 gives 30, and minute 45 gives 60, which addSecs
    // carries into the next hour or day.
    const int minute = ((m * 2 + 30) / 60) * 30;
    const QDateTime hour = at(date.date(), QTime(date.time().hour(), 0), date);
    return hour.addSecs(qint64(minute) * 60);
}

bool isWholeDay(const QDateTime &begin, const QDateTime &end) {
    return begin.time() == QTime(0, 0) && end.time() == QTime(23, 59, 59) && begin.date() == end.date();
}

// Reading the fields as UTC makes the number independent of the machine's zone.
qint64 wallMs(const QDateTime &date) { return QDateTime(date.date(), date.time(), Qt::UTC).toMSecsSinceEpoch(); }

} // namespace vel::calendar_periods
