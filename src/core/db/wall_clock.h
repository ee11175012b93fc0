#pragma once

// WallClock: a local date and time of day as a person reads it on a clock, with no time zone.
//
// The database stores dates as "dd.MM.yyyy HH:mm:ss" texts of the user's wall clock, and beside
// some of them millisecond mirrors that read the same wall-clock fields as if they were UTC. A
// wall-clock value must never pass through the local zone when it is read or written: in a
// daylight-saving gap (02:30 on the night the clocks go forward) the local zone has no such
// instant and would refuse or shift it, and in an overlap it would pick one of two. WallClock
// keeps the fields as they are. Row models carry it as a QDateTime in UTC holding the same
// fields (toCarrier / fromCarrier), which is the one form every layer exchanges.
//
// Whole seconds only: the stored texts have no fractions.

#include "core/utils/clock/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace vel {

class WallClock {
public:
    WallClock() = default;
    WallClock(QDate date, QTime time) : _date(date), _time(QTime(time.hour(), time.minute(), time.second())) {}
    WallClock(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) : _date(y, mo, d), _time(h, mi, s) {}

    bool isValid() const { return _date.isValid() && _time.isValid(); }
    QDate date() const { return _date; }
    QTime time() const { return _time; }

    // "dd.MM.yyyy HH:mm:ss", exactly: two-digit fields, a four-digit year, one blank. Anything
    // else (other lengths, separators, out-of-range fields) gives none.
    static std::optional<WallClock> parse(QStringView text) {
        if (text.size() != 19 || text[2] != u'.' || text[5] != u'.' || text[10] != u' ' || text[13] != u':' ||
            text[16] != u':')
            return std::nullopt;
        int f[6];
        const int starts[6] = {0, 3, 6, 11, 14, 17};
        const int lengths[6] = {2, 2, 4, 2, 2, 2};
        for (int i = 0; i < 6; ++i) {
            int v = 0;
            for (int k = 0; k < lengths[i]; ++k) {
                const char16_t c = text[starts[i] + k].unicode();
                if (c < u'0' || c > u'9') return std::nullopt;
                v = v * 10 + (c - u'0');
            }
            f[i] = v;
        }
        const WallClock w(QDate(f[2], f[1], f[0]), QTime(f[3], f[4], f[5]));
        if (!QDate::isValid(f[2], f[1], f[0]) || !QTime::isValid(f[3], f[4], f[5])) return std::nullopt;
        return w;
    }
    // The stored text form; the empty text for an invalid value.
    // Written digit by digit for the years of four digits: a sort's answer converts tens of
    // thousands of tasks with several dates each, and the format string's way (a locale, a
    // calendar and their locks at every call) made most of that work. Other years take Qt's form.
    QString toText() const {
        if (!isValid()) return {};
        int y = 0, mo = 0, d = 0;
        _date.getDate(&y, &mo, &d);
        if (y < 1 || y > 9999)
            return _date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                    _time.toString(QStringLiteral("HH:mm:ss"));
        char16_t text[19];
        const auto two = [&text](int at, int v) {
            text[at] = char16_t(u'0' + v / 10);
            text[at + 1] = char16_t(u'0' + v % 10);
        };
        two(0, d);
        text[2] = u'.';
        two(3, mo);
        text[5] = u'.';
        two(6, y / 100);
        two(8, y % 100);
        text[10] = u' ';
        two(11, _time.hour());
        text[13] = u':';
        two(14, _time.minute());
        text[16] = u':';
        two(17, _time.second());
        return QString(reinterpret_cast<const QChar *>(text), 19);
    }

    // The millisecond mirror: the wall-clock fields read as UTC.
    qint64 millis() const { return toCarrier().toMSecsSinceEpoch(); }
    static WallClock fromMillis(qint64 ms) { return fromCarrier(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)); }

    // The carrier form of the row models: a QDateTime in UTC whose fields are the wall clock's.
    QDateTime toCarrier() const { return QDateTime(_date, _time, Qt::UTC); }
    // Takes the fields of any QDateTime as they stand (no conversion between zones).
    static WallClock fromCarrier(const QDateTime &dt) { return WallClock(dt.date(), dt.time()); }

    // The wall clock now, from the process clock (tests install a fake one).
    static WallClock now() { return fromCarrier(Clock::instance().now()); }

    friend bool operator==(const WallClock &, const WallClock &) = default;
    friend bool operator<(const WallClock &a, const WallClock &b) {
        return a._date != b._date ? a._date < b._date : a._time < b._time;
    }

private:
    QDate _date;
    QTime _time;
};

} // namespace vel
