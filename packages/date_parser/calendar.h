// Calendar arithmetic over local date-times.
//
// A CalendarValue is one instant seen through the wall-clock fields of a time zone. Its arithmetic
// is deliberately not QDate's: a day is added as 86 400 s (so a daylight-saving change moves the
// wall clock), months and years are added by calendar with an overflowing day rolling into the
// following month (31 January + 1 month = 3 March), and building from out-of-range fields
// normalises forward (32 January = 1 February). A wall-clock time that falls into a daylight-saving
// gap is read with the offset in force before the gap (02:30 in a 02:00-03:00 gap becomes 03:30);
// an ambiguous wall-clock time is read as the earlier of its two instants.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>

namespace date_parser {

// The zone whose wall clock the parser reads: the system zone, a fixed UTC offset or a named zone.
class TimeZone {
public:
    TimeZone(); // the system zone
    explicit TimeZone(const QTimeZone &zone);
    static TimeZone system();
    static TimeZone fixedOffset(int offsetSeconds);
    static TimeZone fromQDateTime(const QDateTime &dateTime); // its zone; local time for UTC/local

    // Seconds east of UTC in force at the given instant.
    int offsetSecondsAt(qint64 utcMs) const;
    QTimeZone qTimeZone() const;
    bool operator==(const TimeZone &other) const;

private:
    struct Data;
    std::shared_ptr<const Data> _d;
};

class CalendarValue {
public:
    CalendarValue(); // the epoch in the system zone
    CalendarValue(qint64 utcMs, TimeZone zone);

    static CalendarValue fromQDateTime(const QDateTime &dateTime, TimeZone zone);
    static CalendarValue now(TimeZone zone = TimeZone::system());
    // Builds from wall-clock fields, normalising out-of-range values forward.
    static CalendarValue fromFields(TimeZone zone, qint64 year, qint64 month, qint64 day, qint64 hour = 0,
                                    qint64 minute = 0, qint64 second = 0, qint64 millisecond = 0);

    int year() const { return _year; }
    int month() const { return _month; }
    int day() const { return _day; }
    int weekday() const { return _weekday; } // Monday 1 to Sunday 7
    int hour() const { return _hour; }
    int minute() const { return _minute; }
    int second() const { return _second; }
    int millisecond() const { return _millisecond; }
    qint64 toMSecsSinceEpoch() const { return _ms; }
    int offsetFromUtcSeconds() const { return _offsetSeconds; }
    const TimeZone &zone() const { return _zone; }

    CalendarValue addMSecs(qint64 ms) const;
    CalendarValue addSeconds(double seconds) const;
    CalendarValue addMinutes(double minutes) const;
    CalendarValue addHours(double hours) const;
    CalendarValue addDays(double days) const; // 24 h each
    CalendarValue addWeeks(double weeks) const;
    CalendarValue addMonths(qint64 months) const; // calendar months, overflow rolls on
    CalendarValue addYears(qint64 years) const;
    // Adds an amount of a time unit: "second", "minute", "hour", "d"/"day", "w"/"week",
    // "month", "quarter" (three months), "year". Unknown units change nothing.
    CalendarValue add(const QString &unit, double amount) const;

    CalendarValue withYear(qint64 year) const;
    CalendarValue withMonth(qint64 month) const;
    CalendarValue withDay(qint64 day) const;

    bool isBefore(const CalendarValue &other) const { return _ms < other._ms; }
    bool isAfter(const CalendarValue &other) const { return _ms > other._ms; }
    qint64 diffMs(const CalendarValue &other) const { return _ms - other._ms; }
    bool operator==(const CalendarValue &other) const { return _ms == other._ms; }

    QDateTime toQDateTime() const; // the instant, in the value's zone
    QDate date() const;            // the wall-clock date
    QString toIsoString() const;   // "2025-12-10T15:00:00.000+03:00"

private:
    void fillFields();

    qint64 _ms = 0;
    TimeZone _zone;
    int _offsetSeconds = 0;
    int _year = 1970, _month = 1, _day = 1, _weekday = 4;
    int _hour = 0, _minute = 0, _second = 0, _millisecond = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12) and back.
qint64 daysFromCivil(qint64 year, int month, int day);
void civilFromDays(qint64 days, qint64 &year, int &month, int &day);

} // namespace date_parser
