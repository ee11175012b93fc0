/*
 * Turns a completed repeating task into its next occurrence, by date arithmetic and string work,
 * with nothing stored here. repeatTaskOf drives it: normalize repairs the series, nextOccurrence
 * steps from the task's begin to a date past yesterday, and the terms are then moved to that date.
 * nextOccurrence relies on normalize having run first, since it reads an empty key as 0. Dates are
 * wall-clock values carried as UTC, so adding days never meets a clock change; local time enters
 * through localInstant and existingWallTime.
 */
#include "data/services/tasks_service/task_repeat.h"

#include "core/errors/errors.h"

#include <QRegularExpression>
#include <QUuid>

namespace vel {

// The enum value is the index into the names, so their order must match the declaration of
// RepeatCompletionStatus.
QString repeatCompletionStatusName(RepeatCompletionStatus status) {
    static const char *names[] = {"created", "skippedDuplicate", "sourceMissing", "failed"};
    return QStringLiteral("RepeatCompletionStatus.") + QLatin1String(names[int(status)]);
}

namespace task_repeat {

namespace {

using Opt = std::optional<qint64>;

// An empty value counts as out of range, so one test catches both missing and invalid keys.
bool inRange(const Opt &v, qint64 lo, qint64 hi) { return v && *v >= lo && *v <= hi; }

QDate dateOf(const QDateTime &wall) { return wall.date(); }

// A day of a month, rolling into the next month when the day is beyond its end (as a calendar
// constructor does: 29 February of a common year is 1 March).
QDate rolledDate(int year, int month, int day) {
    while (month > 12) {
        month -= 12;
        ++year;
    }
    // Counting on from the 1st does the rolling: day 29 of February 2025 is 1 February plus 28
    // days, 1 March.
    return QDate(year, month, 1).addDays(day - 1);
}

QDate firstOfMonthAfter(const QDate &date, qint64 months) {
    const qint64 index = qint64(date.year()) * 12 + (date.month() - 1) + months;
    // The index counts months from zero, so the year carries by itself: December 2024 plus 1 gives
    // 24300, which is 2025 and month 0, January.
    return QDate(int(index / 12), int(index % 12) + 1, 1);
}

QDateTime midnight(const QDate &date) { return QDateTime(date, QTime(0, 0), Qt::UTC); }

// The day of the k-th (5: last) weekday w of the month that starts at `first`.
QDate weekdayOfMonth(const QDate &first, qint64 k, qint64 w) {
    // The weekday must be 1 (Monday) to 7, or this search never ends; normalize ensures it for the
    // keys of the chosen type.
    QDate d = first;
    while (d.dayOfWeek() != w) d = d.addDays(1);
    if (k == 5) {
        while (d.addDays(7).month() == first.month()) d = d.addDays(7);
        return d;
    }
    // The first match falls on day 7 at the latest, so the fourth is on day 28 at most and stays
    // inside the month.
    return d.addDays(7 * (k - 1));
}

// Monday comes first: the index is Qt's dayOfWeek() minus 1.
const char *kWeekdays[] = {"seriesWeekMon", "seriesWeekTue", "seriesWeekWed", "seriesWeekThu",
                           "seriesWeekFri", "seriesWeekSat", "seriesWeekSun"};

} // namespace

RepeatInfo normalize(const TaskElement &task, const QDateTime &now, QStringList *restored) {
    const RepeatInfo stored = task.repeatInfo.value_or(RepeatInfo{});
    RepeatInfo s = stored;
    QStringList changes;
    auto set = [&](const QString &key, const Opt &value) {
        if (s.value(key) != value || !s.contains(key)) changes << key;
        s[key] = value;
    };
    auto get = [&](const char *key) { return s.value(QLatin1String(key)); };
    auto put = [&](const char *key, const Opt &value) { set(QLatin1String(key), value); };

    // The limits count from the latest of these dates, so one full interval added to it still ends
    // before 1 September 275760.
    QDateTime latest = std::max({task.termBegin, task.termEnd, task.customerTermEnd, now});
    const QDate limitDate = dateOf(latest);
    const qint64 dayLimit = limitDate.daysTo(QDate(275760, 9, 1)) - 1;
    const qint64 monthLimit = qint64(275760 - limitDate.year()) * 12 + 9 - limitDate.month() - 1;
    const QDate begin = dateOf(task.termBegin);

    // Read before the type is repaired. A count stored under a missing or invalid type is not
    // trusted: type 0 with count 5 becomes type 1 with count 1.
    const bool typeWasDaily = get("seriesType") == Opt(1);
    if (!inRange(get("seriesType"), 1, 4)) put("seriesType", 1);
    const qint64 type = *get("seriesType");
    if (type == 1) {
        put("seriesAfterType", 1);
        if (!typeWasDaily) put("seriesAfterCount", 1);
        if (!inRange(get("seriesAfterCount"), 1, dayLimit)) put("seriesAfterCount", 1);
    } else if (type == 2) {
        put("seriesAfterType", 2);
        if (!inRange(get("seriesWeekCount"), 1, dayLimit / 7)) put("seriesWeekCount", 1);
        // With no weekday marked, the begin's own is taken: a begin on Wednesday sets
        // seriesWeekWed to 1 and the others to 0. A series without a day would leave
        // nextOccurrence nothing to find.
        bool any = false;
        for (const char *day : kWeekdays) any = any || get(day) == Opt(1);
        for (int i = 0; i < 7; ++i) {
            const bool on = any ? get(kWeekdays[i]) == Opt(1) : begin.dayOfWeek() == i + 1;
            if (get(kWeekdays[i]) != Opt(on ? 1 : 0)) put(kWeekdays[i], on ? 1 : 0);
        }
    } else if (type == 3) {
        if (!inRange(get("seriesMonthType"), 1, 2)) put("seriesMonthType", 1);
        if (!inRange(get("seriesMonthCount"), 1, monthLimit)) put("seriesMonthCount", 1);
        if (get("seriesMonthType") == Opt(1)) {
            if (!inRange(get("seriesMonthDay"), 1, 31)) put("seriesMonthDay", begin.day());
        } else {
            // Day 17 gives 16 / 7 + 1 = 3, the third such weekday; days 29 to 31 give 5, which
            // means the last.
            if (!inRange(get("seriesMonthWeekType"), 1, 5)) put("seriesMonthWeekType", (begin.day() - 1) / 7 + 1);
            if (!inRange(get("seriesMonthDayOfWeek"), 1, 7)) put("seriesMonthDayOfWeek", begin.dayOfWeek());
        }
    } else {
        if (!inRange(get("seriesYearType"), 1, 2)) put("seriesYearType", 1);
        if (!inRange(get("seriesYearMonth"), 1, 12)) put("seriesYearMonth", begin.month());
        if (get("seriesYearType") == Opt(1)) {
            // 2000 is a leap year, so 29 February is accepted. A day that does not fit replaces
            // the month too, so that the pair is a real date, the begin's.
            const int days = QDate(2000, int(*get("seriesYearMonth")), 1).daysInMonth();
            if (!inRange(get("seriesYearMonthDay"), 1, days)) {
                put("seriesYearMonth", begin.month());
                put("seriesYearMonthDay", begin.day());
            }
        } else {
            if (!inRange(get("seriesYearWeekType"), 1, 5)) put("seriesYearWeekType", (begin.day() - 1) / 7 + 1);
            if (!inRange(get("seriesYearDayOfWeek"), 1, 7)) put("seriesYearDayOfWeek", begin.dayOfWeek());
        }
    }
    // Keys of the other types are filled with 0 when empty, but a value they already hold is kept.
    for (const QString &key : repeatSeriesKeys())
        if (!s.value(key)) set(key, 0);
    if (restored) *restored = changes;
    return s;
}

QDateTime nextOccurrence(const TaskElement &task, const RepeatInfo &series, const QDateTime &now) {
    auto v = [&](const char *key) { return series.value(QLatin1String(key)).value_or(0); };
    const qint64 type = v("seriesType");
    // 23:59:59 of yesterday, the moment the result must lie after.
    const QDateTime R = midnight(now.date()).addSecs(-1);
    QDateTime C = task.termBegin;
    for (int step = 0; step < 10000; ++step) {
        QDateTime N;
        if (type == 1) {
            const qint64 D = std::max<qint64>(1, v("seriesAfterCount"));
            const qint64 gap = C.date().daysTo(R.date());
            // Jumps over whole intervals but stops short of yesterday, keeping the rhythm. With D
            // = 3 and a gap of 10 days the skip is 9, so N is C plus 12.
            const qint64 skip = gap > D ? D * ((gap - 1) / D) : 0;
            N = C.addDays(D + skip);
        } else if (type == 2) {
            const qint64 W = std::max<qint64>(1, v("seriesWeekCount"));
            const QDate mondayC = C.date().addDays(1 - C.date().dayOfWeek());
            const QDate mondayR = R.date().addDays(1 - R.date().dayOfWeek());
            const qint64 gap = mondayC.daysTo(mondayR) / 7;
            // The same jump in whole cycles of W weeks: W = 2 and a gap of 5 weeks move C on by 4
            // weeks, so the active weeks stay the same.
            const QDateTime Cp = gap > W ? C.addDays(7 * W * ((gap - 1) / W)) : C;
            auto on = [&](const QDate &d) { return v(kWeekdays[d.dayOfWeek() - 1]) == 1; };
            for (int i = 1; i <= 6 && !N.isValid(); ++i) {
                const QDateTime d = Cp.addDays(i);
                // Monday starts another week, which may be one the series leaves out.
                if (d.date().dayOfWeek() == 1) break;
                if (on(d.date())) N = d;
            }
            if (!N.isValid()) {
                // Goes to the Monday of the next active week. For Monday and Thursday every 2
                // weeks, a Thursday is followed by the Monday 11 days later.
                QDateTime later = Cp.addDays(7 * W);
                later = later.addDays(1 - later.date().dayOfWeek());
                for (int i = 0; i < 7 && !N.isValid(); ++i)
                    if (on(later.addDays(i).date())) N = later.addDays(i);
                if (!N.isValid()) throw StateError(QStringLiteral("Не найден день недели для повтора"));
            }
        } else if (type == 3) {
            const qint64 M = std::max<qint64>(1, v("seriesMonthCount"));
            if (v("seriesMonthType") == 2) {
                N = midnight(weekdayOfMonth(firstOfMonthAfter(C.date(), M), v("seriesMonthWeekType"),
                                            v("seriesMonthDayOfWeek")));
            } else {
                const qint64 d = v("seriesMonthDay");
                // The day is cut to the current month's length, so a shortened date counts as this
                // month's occurrence. For day 31, 28 February 2025 leads to 31 March; uncut, 28 <
                // 31 would choose February again and N would not advance.
                const qint64 f = std::min<qint64>(d, C.date().daysInMonth());
                const QDate target = firstOfMonthAfter(C.date(), C.date().day() < f ? M - 1 : M);
                N = midnight(QDate(target.year(), target.month(), int(std::min<qint64>(d, target.daysInMonth()))));
            }
        } else {
            const int m = int(v("seriesYearMonth"));
            if (v("seriesYearType") == 2) {
                N = midnight(weekdayOfMonth(QDate(C.date().year() + 1, m, 1), v("seriesYearWeekType"),
                                            v("seriesYearDayOfWeek")));
            } else {
                const int d = int(v("seriesYearMonthDay"));
                const QDateTime Y = midnight(rolledDate(C.date().year(), m, d));
                // This year's date is used if still ahead of C, otherwise next year's. The weekday
                // form above always takes the next year.
                N = C < Y ? Y : midnight(rolledDate(C.date().year() + 1, m, d));
            }
        }
        if (!(N > C)) throw StateError(QStringLiteral("Дата повтора не продвинулась вперёд"));
        // The occurrence lies after the last second of yesterday: one on that very second would
        // be overdue the moment it is stored.
        if (N > R) return N;
        // A missed occurrence is passed over, and the next step counts from it.
        C = N;
    }
    throw StateError(QStringLiteral("Не удалось вычислить следующую дату повтора за ограниченное число шагов"));
}

QDateTime shiftLikeLocal(const QDateTime &end, const QDateTime &from, const QDateTime &to) {
    // Real instants keep the elapsed length: a term from 22:00 to 06:00, moved to a night when the
    // clocks jump an hour forward, ends at 07:00.
    const QDateTime e = localInstant(end), f = localInstant(from), t = localInstant(to);
    if (!e.isValid() || !f.isValid() || !t.isValid()) return {};
    return toWallClock(e.addSecs(f.secsTo(t)));
}

bool movedOverGap(const QDateTime &begin, const QTime &seriesTime) {
    if (!begin.isValid() || !seriesTime.isValid() || begin.time() == seriesTime) return false;
    // Repeats the move that repeatTaskOf makes and compares: with 02:00 to 03:00 skipped, a series
    // time of 02:30 matches a begin of 03:30.
    const QDateTime asSet(begin.date(), seriesTime, Qt::UTC);
    return existingWallTime(asSet) == begin;
}

TaskElement repeatTaskOf(const TaskElement &task, const QDateTime &now, std::optional<QTime> seriesTime) {
    TaskElement out = task;
    const RepeatInfo series = normalize(task, now);
    const QDateTime N = nextOccurrence(task, series, now);
    // On the night the clocks jump forward, a time of day inside the skipped hour does not exist:
    // the occurrence begins as far after the jump as it would have after the gap's start. The
    // occurrences after it are back at the series' own time.
    const QTime timeOfDay = seriesTime && seriesTime->isValid() ? *seriesTime : task.termBegin.time();
    // Just the date of N is used, as monthly and yearly steps return midnight.
    const QDateTime begin = existingWallTime(QDateTime(N.date(), timeOfDay, Qt::UTC));
    out.termBegin = out.customerTermBegin = begin;
    // An end of "no end" stays so: it is a mark, not a date that moves with the series.
    const auto shifted = [&](const QDateTime &end) {
        return end == emptyTaskEnd() ? end : shiftLikeLocal(end, task.termBegin, begin);
    };
    out.termEnd = shifted(task.termEnd);
    out.customerTermEnd = shifted(task.customerTermEnd);
    // shiftLikeLocal reports bad input as an invalid date, which is stopped here before it reaches
    // a task.
    for (const QDateTime *d : {&out.termBegin, &out.termEnd, &out.customerTermEnd})
        if (!d->isValid()) throw StateError(QStringLiteral("the next occurrence has no valid term"));
    out.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    out.status = 0;
    out.repeatInfo = series;
    out.termBeginRepeat.reset();
    out.termEndRepeat.reset();
    out.subElements.clear();
    return out;
}

QString clearCheckListForRepeat(const QString &checkList) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    const QStringList lines = checkList.split(lineBreak);
    QStringList items;
    // Items take three lines: state, text, blank. The texts are therefore at 1, 4, 7 and so on,
    // and each is written back with state 0.
    for (qsizetype i = 1; i < lines.size(); i += 3)
        if (!lines[i].trimmed().isEmpty()) items << QStringLiteral("0\r\n") + lines[i];
    return items.join(QStringLiteral("\r\n\r\n"));
}

} // namespace task_repeat
} // namespace vel
