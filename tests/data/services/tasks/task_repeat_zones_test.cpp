// Repeats and postponing in zones with and without daylight-saving time: a date in the hour the
// clocks skip, a term across the change, the "no end" mark, and the occurrence that must not
// land on yesterday's last second.

#include "task_db_fixture.h"

#include "data/repository/database/models/model_support.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_repeat.h"
#include "data/services/tasks_service/task_row_reader.h"
#include "support/scoped_tz.h"

using namespace vel;
using namespace vel::test;

namespace task_repeat_zones_test {

// A zone and the spring day its clocks jump (by `gapHours`, at 02:00); UTC has no jump, and takes
// Berlin's day so the same cases run there.
struct Zone {
    // Time zone name handed to ScopedTz and used in the failure messages.
    const char *tz;
    QDate springDay;
    // Expected times are written as hour + gapHours, so with 0 they fall back to the unshifted
    // time.
    int gapHours;
};
// The two jumping zones change on different Sundays in 2026, so the cases take the day from the
// table and don't fix it.
const Zone kZones[] = {
        {"UTC", QDate(2026, 3, 29), 0},
        {"Europe/Berlin", QDate(2026, 3, 29), 1},
        {"America/New_York", QDate(2026, 3, 8), 1},
};

// Wall-clock time labelled as UTC, the form in which the terms are compared here. The label lets
// 02:30 on the jump night be written down at all; a local QDateTime could not hold that time.
QDateTime on(const QDate &d, int h, int mi = 0, int s = 0) { return QDateTime(d, QTime(h, mi, s), Qt::UTC); }

// A series repeating every day, with the customer's term equal to the performer's so that both can
// be checked against one expected value.
TaskElement daily(const QDateTime &begin, const QDateTime &end) {
    TaskElement t;
    t.uid = QStringLiteral("SRC");
    t.termBegin = t.customerTermBegin = begin;
    t.termEnd = t.customerTermEnd = end;
    t.repeatInfo = RepeatInfo{{"seriesType", 1}, {"seriesAfterType", 1}, {"seriesAfterCount", 1}};
    t.isRepeated = true;
    return t;
}

TEST(TaskRepeatZones, TheEndKeepsTheElapsedTimeAlsoInTheSkippedHour) {
    for (const Zone &z : kZones) {
        // Has to be in force before any call that converts local time, and lasts for one round of
        // the loop.
        ScopedTz tz(z.tz);
        const QDate d = z.springDay;
        struct Case {
            const char *what;
            QDateTime begin, end, today, nextBegin, nextEnd;
        };
        // The term across the change shows the arithmetic: 22:00 to 04:00 over the jump lasts 5
        // hours, not 6, so the next one, starting at 22:00, ends at 03:00. In UTC it is 6 hours
        // and ends at 04:00. A begin at 02:30 with a half-hour term becomes 03:30 to 04:00 on the
        // jump night. The open end is a mark and not a date, so no length is computed from it.
        const Case cases[] = {
                // 02:30 does not exist that night: it is the instant of 03:30, one hour after 01:30.
                {"end in the skipped hour", on(d, 1, 30), on(d, 2, 30), on(d, 10), on(d.addDays(1), 1, 30),
                 on(d.addDays(1), 2, 30)},
                // The begin moves forward by the gap as the end does.
                {"begin in the skipped hour", on(d.addDays(-1), 2, 30), on(d.addDays(-1), 3), on(d.addDays(-1), 10),
                 on(d, 2 + z.gapHours, 30), on(d, 3 + z.gapHours)},
                {"term across the change", on(d.addDays(-1), 22), on(d, 4), on(d.addDays(-1), 10), on(d, 22),
                 on(d.addDays(1), 4 - z.gapHours)},
                {"the 'no end' mark stays", on(d.addDays(-1), 9), emptyTaskEnd(), on(d, 10), on(d, 9), emptyTaskEnd()},
                {"a series without dates keeps its open end", emptyTaskBegin(), emptyTaskEnd(), on(d, 10), on(d, 0),
                 emptyTaskEnd()},
        };
        for (const Case &c : cases) {
            // Only the date of `today` limits the next occurrence: with 10:00 as the time of
            // completion, a 09:00 occurrence on that same day is still accepted.
            const TaskElement next = task_repeat::repeatTaskOf(daily(c.begin, c.end), c.today);
            const std::string what = std::string(z.tz) + ": " + c.what;
            EXPECT_EQ(next.termBegin, c.nextBegin) << what;
            EXPECT_EQ(next.termEnd, c.nextEnd) << what;
            EXPECT_EQ(next.customerTermEnd, c.nextEnd) << what;
        }

        // Postponing computes its end the same way.
        EXPECT_EQ(task_repeat::shiftLikeLocal(on(d.addDays(-2), 2, 30), on(d.addDays(-2), 1, 30), on(d, 1, 30)),
                  on(d, 2 + z.gapHours, 30))
                << z.tz;
        // The arguments are the date to move, the old begin and the new begin. Above, 02:30 lies
        // an hour after 01:30, and an hour after 01:30 on the jump night is 03:30. An invalid date
        // to move gives an invalid result, not a made-up one.
        EXPECT_FALSE(task_repeat::shiftLikeLocal(QDateTime(), on(d, 1), on(d, 2)).isValid()) << z.tz;
    }
}

// The occurrence of a daily series whose time of day lies in the hour the clocks skip: completed
// on the day before, and expanded for the calendar around that night.
TEST(TaskRepeatZones, GapDayOccurrenceBeginsAfterTheJump) {
    for (const Zone &z : kZones) {
        ScopedTz tz(z.tz);
        const QDate d = z.springDay;
        struct Case {
            const char *what;
            QTime begin, end;
            QTime gapBegin, gapEnd; // on the spring day
        };
        // With a gap of one hour, 02:30 to 03:30 becomes 03:30 to 04:30, and 02:00 to 02:45
        // becomes 03:00 to 03:45, so the length is kept. A term that ends before 02:00 is left
        // alone.
        const Case cases[] = {
                {"an hour from 02:30", QTime(2, 30), QTime(3, 30), QTime(2 + z.gapHours, 30),
                 QTime(3 + z.gapHours, 30)},
                {"from the gap's first minute", QTime(2, 0), QTime(2, 45), QTime(2 + z.gapHours, 0),
                 QTime(2 + z.gapHours, 45)},
                {"before the gap", QTime(1, 0), QTime(1, 30), QTime(1, 0), QTime(1, 30)},
        };
        for (const Case &c : cases) {
            const std::string what = std::string(z.tz) + ": " + c.what;
            const TaskElement series =
                    daily(QDateTime(d.addDays(-1), c.begin, Qt::UTC), QDateTime(d.addDays(-1), c.end, Qt::UTC));
            // Completion on the day before.
            const TaskElement next = task_repeat::repeatTaskOf(series, on(d.addDays(-1), 10));
            EXPECT_EQ(next.termBegin, QDateTime(d, c.gapBegin, Qt::UTC)) << what;
            EXPECT_EQ(next.termEnd, QDateTime(d, c.gapEnd, Qt::UTC)) << what;
            EXPECT_EQ(next.customerTermBegin, next.termBegin) << what;

            // The calendar's expansion: the gap day moves, the days around it keep the series' time.
            TaskDb file;
            // A new database for each case, so the uid "SERIES" can be reused and the expansion
            // sees one series only.
            file.open();
            Task row = taskOf({.uid = "SERIES", .seriesType = 1});
            // The same term as in `series` above, so completion and calendar are tested on equal
            // input and must agree on the gap day.
            row.termBegin = row.termBeginCustomer = series.termBegin;
            row.termEnd = row.termEndCustomer = series.termEnd;
            row.seriesAfterType = 1;
            row.seriesAfterCount = 1;
            file.insert(row);
            TaskRowReader reader(file.db.database());
            // The window runs from midnight of the day before to the last millisecond of the day
            // after, three days in all.
            const QList<TaskElement> shown = getRepeatedTasks(
                    reader, on(d.addDays(-1), 0), on(d.addDays(2), 0).addMSecs(-1), kMe, on(d.addDays(-1), 10));
            // Keyed by the day the occurrence begins on. Elements without a repeat begin carry no
            // computed occurrence and are skipped.
            QMap<QDate, std::pair<QDateTime, QDateTime>> byDay;
            for (const TaskElement &e : shown)
                if (e.termBeginRepeat) byDay[e.termBeginRepeat->date()] = {*e.termBeginRepeat, *e.termEndRepeat};
            // Checked first because operator[] would quietly add an empty entry for a missing day.
            ASSERT_TRUE(byDay.contains(d)) << what;
            EXPECT_EQ(byDay[d].first, QDateTime(d, c.gapBegin, Qt::UTC)) << what;
            EXPECT_EQ(byDay[d].second, QDateTime(d, c.gapEnd, Qt::UTC)) << what;
            ASSERT_TRUE(byDay.contains(d.addDays(1))) << what;
            // The day after must start from the series' own time; the shift of the gap day may not
            // carry over.
            EXPECT_EQ(byDay[d.addDays(1)].first, QDateTime(d.addDays(1), c.begin, Qt::UTC)) << what;
        }
    }
}

TEST(TaskRepeatZones, NoOccurrenceOnYesterdaysLastSecond) {
    for (const Zone &z : kZones) {
        ScopedTz tz(z.tz);
        // Today is Saturday 10 January 2026: the last second of yesterday is Friday 23:59:59.
        const QDateTime today = on(QDate(2026, 1, 10), 8);
        // Stepping day by day from 8 January meets 9 January 23:59:59, one second before today
        // begins. That is already past, so the answer has to be 10 January.
        TaskElement d = daily(on(QDate(2026, 1, 8), 23, 59, 59), on(QDate(2026, 1, 9), 0, 59, 59));
        EXPECT_EQ(task_repeat::repeatTaskOf(d, today).termBegin, on(QDate(2026, 1, 10), 23, 59, 59)) << z.tz;

        TaskElement w = d;
        w.termBegin = w.customerTermBegin = on(QDate(2026, 1, 2), 23, 59, 59); // a Friday
        w.termEnd = w.customerTermEnd = on(QDate(2026, 1, 3), 0, 59, 59);
        // Weekly on Fridays: the step from 2 January gives 9 January 23:59:59, again yesterday, so
        // the next valid Friday is 16 January.
        w.repeatInfo = RepeatInfo{{"seriesType", 2}, {"seriesWeekCount", 1}, {"seriesWeekFri", 1}};
        EXPECT_EQ(task_repeat::repeatTaskOf(w, today).termBegin, on(QDate(2026, 1, 16), 23, 59, 59)) << z.tz;
    }
}

// The service over a real file, in one zone, with the clock on a given local time.
class ZonedTasks : public TaskServiceFixture {
protected:
    QString text(const QString &sqlText, const QString &uid) {
        return file.db.database().scalar(sqlText, {uid}).textOr(QStringLiteral("<null>"));
    }
    // The time is local, so call this after ScopedTz is set; otherwise the hour is resolved in the
    // wrong zone.
    void setNow(const QDate &d, int h) { now.clock.set(QDateTime(d, QTime(h, 0), Qt::LocalTime)); }
    // A daily task from 09:00 to 10:00 yesterday, stored as "SRC"; `change` edits the row first.
    TaskElement storedDaily(const QString &change = {}) {
        file.insert({{.uid = "SRC",
                      .begin = "04.03.2024 09:00:00",
                      .end = "04.03.2024 10:00:00",
                      .seriesType = 1,
                      .seriesAfterCount = 1}});
        // Runs before the task is read, so the returned element already carries the edit.
        if (!change.isEmpty()) file.exec(change);
        const auto stored = vel::test::waitFor(tasks().getTask(QStringLiteral("SRC"), kMe));
        // ASSERT_TRUE can't be used in a function that returns a value, so the failure is recorded
        // and an empty element returned.
        EXPECT_TRUE(stored.has_value());
        return stored.value_or(TaskElement{});
    }
};

TEST_F(ZonedTasks, CompletingOnTheNightOfTheChangeStoresAReadableEnd) {
    for (const Zone &z : kZones) {
        ScopedTz tz(z.tz);
        const QDate d = z.springDay;
        setNow(d, 10);
        // The rounds share one database, so each zone needs its own uid, for example
        // "SRC-EUROPE-BERLIN".
        const QString uid = QStringLiteral("SRC-") +
                QString::fromLatin1(z.tz).replace(QLatin1Char('/'), QLatin1Char('-')).toUpper();
        // 01:30 to 02:30 on the jump night, an end that local clocks never show.
        const QString begin = rowmodel::formatDate(on(d, 1, 30)), end = rowmodel::formatDate(on(d, 2, 30));
        // The row description takes plain pointers, so these arrays must live until the insert is
        // done.
        const QByteArray u = uid.toLatin1(), b = begin.toLatin1(), e = end.toLatin1();
        file.insert({{.uid = u.constData(),
                      .begin = b.constData(),
                      .end = e.constData(),
                      .customerBegin = b.constData(),
                      .customerEnd = e.constData(),
                      .seriesType = 1,
                      .seriesAfterCount = 1}});
        const auto stored = vel::test::waitFor(tasks().getTask(uid, kMe));
        ASSERT_TRUE(stored.has_value()) << z.tz;
        const TaskElement source = *stored;
        // Completion takes two steps: this call works out the next occurrence, and
        // completeTaskAndRepeat then stores it under next.uid and completes the source.
        const TaskElement next = vel::test::waitFor(tasks().prepareRepeatTaskForCompletion(source));
        ASSERT_EQ(vel::test::waitFor(tasks().completeTaskAndRepeat(0, taskListNow(), next, 1, uid, kMe, false)).status,
                  RepeatCompletionStatus::created)
                << z.tz;
        const QString tomorrow = d.addDays(1).toString(QStringLiteral("dd.MM.yyyy"));
        EXPECT_EQ(text(QStringLiteral("SELECT termBegin || '/' || termEnd || '/' || customerTermEnd FROM Tasks "
                                      "WHERE uid = ?"),
                       next.uid),
                  tomorrow + QStringLiteral(" 01:30:00/") + tomorrow + QStringLiteral(" 02:30:00/") + tomorrow +
                          QStringLiteral(" 02:30:00"))
                << z.tz;
        // The numeric column must match the text one. It holds the wall-clock time read as UTC, so
        // the zone's offset doesn't enter into it.
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT intTermEnd FROM Tasks WHERE uid = ?"), {next.uid}),
                  on(d.addDays(1), 2, 30).toMSecsSinceEpoch())
                << z.tz;
        // The stored occurrence must also load again through the service, not just look right in
        // SQL.
        EXPECT_TRUE(vel::test::waitFor(tasks().getTask(next.uid, kMe)).has_value()) << z.tz;
    }
}

// Completing the occurrence that the skipped hour moved brings the series back to its own time of
// day the day after, while a series set at the moved time keeps it; a begin the user changed
// afterwards is the series' time from then on.
TEST_F(ZonedTasks, AfterTheGapDayTheSeriesIsBackAtItsOwnTime) {
    for (const Zone &z : kZones) {
        ScopedTz tz(z.tz);
        const QDate d = z.springDay;
        const QString zone = QString::fromLatin1(z.tz).replace(QLatin1Char('/'), QLatin1Char('-')).toUpper();
        // Completes the stored occurrence on `day` at 10:00; the next occurrence's stored term.
        const auto complete = [&](const QString &uid, const QDate &day) {
            // The clock is moved first, since the completion day decides which day the next
            // occurrence falls on.
            setNow(day, 10);
            const auto stored = vel::test::waitFor(tasks().getTask(uid, kMe));
            EXPECT_TRUE(stored.has_value()) << uid.toStdString();
            // Without a stored task there is nothing to complete. The empty uid then makes the
            // caller's comparison of terms fail as well.
            if (!stored) return QString();
            const TaskElement next = vel::test::waitFor(tasks().prepareRepeatTaskForCompletion(*stored));
            EXPECT_EQ(vel::test::waitFor(tasks().completeTaskAndRepeat(0, taskListNow(), next, 1, uid, kMe, false))
                              .status,
                      RepeatCompletionStatus::created);
            return next.uid;
        };
        const auto term = [&](const QString &uid) {
            return text(QStringLiteral("SELECT termBegin || '/' || termEnd FROM Tasks WHERE uid = ?"), uid);
        };
        // Builds the same "begin/end" text that term() reads, from hours and minutes of the begin
        // and the end on one day.
        const auto at = [](const QDate &day, int h, int m, int eh, int em) {
            return rowmodel::formatDate(on(day, h, m)) + QLatin1Char('/') + rowmodel::formatDate(on(day, eh, em));
        };
        struct Case {
            const char *what;
            QTime begin, end;
            int gap; // hours the gap day's occurrence moves
        };
        // In the jumping zones both series stand at 03:30 to 04:30 on the gap day, one moved there
        // and one by its own time. Their stored terms look alike, yet the first must return to
        // 02:30 the day after and the second must stay.
        const Case cases[] = {{"a series at 02:30", QTime(2, 30), QTime(3, 30), z.gapHours},
                              {"a series at 03:30", QTime(3, 30), QTime(4, 30), 0}};
        for (const Case &c : cases) {
            const std::string what = std::string(z.tz) + ": " + c.what;
            // The begin hour keeps the two cases apart, "S2-UTC" and "S3-UTC", within the shared
            // database.
            const QString uid = QStringLiteral("S") + QString::number(c.begin.hour()) + QLatin1Char('-') + zone;
            Task row = taskOf({.uid = "x", .seriesType = 1, .seriesAfterCount = 1});
            row.uid = uid;
            row.seriesAfterType = 1;
            row.termBegin = row.termBeginCustomer = QDateTime(d.addDays(-1), c.begin, Qt::UTC);
            row.termEnd = row.termEndCustomer = QDateTime(d.addDays(-1), c.end, Qt::UTC);
            file.insert(row);
            // Completing on the day before creates the occurrence that falls on the jump day; the
            // rest of the case works on that row.
            const QString gapDay = complete(uid, d.addDays(-1));
            EXPECT_EQ(term(gapDay), at(d, c.begin.hour() + c.gap, 30, c.end.hour() + c.gap, 30)) << what;
            // The calendar shows the days after it at the series' time too.
            TaskRowReader reader(file.db.database());
            // Rows of earlier cases and zones are in the same database, so only occurrences of
            // `gapDay` are collected.
            QMap<QDate, QDateTime> shown;
            for (const TaskElement &e :
                 getRepeatedTasks(reader, on(d, 0), on(d.addDays(3), 0).addMSecs(-1), kMe, on(d, 10)))
                if (e.uid == gapDay && e.termBeginRepeat) shown[e.termBeginRepeat->date()] = *e.termBeginRepeat;
            EXPECT_FALSE(shown.contains(d)) << what << ": the occurrence itself stands on its day";
            // value() gives an invalid date for a day that is not there, so a missing occurrence
            // fails here too.
            EXPECT_EQ(shown.value(d.addDays(1)), on(d.addDays(1), c.begin.hour(), 30)) << what;
            EXPECT_EQ(shown.value(d.addDays(2)), on(d.addDays(2), c.begin.hour(), 30)) << what;
            const QString dayAfter = complete(gapDay, d);
            EXPECT_EQ(term(dayAfter), at(d.addDays(1), c.begin.hour(), 30, c.end.hour(), 30)) << what;
            // A third completion shows that the series stays at its own time and doesn't drift
            // after the return.
            EXPECT_EQ(term(complete(dayAfter, d.addDays(1))), at(d.addDays(2), c.begin.hour(), 30, c.end.hour(), 30))
                    << what;
        }
        // The moved occurrence set to another time by its user goes on from that time.
        const QString uid = QStringLiteral("EDITED-") + zone;
        Task row = taskOf({.uid = "x", .seriesType = 1, .seriesAfterCount = 1});
        row.uid = uid;
        row.seriesAfterType = 1;
        row.termBegin = row.termBeginCustomer = on(d.addDays(-1), 2, 30);
        row.termEnd = row.termEndCustomer = on(d.addDays(-1), 3, 30);
        file.insert(row);
        const QString gapDay = complete(uid, d.addDays(-1));
        // Stands in for the user's edit: both terms are set to 05:00 to 06:00 while the series
        // columns stay as completion left them.
        file.exec(QStringLiteral("UPDATE Tasks SET termBegin = ?, customerTermBegin = ?, termEnd = ?, "
                                 "customerTermEnd = ? WHERE uid = ?"),
                  {rowmodel::formatDate(on(d, 5, 0)), rowmodel::formatDate(on(d, 5, 0)),
                   rowmodel::formatDate(on(d, 6, 0)), rowmodel::formatDate(on(d, 6, 0)), gapDay});
        // The edited begin wins over the return to 02:30, so the following day gets 05:00 to
        // 06:00.
        EXPECT_EQ(term(complete(gapDay, d)), at(d.addDays(1), 5, 0, 6, 0)) << z.tz;
    }
}

TEST_F(ZonedTasks, AnOccurrenceWithoutAValidTermIsNotStored) {
    TaskElement next = vel::test::waitFor(tasks().prepareRepeatTaskForCompletion(storedDaily()));
    // The prepared occurrence is valid; only its end is spoilt, so the refusal must come from the
    // check on storing.
    next.termEnd = QDateTime();
    EXPECT_EQ(vel::test::waitFor(tasks().completeTaskAndRepeat(0, taskListNow(), next, 1, "SRC", kMe, false)).status,
              RepeatCompletionStatus::failed);
    // One row and status 0 show that the refusal covers both halves: no new occurrence is added
    // and the source is not completed.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 1);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'SRC'")), 0);

    // Moving a term to a date that is not valid writes nothing either.
    TaskPropertiesServiceImpl properties(file.db);
    // The end is valid here, so the invalid begin alone has to be enough for the refusal.
    EXPECT_THROW(vel::test::waitFor(properties.updateTaskDates(false, {QStringLiteral("SRC")}, QDateTime(),
                                                               on(QDate(2024, 3, 7), 10), kMe)),
                 std::exception);
    EXPECT_EQ(text(QStringLiteral("SELECT termBegin FROM Tasks WHERE uid = ?"), QStringLiteral("SRC")),
              QStringLiteral("04.03.2024 09:00:00"));
}

TEST_F(ZonedTasks, PostponingIntoOrOutOfTheSkippedHour) {
    TaskPropertiesServiceImpl properties(file.db);
    for (const Zone &z : kZones) {
        ScopedTz tz(z.tz);
        const QDate d = z.springDay;
        const QString zone = QString::fromLatin1(z.tz).replace(QLatin1Char('/'), QLatin1Char('-')).toUpper();
        // Stores a task without a series, with equal terms for customer and performer, and returns
        // its uid made unique by the zone.
        const auto add = [&](const char *name, const QDateTime &begin, const QDateTime &end) {
            const QString uid = QString::fromLatin1(name) + QLatin1Char('-') + zone;
            Task t = taskOf({.uid = "x"});
            t.uid = uid;
            t.termBegin = t.termBeginCustomer = begin;
            t.termEnd = t.termEndCustomer = end;
            file.insert(t);
            return uid;
        };
        // INTO will begin in the skipped hour, OVER will only end in it, and OUT already ends in
        // it and moves to an ordinary day.
        const QString intoGap = add("INTO", on(d.addDays(-5), 2, 30), on(d.addDays(-5), 3));
        const QString overGap = add("OVER", on(d.addDays(-5), 1, 30), on(d.addDays(-5), 2, 30));
        const QString outOfGap = add("OUT", on(d, 1, 30), on(d, 2, 30));
        // These are real local times, unlike the terms, which are wall-clock times under a UTC
        // label. Tomorrow is counted from them: the first leads onto the jump day, the second away
        // from it.
        const QDateTime dayBefore(d.addDays(-1), QTime(10, 0), Qt::LocalTime), onTheDay(d, QTime(10, 0), Qt::LocalTime);
        const auto postpone = [&](const QDateTime &when, const QString &uid) {
            EXPECT_EQ(vel::test::waitFor(properties.postponeToTomorrow(when, uid, kMe)), TaskPostponeResult::postponed)
                    << uid.toStdString();
            return text(QStringLiteral("SELECT termBegin || '/' || termEnd || '/' || customerTermEnd FROM Tasks "
                                       "WHERE uid = ?"),
                        uid);
        };
        const auto term = [](const QDateTime &b, const QDateTime &e) {
            return rowmodel::formatDate(b) + QLatin1Char('/') + rowmodel::formatDate(e) + QLatin1Char('/') +
                    rowmodel::formatDate(e);
        };
        // The begin is written as 02:30, unlike a repeat, which is moved to 03:30. The end still
        // follows elapsed time: 02:30 counts as 03:30 that night, and half an hour later is 04:00.
        EXPECT_EQ(postpone(dayBefore, intoGap), term(on(d, 2, 30), on(d, 3 + z.gapHours))) << z.tz;
        // The hour after 01:30 ends at 03:30 on the jump night.
        EXPECT_EQ(postpone(dayBefore, overGap), term(on(d, 1, 30), on(d, 2 + z.gapHours, 30))) << z.tz;
        // 01:30 to 02:30 on the jump night lasted one hour, so the ordinary day gets 01:30 to
        // 02:30 again.
        EXPECT_EQ(postpone(onTheDay, outOfGap), term(on(d.addDays(1), 1, 30), on(d.addDays(1), 2, 30))) << z.tz;
    }
}

// A series column holding something other than an integer (here a real) is no value: the
// normalisation restores it and says so, and completing the task stores the restored integer.
TEST_F(ZonedTasks, ASeriesValueThatIsNotAnIntegerIsRestored) {
    // The UPDATE puts 2.5 into a column that should hold an integer, which inserting through the
    // fixture's row would not do.
    const TaskElement source = storedDaily(
            QStringLiteral("UPDATE Tasks SET seriesAfterType = 1, seriesAfterCount = 2.5 WHERE uid = 'SRC'"));
    ASSERT_TRUE(source.repeatInfo);
    // Loading leaves the field without a value and doesn't round it to 2 or 3, so the preparation
    // can tell that it has to be restored.
    EXPECT_FALSE(source.repeatInfo->value(QStringLiteral("seriesAfterCount")).has_value());
    const TaskElement next = vel::test::waitFor(tasks().prepareRepeatTaskForCompletion(source));
    EXPECT_EQ(next.termBegin, on(QDate(2024, 3, 5), 9)); // every day, not every second day
    EXPECT_EQ(next.repeatInfo->value(QStringLiteral("seriesAfterCount")), 1);
    // The restored field is named in the log, and once only.
    EXPECT_EQ(log->count(QStringLiteral("восстановлены поля повтора: seriesAfterCount")), 1);
    ASSERT_EQ(vel::test::waitFor(tasks().completeTaskAndRepeat(0, taskListNow(), next, 1, "SRC", kMe, false)).status,
              RepeatCompletionStatus::created);
    // typeof looks at how SQLite stores the value, since a real 1.0 would compare equal to 1. The
    // counter at 1 shows that the restored field is recorded as a change of the series on the
    // completed task itself.
    EXPECT_EQ(text(QStringLiteral("SELECT typeof(seriesAfterCount) || '/' || seriesAfterCount || '/' || seriesUsn FROM "
                                  "Tasks WHERE uid = ?"),
                   QStringLiteral("SRC")),
              QStringLiteral("integer/1/1"));
}

} // namespace task_repeat_zones_test
