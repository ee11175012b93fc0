#pragma once

#include <QDateTime>
#include <QPair>
#include <QString>

namespace vel::DateTimeUtils {

// Milliseconds since 1970 of the date's wall-clock fields (year to second) read as UTC: the
// convention of the database's integer date mirrors. The same value in every time zone.
qint64 toCustomMillisecondsSinceEpoch(const QDateTime &date);
bool isSameDay(const QDateTime &a, const QDateTime &b);
// Rounded to the nearest half hour (halves up): :00-:14 -> :00, :15-:44 -> :30, :45-:59 -> next
// hour :00 (23:45 rolls over to the next day). Seconds become 0.
QDateTime roundMinutes(const QDateTime &date);
// The twelve months starting with the date's month: first day 00:00 to one year later minus 1 ms.
QPair<QDateTime, QDateTime> rollingYearRange(const QDateTime &date);
// The date formatted with the pattern in the settings language.
QString formattedDate(const QDateTime &date, const QString &pattern);
// The date in the settings language's abbreviated month-day-year form: "Dec 17, 2026",
// "17 дек. 2026 г.", "17 dic 2026", "17 de dez. de 2026".
QString abbreviatedDate(const QDate &date);
// The month's abbreviated stand-alone name in the settings language, as a heading shows it:
// upper case, at most three letters ("MAY", "МАЙ" where a date would read "мая").
QString monthHeading(int month);
// "+0300", "-0330".
QString formattedTimeZoneOffset(const QDateTime &date);

} // namespace vel::DateTimeUtils
