#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vel {

// The start of the day in the local zone.
inline QDateTime localMidnight(const QDate &d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime); }

// Absent, or any date in 1900 or 9000 (the empty-term sentinels).
bool isTaskDateSentinel(const std::optional<QDateTime> &date);
// The date's local day lies within calendarFirstDay..calendarLastDay.
bool isDatePickerInputDateSupported(const QDateTime &date);

// The range and first day a date picker offers for the dates a task already has.
struct DatePickerCalendarBounds {
    QDateTime firstDate;
    QDateTime lastDate;
    QDateTime initialDate;
    bool operator==(const DatePickerCalendarBounds &) const = default;
};
DatePickerCalendarBounds resolveDatePickerCalendarBounds(const std::optional<QDateTime> &selected,
                                                         const QList<std::optional<QDateTime>> &further = {});

// The seven local midnights Monday to Sunday of the date's week.
QList<QDateTime> weekRange(const QDateTime &date);
// ", " and the short weekday name (1 Monday .. 7 Sunday) in the current language; "" otherwise.
QString getWeekDayName(int weekday);

} // namespace vel
