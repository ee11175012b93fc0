/*
 * Date helpers that turn a QDateTime's own fields into other dates, numbers and texts. The fields
 * are taken as they stand, without conversion between zones, and rounded dates and year ranges
 * come back as local time whatever the zone of the input. Functions that write month names ask the
 * date format service for the language at each call.
 */
#include "core/extensions/date_extension.h"

#include "core/utils/dates/date_format_service.h"

#include <QLocale>
#include <cstdlib>

namespace vel::DateTimeUtils {

qint64 toCustomMillisecondsSinceEpoch(const QDateTime &date) {
    const QTime t = date.time();
    return QDateTime(date.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC).toMSecsSinceEpoch();
}

// Each date is read in its own zone, so one instant written as 23:30 UTC and as 02:30 at +03:00
// counts as two different days.
bool isSameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }

QDateTime roundMinutes(const QDateTime &date) {
    const int m = date.time().minute();
    // Minute 14 gives 58 / 60 = 0, 15 gives 60 / 60 = 1, 44 gives 118 / 60 = 1 and 45 gives 120 /
    // 60 = 2, which is minute 60 and needs the carry below.
    const int r = (m * 2 + 30) / 60; // round(m / 30) with halves up
    const int minute = r * 30;
    if (minute < 60) return QDateTime(date.date(), QTime(date.time().hour(), minute), Qt::LocalTime);
    const int hour = date.time().hour() + 1;
    if (hour < 24) return QDateTime(date.date(), QTime(hour, 0), Qt::LocalTime);
    return QDateTime(date.date().addDays(1), QTime(0, 0), Qt::LocalTime);
}

QPair<QDateTime, QDateTime> rollingYearRange(const QDateTime &date) {
    const QDate first(date.date().year(), date.date().month(), 1);
    const QDateTime start(first, QTime(0, 0), Qt::LocalTime);
    // The year is added to the date before the millisecond is taken off, so leap years need no
    // care: a start of 1 May 2026 ends on 30 April 2027 at 23:59:59.999.
    const QDateTime end = QDateTime(first.addYears(1), QTime(0, 0), Qt::LocalTime).addMSecs(-1);
    return {start, end};
}

QString formattedDate(const QDateTime &date, const QString &pattern) {
    return QLocale(DateFormatService::settingsLanguage()).toString(date, pattern);
}

QString abbreviatedDate(const QDate &date) {
    const QString language = DateFormatService::settingsLanguage();
    const QLocale locale(language);
    const QString code = locale.name().left(2);
    QString pattern = QStringLiteral("MMM d, yyyy");
    // Languages without a pattern here keep the English order but still get month names of their
    // own.
    if (code == QLatin1String("ru")) pattern = QStringLiteral("d MMM yyyy 'г.'");
    else if (code == QLatin1String("es")) pattern = QStringLiteral("d MMM yyyy");
    else if (code == QLatin1String("pt")) pattern = QStringLiteral("d 'de' MMM 'de' yyyy");
    return locale.toString(date, pattern);
}

QString monthHeading(int month) {
    const QLocale locale(DateFormatService::settingsLanguage());
    return locale.standaloneMonthName(month, QLocale::ShortFormat).left(3).toUpper();
}

QString formattedTimeZoneOffset(const QDateTime &date) {
    const int offsetMinutes = date.offsetFromUtc() / 60;
    const int h = offsetMinutes / 60; // truncated toward zero
    // The remainder carries the sign of the offset, hence abs: -210 minutes gives h = -3 and a
    // remainder of -30, written as 30.
    const int minutes = std::abs(offsetMinutes - h * 60);
    const QString sign = h < 0 ? QStringLiteral("-") : QStringLiteral("+");
    return sign +
            QStringLiteral("%1%2").arg(std::abs(h), 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

} // namespace vel::DateTimeUtils
