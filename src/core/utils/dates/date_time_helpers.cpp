/*
 * Works out which days a date picker may show, and supplies week and weekday helpers.
 * resolveDatePickerCalendarBounds() drops the sentinel dates, reduces the rest to local midnights
 * and widens the standard calendar range until it holds them, up to a fixed last year.
 */
#include "core/utils/dates/date_time_helpers.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/clock/clock.h"
#include "core/utils/constants/constants.h"

namespace vel {
namespace {
// Converts to local time before cutting off the hours: 22:30 UTC on 4 May belongs to 5 May in a
// zone three hours ahead.
QDateTime localDay(const QDateTime &d) { return localMidnight(d.toLocalTime().date()); }
} // namespace

bool isTaskDateSentinel(const std::optional<QDateTime> &date) {
    // Absent dates count as sentinels, and the callers below rely on this when they dereference a
    // date that passed the check.
    if (!date) return true;
    const int year = date->date().year();
    return year == 1900 || year == 9000;
}

bool isDatePickerInputDateSupported(const QDateTime &date) {
    const QDate day = date.toLocalTime().date();
    return day >= calendarFirstDay().date() && day <= calendarLastDay().date();
}

DatePickerCalendarBounds resolveDatePickerCalendarBounds(const std::optional<QDateTime> &selected,
                                                         const QList<std::optional<QDateTime>> &further) {
    QDateTime initial = localMidnight(Clock::instance().now().date());
    if (!isDatePickerInputDateSupported(initial)) initial = calendarFirstDay();
    QList<QDateTime> candidates;
    if (!isTaskDateSentinel(selected)) candidates.append(localDay(*selected));
    for (const auto &d : further)
        if (!isTaskDateSentinel(d)) candidates.append(localDay(*d));
    // The selected date comes first when it is usable, otherwise the first usable further date;
    // today remains only when there is none.
    if (!candidates.isEmpty()) initial = candidates.first();
    QDateTime first = calendarFirstDay();
    QDateTime last = calendarLastDay();
    const int maxYear = calendarMaxRealDay().date().year();
    for (const QDateTime &c : candidates) {
        if (c < first) first = localMidnight(QDate(c.date().year(), 1, 1));
        // The end moves to the close of the following year, so a date in 2055 gives 31 December
        // 2056. From 8999 on it stays at 31 December 8999.
        if (c > last) last = localMidnight(QDate(c.date().year() >= maxYear ? maxYear : c.date().year() + 1, 12, 31));
    }
    if (initial < first) initial = first;
    // A first candidate in the year 9500 lies past the capped end, so the picker opens on 31
    // December 8999.
    if (initial > last) initial = last;
    return {first, last, initial};
}

QList<QDateTime> weekRange(const QDateTime &date) {
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back two days and a
    // Sunday six.
    const QDate monday = date.date().addDays(-(date.date().dayOfWeek() - 1));
    QList<QDateTime> days;
    for (int i = 0; i < 7; ++i) days.append(localMidnight(monday.addDays(i)));
    return days;
}

QString getWeekDayName(int weekday) {
    if (weekday < 1 || weekday > 7) return QString();
    return QStringLiteral(", ") + localization().text(QStringLiteral("weekday_short_%1").arg(weekday));
}

} // namespace vel
