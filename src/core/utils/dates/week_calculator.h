#pragma once

#include <QDateTime>

namespace vel {

// ISO-8601 weeks (Monday first; week 1 holds 4 January). Local dates; times are ignored.
class WeekCalculator {
public:
    static int getIsoWeekNumber(const QDateTime &date);
    static int getIsoWeekYear(const QDateTime &date);
    // The Monday (local midnight) that starts that week of the week-numbering year.
    static QDateTime isoWeekStart(int year, int week);
    // The week-numbering year to which that week of that date belongs.
    static int resolveWeekYear(const QDateTime &date, int week);
};

} // namespace vel
