#include "core/utils/dates/week_calculator.h"

#include "core/utils/dates/date_time_helpers.h"

#include <algorithm>

namespace vel {
namespace {

// The Monday on or before 4 January of the year.
QDate w1(int year) {
    const QDate jan4(year, 1, 4);
    return jan4.addDays(-(jan4.dayOfWeek() - 1));
}

int weekNumber(const QDate &d) {
    const QDate start = w1(d.year());
    if (d < start) {
        qint64 n = w1(d.year() - 1).daysTo(d);
        if (n >= 0) return static_cast<int>(n / 7 + 1);
        n = w1(d.year() - 2).daysTo(d);
        return static_cast<int>(n / 7 + 1);
    }
    const int w = static_cast<int>(start.daysTo(d) / 7 + 1);
    if (w > 52 && !(d < w1(d.year() + 1))) return 1;
    return w;
}

} // namespace

int WeekCalculator::getIsoWeekNumber(const QDateTime &date) { return weekNumber(date.date()); }

int WeekCalculator::getIsoWeekYear(const QDateTime &date) {
    const QDate d = date.date();
    if (d < w1(d.year())) return d.year() - 1;
    const int week = weekNumber(d);
    if (week == 1 && d.month() == 12 && d > w1(d.year() + 1).addDays(-1)) return d.year() + 1;
    if (week >= 52 && d.month() == 1) return d.year() - 1;
    return d.year();
}

QDateTime WeekCalculator::isoWeekStart(int year, int week) {
    const QDate start = w1(year);
    const int weeks = static_cast<int>(start.daysTo(w1(year + 1)) / 7);
    const QDate candidate = start.addDays((std::min(week, weeks) - 1) * 7LL);
    if (candidate.year() > year + 1) return localMidnight(start.addDays((weeks - 1) * 7LL));
    return localMidnight(candidate);
}

int WeekCalculator::resolveWeekYear(const QDateTime &date, int week) {
    const QDate d = date.date();
    if (week == 1 && d.month() == 12) {
        const QDate s = isoWeekStart(d.year() + 1, 1).date();
        if (d > s.addDays(-1) && d < s.addDays(7)) return d.year() + 1;
    }
    if (week > 51 && d.month() == 1) return d.year() - 1;
    return d.year();
}

} // namespace vel
