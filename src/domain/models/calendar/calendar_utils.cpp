#include "domain/models/calendar/calendar_utils.h"

#include <algorithm>
#include <limits>

namespace vel {

namespace {

constexpr qint64 kDayMs = 86400000;

std::optional<qint64> seriesValue(const RepeatInfo &series, const char *key) {
    const auto it = series.constFind(QLatin1String(key));
    return it == series.cend() ? std::nullopt : *it;
}

QDateTime at(const QDate &day, const QTime &time) { return QDateTime(day, time, Qt::UTC); }

QDate clampedDay(int year, int month, int day) {
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

// The W-th (1..4) or last (5) weekday K of the month of `first` (any day of that month).
QDate weekdayOfMonth(QDate first, int weekday, int week) {
    QDate d(first.year(), first.month(), 1);
    while (d.dayOfWeek() != weekday) d = d.addDays(1);
    if (week >= 1 && week <= 4) return d.addDays(7 * (week - 1));
    while (d.addDays(7).month() == d.month()) d = d.addDays(7);
    return d;
}

} // namespace

CalendarUtils::Range CalendarUtils::getTaskActualDate(const TaskElement &task, const std::optional<QString> &login) {
    if (!login) return {task.termBegin, task.termEnd};
    if (task.termBegin == emptyTaskBegin() && task.termEnd == emptyTaskEnd() && task.customerEmail != *login)
        return {task.customerTermBegin, task.customerTermEnd};
    if (task.termBeginRepeat && task.termEndRepeat) return {*task.termBeginRepeat, *task.termEndRepeat};
    return {task.termBegin, task.termEnd};
}

bool CalendarUtils::areDatesValid(const QDateTime &begin, const QDateTime &end) {
    const int yb = begin.date().year(), ye = end.date().year();
    if (yb < 1900 || yb > 2100 || ye < 1900 || ye > 2100) return false;
    const qint64 days = (end.toMSecsSinceEpoch() - begin.toMSecsSinceEpoch()) / kDayMs;
    return days >= 0 && days <= 3650;
}

bool CalendarUtils::checkRange(const QDateTime &begin, const QDateTime &end) {
    if (begin.date() != end.date()) return true;
    const QTime b = begin.time(), e = end.time();
    return b.hour() == 0 && b.minute() == 0 && b.second() == 0 && e.hour() == 23 && e.minute() == 59 &&
            e.second() == 59;
}

bool CalendarUtils::isTaskRelevant(const TaskElement &task, const QDateTime &day, const std::optional<QString> &login) {
    const auto [begin, end] = getTaskActualDate(task, login);
    if (!areDatesValid(begin, end)) return false;
    return begin.date() <= day.date() && day.date() <= end.date();
}

int CalendarUtils::compareByActualDate(const TaskElement &a, const TaskElement &b,
                                       const std::optional<QString> &login) {
    const auto [ab, ae] = getTaskActualDate(a, login);
    const auto [bb, be] = getTaskActualDate(b, login);
    if (ab != bb) return ab < bb ? -1 : 1;
    if (ae != be) return ae < be ? -1 : 1;
    if (a.orderNew != b.orderNew) return a.orderNew < b.orderNew ? -1 : 1;
    return 0;
}

std::pair<QList<TaskElement>, QList<TaskElement>>
CalendarUtils::getTaskListForDay(const QList<TaskElement> &tasks, const QDateTime &day,
                                 const std::optional<QString> &login) {
    QList<TaskElement> whole, timed;
    for (const TaskElement &t : tasks) {
        if (!isTaskRelevant(t, day, login)) continue;
        const auto [b, e] = getTaskActualDate(t, login);
        (checkRange(b, e) ? whole : timed).push_back(t);
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [&](const TaskElement &a, const TaskElement &b) { return compareByActualDate(a, b, login) < 0; });
    return {whole, timed};
}

std::pair<QList<TaskElement>, QList<TaskElement>>
CalendarUtils::getTaskListForWeekNew(const QList<TaskElement> &tasks, const QDateTime &rangeEnd,
                                     const QDateTime &rangeStart, const std::optional<QString> &login) {
    // The timed tasks in the order of compareByActualDate, with each task's dates read once and
    // the tasks copied once: a week of a full account holds hundreds of them.
    struct Timed {
        qint64 begin, end;
        double order;
        qsizetype index;
    };
    // An invalid date-time sorts before every valid one and equals another invalid one.
    const auto key = [](const QDateTime &d) {
        return d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    QList<TaskElement> whole;
    std::vector<Timed> timedAt;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskElement &t = tasks[i];
        const auto [b, e] = getTaskActualDate(t, login);
        if (e < rangeStart || b > rangeEnd) continue;
        if (checkRange(b, e)) whole.push_back(t);
        else timedAt.push_back({key(b), key(e), t.orderNew, i});
    }
    std::stable_sort(timedAt.begin(), timedAt.end(), [](const Timed &a, const Timed &b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        if (a.end != b.end) return a.end < b.end;
        return a.order < b.order;
    });
    QList<TaskElement> timed;
    timed.reserve(qsizetype(timedAt.size()));
    for (const Timed &t : timedAt) timed.push_back(tasks[t.index]);
    return {whole, timed};
}

QList<TaskElement> CalendarUtils::getTaskListForWeek(const QList<TaskElement> &tasks, const QDateTime &rangeEnd,
                                                     const QDateTime &rangeStart, const std::optional<QString> &login) {
    return getTaskListForWeekNew(tasks, rangeEnd, rangeStart, login).first;
}

bool CalendarUtils::getTaskForMonth(const TaskElement &task, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                                    const std::optional<QString> &login) {
    const auto [b, e] = getTaskActualDate(task, login);
    if (!areDatesValid(b, e) || (e.toMSecsSinceEpoch() - b.toMSecsSinceEpoch()) / kDayMs > 400) return false;
    if (b.date() == e.date()) return (b > rangeStart && e < rangeEnd) || b.date() == rangeStart.date();
    return !(e < rangeStart) && !(b > rangeEnd);
}

QList<QDateTime> CalendarUtils::getRepeatedDatesForRange(const TaskElement &task, const QDateTime &rangeStart,
                                                         const QDateTime &rangeEnd) {
    if (!task.repeatInfo || task.repeatInfo->isEmpty()) return {};
    QDateTime start;
    if (task.termBegin == emptyTaskBegin() && task.customerTermBegin != emptyTaskBegin())
        start = task.customerTermBegin;
    else if (task.termBegin != emptyTaskBegin()) start = task.termBegin;
    else return {};
    return generateRepeatedDates(*task.repeatInfo, start, rangeStart, rangeEnd);
}

QList<QDateTime> CalendarUtils::generateRepeatedDates(const RepeatInfo &series, const QDateTime &seriesStart,
                                                      const QDateTime &rangeStart, const QDateTime &rangeEnd) {
    return expandSeries(series, seriesStart, rangeStart, rangeEnd, true);
}

QList<QDateTime> CalendarUtils::generateRepeatedDatesStepped(const RepeatInfo &series, const QDateTime &seriesStart,
                                                             const QDateTime &rangeStart, const QDateTime &rangeEnd) {
    return expandSeries(series, seriesStart, rangeStart, rangeEnd, false);
}

QList<QDateTime> CalendarUtils::expandSeries(const RepeatInfo &series, const QDateTime &seriesStart,
                                             const QDateTime &rangeStart, const QDateTime &rangeEnd, bool fromNear) {
    QList<QDateTime> out;
    const qint64 type = seriesValue(series, "seriesType").value_or(0);
    if (type == 0 || seriesStart == emptyTaskBegin()) return out;
    const qint64 A = wallClockMillis(rangeStart), B = wallClockMillis(rangeEnd), S = wallClockMillis(seriesStart);
    const QTime time = seriesStart.time();
    // The walk may begin at a later cursor of its own when every cursor it passes over, and every
    // date those offer, lies before the range start: the walk would have gone on past them (they
    // are before the range end too) and offered none of them. The cursors then are the series
    // start moved by whole days, months or years, which holds for wall-clock carriers (UTC); a
    // distant series costs a few steps instead of one per day since its start.
    const bool near = fromNear && seriesStart.timeSpec() == Qt::UTC && seriesStart.isValid() && rangeStart.isValid() &&
            rangeEnd.isValid() && A <= B;
    // Steps no longer than this are skipped over; longer ones reach the range in a few turns.
    constexpr qint64 kLongestSkippedStep = 100000;
    const auto monthIndex = [](const QDate &d) { return qint64(d.year()) * 12 + d.month() - 1; };
    const QDate rangeFirstDay = rangeStart.date();
    // The first month of the range (a date offered in an earlier month lies before its start).
    const qint64 rangeMonth = monthIndex(rangeFirstDay);
    // A wall time the clocks skip that night is the one after the jump, as the task's own next
    // occurrence is (02:30 on the spring night is 03:30).
    auto offer = [&](const QDateTime &candidate) {
        const qint64 ms = wallClockMillis(candidate);
        if (ms >= A && ms > S) out.push_back(candidate.timeSpec() == Qt::UTC ? existingWallTime(candidate) : candidate);
    };
    auto inRange = [&](const QDateTime &cursor) { return wallClockMillis(cursor) <= B; };

    if (type == 1) {
        const qint64 n = seriesValue(series, "seriesAfterCount").value_or(0);
        if (n < 1) return out;
        QDateTime cursor = seriesStart;
        // The k-th turn offers the start plus (k + 1) * n days: the turns before the first that
        // offers a date on or after the range start are passed over.
        if (near && n <= kLongestSkippedStep && A > S) {
            const qint64 step = n * kDayMs;
            const qint64 turns = (A - S + step - 1) / step - 1;
            if (turns > 0) cursor = seriesStart.addDays(turns * n);
        }
        while (inRange(cursor)) {
            cursor = cursor.addDays(n);
            offer(cursor);
        }
        return out;
    }
    if (type == 2) {
        const qint64 n = seriesValue(series, "seriesWeekCount").value_or(1);
        static const char *keys[] = {"seriesWeekMon", "seriesWeekTue", "seriesWeekWed", "seriesWeekThu",
                                     "seriesWeekFri", "seriesWeekSat", "seriesWeekSun"};
        bool chosen[8] = {};
        bool any = false;
        for (int d = 1; d <= 7; ++d) any |= chosen[d] = seriesValue(series, keys[d - 1]).value_or(0) == 1;
        if (n < 1 || !any) return out;
        QDateTime cursor = seriesStart;
        // The walk goes through the week of the start, then every n-th week from its Monday: the
        // j-th of those begins j * n weeks after the start's Monday. It may begin on the last such
        // Monday that is not after the range start.
        if (near && n <= kLongestSkippedStep) {
            const int back = seriesStart.date().dayOfWeek() - 1;
            const qint64 monday = S - back * kDayMs;
            const qint64 weeks = A > monday ? (A - monday) / (7 * n * kDayMs) : 0;
            if (weeks >= 1) cursor = seriesStart.addDays(7 * n * weeks - back);
        }
        while (inRange(cursor)) {
            if (chosen[cursor.date().dayOfWeek()]) offer(cursor);
            cursor = cursor.addDays(1);
            if (cursor.date().dayOfWeek() == 1) cursor = cursor.addDays(7 * (n - 1));
        }
        return out;
    }
    // The turns of a walk over months, from `first` in steps of `step` months, that offer dates in
    // a month before the range's first: passed over (each date lies in its cursor's month).
    const auto monthsPassed = [&](const QDate &first, qint64 step) -> qint64 {
        if (!near || step > kLongestSkippedStep) return 0;
        const qint64 behind = rangeMonth - monthIndex(first);
        return behind > 0 ? (behind + step - 1) / step : 0;
    };
    if (type == 3) {
        const qint64 monthType = seriesValue(series, "seriesMonthType").value_or(0);
        const auto count = seriesValue(series, "seriesMonthCount");
        if (monthType == 1) {
            const auto day = seriesValue(series, "seriesMonthDay");
            if (!count || *count < 1 || !day || *day < 1 || *day > 31) return out;
            QDate cursor(seriesStart.date().year(), seriesStart.date().month(), 1);
            if (const qint64 turns = monthsPassed(cursor, *count)) cursor = cursor.addMonths(int(turns * *count));
            for (; inRange(at(cursor, time)); cursor = cursor.addMonths(int(*count)))
                offer(at(clampedDay(cursor.year(), cursor.month(), int(*day)), time));
            return out;
        }
        if (monthType == 2) {
            const auto weekType = seriesValue(series, "seriesMonthWeekType");
            const auto weekday = seriesValue(series, "seriesMonthDayOfWeek");
            if (!weekType || !weekday || *weekday < 1 || *weekday > 7) return out;
            const int week = *weekType >= 1 && *weekType <= 5 ? int(*weekType) : 1;
            // Every N months like the rule on a day of the month (1 when the interval is unset).
            const int step = count && *count >= 1 ? int(*count) : 1;
            QDate first = seriesStart.date();
            while (first.dayOfWeek() != *weekday) first = first.addDays(1);
            QDate cursor(first.year(), first.month(), 1);
            if (const qint64 turns = monthsPassed(cursor, step)) cursor = cursor.addMonths(int(turns * step));
            for (; inRange(at(cursor, time)); cursor = cursor.addMonths(step))
                offer(at(weekdayOfMonth(cursor, int(*weekday), week), time));
        }
        return out;
    }
    if (type == 4) {
        const qint64 yearType = seriesValue(series, "seriesYearType").value_or(0);
        const auto month = seriesValue(series, "seriesYearMonth");
        if (!month || *month < 1 || *month > 12) return out;
        // The first year whose month of the rule is not before the range's first month: the
        // years before it offer dates before the range.
        const int startYear = seriesStart.date().year();
        int fromYear = startYear;
        if (near) {
            const int year = rangeFirstDay.year() + (int(*month) < rangeFirstDay.month() ? 1 : 0);
            fromYear = std::max(startYear, year);
        }
        if (yearType == 1) {
            const auto day = seriesValue(series, "seriesYearMonthDay");
            if (!day || *day < 1 || *day > 31) return out;
            for (QDate cursor(fromYear, int(*month), 1); inRange(at(cursor, time));
                 cursor = QDate(cursor.year() + 1, int(*month), 1))
                offer(at(clampedDay(cursor.year(), int(*month), int(*day)), time));
            return out;
        }
        if (yearType == 2) {
            const auto weekday = seriesValue(series, "seriesYearDayOfWeek");
            const auto weekType = seriesValue(series, "seriesYearWeekType");
            if (!weekday || *weekday < 1 || *weekday > 7 || !weekType || *weekType < 1 || *weekType > 5) return out;
            // After the first turn the cursor stands on the 1st of January of each year.
            for (QDate cursor = fromYear == startYear ? QDate(startYear, int(*month), 1) : QDate(fromYear, 1, 1);
                 inRange(at(cursor, time)); cursor = QDate(cursor.year() + 1, 1, 1)) {
                const QDate inMonth(cursor.year(), int(*month), 1);
                offer(at(weekdayOfMonth(inMonth, int(*weekday), int(*weekType)), time));
            }
        }
        return out;
    }
    return out;
}

namespace calendar_dates {

QDateTime firstDayOfWeek(const QDateTime &date) {
    return QDateTime(date.date().addDays(1 - date.date().dayOfWeek()), QTime(0, 0), Qt::UTC);
}

QList<QDateTime> datesOfWeek(const QDateTime &date) {
    QList<QDateTime> out;
    const QDateTime monday = firstDayOfWeek(date);
    for (int i = 0; i < 7; ++i) out << monday.addDays(i);
    return out;
}

QList<QDateTime> datesOfMonths(const QDateTime &date) {
    QList<QDateTime> out;
    const QDate first(date.date().year(), date.date().month(), 1);
    for (int day : {1, 8, 15, 22, 29, 36}) out << datesOfWeek(QDateTime(first.addDays(day - 1), QTime(0, 0), Qt::UTC));
    return out;
}

bool compareWithoutTime(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }

int getMonthDifference(const QDateTime &a, const QDateTime &b) {
    const int ma = a.date().year() * 12 + a.date().month();
    const int mb = b.date().year() * 12 + b.date().month();
    return std::abs(ma - mb) + 1;
}

} // namespace calendar_dates

} // namespace vel
