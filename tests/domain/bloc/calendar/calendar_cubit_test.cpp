/*
 * Runs the calendar cubit on rows written to a task database and checks the list it holds, the
 * dates it keeps and the lines it logs. Most scenarios take the same path: insert rows, make the
 * cubit, load a period, change the rows behind its back, then report the changed uids and wait for
 * the refresh to end. Order matters there, because a refresh reads the rows and so the change must
 * be stored before the notice is given. Log lines show which way a refresh went (patch in place,
 * trees read again, or whole period), since different ways can end in the same list. The last part
 * repeats that path as a table of cases over one set of five base tasks.
 */
#include "calendar_fixture.h"

#include "domain/stream/app_events.h"
#include "support/failing_settings.h"

using namespace vel;
using namespace vel::test;

namespace calendar_cubit_test {

// Builds a moment in UTC, with midnight as the default time, so at(2024, 3, 5) is the first second
// of 5 March and at(2024, 3, 10, 23, 59, 59) the last one of 10 March. An impossible date gives an
// invalid QDateTime, not an error.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// Adds nothing to the fixture; it gives the plain tests a suite name of their own, apart from the
// parameterized suite further down that derives from the same fixture.
class CalendarCubitTest : public CalendarFixture {};

// The minutes are kept exactly, while the grid grows to whole hours around them: the start is
// rounded down and the end up. 08:30-17:15 is 510 to 1035 minutes and gives a grid from 8 to 18.
// An end of 24:00 is accepted as 1440 minutes and hour 24.
TEST_F(CalendarCubitTest, WorkingHoursBecomeGridHours) {
    struct Case {
        const char *text;
        int start, end, startHour, endHour;
    };
    // The last four texts are refused and give 480 to 1200 minutes, that is 8 to 20 hours: an end
    // past 24:00, an end before the start, a minute of 60, and no times at all. They follow
    // 09:30-18:15 on the same cubit, so an answer left over from the row before would show up as
    // 570 and 1095.
    const Case cases[] = {{"08:30-17:15", 510, 1035, 8, 18}, {"08:00-24:00", 480, 1440, 8, 24},
                          {"09:30-18:15", 570, 1095, 9, 19}, {"24:00-25:00", 480, 1200, 8, 20},
                          {"10:00-09:00", 480, 1200, 8, 20}, {"9:60-18:00", 480, 1200, 8, 20},
                          {"soon", 480, 1200, 8, 20}};
    CalendarCubit &c = make();
    for (const Case &k : cases) {
        // The setting has to be stored before getWorkTime() runs, since that call is what brings
        // the new text into the state. The results are read straight after it, with no wait.
        vel::test::waitFor(
                parts.settings.updateParameter(SettingsArgument::calWorkTime, QString::fromLatin1(k.text), false));
        c.getWorkTime();
        EXPECT_EQ(c.state().workDayStartMinutes, k.start) << k.text;
        EXPECT_EQ(c.state().workDayEndMinutes, k.end) << k.text;
        EXPECT_EQ(c.workDayStartHour, k.startHour) << k.text;
        EXPECT_EQ(c.workDayEndHour, k.endHour) << k.text;
    }
}

// Index 3 selects the year view and index 4 the ten-year view. In both step methods true goes back
// and false goes forward, and a step that would pass a bound leaves the date where it is.
TEST_F(CalendarCubitTest, YearAndDecadeStepsStopAtTheirBoundsAndDecadesAlignToThisYear) {
    CalendarCubit &c = make();
    c.setCurrentIndex(3);
    c.setDate({.year = at(1900, 5, 1)});
    // 1900 is the lower bound, so the step back changes nothing. From 2099 one step forward
    // reaches 2100, and the second one has to stay there.
    vel::test::waitFor(c.viewChangedYear(true));
    EXPECT_EQ(c.state().selectedDateOfYear.date().year(), 1900);
    c.setDate({.year = at(2099, 5, 1)});
    vel::test::waitFor(c.viewChangedYear(false));
    EXPECT_EQ(c.state().selectedDateOfYear.date().year(), 2100);
    vel::test::waitFor(c.viewChangedYear(false));
    EXPECT_EQ(c.state().selectedDateOfYear.date().year(), 2100);

    // Today is in 2024: the decades start at years congruent to 2024 modulo 10.
    c.setCurrentIndex(4);
    // A year that already starts a decade is kept, so 2014 and 2034 stay. The other two both go to
    // this year's decade, 2024, even though 2017 lies in the ten years that begin with 2014.
    const std::pair<int, int> align[] = {{2017, 2024}, {2014, 2014}, {2029, 2024}, {2034, 2034}};
    for (auto [selected, shown] : align) {
        // Picks the last day of February: 29 when the year divides by 4, otherwise 28, because the
        // 29th would make an invalid date in a common year. None of the four years here divides by
        // 4, so each row uses the 28th.
        c.setDate({.tenYears = at(selected, 2, 29 - (selected % 4 ? 1 : 0))});
        vel::test::waitFor(c.loadTasksByIndex());
        EXPECT_EQ(c.state().selectedDateOfTenYear.date().year(), shown) << selected;
        // The loading flag must be down once the awaited load has ended; if it stayed up, the view
        // would go on waiting for a list it already has.
        EXPECT_FALSE(c.state().isTenYearTasksLoading);
    }
    // The loop ends on 2034, so both sides are expected to be false here. Comparing them ties the
    // answer to the decade on show, not to the order of the rows above.
    EXPECT_EQ(c.isOnCurrentPeriod(), c.state().selectedDateOfTenYear.date().year() == 2024);
    // 2094 starts a decade by the same rule as 2024, so one step gives 2104. That is the last
    // decade that can be reached, and the next step stays on it.
    c.setDate({.tenYears = at(2094, 1, 1)});
    vel::test::waitFor(c.viewChangedTenYear(false));
    EXPECT_EQ(c.state().selectedDateOfTenYear.date().year(), 2104);
    vel::test::waitFor(c.viewChangedTenYear(false));
    EXPECT_EQ(c.state().selectedDateOfTenYear.date().year(), 2104);
}

// setDate() stores dates without loading, while viewChangedDay() stores the day and loads it. The
// test leans on that difference: after the first load, whatever is in the list must have survived
// the setDate() calls.
TEST_F(CalendarCubitTest, DatesOnlyRaiseTheViewGenerationWhenTheyChange) {
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    ASSERT_EQ(uidsOf(c.state().tasks), QStringList{QStringLiteral("A")});
    // The same day again keeps the list; a month date with the old-month mark clears the mark.
    c.setDate({.day = at(2024, 3, 5), .oldMonth = at(2024, 3, 1)});
    EXPECT_TRUE(c.state().oldSelectedDateOfMonth);
    // A call that names no date still overwrites the old-month mark, here with nothing, but leaves
    // the held day and the loaded tasks as they were.
    c.setDate({});
    EXPECT_FALSE(c.state().oldSelectedDateOfMonth);
    EXPECT_EQ(uidsOf(c.state().tasks), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(c.isOnCurrentPeriod());
    c.setDate({.day = at(2024, 3, 6)});
    // Whether the current period is on show follows from the held date alone: it is true for 5
    // March and false for the 6th, although nothing was loaded in between.
    EXPECT_FALSE(c.isOnCurrentPeriod());
}

// The held date is a Thursday, so both ends of the range have to be worked out from it. SUN,
// starting at 00:30 on the last day, is lost if the range ends at Sunday midnight, and MON comes
// in if it runs on into the next Monday.
TEST_F(CalendarCubitTest, TheWeekRunsFromMondayToSundayWhateverDayIsHeld) {
    // A two-day task that begins on Sunday after midnight, and one on the next Monday.
    file.insert({{.uid = "SUN", .begin = "10.03.2024 00:30:00", .end = "11.03.2024 18:00:00"},
                 {.uid = "MON", .begin = "11.03.2024 09:00:00", .end = "11.03.2024 10:00:00"},
                 {.uid = "TUE", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    c.setCurrentIndex(1);
    // Thursday of the week of 4 March: the range still ends on Sunday 10 March 23:59:59.
    c.setDate({.week = at(2024, 3, 7)});
    vel::test::waitFor(c.loadTasksByIndex());
    // The count is checked besides the names so that a task listed twice fails too; SUN lasts into
    // Monday but has to appear once.
    EXPECT_EQ(CalendarFixture::uidsOf(c.state().tasks).size(), 2);
    EXPECT_TRUE(uidsOf(c.state().tasks).contains(QStringLiteral("SUN")));
    EXPECT_TRUE(uidsOf(c.state().tasks).contains(QStringLiteral("TUE")));
    EXPECT_FALSE(uidsOf(c.state().tasks).contains(QStringLiteral("MON")));
    // The time of day of the held moment is dropped: Thursday at 15:00 gives Monday 4 March at
    // 00:00:00 up to Sunday 10 March at 23:59:59, both ends included.
    const auto week = calendar_periods::shownWeek(at(2024, 3, 7, 15));
    EXPECT_EQ(week.first, at(2024, 3, 4));
    EXPECT_EQ(week.second, at(2024, 3, 10, 23, 59, 59));
}

// The two views differ in size on purpose: the day holds A alone, the week A and W. A late answer
// for the day that was still applied would leave one task instead of two.
TEST_F(CalendarCubitTest, ALoadOfAnEarlierViewIsDroppedWhenTheViewChanges) {
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"},
                 {.uid = "W", .begin = "07.03.2024 09:00:00", .end = "07.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    // The day's load is started and kept, not waited for, so that it is still under way when the
    // view changes to the week.
    auto day = c.viewChangedDay(at(2024, 3, 5));
    c.setCurrentIndex(1);
    vel::test::waitFor(c.viewChangedWeek(at(2024, 3, 4)));
    // The overtaken load is also run to its end before the checks; otherwise its answer could
    // still arrive after them and the test would prove nothing.
    vel::test::waitFor(std::move(day));
    EXPECT_EQ(c.state().tasksQueryIndex, 1);
    EXPECT_EQ(uidsOf(c.state().tasks).size(), 2);
}

TEST_F(CalendarCubitTest, ALongDayIsPickedOnAWorkerAndALoadOvertakenMeanwhileIsDropped) {
    // More tasks than are picked on the loop: own dated ones, a colleague's and undated ones.
    const int own = int(CalendarCubit::kPickOffLoopAt) + 20;
    QSet<QString> expected;
    // The rows share one template and get their own uid afterwards. The uid has to be replaced
    // before the insert, because the uids are what the expected set is compared with.
    for (int i = 0; i < own; ++i) {
        Task t = taskOf({.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"});
        t.uid = QStringLiteral("OWN%1").arg(i);
        expected.insert(t.uid);
        file.insert(t);
    }
    for (int i = 0; i < 30; ++i) {
        // A colleague is both customer and performer here, so the task has nothing to do with the
        // user, although its dates fit the day. Together with the undated rows this gives 60 tasks
        // that the picking has to leave out.
        Task other = taskOf({.uid = "B",
                             .customer = kBoss,
                             .performer = kBoss,
                             .begin = "05.03.2024 09:00:00",
                             .end = "05.03.2024 10:00:00"});
        other.uid = QStringLiteral("BOSS%1").arg(i);
        file.insert(other);
        Task undated = taskOf({.uid = "U"});
        undated.uid = QStringLiteral("UNDATED%1").arg(i);
        file.insert(undated);
    }
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    const QStringList shown = uidsOf(c.state().tasks);
    // The set comparison ignores the order and would also hide duplicates, so the size of the list
    // is checked on its own below.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), expected);
    EXPECT_EQ(shown.size(), own);
    // A week asked for while the day is still being picked: the day's answer is dropped.
    c.setCurrentIndex(0);
    // No task falls on 6 March, so the day's answer would be an empty list. If it were applied
    // after the week's, the list would drop from all the own tasks to none.
    auto day = c.viewChangedDay(at(2024, 3, 6));
    c.setCurrentIndex(1);
    vel::test::waitFor(c.viewChangedWeek(at(2024, 3, 4)));
    vel::test::waitFor(std::move(day));
    EXPECT_EQ(c.state().tasksQueryIndex, 1);
    EXPECT_EQ(c.state().tasks.size(), own);
}

TEST_F(CalendarCubitTest, ANameChangeIsPatchedInPlaceAndALargePacketReloadsThePeriod) {
    file.insert({{.uid = "A", .name = "old", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    // The row is changed directly in the database, so the cubit knows nothing of it until the uid
    // is handed to handleSyncDataChanged().
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'new' WHERE uid = 'A'"));
    vel::test::waitFor(c.handleSyncDataChanged({QStringLiteral("A")}, {}, false));
    ASSERT_EQ(c.state().tasks.size(), 1);
    EXPECT_EQ(c.state().tasks.first().name, QStringLiteral("new"));
    // The same list could come from a full reload, so the log decides: one change was handled as a
    // delta, its row was found, and no tree was read again.
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar refresh start mode=delta count=1 reason=packet")));
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar snapshots applied changed=1 found=1 trees=0")));

    QStringList many;
    // 251 uids are one more than the 250 changes handled singly. None of them is in the database,
    // so it is the size of the packet, not its content, that makes the cubit read the whole
    // period.
    for (int i = 0; i < 251; ++i) many << QStringLiteral("X%1").arg(i);
    vel::test::waitFor(c.handleSyncDataChanged(many, {}, false));
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar refresh start mode=full count=251 reason=large_packet")));
    EXPECT_FALSE(c.refreshRunning());
}

TEST_F(CalendarCubitTest, OutOfSightTheChangesWaitAndAreReadOnceWhenShown) {
    file.insert({{.uid = "A", .name = "old", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    bool shown = false;
    // The check reads the local variable by reference, so setting it later changes the cubit's
    // next answer without installing a new check.
    c.setShownCheck([&shown] { return shown; });
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'new' WHERE uid = 'A'"));
    vel::test::waitFor(c.handleSyncDataChanged({QStringLiteral("A")}, {}, false));
    file.insert({{.uid = "B", .begin = "05.03.2024 11:00:00", .end = "05.03.2024 12:00:00"}});
    vel::test::waitFor(c.handleSyncDataChanged({QStringLiteral("B")}, {}, false));
    // Lets work that was queued on the loop run first. Without it the missing log line could just
    // mean that the refresh had not started yet.
    settle();
    // Nothing was read for the hidden period: it still shows what it had.
    EXPECT_FALSE(log->contains(QStringLiteral("Calendar refresh start")));
    EXPECT_TRUE(c.isBehind());
    ASSERT_EQ(c.state().tasks.size(), 1);
    EXPECT_EQ(c.state().tasks.first().name, QStringLiteral("old"));

    shown = true;
    c.shownAgain();
    // shownAgain() gives nothing to wait for, so the state is polled. The size is part of the
    // condition because no refresh is running before the waiting one starts either, and the wait
    // could end too early.
    EXPECT_TRUE(vel::test::waitUntil([&] { return !c.refreshRunning() && c.state().tasks.size() == 2; }, 5000));
    // Two notices were given while hidden, A and then B, and they must come out as one refresh
    // with count=2. Two refreshes of one change each would give the same list, which is why the
    // log line is counted.
    EXPECT_EQ(log->count(QStringLiteral("Calendar refresh start mode=delta count=2 reason=packet")), 1);
    EXPECT_EQ(uidsOf(c.state().tasks), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(c.state().tasks.first().name, QStringLiteral("new"));
    EXPECT_FALSE(c.isBehind());

    // Many small notices heard out of sight read the period whole once shown.
    shown = false;
    // The bound is inclusive, so this makes 251 notices of one uid each. No single one is large;
    // the limit applies to what has piled up, and that is enough to turn the waiting changes into
    // a full read.
    for (int i = 0; i <= CalendarCubit::kMaxDeltaChanges; ++i)
        vel::test::waitFor(c.handleSyncDataChanged({QStringLiteral("X%1").arg(i)}, {}, false));
    shown = true;
    c.shownAgain();
    EXPECT_TRUE(vel::test::waitUntil([&] { return !c.refreshRunning(); }, 5000));
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar refresh start mode=full count=251 reason=large_packet")));
}

// Checks that joining loses neither side: A's new name comes from the small notice, B from the
// large one, and both have to be in the list after the one full read.
TEST_F(CalendarCubitTest, ALargePacketJoiningASmallOneReadsThePeriodWholeWithBothChanges) {
    file.insert({{.uid = "A", .name = "old", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'new' WHERE uid = 'A'"));
    file.insert({{.uid = "B", .begin = "05.03.2024 11:00:00", .end = "05.03.2024 12:00:00"}});
    QStringList many{QStringLiteral("B")};
    for (int i = 0; i < 250; ++i) many << QStringLiteral("X%1").arg(i);
    // Both notices arrive in one turn of the loop: they join one pass.
    auto small = c.handleSyncDataChanged({QStringLiteral("A")}, {}, false);
    auto large = c.handleSyncDataChanged(many, {QStringLiteral("Z")}, false);
    vel::test::waitFor(std::move(small));
    vel::test::waitFor(std::move(large));
    // The 253 are A from the small notice, B and the 250 X uids from the large one, and the
    // deleted Z.
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar refresh start mode=full count=253 reason=large_packet")));
    EXPECT_EQ(uidsOf(c.state().tasks), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(c.state().tasks.first().name, QStringLiteral("new"));
    EXPECT_FALSE(c.refreshRunning());
    EXPECT_FALSE(log->contains(QStringLiteral("Calendar refresh rerun"))); // nothing was left over
}

TEST_F(CalendarCubitTest, ARescheduledTaskLeavesTheDayThroughItsOwnTree) {
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"},
                 {.uid = "B", .begin = "05.03.2024 11:00:00", .end = "05.03.2024 12:00:00"}});
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    // The row is deleted and written again under the same uid with dates on 6 March. The notice
    // names it as changed, not deleted, because the task still exists.
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'A'"));
    file.insert({{.uid = "A", .begin = "06.03.2024 09:00:00", .end = "06.03.2024 10:00:00"}});
    vel::test::waitFor(c.handleSyncDataChanged({QStringLiteral("A")}, {}, false));
    EXPECT_EQ(uidsOf(c.state().tasks), QStringList{QStringLiteral("B")});
    // A's tree was on show and is read again from its root, but brings no row for this day, hence
    // loaded=0. B is left alone, and the period is not reloaded.
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar trees applied old=1 roots=1 loaded=0")));
    EXPECT_FALSE(log->contains(QStringLiteral("reason=structure")));
    // Before any load, notices queue nothing.
    CalendarCubit &fresh = *new CalendarCubit(CalendarServices{parts.settings, *service, user, changes});
    vel::test::waitFor(fresh.handleSyncDataChanged({QStringLiteral("A")}, {}, false));
    EXPECT_FALSE(fresh.refreshRunning());
    vel::test::waitFor(fresh.close());
    delete &fresh;
}

// N has no dates, so the day never listed it, and its removal takes no shown task away. K still
// names it as parent, though, and that makes the cached order of the trees unreliable.
TEST_F(CalendarCubitTest, ATaskGoneFromTheFileWhoseSubTaskShowsReadsThePeriodWhole) {
    // N is not in the day, its sub-task K is; N goes from the file.
    file.insert({{.uid = "N", .order = 1},
                 {.uid = "K", .parent = "N", .begin = "05.03.2024 11:00:00", .end = "05.03.2024 12:00:00", .order = 2},
                 {.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00", .order = 3}});
    CalendarCubit &c = make();
    vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
    ASSERT_TRUE(uidsOf(c.state().tasks).contains(QStringLiteral("K")));
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'N'"));
    // N is reported as changed although its row is gone. The first pass finds this out when it
    // looks for the row, and then queues a full rerun; both are over when the wait returns.
    vel::test::waitFor(c.handleSyncDataChanged({QStringLiteral("N")}, {}, false));
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar refresh rerun mode=full count=0 reason=missing_parent")));
    EXPECT_FALSE(c.refreshRunning());
}

// updateTasksInState() works on the elements it is given and not on the database, so A's row keeps
// its March dates here while its element leaves the list.
TEST_F(CalendarCubitTest, InPlaceUpdatesFollowThePeriodAndTheCompletedFilter) {
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    CalendarCubit &c = make();
    c.setCurrentIndex(2);
    c.setDate({.month = at(2024, 3, 5)});
    vel::test::waitFor(c.loadTasksByIndex());
    ASSERT_EQ(c.state().tasks.size(), 1);
    // Out of the six weeks the March page draws (26 February to 7 April).
    TaskElement moved = c.state().tasks.first();
    moved.termBegin = at(2024, 4, 8, 9);
    moved.termEnd = at(2024, 4, 8, 10);
    vel::test::waitFor(c.updateTasksInState({moved}));
    EXPECT_TRUE(c.state().tasks.isEmpty());
    // The new uid makes this an element the list has never held, so it must be added, not
    // replaced. The completed copy has the same dates, which leaves the completed filter as the
    // one reason to keep it out.
    TaskElement inside = moved;
    inside.uid = QStringLiteral("N");
    inside.termBegin = at(2024, 3, 1, 9);
    inside.termEnd = at(2024, 3, 1, 9, 30);
    TaskElement done = inside;
    done.uid = QStringLiteral("D");
    done.isCompleted = true;
    vel::test::waitFor(c.updateTasksInState({inside, done}));
    EXPECT_EQ(uidsOf(c.state().tasks), QStringList{QStringLiteral("N")});
    // The uid is given in lower case while the list holds N: removal must match uids without
    // regard to case.
    vel::test::waitFor(c.removeTasksByUids({QStringLiteral("n")}));
    EXPECT_TRUE(c.state().tasks.isEmpty());
}

// The (uid, day) pairs of a list that fall on the given days, occurrences at their own day.
QStringList onDays(const QList<TaskElement> &tasks, QDate from, QDate to) {
    QStringList out;
    for (const TaskElement &t : tasks) {
        // An occurrence of a series keeps its own day in termBeginRepeat. Going by termBegin alone
        // would file the occurrence of 12 March under another day, and the lookup of
        // WORKDAYS@2027-03-12 would fail.
        const QDate d = (t.termBeginRepeat ? *t.termBeginRepeat : t.termBegin).date();
        if (d >= from && d <= to) out << t.uid + QLatin1Char('@') + d.toString(Qt::ISODate);
    }
    // Two loads may list the same tasks in different orders; sorting lets their results be
    // compared as whole lists. Repeated entries are kept, so a task shown twice still makes a
    // difference.
    out.sort();
    return out;
}

// A page is six weeks from the Monday on or before the first of the month, that is 42 days. For
// February 2027 this is the 28 days of the month and 14 of March, so tasks are placed on the last
// day drawn and on the first one past it.
TEST_F(CalendarCubitTest, CalendarMonthRangeLoadsEveryDayThePageDraws) {
    // February 2027 begins on a Monday and fills four weeks; its page draws 1 February to 14 March.
    // August 2027 begins on a Sunday: its page draws 26 July to 5 September.
    file.insert({{.uid = "WORKDAYS", .begin = "01.02.2027 09:00:00", .end = "01.02.2027 09:30:00"},
                 {.uid = "MAR5", .begin = "05.03.2027 10:00:00", .end = "05.03.2027 11:00:00"},
                 {.uid = "MAR14", .begin = "14.03.2027 23:00:00", .end = "14.03.2027 23:30:00"},
                 {.uid = "MAR15", .begin = "15.03.2027 00:00:00", .end = "15.03.2027 01:00:00"},
                 {.uid = "JUL26", .begin = "26.07.2027 08:00:00", .end = "26.07.2027 09:00:00"},
                 {.uid = "SEP5", .begin = "05.09.2027 08:00:00", .end = "05.09.2027 09:00:00"},
                 {.uid = "SEP6", .begin = "06.09.2027 08:00:00", .end = "06.09.2027 09:00:00"}});
    // Turns the single row of 1 February into a series on Monday to Friday, so one row has to
    // yield ten occurrences in the first two weeks of March.
    file.exec(QStringLiteral("UPDATE Tasks SET seriesType = 2, seriesAfterType = 2, seriesWeekCount = 1, "
                             "seriesWeekMon = 1, seriesWeekTue = 1, seriesWeekWed = 1, seriesWeekThu = 1, "
                             "seriesWeekFri = 1 WHERE uid = 'WORKDAYS'"));
    CalendarCubit &c = make();
    c.setCurrentIndex(2);
    vel::test::waitFor(c.viewChangedMonth(at(2027, 2, 10)));
    // February is searched through the whole of March, so that a task past the 14th would be
    // caught. The March page draws the later days by right, and its search below therefore stops
    // at the 14th.
    const QStringList februaryPage = onDays(c.state().tasks, QDate(2027, 3, 1), QDate(2027, 3, 31));
    vel::test::waitFor(c.viewChangedMonth(at(2027, 3, 10)));
    const QStringList marchPage = onDays(c.state().tasks, QDate(2027, 3, 1), QDate(2027, 3, 14));
    // The ten workdays and both one-off tasks of 1 to 14 March, in both pages alike; not the 15th.
    EXPECT_EQ(februaryPage.size(), 12) << februaryPage.join(' ').toStdString();
    EXPECT_EQ(februaryPage, marchPage);
    EXPECT_TRUE(februaryPage.contains(QStringLiteral("MAR5@2027-03-05")));
    EXPECT_TRUE(februaryPage.contains(QStringLiteral("WORKDAYS@2027-03-12")));
    EXPECT_FALSE(februaryPage.contains(QStringLiteral("MAR15@2027-03-15")));

    vel::test::waitFor(c.viewChangedMonth(at(2027, 8, 10)));
    // The search reaches well past both ends of the page, so that a task loaded from outside it is
    // seen. The first and the last day drawn each hold a task, and so does the day after the last.
    const QStringList august = onDays(c.state().tasks, QDate(2027, 7, 1), QDate(2027, 9, 30));
    EXPECT_TRUE(august.contains(QStringLiteral("JUL26@2027-07-26")));
    EXPECT_TRUE(august.contains(QStringLiteral("SEP5@2027-09-05")));
    EXPECT_FALSE(august.contains(QStringLiteral("SEP6@2027-09-06")));

    // A task saved onto a trailing day of the page stays on it, one moved past the page goes.
    vel::test::waitFor(c.viewChangedMonth(at(2027, 2, 10)));
    TaskElement mar5 = *std::find_if(c.state().tasks.cbegin(), c.state().tasks.cend(),
                                     [](const TaskElement &t) { return t.uid == QStringLiteral("MAR5"); });
    // 12 March lies outside the held month but on its page. An update that went by the month
    // instead of the drawn days would drop the task here.
    mar5.termBegin = at(2027, 3, 12, 10);
    mar5.termEnd = at(2027, 3, 12, 11);
    vel::test::waitFor(c.updateTasksInState({mar5}));
    EXPECT_TRUE(onDays(c.state().tasks, QDate(2027, 3, 12), QDate(2027, 3, 12))
                        .contains(QStringLiteral("MAR5@2027-03-12")));
    // The 15th is one day past the page. The same element is moved on from the 12th, so the update
    // has to remove a task that is on show, not just refuse a new one.
    mar5.termBegin = at(2027, 3, 15, 10);
    mar5.termEnd = at(2027, 3, 15, 11);
    vel::test::waitFor(c.updateTasksInState({mar5}));
    EXPECT_FALSE(uidsOf(c.state().tasks).contains(QStringLiteral("MAR5")));
}

TEST_F(CalendarCubitTest, ARenameDuringALoadAsksForAFullRefreshAndEndsWithTheNewName) {
    // A rename that reaches the holder while a load runs asks for a full refresh after it, and
    // the list ends with the new name; an event that names nothing asks for nothing.
    struct Case {
        const char *what;
        bool named;
        const char *shown;
    };
    const Case cases[] = {{"a marker renamed while the load runs", true, "Renamed"},
                          {"an event that names nothing", false, "Focus"}};
    file.exec(QStringLiteral("INSERT OR REPLACE INTO Markers (uid, name, textColor, backColor, creatorEmail) "
                             "VALUES ('M1', 'Focus', '#FFFFFF', '#E5484D', 'me@x.ru')"));
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00", .marker = "M1"}});
    for (const Case &k : cases) {
        // Both rounds use the same database, so the name left by the first one is set back before
        // a new cubit loads it.
        file.exec(QStringLiteral("UPDATE Markers SET name = 'Focus' WHERE uid = 'M1'"));
        CalendarCubit &c = make();
        vel::test::waitFor(c.viewChangedDay(at(2024, 3, 5)));
        ASSERT_EQ(c.state().tasks.size(), 1) << k.what;
        // The log also runs on over both rounds, so the refreshes are counted from here on;
        // looking for the line alone would find the one of the first round in the second.
        const int before = log->count(QStringLiteral("mode=full count=0 reason=local_change"));
        auto e = std::make_shared<EntityUpdatedEvent>();
        if (k.named) {
            // The new name is stored before the event is fired, because the full refresh reads it
            // from the database. In the other round the event carries no marker at all.
            file.exec(QStringLiteral("UPDATE Markers SET name = 'Renamed' WHERE uid = 'M1'"));
            auto m = std::make_shared<MarkerElement>();
            m->uid = QStringLiteral("M1");
            m->name = QStringLiteral("Renamed");
            m->foregroundColor = QStringLiteral("#FFFFFF");
            m->backgroundColor = QStringLiteral("#E5484D");
            e->marker = m;
        }
        // The bus hands the event over on the main loop, before the worker can answer: it
        // reaches the holder while the load runs.
        TasksEventBus::instance().fire(e);
        // The load is started before the loop runs again, so the event fired above is still
        // waiting at this point. Waiting for the load is what lets the loop deliver it.
        auto load = c.loadTasks(TaskArgument(TaskType::date, at(2024, 3, 5)), 0, false, true);
        vel::test::waitFor(std::move(load));
        // The end of the load is not the end of the matter, since the refresh that was asked for
        // comes after it. The poll therefore also waits for the marker name that the task carries
        // in colorName.
        EXPECT_TRUE(waitUntil([&] {
            return !c.refreshRunning() && c.state().tasks.size() == 1 &&
                    c.state().tasks.first().colorName == QString::fromLatin1(k.shown);
        })) << k.what
            << ": " << (c.state().tasks.isEmpty() ? "no task" : c.state().tasks.first().colorName.toStdString());
        EXPECT_EQ(log->count(QStringLiteral("mode=full count=0 reason=local_change")) > before, k.named) << k.what;
        vel::test::waitFor(c.close());
        // The cubit is closed first and then given up, so the next round starts with one that has
        // heard no events.
        calendar.reset();
    }
}

TEST_F(CalendarCubitTest, PlannerDurations) {
    CalendarCubit &c = make();
    // The performer is the user in each case, while the customer can be changed; that makes the
    // customer the deciding difference in the case with the colleague.
    const auto task = [](QDateTime b, QDateTime e, QString customer = kMe) {
        TaskElement t;
        t.uid = QStringLiteral("T");
        t.customerEmail = customer;
        t.performerEmail = kMe;
        t.termBegin = b;
        t.termEnd = e;
        return t;
    };
    struct Case {
        TaskElement t;
        std::optional<qint64> secs;
    };
    // Differs from a plain task of an hour by the repeat mark and its own day, which is enough for
    // it to have no planner duration.
    TaskElement occurrence = task(at(2024, 3, 5, 9), at(2024, 3, 5, 10));
    occurrence.isRepeated = true;
    occurrence.termBeginRepeat = at(2024, 3, 6, 9);
    // A timed task gives its length: 09:00 to 10:30 is 5400 seconds. A task that fills one whole
    // day, or has no dates at all, gives one hour. Two whole days give their real length, 172799
    // seconds, one short of 48 hours as the end is 23:59:59. With only an end, with a colleague as
    // customer, or as an occurrence of a series, there is no duration.
    const Case cases[] = {
            {task(at(2024, 3, 5, 9), at(2024, 3, 5, 10, 30)), 5400},
            {task(at(2024, 3, 5), at(2024, 3, 5, 23, 59, 59)), 3600},
            {task(emptyTaskBegin(), emptyTaskEnd()), 3600},
            {task(at(2024, 3, 5), at(2024, 3, 6, 23, 59, 59)), 47 * 3600 + 59 * 60 + 59},
            {task(emptyTaskBegin(), at(2024, 3, 5, 10)), std::nullopt},
            {task(at(2024, 3, 5, 9), at(2024, 3, 5, 10), kBoss), std::nullopt},
            {occurrence, std::nullopt},
    };
    for (const Case &k : cases) EXPECT_EQ(c.plannerTaskDuration(k.t), k.secs) << k.t.termBegin.toString().toStdString();
}

TEST_F(CalendarCubitTest, ATermChangeRunsItsFollowUpAndAFailureStopsIt) {
    CalendarCubit &c = make();
    TaskElement t;
    t.uid = QStringLiteral("A");
    EXPECT_TRUE(vel::test::waitFor(c.changeTerm(t, at(2024, 3, 18, 9), at(2024, 3, 18, 10, 30))));
    // The follow-up may still be queued when changeTerm() has answered, so the loop gets time to
    // run it before the calls and the planner's counter are read.
    settle();
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("dates 18.03 09:00:00 18.03 10:30:00 1")));
    EXPECT_EQ(planner.scheduled, 1);
    changes.answer = false;
    EXPECT_FALSE(vel::test::waitFor(c.changeTerm(t, at(2024, 3, 19, 9), at(2024, 3, 19, 10))));
    settle();
    // The counter still stands at 1 from the first change. The settle before it matters: a
    // follow-up wrongly queued after the failure would have run by now.
    EXPECT_EQ(planner.scheduled, 1);
}

TEST_F(CalendarCubitTest, AFailedSettingsWriteKeepsTheChoiceAndIsLogged) {
    FailingSettings failing(parts.settings);
    // Only the two named settings fail to be written. The choice is still applied to the state, so
    // the view follows the user and the failure shows up in the log.
    failing.failing = {SettingsArgument::showRepeats, SettingsArgument::filterColors};
    CalendarCubit &c = make(&failing);
    vel::test::waitFor(c.applyShowAllRepeatedTasks(false));
    EXPECT_FALSE(c.state().showAllRepeatedTasks);
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar setting showRepeats not stored")));
    vel::test::waitFor(c.selectMarker({QStringLiteral("m1")}));
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar setting filterColors not stored")));
}

} // namespace calendar_cubit_test

namespace calendar_cubit_test {

// Takes over the settings wrapper with its constructors and changes one answer. The list of
// failing settings stays empty, so a refusal by setCanShow() is the one thing that differs from
// working settings.
class RefusingCanShow final : public FailingSettings {
public:
    using FailingSettings::FailingSettings;
    // Completes at once with false: the refusal comes back as an ordinary result, not as an
    // exception.
    QCoro::Task<bool> setCanShow(qint64) override { co_return false; }
};

TEST_F(CalendarCubitTest, ARefusedCompletedFilterFiresNoEvent) {
    RefusingCanShow refusing(parts.settings);
    CalendarCubit &c = make(&refusing);
    // Has to exist before the filter is applied, in order to hear an event fired during the call.
    // The settle afterwards gives a late event its chance too, so the empty record means that none
    // was sent.
    BusRecorder bus;
    vel::test::waitFor(c.applyShowCompleted(true));
    settle();
    EXPECT_TRUE(bus.of<CanShowTaskUpdatedEvent>().isEmpty());
    EXPECT_TRUE(log->contains(QStringLiteral("Calendar completed filter not stored")));
}

} // namespace calendar_cubit_test

namespace calendar_cubit_test {

// Structural sync changes in the day and week views read again only the trees they touch; where
// the splice could be wrong the period is reloaded ("structure"). Every case starts from two
// parents with one sub-task each and a lone task R on Tuesday 5 March, which no case touches.
struct SpliceCase {
    const char *name;
    int view; // 0 day, 1 week, 2 month
    // Rows added to the five base tasks before the period is loaded, so they are already part of
    // the old list when the change comes.
    std::vector<TaskRow> extra;
    // Changes the database only; what the cubit is told about it stands apart in the two uid lists
    // below, and the two have to fit together.
    std::function<void(TaskDb &)> change;
    QStringList changed, deleted;
    const char *logLine; // the trees line of a splice, or empty when the period is reloaded
    QStringList uids;    // the tasks on show afterwards (any order); empty: not checked
    // An extra look at the final list for what the uids cannot show, such as a parent or an end
    // time. It may be left out, and the test then skips it.
    std::function<void(const QList<TaskElement> &)> check = nullptr;
};

void printTo(const SpliceCase &c, std::ostream *os) { *os << c.name; }

// Writes the row anew, so a field the caller does not name falls back to its default and does not
// keep the old value. That is why the cases repeat the parent and the order even where only a time
// changes.
void replaceRow(TaskDb &db, const TaskRow &row) {
    db.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = ?"), {QString::fromLatin1(row.uid)});
    db.insert({row});
}

// Points into the given list, so the result must not be used after that list has changed. Gives
// null when no task has the uid; letter case counts.
const TaskElement *findTask(const QList<TaskElement> &list, const QString &uid) {
    for (const TaskElement &t : list)
        if (t.uid == uid) return &t;
    return nullptr;
}

class CalendarTreeSplice : public CalendarFixture, public ::testing::WithParamInterface<SpliceCase> {};

// Loads the period, applies the case's change with its notice, and then judges by the log line
// whether trees were spliced or the period was read again. R, which is in no touched tree, shows
// whether the splice left its neighbours alone.
TEST_P(CalendarTreeSplice, ReloadsOnlyTheTouchedTreesOrThePeriod) {
    const SpliceCase &k = GetParam();
    file.insert({{.uid = "P", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 12:00:00", .order = 1},
                 {.uid = "C1", .parent = "P", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00", .order = 2},
                 {.uid = "Q", .begin = "05.03.2024 13:00:00", .end = "05.03.2024 15:00:00", .order = 3},
                 {.uid = "C2", .parent = "Q", .begin = "05.03.2024 13:00:00", .end = "05.03.2024 14:00:00", .order = 4},
                 {.uid = "R", .begin = "05.03.2024 16:00:00", .end = "05.03.2024 17:00:00", .order = 5}});
    for (const TaskRow &r : k.extra) file.insert(taskOf(r));
    CalendarCubit &c = make();
    c.setCurrentIndex(k.view);
    // Sets the dates of the three views at once, so that the index chosen above is enough to
    // decide which period is loaded.
    c.setDate({.day = at(2024, 3, 5), .week = at(2024, 3, 5), .month = at(2024, 3, 5)});
    vel::test::waitFor(c.loadTasksByIndex());
    const TaskElement *r0 = findTask(c.state().tasks, QStringLiteral("R"));
    ASSERT_TRUE(r0);
    // A copy is needed because the refresh may replace the list that the pointer leads into.
    const TaskElement before = *r0;

    k.change(file);
    vel::test::waitFor(c.handleSyncDataChanged(k.changed, k.deleted, false));

    const QList<TaskElement> &shown = c.state().tasks;
    if (!k.uids.isEmpty()) {
        // Both lists are sorted first, as the order of the tasks is not part of what a case
        // promises.
        QStringList got = uidsOf(shown), want = k.uids;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
    }
    // A case with a line must not have reloaded for structure, and one with an empty line must not
    // have spliced, so each way is checked together with the absence of the other.
    if (*k.logLine) {
        EXPECT_TRUE(log->contains(QString::fromLatin1(k.logLine)));
        EXPECT_FALSE(log->contains(QStringLiteral("reason=structure")));
        const TaskElement *r1 = findTask(shown, QStringLiteral("R"));
        ASSERT_TRUE(r1);
        // Compares the whole element, so a splice that disturbed any compared field of an
        // uninvolved task fails here.
        EXPECT_EQ(*r1, before);
    } else {
        EXPECT_TRUE(log->contains(QStringLiteral("Calendar refresh rerun mode=full count=0 reason=structure")));
        EXPECT_FALSE(log->contains(QStringLiteral("Calendar trees applied")));
    }
    if (k.check) k.check(shown);
    EXPECT_FALSE(c.refreshRunning());
}

// The uids of the five base rows, for the cases where the change leaves all of them on show.
const QStringList kFive{QStringLiteral("P"), QStringLiteral("C1"), QStringLiteral("Q"), QStringLiteral("C2"),
                        QStringLiteral("R")};

QStringList fivePlus(QStringList more) { return kFive + more; }

// Changes the parent and no date, so C1 stays in the day and the week and merely passes from one
// tree to the other.
void movesC1UnderQ(TaskDb &db) { db.exec(QStringLiteral("UPDATE Tasks SET parentUid = 'Q' WHERE uid = 'C1'")); }

void c1UnderQ(const QList<TaskElement> &shown) {
    const TaskElement *c1 = findTask(shown, QStringLiteral("C1"));
    // Leaves this helper before the pointer is used when C1 is missing; the test that called it
    // goes on.
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->parentUid, QStringLiteral("Q"));
}

// In the trees line, moving C1 gives old=2 roots=2 loaded=4: the trees of P and Q are both read
// again, with P, Q, C1 and C2 in them. Deleting C2 touches Q's tree alone and brings back just Q,
// so loaded=1; the same deletion in the month view reloads the period. The cases with an empty
// line are those where the touched trees cannot be told for certain.
INSTANTIATE_TEST_SUITE_P(
        Calendar, CalendarTreeSplice,
        ::testing::Values(
                SpliceCase{"a sub-task moved to another parent reloads both trees",
                           0,
                           {},
                           movesC1UnderQ,
                           {QStringLiteral("C1")},
                           {},
                           "Calendar trees applied old=2 roots=2 loaded=4",
                           kFive,
                           c1UnderQ},
                SpliceCase{"a sub-task's new name is patched in place",
                           0,
                           {},
                           [](TaskDb &db) {
                               // A name has no influence on the trees, so the row is patched where
                               // it stands and the log ends in trees=0.
                               db.exec(QStringLiteral("UPDATE Tasks SET name = 'renamed' WHERE uid = 'C1'"));
                           },
                           {QStringLiteral("C1")},
                           {},
                           "Calendar snapshots applied changed=1 found=1 trees=0",
                           kFive,
                           [](const QList<TaskElement> &shown) {
                               const TaskElement *c1 = findTask(shown, QStringLiteral("C1"));
                               ASSERT_TRUE(c1);
                               EXPECT_EQ(c1->name, QStringLiteral("renamed"));
                               // The patch must keep the place in the tree as well: C1 still hangs
                               // under P after its name has changed.
                               EXPECT_EQ(c1->parentUid, QStringLiteral("P"));
                           }},
                SpliceCase{"the same in the week view",
                           1,
                           {},
                           movesC1UnderQ,
                           {QStringLiteral("C1")},
                           {},
                           "Calendar trees applied old=2 roots=2 loaded=4",
                           kFive,
                           c1UnderQ},
                SpliceCase{"a deleted sub-task leaves its parent's tree",
                           0,
                           {},
                           [](TaskDb &db) { db.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'C2'")); },
                           {},
                           {QStringLiteral("C2")},
                           "Calendar trees applied old=1 roots=1 loaded=1",
                           {QStringLiteral("P"), QStringLiteral("C1"), QStringLiteral("Q"), QStringLiteral("R")}},
                SpliceCase{"a lone task re-dated out of the day disappears",
                           0,
                           {{.uid = "S", .begin = "05.03.2024 18:00:00", .end = "05.03.2024 19:00:00", .order = 6}},
                           [](TaskDb &db) {
                               // The new date is a day later, so S's own tree is read again and
                               // yields nothing for 5 March: loaded=0, and the five base tasks
                               // remain.
                               replaceRow(db,
                                          {.uid = "S",
                                           .begin = "06.03.2024 18:00:00",
                                           .end = "06.03.2024 19:00:00",
                                           .order = 6});
                           },
                           {QStringLiteral("S")},
                           {},
                           "Calendar trees applied old=1 roots=1 loaded=0",
                           kFive},
                SpliceCase{"a task whose parent is not loaded stays a root",
                           0,
                           {{.uid = "N", .order = 7},
                            {.uid = "K",
                             .parent = "N",
                             .begin = "05.03.2024 11:00:00",
                             .end = "05.03.2024 12:00:00",
                             .order = 8}},
                           [](TaskDb &db) {
                               // N exists but has no dates and is not in the day, so K counts as
                               // the root of its own tree. Its end moves by half an hour, and K
                               // alone is read again.
                               replaceRow(db,
                                          {.uid = "K",
                                           .parent = "N",
                                           .begin = "05.03.2024 11:00:00",
                                           .end = "05.03.2024 12:30:00",
                                           .order = 8});
                           },
                           {QStringLiteral("K")},
                           {},
                           "Calendar trees applied old=1 roots=1 loaded=1",
                           fivePlus({QStringLiteral("K")}),
                           [](const QList<TaskElement> &shown) {
                               const TaskElement *k = findTask(shown, QStringLiteral("K"));
                               ASSERT_TRUE(k);
                               EXPECT_EQ(k->termEnd, at(2024, 3, 5, 12, 30));
                           }},
                SpliceCase{"the month view always reloads the period",
                           2,
                           {},
                           [](TaskDb &db) { db.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'C2'")); },
                           {},
                           {QStringLiteral("C2")},
                           "",
                           {QStringLiteral("P"), QStringLiteral("C1"), QStringLiteral("Q"), QStringLiteral("R")}},
                SpliceCase{"a parent re-dated out of the day with its sub-task in it",
                           0,
                           {},
                           [](TaskDb &db) {
                               // P leaves the day while C1, its sub-task, stays in it. The tree
                               // read from P would no longer give the day's share of it, so the
                               // period is reloaded and C1 remains without its parent.
                               replaceRow(db,
                                          {.uid = "P",
                                           .begin = "06.03.2024 09:00:00",
                                           .end = "06.03.2024 12:00:00",
                                           .order = 1});
                           },
                           {QStringLiteral("P")},
                           {},
                           "",
                           {QStringLiteral("C1"), QStringLiteral("Q"), QStringLiteral("C2"), QStringLiteral("R")}},
                SpliceCase{"a task whose unloaded parent is deleted in the same batch",
                           0,
                           {{.uid = "N", .order = 7},
                            {.uid = "K",
                             .parent = "N",
                             .begin = "05.03.2024 11:00:00",
                             .end = "05.03.2024 12:00:00",
                             .order = 8}},
                           [](TaskDb &db) {
                               // Here N really goes, in the same batch that changes K. The loaded
                               // list never held N, so K's place cannot be settled from it and the
                               // period is read whole; K itself stays on show.
                               db.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'N'"));
                               replaceRow(db,
                                          {.uid = "K",
                                           .parent = "N",
                                           .begin = "05.03.2024 11:00:00",
                                           .end = "05.03.2024 12:30:00",
                                           .order = 8});
                           },
                           {QStringLiteral("K")},
                           {QStringLiteral("N")},
                           "",
                           fivePlus({QStringLiteral("K")})},
                SpliceCase{"a loop of parents",
                           0,
                           {{.uid = "A",
                             .parent = "B",
                             .begin = "05.03.2024 18:00:00",
                             .end = "05.03.2024 19:00:00",
                             .order = 9},
                            {.uid = "B",
                             .parent = "A",
                             .begin = "05.03.2024 18:00:00",
                             .end = "05.03.2024 19:00:00",
                             .order = 10}},
                           [](TaskDb &db) {
                               // A and B name each other as parent, so going up from A never
                               // reaches a root. The case expects a reload and gives no uids,
                               // leaving open which of the two are then shown.
                               replaceRow(db,
                                          {.uid = "A",
                                           .parent = "B",
                                           .begin = "05.03.2024 18:00:00",
                                           .end = "05.03.2024 19:30:00",
                                           .order = 9});
                           },
                           {QStringLiteral("A")},
                           {},
                           "",
                           {}}));

} // namespace calendar_cubit_test
