/*
 * Turns UTC milliseconds into the wall-clock fields of a zone and back. A CalendarValue keeps its
 * instant and zone, and its constructor derives the fields from them through fillFields. Steps of
 * a day or less, and weeks, move the instant directly; months, years and the with... methods go
 * back through fromFields, which normalises the fields and chooses the UTC offset. Operations
 * return new values and leave the old one as it was, while copies of a TimeZone share one constant
 * Data.
 */
#include "date_parser/calendar.h"

#include <algorithm>
#include <cmath>

namespace date_parser {

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
// Instants are kept within +-8.64e15 ms of the epoch (about 273 000 years), so that no amount a
// text can state overflows the arithmetic.
constexpr qint64 kMaxMs = 8'640'000'000'000'000LL;
// Lies inside kMaxMs: 270 000 years are about 8.52e15 ms.
constexpr qint64 kMaxYear = 270'000;

// Takes a double so that a sum too large for qint64 is bounded before the cast. Whole milliseconds
// within the limit stay exact, being below 2^53 (about 9.007e15). NaN becomes the epoch.
qint64 clampMs(double ms) {
    if (std::isnan(ms)) return 0;
    if (ms > double(kMaxMs)) return kMaxMs;
    if (ms < -double(kMaxMs)) return -kMaxMs;
    return qint64(std::llround(ms));
}

// C++ division rounds toward zero; this rounds down, so that times before the epoch fall in the
// earlier day: -1 ms divided by a day gives -1, not 0.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
} // namespace

// Counts years from March, which puts the leap day at the end, in eras of 400 years (146 097
// days). For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135 080; 4 * 146
// 097 + 135 080 - 719 468 = 0.
qint64 daysFromCivil(qint64 y, int m, int d) {
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64 &year, int &month, int &day) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // The corrections take the leap days out of doe, so that dividing by 365 does not run into the
    // next year near a year's end.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0: January and February are 10 and 11, and belong to the next
    // civil year. The last line reads month, so month is set before year.
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// ---- TimeZone ----

struct TimeZone::Data {
    // When set, offsets come from fixedOffset without asking zone, which is still filled for
    // qTimeZone().
    bool fixed = false;
    int fixedOffset = 0;
    QTimeZone zone;
};

TimeZone::TimeZone() : _d(system()._d) {}

// An invalid zone falls back to the system zone.
TimeZone::TimeZone(const QTimeZone &zone) {
    auto d = std::make_shared<Data>();
    if (!zone.isValid()) {
        d->zone = QTimeZone::systemTimeZone();
    } else {
        d->zone = zone;
    }
    _d = d;
}

TimeZone TimeZone::system() {
    // Built once, at the first call. It needs the constructor that takes a QTimeZone: the default
    // one calls system() itself.
    static const TimeZone zone{QTimeZone::systemTimeZone()};
    return zone;
}

TimeZone TimeZone::fixedOffset(int offsetSeconds) {
    TimeZone z{QTimeZone::utc()};
    auto d = std::make_shared<Data>();
    d->fixed = true;
    d->fixedOffset = offsetSeconds;
    d->zone = QTimeZone(offsetSeconds);
    z._d = d;
    return z;
}

TimeZone TimeZone::fromQDateTime(const QDateTime &dateTime) {
    if (dateTime.timeSpec() == Qt::TimeZone) return TimeZone(dateTime.timeZone());
    return system();
}

int TimeZone::offsetSecondsAt(qint64 utcMs) const {
    if (_d->fixed) return _d->fixedOffset;
    return _d->zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
}

QTimeZone TimeZone::qTimeZone() const { return _d->zone; }

// A fixed offset never equals a named zone, even where both give the same offset.
bool TimeZone::operator==(const TimeZone &other) const {
    if (_d == other._d) return true;
    if (_d->fixed != other._d->fixed) return false;
    if (_d->fixed) return _d->fixedOffset == other._d->fixedOffset;
    return _d->zone == other._d->zone;
}

// ---- CalendarValue ----

CalendarValue::CalendarValue() : CalendarValue(0, TimeZone::system()) {}

CalendarValue::CalendarValue(qint64 utcMs, TimeZone zone)
    : _ms(std::clamp(utcMs, -kMaxMs, kMaxMs)), _zone(std::move(zone)) {
    fillFields();
}

CalendarValue CalendarValue::fromQDateTime(const QDateTime &dateTime, TimeZone zone) {
    return CalendarValue(dateTime.toMSecsSinceEpoch(), std::move(zone));
}

CalendarValue CalendarValue::now(TimeZone zone) {
    return CalendarValue(QDateTime::currentMSecsSinceEpoch(), std::move(zone));
}

void CalendarValue::fillFields() {
    _offsetSeconds = _zone.offsetSecondsAt(_ms);
    const qint64 local = _ms + qint64(_offsetSeconds) * 1000;
    // Rounding down keeps msOfDay from 0 to 86 399 999. At -1 ms in UTC, days is -1 and the time
    // 23:59:59.999 on 31 December 1969.
    const qint64 days = floorDiv(local, kMsPerDay);
    qint64 msOfDay = local - days * kMsPerDay;
    qint64 y = 0;
    civilFromDays(days, y, _month, _day);
    _year = int(y);
    _hour = int(msOfDay / 3'600'000);
    msOfDay %= 3'600'000;
    _minute = int(msOfDay / 60'000);
    msOfDay %= 60'000;
    _second = int(msOfDay / 1000);
    _millisecond = int(msOfDay % 1000);
    // 1970-01-01 was a Thursday (4).
    const qint64 wd = (days % 7 + 7 + 3) % 7; // 0 = Monday
    // Day 0 gives wd 3, so weekday 4; day -1 gives 2, a Wednesday. The added 7 keeps a negative
    // remainder from reaching the result.
    _weekday = int(wd) + 1;
}

CalendarValue CalendarValue::fromFields(TimeZone zone, qint64 year, qint64 month, qint64 day, qint64 hour,
                                        qint64 minute, qint64 second, qint64 millisecond) {
    // Months first (they change the year), then everything below a month as a plain count of ms.
    year = std::clamp<qint64>(year, -kMaxYear, kMaxYear);
    month = std::clamp<qint64>(month, -kMaxYear * 12, kMaxYear * 12);
    // Counted from 0 so that whole years divide out: month 14 of 2025 becomes February 2026, and
    // month 0 becomes December 2024.
    const qint64 m0 = month - 1;
    year += floorDiv(m0, 12);
    const int m = int(m0 - floorDiv(m0, 12) * 12) + 1;
    // The years carried over from the months can pass the limit again.
    year = std::clamp<qint64>(year, -kMaxYear, kMaxYear);
    // Days count on from the first of the month, so an overflowing day needs no month lengths. The
    // sum is a double, which a huge field cannot overflow before clampMs bounds it.
    const double localMs = double(daysFromCivil(year, m, 1)) * kMsPerDay + double(day - 1) * kMsPerDay +
            double(hour) * 3'600'000.0 + double(minute) * 60'000.0 + double(second) * 1000.0 + double(millisecond);
    const qint64 local = clampMs(localMs);
    // Read the wall clock with the offsets in force a day before and a day after: a valid reading
    // is one whose offset is the zone's offset at the resulting instant.
    const int before = zone.offsetSecondsAt(local - kMsPerDay);
    const int after = zone.offsetSecondsAt(local + kMsPerDay);
    std::optional<qint64> best;
    for (int off : {before, after}) {
        const qint64 instant = local - qint64(off) * 1000;
        // With a gap from +1 h to +2 h at 02:00, neither reading of 02:30 passes: +1 h gives 01:30
        // UTC, where +2 h already holds, and +2 h gives 00:30 UTC, where +1 h still does. In an
        // overlap both pass and the smaller instant is kept.
        if (zone.offsetSecondsAt(instant) == off) {
            if (!best || instant < *best) best = instant;
        }
    }
    // In a gap no reading is valid: use the offset in force before it.
    if (!best) best = local - qint64(before) * 1000;
    return CalendarValue(*best, std::move(zone));
}

CalendarValue CalendarValue::addMSecs(qint64 ms) const {
    return CalendarValue(clampMs(double(_ms) + double(ms)), _zone);
}
CalendarValue CalendarValue::addSeconds(double s) const {
    return CalendarValue(clampMs(double(_ms) + s * 1000.0), _zone);
}
CalendarValue CalendarValue::addMinutes(double m) const {
    return CalendarValue(clampMs(double(_ms) + m * 60'000.0), _zone);
}
CalendarValue CalendarValue::addHours(double h) const {
    return CalendarValue(clampMs(double(_ms) + h * 3'600'000.0), _zone);
}
CalendarValue CalendarValue::addDays(double d) const {
    return CalendarValue(clampMs(double(_ms) + d * double(kMsPerDay)), _zone);
}
CalendarValue CalendarValue::addWeeks(double w) const { return addDays(w * 7.0); }

CalendarValue CalendarValue::addMonths(qint64 months) const {
    // Bounded first, as the sum with the month below could overflow.
    months = std::clamp<qint64>(months, -kMaxYear * 24, kMaxYear * 24);
    return fromFields(_zone, _year, qint64(_month) + months, _day, _hour, _minute, _second, _millisecond);
}

// 29 February 2024 plus one year asks for 29 February 2025 and so gives 1 March 2025.
CalendarValue CalendarValue::addYears(qint64 years) const {
    years = std::clamp<qint64>(years, -kMaxYear * 2, kMaxYear * 2);
    return fromFields(_zone, qint64(_year) + years, _month, _day, _hour, _minute, _second, _millisecond);
}

CalendarValue CalendarValue::add(const QString &unit, double amount) const {
    // clampMs would turn NaN into the epoch and an infinity into a limit; here both leave the
    // value unchanged.
    if (std::isnan(amount) || std::isinf(amount)) return *this;
    // Keeps the casts to qint64 below within range.
    amount = std::clamp(amount, -1e12, 1e12);
    if (unit == QLatin1String("second")) return addSeconds(amount);
    if (unit == QLatin1String("minute")) return addMinutes(amount);
    if (unit == QLatin1String("hour")) return addHours(amount);
    if (unit == QLatin1String("d") || unit == QLatin1String("day")) return addDays(amount);
    if (unit == QLatin1String("w") || unit == QLatin1String("week")) return addWeeks(amount);
    // A fractional amount of months or years: the whole part by calendar, the rest as months
    // (of a year) or as 30-day parts (of a month), so "half a year" is six months.
    if (unit == QLatin1String("year")) {
        // trunc gives both parts the sign of the amount: 1.5 years is 1 year and 6 months, -1.5 is
        // -1 year and -6 months.
        const double whole = std::trunc(amount);
        const qint64 extraMonths = std::llround((amount - whole) * 12.0);
        return addYears(qint64(whole)).addMonths(extraMonths);
    }
    // Half a quarter is thus 1.5 months: one calendar month and 15 days.
    if (unit == QLatin1String("quarter")) return add(QStringLiteral("month"), amount * 3.0);
    if (unit == QLatin1String("month")) {
        const double whole = std::trunc(amount);
        const double rest = amount - whole;
        // The calendar part goes first and the days are counted from its result. Rounding to whole
        // days adds multiples of 24 h.
        CalendarValue v = addMonths(qint64(whole));
        return rest != 0.0 ? v.addDays(std::round(rest * 30.0)) : v;
    }
    return *this;
}

CalendarValue CalendarValue::withYear(qint64 year) const {
    return fromFields(_zone, year, _month, _day, _hour, _minute, _second, _millisecond);
}
// The day is kept and may roll on: 31 January with month 2 becomes 3 March, or 2 March in a leap
// year.
CalendarValue CalendarValue::withMonth(qint64 month) const {
    return fromFields(_zone, _year, month, _day, _hour, _minute, _second, _millisecond);
}
CalendarValue CalendarValue::withDay(qint64 day) const {
    return fromFields(_zone, _year, _month, day, _hour, _minute, _second, _millisecond);
}

QDateTime CalendarValue::toQDateTime() const { return QDateTime::fromMSecsSinceEpoch(_ms, _zone.qTimeZone()); }

QDate CalendarValue::date() const { return QDate(_year, _month, _day); }

QString CalendarValue::toIsoString() const {
    // The offset is written in whole minutes. Its sign is split off first so that hours and
    // minutes both divide a positive number: -5400 s is -90 minutes, written -01:30.
    const int off = _offsetSeconds / 60;
    const QChar sign = off < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int a = std::abs(off);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7%8%9:%10")
            .arg(_year, 4, 10, QLatin1Char('0'))
            .arg(_month, 2, 10, QLatin1Char('0'))
            .arg(_day, 2, 10, QLatin1Char('0'))
            .arg(_hour, 2, 10, QLatin1Char('0'))
            .arg(_minute, 2, 10, QLatin1Char('0'))
            .arg(_second, 2, 10, QLatin1Char('0'))
            .arg(_millisecond, 3, 10, QLatin1Char('0'))
            .arg(sign)
            .arg(a / 60, 2, 10, QLatin1Char('0'))
            .arg(a % 60, 2, 10, QLatin1Char('0'));
}

} // namespace date_parser
