// The calendar's day and week views on their time grid, the daily planner's gestures and the
// day drop of the tasks pane's calendar, driven with real widgets, a real database and a fixed
// clock (Tuesday 05.03.2024 10:00).

#include "../../desktop_ui/task_list/task_list_fixture.h"
#include "../../domain/bloc/calendar/calendar_fixture.h"
#include "../support/kit_window.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/dates/date_format_service.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/calendar_entries.h"
#include "core/extensions/date_extension.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/calendar/calendar_page.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/calendar/calendar_week_view.h"
#include "screens/calendar/daily_planner.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/showcases/showcases_view.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/calendar/tasks_calendar_drop.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include "screens/today/today_strip.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "support/closed_holder.h"
#include "support/fake_clock.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QLabel>
#include <QTimer>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QToolButton>
#include <QToolTip>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>

using namespace vel;
using namespace vel::calendar;
using namespace vel::test;

namespace calendar_views_test {

// Builds a UTC time in 2024. The day comes first and the month last, with March as the default, so
// at(5, 9) is 5 March 09:00 and at(1, 0, 0, 0, 4) is 1 April 00:00. Both the inputs and the
// expected values go through here, so comparisons do not depend on the time zone of the machine.
QDateTime at(int d, int h = 0, int m = 0, int s = 0, int month = 3) {
    return QDateTime(QDate(2024, month, d), QTime(h, m, s), Qt::UTC);
}

// The fixture's user is both customer and performer here, so a test that needs someone else's task
// overrides one of the two emails afterwards. The name repeats the uid, which lets an entry or a
// tooltip be traced back to its task by either.
TaskElement task(const QString &uid, QDateTime b, QDateTime e) {
    TaskElement t;
    t.uid = uid;
    t.name = uid;
    t.customerEmail = kMe;
    t.performerEmail = kMe;
    t.termBegin = b;
    t.termEnd = e;
    t.canShow = true;
    return t;
}

// Matches by substring, because the entry sources add parts such as "__compact", "__count" or "_1"
// to the uid. Uids within a test must therefore not contain one another where a single match is
// meant.
int countIds(const std::vector<GridEntry> &entries, const QString &part) {
    return int(std::count_if(entries.begin(), entries.end(), [&](const GridEntry &g) { return g.id.contains(part); }));
}

// Returns the first entry whose id contains the part, or null when there is none, which several
// tests use as the proof that an entry was left out. The pointer goes into the given vector and is
// good for as long as that vector lives unchanged.
const GridEntry *byId(const std::vector<GridEntry> &entries, const QString &part) {
    for (const GridEntry &g : entries)
        if (g.id.contains(part)) return &g;
    return nullptr;
}

// Delivers the event synchronously, so the widget's handlers have run by the time this returns.
// The last argument is the button state after the event: the left button for a press or a move
// while held, none for a release. The position is local to the widget, and the global one is
// derived from it.
void send(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// A whole press, move and release. The short first move of 12 px towards the target lets a drag
// begin close to its origin before the pointer jumps to the end: from y 100 to y 244 the moves are
// at 112 and 244. A target at the same height gets the upward step.
void drag(QWidget *w, QPointF from, QPointF to) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(from.x(), from.y() + (to.y() > from.y() ? 12 : -12)), Qt::LeftButton);
    send(w, QEvent::MouseMove, to, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// ---- entry sources ------------------------------------------------------------------------

TEST(CalendarSidebarTest, ExactlyTheShownViewIsSelectedForAScreenReader) {
    // Comes before the first query below, because Qt keeps the accessible interface it makes for
    // an object the first time it is asked.
    kit::a11y::installAccessibility();
    DesktopCalendarSidebar sidebar;
    sidebar.resize(320, 400);
    sidebar.show();
    // Goes through the twenty-five pairs of shown view and row, so a row that keeps its selected
    // state after the selection has moved on is caught as well as one that fails to gain it.
    for (int shown = 0; shown < 5; ++shown) {
        sidebar.setSelectedIndex(shown);
        for (int i = 0; i < 5; ++i) {
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(sidebar.row(i));
            ASSERT_NE(row, nullptr);
            // The state is a one-bit field; the cast turns it into a plain bool that can be
            // compared with the condition and printed.
            EXPECT_EQ(bool(row->state().selected), i == shown) << "shown " << shown << " row " << i;
        }
    }
}

// Checks where crowded lists are cut. Twelve whole-day tasks give ten entries and "+2", nine tasks
// of one hour give seven compact bars and "+2" on the day, while the week leaves three as they are
// and cuts to two bars from four on.
TEST(CalendarEntriesTest, DayAndWeekLimits) {
    QList<TaskElement> allDay, hour;
    // A whole-day task is one that runs from 00:00:00 to 23:59:59 of the same day; the tests use
    // this form wherever an entry for the all-day row is meant.
    for (int i = 0; i < 12; ++i) allDay << task(QStringLiteral("D%1").arg(i), at(5), at(5, 23, 59, 59));
    for (int i = 0; i < 9; ++i) hour << task(QStringLiteral("H%1").arg(i), at(5, 10, i * 5), at(5, 10, i * 5 + 20));
    const DayEntrySource day(hour, allDay, at(5), std::nullopt, std::nullopt, kMe);
    const auto &e = day.entries();
    // The counter entry is an all-day entry too. Its id begins with a small "a", so asking for a
    // leading "D" counts the real tasks and leaves the counter out.
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const GridEntry &g) { return g.allDay && g.id.startsWith('D'); }),
              10);
    ASSERT_TRUE(byId(e, QStringLiteral("allDayLimit")));
    EXPECT_EQ(byId(e, QStringLiteral("allDayLimit"))->subject, QStringLiteral("+2"));
    // The seven bars and the two tasks behind the counter add up to the nine given, so no task of
    // the hour is lost between them.
    EXPECT_EQ(countIds(e, QStringLiteral("__compact")), 7);
    EXPECT_EQ(byId(e, QStringLiteral("__count"))->subject, QStringLiteral("+2"));

    // A 10-minute task is drawn 30 minutes long on the page and 10 in the planner, clipped there.
    const QList<TaskElement> shortOnes{task(QStringLiteral("S"), at(5, 9), at(5, 9, 10)),
                                       task(QStringLiteral("E"), at(5, 7), at(5, 9)),
                                       task(QStringLiteral("X"), at(5, 6), at(5, 7, 30))};
    // Without a time range the source works as for the calendar page: the task S of 09:00 to 09:10
    // gets an entry that ends at 09:30.
    const DayEntrySource page(shortOnes, {}, at(5), std::nullopt, std::nullopt, kMe);
    EXPECT_EQ(byId(page.entries(), QStringLiteral("S"))->end, at(5, 9, 30));
    // With a range of 08:00 to 18:00 the source works as for the planner. E, from 07:00 to 09:00,
    // is cut to start at 08:00; X ends at 07:30, before the range opens, and gets no entry.
    const DayEntrySource planner(shortOnes, {}, at(5), std::nullopt, TimeRange{at(5, 8), at(5, 18)}, kMe);
    EXPECT_EQ(byId(planner.entries(), QStringLiteral("S"))->end, at(5, 9, 10));
    EXPECT_EQ(byId(planner.entries(), QStringLiteral("E"))->start, at(5, 8));
    EXPECT_FALSE(byId(planner.entries(), QStringLiteral("X")));
    // The planner orders by start, then end, then occurrence key, whatever order the tasks came in.
    const QList<TaskElement> sameHour{
            task(QStringLiteral("C"), at(5, 10), at(5, 11)), task(QStringLiteral("A"), at(5, 10), at(5, 11)),
            task(QStringLiteral("L"), at(5, 10), at(5, 12)), task(QStringLiteral("B"), at(5, 10), at(5, 11)),
            task(QStringLiteral("F"), at(5, 9), at(5, 12))};
    // F comes first because it starts at 09:00. The others start at 10:00: A, B and C end at 11:00
    // and are told apart by key alone, and L follows them because it ends at 12:00.
    const DayEntrySource ordered(sameHour, {}, at(5), std::nullopt, TimeRange{at(5, 8), at(5, 18)}, kMe);
    QStringList ids;
    for (const GridEntry &g : ordered.entries()) ids << g.id;
    EXPECT_EQ(ids, (QStringList{"F", "A", "B", "C", "L"}));

    // One crowded hour of the week: how many tasks go in, how many compact bars come out and what
    // the counter says. A null counter means that no counter entry may exist.
    struct WeekCase {
        int tasks;
        int bars;
        const char *counter;
    };
    // The three rows sit around the limit. Three tasks keep their three bars; a fourth costs one
    // bar, since two bars and "+2" stand for four; eleven still give two bars, with "+9" for the
    // rest.
    for (const WeekCase &k : {WeekCase{3, 3, nullptr}, WeekCase{4, 2, "+2"}, WeekCase{11, 2, "+9"}}) {
        QList<TaskElement> list;
        for (int i = 0; i < k.tasks; ++i) list << task(QStringLiteral("W%1").arg(i), at(6, 10, i), at(6, 11, i));
        const WeekEntrySource week(list, {}, at(4), kMe);
        EXPECT_EQ(countIds(week.entries(), QStringLiteral("__compact")), k.bars) << k.tasks;
        const GridEntry *c = byId(week.entries(), QStringLiteral("__count"));
        // Both sides turn absence into an empty string, so one comparison covers a missing counter
        // as well as a wrong number.
        EXPECT_EQ(c ? c->subject : QString(), k.counter ? QString::fromLatin1(k.counter) : QString()) << k.tasks;
    }
    QList<TaskElement> monday;
    for (int i = 0; i < 11; ++i) monday << task(QStringLiteral("M%1").arg(i), at(4), at(4, 23, 59, 59));
    const WeekEntrySource full({}, monday, at(4), kMe);
    // The counter's id carries its day without leading zeros, here Monday 4 March. Eleven
    // whole-day tasks give "+1", so ten remain outside the count, the same limit as on the day
    // view.
    ASSERT_TRUE(byId(full.entries(), QStringLiteral("allDayLimit_2024.3.4")));
    EXPECT_EQ(byId(full.entries(), QStringLiteral("allDayLimit_"))->subject, QStringLiteral("+1"));
}

// Two occurrences of one repeated task share a uid, so the uid alone cannot lead from an entry
// back to the right one. The test follows the second occurrence through its entry id, through the
// source's lookup and through its key.
TEST(CalendarEntriesTest, EveryOccurrenceLeadsToItself) {
    TaskElement first = task(QStringLiteral("R"), at(5, 9), at(5, 10));
    first.isRepeated = true;
    TaskElement second = first;
    // The repeat terms put this occurrence on 7 March while its base term stays on the 5th. The
    // first copy has no repeat terms and therefore counts as the base.
    second.termBeginRepeat = at(7, 9);
    second.termEndRepeat = at(7, 10);
    const WeekEntrySource week({first, second}, {}, at(4), kMe);
    ASSERT_EQ(week.entries().size(), 2u);
    // The second entry with the uid R gets a numbered id, which keeps ids unique on the grid.
    EXPECT_EQ(week.entries()[1].id, QStringLiteral("R_1"));
    // The lookup has to return the copy that has the repeat terms. Returning the base would look
    // right by uid, so the occurrence flag is what is checked.
    const auto resolved = week.taskOf(week.entries()[1]);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->isOccurrence());
    EXPECT_EQ(occurrenceKey(first), QStringLiteral("R::base"));
    EXPECT_NE(occurrenceKey(second), occurrenceKey(first));
}

// Drops on the week with working hours of 8 to 20. The outcome depends on the length of the task,
// on whether it has a term at all and on whether the drop falls on an hour or on midnight.
TEST(CalendarEntriesTest, WeekDropsKeepTheWorkingHours) {
    // An empty result means that the drop changes nothing and no move is to be made.
    struct Case {
        TaskElement t;
        QDateTime drop;
        std::optional<TimeRange> out;
    };
    // A lasts two hours; from 19:00 it would end at 21:00, so it is pushed back to 18:00-20:00. B
    // lasts thirteen hours, one more than the working day, and starts at 8; C lasts fourteen and
    // is refused. D has no term and lands on the nearest half hour with no length, while E,
    // dropped at midnight, becomes a whole day. F is dropped on the day it already fills, so there
    // is nothing to do.
    const Case cases[] = {
            {task("A", at(5, 9), at(5, 11)), at(7, 19, 10), TimeRange{at(7, 18), at(7, 20)}},
            {task("B", at(5, 8), at(5, 21)), at(7, 10), TimeRange{at(7, 8), at(7, 21)}},
            {task("C", at(5, 8), at(5, 22)), at(7, 10), std::nullopt},
            {task("D", emptyTaskBegin(), emptyTaskEnd()), at(7, 14, 20), TimeRange{at(7, 14, 30), at(7, 14, 30)}},
            {task("E", emptyTaskBegin(), emptyTaskEnd()), at(7), TimeRange{at(7), at(7, 23, 59, 59)}},
            {task("F", at(5), at(5, 23, 59, 59)), at(5), std::nullopt},
    };
    for (const Case &k : cases)
        EXPECT_EQ(CalendarWeekView::droppedRange(k.t, k.drop, 8, 20), k.out) << k.t.uid.toStdString();
}

// ---- views on the grid --------------------------------------------------------------------

class CalendarViewsTest : public CalendarFixture {
protected:
    // The fake timer source goes in before a test builds its views, so their long presses, ticks
    // and delays move on when a test advances it and not with real time.
    void SetUp() override {
        CalendarFixture::SetUp();
        TimerSource::setInstance(&timers);
    }
    void TearDown() override {
        // The instance is a global pointer to a member of this fixture, so it is withdrawn before
        // the member is destroyed.
        TimerSource::setInstance(nullptr);
        CalendarFixture::TearDown();
    }
    // Makes a day view of a fixed size, since pixel positions and hit areas in the tests depend on
    // it. The view is shown before it gets its inputs, and the events are then processed so that
    // the grid is laid out when the caller asks for rectangles. The window's page owns the view;
    // tests that make several in a loop delete them themselves.
    CalendarDayView *dayView(DayViewInputs in) {
        auto *v = new CalendarDayView(window.page);
        v->setGeometry(0, 0, 700, 650);
        v->show();
        v->setInputs(std::move(in));
        QApplication::processEvents();
        return v;
    }
    ScopedLanguage lang{QStringLiteral("en")};
    // Declared before the window, and so destroyed after it: members go in reverse order, and the
    // widgets inside the window are gone before their timer source.
    FakeTimerSource timers;
    KitWindow window;
};

// Follows the stored working time through the cubit into the grid, then turns presses at a height
// on the grid into the times offered for a new task.
TEST_F(CalendarViewsTest, WorkingHoursShapeTheGridAndALongPressSnapsToTheNearestHalfHour) {
    vel::test::waitFor(
            parts.settings.updateParameter(SettingsArgument::calWorkTime, QStringLiteral("08:30-17:15"), false));
    CalendarCubit &c = make();
    // Reads the stored working time into the cubit, so it has to follow the settings update and
    // come before the hours are copied into the inputs.
    c.getWorkTime();
    QList<std::pair<QDateTime, QDateTime>> offered;
    DayViewInputs in;
    in.day = at(5);
    in.today = QDate(2024, 3, 5);
    in.startHour = c.workDayStartHour;
    in.endHour = c.workDayEndHour;
    in.calendar = &c;
    in.addTask = [&](QDateTime b, QDateTime e, std::optional<MarkerElement>) { offered << std::make_pair(b, e); };
    CalendarDayView *v = dayView(in);
    // Working hours of 08:30 to 17:15 are widened to whole rows: the start goes down to 8 and the
    // end up to 18, so that neither partial hour is cut off.
    EXPECT_EQ(v->grid()->config().startHour, 8);
    EXPECT_EQ(v->grid()->config().endHour, 18);
    QWidget *vp = v->grid()->viewport();
    // The two presses lie on either side of the middle between half hours: 10:40 is nearer to
    // 10:30, and 10:50 is nearer to 11:00. The extra pixel keeps the point inside the row and off
    // its line.
    for (const QTime t : {QTime(10, 40), QTime(10, 50)}) {
        const QPointF p(300, v->grid()->yOfTime(t, QDate(2024, 3, 5)) + 1);
        send(vp, QEvent::MouseButtonPress, p, Qt::LeftButton);
        // Holds the press for the long-press time on the fake clock. The release comes afterwards,
        // because a press let go earlier would not be a long one.
        timers.advance(TimeGrid::kLongPressMs);
        send(vp, QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].first, at(5, 10, 30));
    EXPECT_EQ(offered[1].first, at(5, 11));
    // On the all-day row the whole day is offered.
    send(vp, QEvent::MouseButtonPress, QPointF(300, 56), Qt::LeftButton);
    timers.advance(TimeGrid::kLongPressMs);
    send(vp, QEvent::MouseButtonRelease, QPointF(300, 56), Qt::NoButton);
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[2], std::make_pair(at(5), at(5, 23, 59, 59)));
}

// Drags single tasks on a view in page mode and reads the term change that reaches the recording
// fake, or checks that none does.
TEST_F(CalendarViewsTest, DraggingOnTheDayPageRoundsToHalfHoursAndKeepsTheDay) {
    CalendarCubit &c = make();
    struct Case {
        TaskElement t;
        QTime drop;
        const char *saved; // none: not moved
    };
    // An occurrence of a repeated task, marked by its repeat term. Dragging it must not save a new
    // term, although the same drag moves a plain task.
    TaskElement occurrence = task("O", at(5, 9), at(5, 10));
    occurrence.isRepeated = true;
    occurrence.termBeginRepeat = at(5, 9);
    // A is dropped at 10:10 and rounds down to 10:00; B at 10:20 rounds up to 10:30, and both keep
    // their length of one hour. C lasts thirteen hours and would run past midnight from 12:00, so
    // nothing is saved for it.
    const Case cases[] = {{task("A", at(5, 9), at(5, 10)), QTime(10, 10), "dates 05.03 10:00:00 05.03 11:00:00 1"},
                          {task("B", at(5, 9), at(5, 10)), QTime(10, 20), "dates 05.03 10:30:00 05.03 11:30:00 1"},
                          {task("C", at(5, 8), at(5, 21)), QTime(12, 0), nullptr},
                          {occurrence, QTime(12, 0), nullptr}};
    for (const Case &k : cases) {
        // The recorder is shared by the cases. Without the clearing, a call saved for an earlier
        // case could satisfy a later one or spoil a case that expects none.
        changes.calls.clear();
        DayViewInputs in;
        in.day = at(5);
        in.startHour = 8;
        in.endHour = 20;
        in.tasks = {k.t};
        in.calendar = &c;
        in.login = kMe;
        CalendarDayView *v = dayView(in);
        const QRectF r = v->grid()->entryRect(k.t.uid);
        ASSERT_FALSE(r.isEmpty()) << k.t.uid.toStdString();
        // The entry is grabbed 2 px below its top and released 2 px below the line of the target
        // time. The two offsets cancel out, so the entry's start, and not the pointer, is what
        // lands on the target time.
        const QPointF from(r.center().x(), r.top() + 2);
        const QPointF to(from.x(), v->grid()->yOfTime(k.drop, QDate(2024, 3, 5)) + 2);
        drag(v->grid()->viewport(), from, to);
        // The save runs asynchronously after the release; the recorded calls are complete only
        // once it has been let through.
        settle();
        if (k.saved)
            EXPECT_TRUE(changes.calls.contains(QString::fromLatin1(k.saved))) << changes.calls.join(';').toStdString();
        else EXPECT_TRUE(changes.calls.isEmpty()) << k.t.uid.toStdString();
        delete v;
    }
    // Each saved move and the refused occurrence leave a message in the snack-bar queue.
    EXPECT_TRUE(kit::CustomSnackBar::current(window.page));
}

TEST_F(CalendarViewsTest, ALongDayIsBuiltOffTheLoopAndTheNewestInputsWin) {
    // Builds planner inputs with a chosen number of tasks at one hour. Minutes wrap after sixty,
    // so the tasks overlap heavily, and the hour is part of the uid, so entries left over from
    // another load would be noticed.
    const auto day = [](int count, int hour) {
        DayViewInputs in;
        in.day = at(5);
        in.today = QDate(2024, 3, 5);
        in.plannerMode = true;
        in.login = kMe;
        in.startHour = 8;
        in.endHour = 18;
        for (int i = 0; i < count; ++i)
            in.tasks << task(QStringLiteral("T%1_%2").arg(hour).arg(i), at(5, hour, i % 60), at(5, hour + 1, i % 60));
        return in;
    };
    auto *v = new CalendarDayView(window.page);
    v->setGeometry(0, 0, 400, 650);
    v->show();
    // A long day, then a shorter one before the first is built: the grid ends with the second.
    v->setInputs(day(3000, 9));
    // No events are processed between the two calls, so the second set of inputs arrives before
    // the result of the first can be shown.
    v->setInputs(day(CalendarDayView::kBuildOffLoopAt, 14));
    EXPECT_TRUE(v->entriesPending());
    vel::test::waitUntil([&] { return !v->entriesPending(); }, 30000);
    const DayViewInputs second = day(CalendarDayView::kBuildOffLoopAt, 14);
    // The same entries built directly, with the range that belongs to planner hours of 8 to 18.
    // Comparing the complete lists shows that the background build gives the same content and
    // order and that nothing of the first load is mixed in.
    const DayEntrySource expected(second.tasks, {}, at(5), std::nullopt, TimeRange{at(5, 8), at(5, 18)}, kMe);
    EXPECT_EQ(v->grid()->entries(), expected.entries());
    EXPECT_EQ(v->inputs().tasks.size(), second.tasks.size());
    EXPECT_EQ(std::pair(v->gridStartHour(), v->gridEndHour()), std::pair(8, 18));
    // The planner hands its tasks to be picked on the worker.
    const QList<TaskElement> tasks = day(500, 11).tasks;
    // The inputs carry no tasks of their own: a function picks them later, and the expected number
    // is given separately, so the size of the job is known before the function runs. The function
    // holds its own copy of the list, because it may run after the caller has moved on. It returns
    // 400 of the 500, which proves that its result is what counts.
    v->setInputs(
            day(0, 11), [tasks] { return tasks.mid(0, 400); }, tasks.size());
    vel::test::waitUntil([&] { return !v->entriesPending(); }, 30000);
    EXPECT_EQ(v->grid()->entries().size(), 400u);
    EXPECT_EQ(v->inputs().tasks.size(), 400);
    // The calendar page hands both lists to be picked there: whole-day tasks and timed ones.
    DayViewInputs page = day(0, 11);
    // Outside planner mode the view shows whole-day tasks as well, so the later function has to
    // supply two lists, whole-day tasks first and timed ones second.
    page.plannerMode = false;
    QList<TaskElement> mixed = tasks;
    mixed << task(QStringLiteral("WHOLE"), at(5), at(5, 23, 59, 59));
    page.tasksLater = [mixed] { return CalendarUtils::getTaskListForDay(mixed, at(5), kMe); };
    page.expected = mixed.size();
    v->setInputs(page);
    // (A free worker may have built these already: what is checked is what the grid ends with.)
    vel::test::waitUntil([&] { return !v->entriesPending(); }, 30000);
    ASSERT_EQ(v->inputs().allDayTasks.size(), 1);
    // The whole-day task was appended to the end of a mixed list; finding it alone here shows that
    // the two lists were not swapped or merged on their way back.
    EXPECT_EQ(v->inputs().allDayTasks.first().uid, QStringLiteral("WHOLE"));
    EXPECT_EQ(v->inputs().tasks.size(), tasks.size());
    const auto [whole, timed] = CalendarUtils::getTaskListForDay(mixed, at(5), kMe);
    // Built without a time range, as for the page, so entries follow the page's rules of length
    // and crowding and not those of the planner.
    const DayEntrySource built(timed, whole, at(5), std::nullopt, std::nullopt, kMe);
    EXPECT_EQ(v->grid()->entries(), built.entries());
}

TEST_F(CalendarViewsTest, ALongWeekIsBuiltOffTheLoopAndTheNewestInputsWin) {
    // Tasks of 4 to 10 March: timed ones at the given hour on each day, and one whole day each.
    const auto tasksOf = [](int perDay, int hour) {
        QList<TaskElement> all;
        // Seven days with the given number of timed tasks and one whole-day task each: 600 a day
        // makes 4207 tasks, and 60 a day makes 427.
        for (int d = 4; d <= 10; ++d) {
            for (int i = 0; i < perDay; ++i)
                all << task(QStringLiteral("W%1_%2_%3").arg(hour).arg(d).arg(i), at(d, hour, i % 60),
                            at(d, hour + 1, i % 60));
            all << task(QStringLiteral("D%1_%2").arg(hour).arg(d), at(d), at(d, 23, 59, 59));
        }
        return all;
    };
    const auto week = [](const QList<TaskElement> &all) {
        WeekViewInputs in;
        in.today = QDate(2024, 3, 5);
        in.weekStart = at(4);
        in.login = kMe;
        in.startHour = 9;
        in.endHour = 18;
        // The range is passed with its end first and its start second. The result is a pair as
        // well, whole-day tasks before timed ones, and the list is captured by value so that the
        // function can run later.
        in.tasksLater = [all] { return CalendarUtils::getTaskListForWeekNew(all, at(10, 23, 59, 59), at(4), kMe); };
        in.expected = all.size();
        return in;
    };
    auto *v = new CalendarWeekView(window.page);
    v->setGeometry(0, 0, 900, 650);
    v->show();
    // A long week, then another before the first is built: the grid ends with the second.
    const QList<TaskElement> first = tasksOf(600, 10), second = tasksOf(60, 20);
    v->setInputs(week(first));
    // Replaces the long week at once. The two sets differ in hour, 10 against 20, so the grid's
    // entries, its hours and the uids each tell which one it ended with.
    v->setInputs(week(second));
    EXPECT_TRUE(v->entriesPending());
    ASSERT_TRUE(vel::test::waitUntil([&] { return !v->entriesPending(); }, 30000));
    const auto [allDay, timed] = CalendarUtils::getTaskListForWeekNew(second, at(10, 23, 59, 59), at(4), kMe);
    const WeekEntrySource expected(timed, allDay, at(4), kMe);
    EXPECT_EQ(v->grid()->entries(), expected.entries());
    // Of the 427 tasks 420 are timed and seven are whole days, one for each day of the week; the
    // view's inputs hold the lists that the later function returned.
    EXPECT_EQ(v->inputs().tasks.size(), timed.size());
    EXPECT_EQ(v->inputs().allDayTasks.size(), 7);
    // The grid grew to the evening entries (the last ends 21:59), and an entry finds its task.
    EXPECT_EQ(std::pair(v->grid()->config().startHour, v->grid()->config().endHour), std::pair(9, 22));
    // The entry comes from the separately built source and is looked up in the view's own, so it
    // is the entry's content that finds the task. The prefix "W20_" belongs to the second load; a
    // task of the first would begin with "W10_".
    const auto found = v->source().taskOf(expected.entries().front());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->uid.startsWith(QStringLiteral("W20_")));
    // A short week is built at once.
    v->setInputs(week(tasksOf(2, 11)));
    EXPECT_FALSE(v->entriesPending());
    // Two timed tasks a day for seven days. They arrive through the same later function as before,
    // so with a short list it has already been run when setInputs returns.
    EXPECT_EQ(v->inputs().tasks.size(), 14);
    delete v;
}

// Plays the gestures of the planner one after another on two tasks and collects what reaches the
// callbacks. The list compared at the end is exact, so a gesture that should do nothing would show
// up as an extra line.
TEST_F(CalendarViewsTest, ThePlannerMovesResizesAndCancels) {
    QStringList saved;
    TaskElement t = task("P", at(5, 10), at(5, 11));
    TaskElement shortTask = task("Q", at(5, 14), at(5, 14, 45));
    DayViewInputs in;
    in.day = at(5);
    in.startHour = 8;
    in.endHour = 18;
    in.plannerMode = true;
    in.tasks = {t, shortTask};
    in.login = kMe;
    in.canChangeTask = [](const TaskElement &) { return true; };
    // The callback is a coroutine and takes its arguments by value, so that they live in its own
    // frame. It records the request and leaves the task as it was, which is why the entry stays in
    // its place for the next gesture.
    in.onMove = [&](TaskElement task, QDateTime start) -> QCoro::Task<> {
        saved << QStringLiteral("move %1 %2").arg(task.uid, start.toString(QStringLiteral("HH:mm")));
        co_return;
    };
    in.onResize = [&](TaskElement task, bool top, QDateTime at) -> QCoro::Task<> {
        saved << QStringLiteral("resize %1 %2 %3")
                         .arg(task.uid, QString::fromLatin1(top ? "top" : "end"), at.toString(QStringLiteral("HH:mm")));
        co_return;
    };
    CalendarDayView *v = dayView(in);
    QWidget *vp = v->grid()->viewport();
    const QRectF r = v->grid()->entryRect(QStringLiteral("P"));
    ASSERT_FALSE(r.isEmpty());
    const QPointF from(r.center().x(), r.center().y());
    // A move of 144 px is worth an hour and a half in the planner: P goes from 10:00 to 11:30.
    drag(vp, from, from + QPointF(0, 144));
    // Starts again from the old point, since the recorded move did not shift the entry. Twenty
    // pixels round back to the original start, so no move may be reported.
    drag(vp, from, from + QPointF(0, 20));
    // Escape in the middle of a move leaves the task alone.
    send(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(vp, QEvent::MouseMove, from + QPointF(0, 100), Qt::LeftButton);
    // Makes sure that a move is really under way; otherwise the check after Escape would pass
    // without having tested anything.
    ASSERT_TRUE(v->moving());
    QTest::keyClick(v->grid(), Qt::Key_Escape);
    EXPECT_FALSE(v->moving());
    // The button is still held after the cancelled move. Its release at the new height must not
    // finish what Escape has ended.
    send(vp, QEvent::MouseButtonRelease, from + QPointF(0, 100), Qt::NoButton);
    // The bottom handle of 14:00-14:45 pulled up to 14:10 stops at half an hour.
    const QRectF q = v->grid()->entryRect(QStringLiteral("Q"));
    const QPointF handle(q.center().x(), q.bottom() - 2);
    // At 14:10 the task would be ten minutes long. The end stops at 14:30 instead, half an hour
    // after the unchanged start.
    drag(vp, handle, QPointF(handle.x(), v->grid()->yOfTime(QTime(14, 10), QDate(2024, 3, 5))));
    settle();
    EXPECT_EQ(saved, (QStringList{QStringLiteral("move P 11:30"), QStringLiteral("resize Q end 14:30")}));
}

TEST_F(CalendarViewsTest, AListDragHeldNearTheBottomScrollsThePlannerByItsEdgeRule) {
    tasks_pane::ExternalDragChannel channel;
    DayViewInputs in;
    in.day = at(5);
    // The full day makes the grid much taller than the 600 px of the view, so there is room to
    // scroll down.
    in.startHour = 0;
    in.endHour = 24;
    in.plannerMode = true;
    in.login = kMe;
    in.externalDrag = &channel;
    in.dragDuration = [](const TaskElement &, bool) { return std::optional<qint64>(3600); };
    CalendarDayView *v = dayView(in);
    v->setFixedHeight(600);
    QApplication::processEvents();
    // The expected steps below depend on the height of the hours area, so the test stops here if
    // the layout gives another height.
    ASSERT_EQ(v->grid()->hoursArea().height(), 600);
    // The view may already stand at some offset, so the later checks look at the distance scrolled
    // and not at the position itself.
    const double before = v->grid()->offset();
    // The drag starts without a position and without a source list; the next line puts the pointer
    // 10 px above the bottom edge, and from then on there is a preview.
    channel.set(tasks_pane::ExternalTaskDrag{std::nullopt, nullptr, task("L", emptyTaskBegin(), emptyTaskEnd())});
    channel.moveTo(v->grid()->viewport()->mapToGlobal(QPoint(300, 590)));
    ASSERT_TRUE(v->preview());
    timers.advance(CalendarDayView::kTickMs);
    EXPECT_DOUBLE_EQ(v->grid()->offset() - before, 10.125);
    // The pointer does not move between the ticks. The second tick adds the same 10.125 px as the
    // first, so the scrolling is driven by time and depends on where the pointer rests.
    timers.advance(CalendarDayView::kTickMs);
    EXPECT_DOUBLE_EQ(v->grid()->offset() - before, 20.25);
    // Ending the drag has to stop the scrolling: three more ticks leave the offset where it was.
    channel.clear();
    timers.advance(CalendarDayView::kTickMs * 3);
    EXPECT_DOUBLE_EQ(v->grid()->offset() - before, 20.25);
}

// ---- the day drop of the pane's calendar --------------------------------------------------

TEST(CalendarDayDropTest, TermsMoveOntoTheDayWithTheirTimes) {
    // A keeps its clock times and changes its date. B has no term and takes the whole day. C runs
    // from 22:00 to 02:00 over midnight, cannot be placed on one day and gives no result.
    const QDate d18(2024, 3, 18);
    EXPECT_EQ(termOnDay(task("A", at(15, 9), at(15, 10, 30)), d18), (TimeRange{at(18, 9), at(18, 10, 30)}));
    EXPECT_EQ(termOnDay(task("B", emptyTaskBegin(), emptyTaskEnd()), d18), (TimeRange{at(18), at(18, 23, 59, 59)}));
    EXPECT_EQ(termOnDay(task("C", at(15, 22), at(16, 2)), d18), std::nullopt);
    TaskElement foreign = task("F", at(15, 9), at(15, 10));
    // Now the user is the performer and someone else the customer. The same task can be dropped in
    // the list of tasks given to the user but not in the list of those the user gave.
    foreign.customerEmail = kBoss;
    EXPECT_TRUE(canDropOnDay(foreign, kMe, TaskType::toMe));
    EXPECT_FALSE(canDropOnDay(foreign, kMe, TaskType::byMe));
    TaskElement occurrence = task("O", at(15, 9), at(15, 10));
    occurrence.isRepeated = true;
    occurrence.termBeginRepeat = at(15, 9);
    EXPECT_FALSE(canDropOnDay(occurrence, kMe, TaskType::today));
    // Without a login it cannot be told whose task it is, so even a plain one is refused.
    EXPECT_FALSE(canDropOnDay(task("N", at(15, 9), at(15, 10)), std::nullopt, TaskType::today));
}

TEST_F(CalendarViewsTest, AStripWhoseDatesGoWithTheirOwnerLeavesThemAloneAndGoesToo) {
    // The strip of a side panel outlives the page that owns its dates; a marker read that answers
    // after the page went must not write into the dates.
    vel::test::PoisonedHolder<CalendarDates> dates;
    dates.make(at(5));
    // Stands for the page that owns the dates: the strip is told to end with this object, although
    // its widget parent is the window's page.
    auto owner = std::make_unique<QObject>();
    QTimer answer;
    answer.setSingleShot(true);
    bool answered = false;
    // The strip deletes itself in this test, so it is held by a guarded pointer that becomes null
    // when that happens.
    QPointer<TodayStrip> strip = new TodayStrip(
            *dates.get(),
            [&answer, &answered](QDateTime, QDateTime) -> QCoro::Task<QList<QDate>> {
                co_await qCoro(&answer, &QTimer::timeout);
                answered = true;
                co_return QList<QDate>{QDate(2024, 3, 6)};
            },
            window.page);
    strip->endWith(owner.get());
    // Starts the marker read, which suspends on the timer. The timer has not been started yet, so
    // the read stays open until the test lets it answer.
    strip->reloadMarkers();
    // The order is the point of the test: the owner goes, then the dates, and only then is the
    // pending read allowed to answer.
    owner.reset();
    dates.destroy();
    answer.start(0);
    EXPECT_TRUE(vel::test::waitUntil([&] { return answered; }));
    // Deferred deletions are not carried out by ordinary event processing at the same loop level,
    // so they are delivered here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(strip.isNull());
    // The flag is set just before the read returns its result; a few more turns of the loop give
    // whatever waits for that result the chance to run before the dates are examined.
    vel::test::pump(5);
    EXPECT_TRUE(dates.untouched()) << "the read's answer went into dates that were gone";
}

// A screen reader hears the strip as its month, in the language in force, and no raw date format.
TEST_F(CalendarViewsTest, TheStripIsNamedAfterItsMonthInEachLanguage) {
    CalendarDates dates(at(5));
    for (const auto &[lang, month] : {std::pair{"en", "March 2024"}, std::pair{"ru", "Март 2024"}}) {
        SCOPED_TRACE(lang);
        // Replaces the fixture's English for one turn of the loop. The strip is made after this,
        // so its name is built in the language being tested.
        ScopedLanguage language{QString::fromLatin1(lang)};
        auto *strip = new TodayStrip(
                dates, [](QDateTime, QDateTime) -> QCoro::Task<QList<QDate>> { co_return {}; }, window.page);
        strip->setGeometry(0, 0, 288, 248);
        strip->show();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(strip);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(month));
        EXPECT_FALSE(a->text(QAccessible::Description).contains(QStringLiteral("LLLL")))
                << a->text(QAccessible::Description).toStdString();
        // Goes while its dates and its language are still in force, and does not stay in the
        // window for the next turn.
        delete strip;
    }
}

// Follows a drop from the channel to the stored term: the strip lights the day under the pointer,
// the handler accepts the drag, and the save keeps 09:00 to 10:30 while the date goes from the
// 15th to the 18th.
TEST_F(CalendarViewsTest, ADropOnADayMovesTheTaskThereWithItsTimes) {
    const TaskElement t = task("A", at(15, 9), at(15, 10, 30));
    changes.storedTask = t;
    RecordingHolder list;
    TaskMap map;
    // One node serves both the map and the list of the loaded state, so the two describe the same
    // task.
    TaskRef node = TaskNode::fromElement(t);
    map.insert(t.uid, node);
    list.setState(std::make_shared<LoadedTaskByParameterState>(std::make_shared<const TaskArgument>(TaskType::today),
                                                               map, QList<TaskRef>{node}, QList<TaskRef>{}, 1,
                                                               QStringList{}));
    CalendarDates dates(at(5));
    auto *strip = new TodayStrip(
            dates, [](QDateTime, QDateTime) -> QCoro::Task<QList<QDate>> { co_return {}; }, window.page);
    strip->setGeometry(0, 0, 288, 248);
    strip->show();
    tasks_pane::ExternalDragChannel channel;
    tasks_pane::DesktopDailyPlannerScope scope(window.page, [] {});
    scope.setValues({true, false, true, &channel});
    // Creates the fixture's cubit, which the next line borrows, so the two cannot change places.
    // The shared pointer there has an empty deleter because the fixture stays the owner.
    make();
    TasksCalendarDrop drop(strip, &scope, std::shared_ptr<CalendarCubit>(calendar.get(), [](CalendarCubit *) {}));
    const QDate d18(2024, 3, 18);
    // The point is taken from the laid-out cell of 18 March and turned into a global position, as
    // a drag from another widget would report it; the strip needs its geometry before this.
    const QPoint global = strip->mapToGlobal(strip->dayRect(d18).center());
    tasks_pane::ExternalTaskDrag dragged{global, &list, t};
    channel.set(dragged);
    EXPECT_EQ(strip->dropHighlight, d18);
    EXPECT_TRUE(drop.acceptsExternalDrag(dragged));
    EXPECT_TRUE(vel::test::waitFor(drop.drop(dragged, d18)));
    // The uid is held as being dropped while the save runs; after the end it has to be released,
    // or the task would still count as being moved.
    EXPECT_TRUE(drop.droppingUids().isEmpty());
    // Compares the complete filtered list, so a second term change for the same drop would fail
    // here as well.
    EXPECT_EQ(changes.calls.filter(QStringLiteral("dates")),
              QStringList{QStringLiteral("dates 18.03 09:00:00 18.03 10:30:00 1")});
    EXPECT_TRUE(log->contains(QStringLiteral("[DesktopTasksCalendar] Перенос завершён, uid=A saved=true")));
}

// ---- the page -----------------------------------------------------------------------------

// A day chosen in the week, month or year view opens the day view on it, and the tab comes back
// to the day view; the month keeps the chosen day as its date.
TEST_F(CalendarViewsTest, ADayChosenInAnotherViewOpensTheDayViewAndIsStoredAsTheView) {
    // The page wants shared ownership, but the cubit belongs to the fixture. The empty deleter
    // keeps the last shared pointer from destroying it; the other page tests do the same.
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    CalendarPage page(holder, &parts.settings, window.page);
    settle();
    for (const int from : {1, 2, 3}) {
        page.sidebar()->row(from)->click();
        settle();
        ASSERT_EQ(page.shownView(), from);
        // A different day for each view, 11, 12 and 13 March, so that a date left from the
        // previous turn cannot pass for the new one.
        const QDateTime day = at(10 + from);
        // Calls the callback that the page handed to the view. This tests what the page does with
        // a chosen day without depending on where the view draws it.
        if (from == 1) page.weekView()->inputs().onDayTap(day);
        if (from == 2) page.monthView()->inputs().onDayTap(day);
        if (from == 3) page.yearView()->inputs().onDayTap(day);
        settle();
        EXPECT_EQ(page.shownView(), 0) << from;
        EXPECT_EQ(holder->state().selectedDateOfDay, day) << from;
        EXPECT_EQ(std::get<qint64>(parts.settings.getParameter(SettingsArgument::currentCalendarType)), 0) << from;
        if (from == 2) {
            EXPECT_EQ(holder->state().selectedDateOfMonth, day);
        }
    }
}

TEST_F(CalendarViewsTest, ThePageStoresItsViewAndTitlesEachPeriod) {
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    {
        // The first page lives in its own block and is gone before the second one is made. The
        // second therefore has to find the view that was stored, with no help from the first
        // page's widgets.
        CalendarPage page(holder, &parts.settings, window.page);
        settle();
        EXPECT_EQ(page.shownView(), 0);
        page.sidebar()->row(1)->click();
        settle();
        EXPECT_EQ(page.shownView(), 1);
        EXPECT_TRUE(page.sidebar()->row(2)->isEnabled());
    }
    EXPECT_EQ(std::get<qint64>(parts.settings.getParameter(SettingsArgument::currentCalendarType)), 1);
    CalendarPage again(holder, &parts.settings, window.page);
    settle();
    EXPECT_EQ(again.shownView(), 1);

    CalendarState st;
    st.selectedDateOfDay = at(5);
    // A Thursday: the title of the week view has to cover its whole week, from Monday 4 March to
    // the end of Sunday 10 March.
    st.selectedDateOfWeek = at(7);
    st.selectedDateOfMonth = at(5);
    st.selectedDateOfYear = at(5);
    st.selectedDateOfTenYear = at(5);
    EXPECT_EQ(CalendarPage::periodTitle(0, st), QStringLiteral("5 March 2024, Tue"));
    EXPECT_EQ(CalendarPage::periodTitle(1, st), DateFormatService::getDate(at(4), at(10, 23, 59, 59)));
    EXPECT_EQ(CalendarPage::periodTitle(2, st), QStringLiteral("March 2024"));
    EXPECT_EQ(CalendarPage::periodTitle(3, st), QStringLiteral("2024"));
    // The ten-year period begins with the selected year itself and not with a round decade, so
    // 2024 gives 2024-2033.
    EXPECT_EQ(CalendarPage::periodTitle(4, st), QStringLiteral("2024-2033"));
    // The arrows step the week by seven days.
    again.nextButton()->click();
    settle();
    // The result is the Monday of the following week, seven days after Monday 4 March.
    EXPECT_EQ(holder->state().selectedDateOfWeek.date(), QDate(2024, 3, 11));
}

// A stacked widget hides the pages that are not current, which is how a tab that is not chosen
// appears to the calendar page.
TEST_F(CalendarViewsTest, APageOfAnotherTabLaysOutItsDayWhenItIsShownAgain) {
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    auto *stack = new QStackedWidget(window.page);
    stack->setGeometry(0, 0, 900, 650);
    auto *other = new QWidget(stack);
    auto *page = new CalendarPage(holder, &parts.settings, stack);
    stack->addWidget(other);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    stack->show();
    settle();
    ASSERT_EQ(page->shownView(), 0);
    stack->setCurrentWidget(other);
    holder->setDate({.day = at(7)});
    settle();
    EXPECT_NE(page->dayView()->inputs().day, at(7)); // nobody sees it: not laid out
    stack->setCurrentWidget(page);
    // Checked with no wait after the page is made current, so the new day has to be laid out as
    // part of being shown again and not in a later turn of the loop.
    EXPECT_EQ(page->dayView()->inputs().day, at(7));
}

// Another tab chosen: a sync's change waits, and the period reads it once the page shows again.
TEST_F(CalendarViewsTest, APageOfAnotherTabReadsASyncChangeWhenItIsShownAgain) {
    file.insert({{.uid = "A", .name = "old", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    // A widget counts as visible only when its window is shown too, so the page would not load its
    // period without this.
    window.show();
    auto *stack = new QStackedWidget(window.page);
    stack->setGeometry(0, 0, 900, 650);
    auto *other = new QWidget(stack);
    auto *page = new CalendarPage(holder, &parts.settings, stack);
    stack->addWidget(other);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    stack->show();
    // Gives an empty string while nothing is loaded, so it can be polled from the start without
    // touching an empty list.
    auto nameShown = [&] { return holder->state().tasks.isEmpty() ? QString() : holder->state().tasks.first().name; };
    ASSERT_TRUE(vel::test::waitUntil([&] { return nameShown() == QStringLiteral("old"); }, 5000));
    stack->setCurrentWidget(other);
    // Changes the row behind the cubit's back, as a sync would; the cubit learns about it from the
    // notification on the next line.
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'new' WHERE uid = 'A'"));
    vel::test::waitFor(holder->handleSyncDataChanged({QStringLiteral("A")}, {}, false));
    settle();
    // The cubit marks itself as behind but keeps the old name in its state. Both are checked,
    // since reading at once would also lead to the right name in the end.
    EXPECT_TRUE(holder->isBehind());
    EXPECT_EQ(nameShown(), QStringLiteral("old"));
    stack->setCurrentWidget(page);
    EXPECT_TRUE(vel::test::waitUntil([&] { return nameShown() == QStringLiteral("new"); }, 5000));
    EXPECT_FALSE(holder->isBehind());
}

// A page made ahead on a tab not shown (as the start makes every tab's page) reads its period
// only once it is first shown.
TEST_F(CalendarViewsTest, APageMadeOnATabNotShownReadsItsPeriodWhenFirstShown) {
    file.insert({{.uid = "A", .name = "planned", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    window.show();
    auto *stack = new QStackedWidget(window.page);
    stack->setGeometry(0, 0, 900, 650);
    auto *other = new QWidget(stack);
    // The page goes into the layout of this tab widget and is not itself a page of the stack, so
    // it is hidden through its parent.
    auto *tab = new QWidget(stack);
    tab->setLayout(new QVBoxLayout);
    stack->addWidget(other);
    stack->addWidget(tab);
    stack->setCurrentWidget(other);
    stack->show();
    auto *page = new CalendarPage(holder, &parts.settings, tab);
    tab->layout()->addWidget(page);
    // Leaves time for a read that should not happen, so that the empty list below says something.
    settle(60);
    EXPECT_TRUE(holder->state().tasks.isEmpty()) << "read while nobody sees it";
    stack->setCurrentWidget(tab);
    EXPECT_TRUE(vel::test::waitUntil(
            [&] { return !holder->state().tasks.isEmpty() && holder->state().tasks.first().name == "planned"; }, 5000));
}

// ---- outside working hours ----------------------------------------------------------------

// Working hours 09:00 to 18:00 and, on Wednesday 6 March, entries outside them: each is drawn at
// its own time in the day view, the week view and the planner.
class CalendarOutOfHoursTest : public CalendarViewsTest {
protected:
    // The uid, term and kind of one entry. The kind decides in expectAt whether the entry is
    // looked for in the all-day row or at its time.
    struct Entry {
        const char *uid;
        QDateTime begin, end;
        bool wholeDay;
    };
    // The order matters in one place: the test of the next day takes the entry LATE by its index
    // 3.
    const QList<Entry> entries{{"NIGHT", at(6, 2, 30), at(6, 3), false},
                               {"EARLY", at(6, 8), at(6, 8, 30), false},
                               {"EVENING", at(6, 20), at(6, 21), false},
                               {"LATE", at(6, 22), at(7, 2), false},
                               {"ALLDAY", at(6), at(6, 23, 59, 59), true}};
    QList<TaskElement> tasks() const {
        QList<TaskElement> out;
        for (const Entry &e : entries) out << task(QString::fromLatin1(e.uid), e.begin, e.end);
        return out;
    }
    // Drawn where it belongs: an all-day entry in the all-day row, any other from its start.
    static void expectAt(TimeGrid *grid, const Entry &e, QDate day, const char *where) {
        // A missing entry gives an empty rectangle. The assertion then ends this helper but not
        // the test, so the remaining entries are still reported.
        const QRectF r = grid->entryRect(QString::fromLatin1(e.uid));
        ASSERT_FALSE(r.isEmpty()) << e.uid << " in " << where;
        if (e.wholeDay) {
            EXPECT_LT(r.bottom(), grid->hoursArea().top() + 1) << e.uid << " in " << where;
            return;
        }
        // An entry that began on an earlier day is drawn from the top of this day: LATE, from
        // 22:00 on the 6th, is expected at 00:00 on the 7th.
        const QTime from = e.begin.date() < day ? QTime(0, 0) : e.begin.time();
        EXPECT_NEAR(r.top(), grid->yOfTime(from, day), 2.0) << e.uid << " in " << where;
    }
};

TEST_F(CalendarOutOfHoursTest, CalendarOutOfHoursEveryEntryIsDrawnAtItsOwnTime) {
    const QList<TaskElement> all = tasks();
    // The day view, on the calendar page.
    const auto [allDay, timed] = CalendarUtils::getTaskListForDay(all, at(6), kMe);
    DayViewInputs in;
    in.day = at(6);
    in.today = QDate(2024, 3, 5);
    in.startHour = 9;
    in.endHour = 18;
    in.allDayTasks = allDay;
    in.tasks = timed;
    in.login = kMe;
    CalendarDayView *day = dayView(in);
    // The grid grows in both directions beyond the working hours of 9 to 18: NIGHT at 02:30 pulls
    // the start to 2, and LATE, which runs past midnight, pushes the end to 24.
    EXPECT_EQ(std::pair(day->grid()->config().startHour, day->grid()->config().endHour), std::pair(2, 24));
    int drawnInDay = 0;
    for (const Entry &e : entries) {
        expectAt(day->grid(), e, QDate(2024, 3, 6), "the day view");
        drawnInDay += day->grid()->entryRect(QString::fromLatin1(e.uid)).isEmpty() ? 0 : 1;
    }
    // The working hours keep their shade: the rows before 09:00 differ from those inside.
    const QImage shot = day->grid()->viewport()->grab().toImage();
    // A point just right of the hour labels. The two heights compared next, 04:30 and 10:30, carry
    // no entry of this day, so their colours are those of the background.
    const int x = TimeGrid::kLabelWidth + 8;
    EXPECT_NE(shot.pixelColor(x, int(day->grid()->yOfTime(QTime(4, 30), QDate(2024, 3, 6)))),
              shot.pixelColor(x, int(day->grid()->yOfTime(QTime(10, 30), QDate(2024, 3, 6)))));
    // The day after holds the last two hours of the late entry, from midnight.
    const auto [allDay7, timed7] = CalendarUtils::getTaskListForDay(all, at(7), kMe);
    in.day = at(7);
    in.allDayTasks = allDay7;
    in.tasks = timed7;
    day->setInputs(in);
    // On the 7th only the rest of LATE, from midnight to 02:00, lies outside the working hours.
    // The start therefore falls to 0, while the end returns to 18.
    EXPECT_EQ(std::pair(day->grid()->config().startHour, day->grid()->config().endHour), std::pair(0, 18));
    expectAt(day->grid(), entries[3], QDate(2024, 3, 7), "the next day");

    // The week view of 4 to 10 March.
    auto *week = new CalendarWeekView(window.page);
    week->setGeometry(0, 0, 900, 650);
    week->show();
    WeekViewInputs w;
    w.today = QDate(2024, 3, 5);
    w.weekStart = at(4);
    w.allDayTasks = CalendarUtils::getTaskListForWeek(all, at(10, 23, 59, 59), at(4), kMe);
    w.tasks = CalendarUtils::getTaskListForWeekNew(all, at(10, 23, 59, 59), at(4), kMe).second;
    w.startHour = 9;
    w.endHour = 18;
    w.login = kMe;
    week->setInputs(w);
    QApplication::processEvents();
    // The seven days share one range of hours. LATE needs the rows up to 24 on Wednesday and those
    // from 0 on Thursday, so the week shows the full day.
    EXPECT_EQ(std::pair(week->grid()->config().startHour, week->grid()->config().endHour), std::pair(0, 24));
    for (const Entry &e : entries) expectAt(week->grid(), e, QDate(2024, 3, 6), "the week view");

    // The planner: its timed entries, whole, however far from the working hours.
    DayViewInputs p;
    p.day = at(6);
    p.today = QDate(2024, 3, 5);
    p.startHour = 9;
    p.endHour = 18;
    p.plannerMode = true;
    p.login = kMe;
    for (const TaskElement &t : all)
        if (t.uid != QStringLiteral("ALLDAY")) p.tasks << t;
    CalendarDayView *planner = dayView(p);
    for (const Entry &e : entries) {
        if (e.wholeDay) continue;
        expectAt(planner->grid(), e, QDate(2024, 3, 6), "the planner");
        const GridEntry *g = byId(planner->source().entries(), QString::fromLatin1(e.uid));
        ASSERT_TRUE(g) << e.uid;
        EXPECT_EQ(g->start, e.begin) << e.uid << ": not clipped";
    }

    // The month cell of 6 March counts what the day view draws.
    const QList<QDateTime> days = calendar_dates::datesOfMonths(at(1));
    int inCell = 0;
    // Keeps the bars that cover column 2. A bar with a hidden count stands for itself and the
    // tasks behind it, so it adds that count plus one; a plain bar adds one. The five entries must
    // come out again, however many of them the cell folds away.
    for (const month_layout::MonthTask &b : month_layout::rowBars(all, days, 1, kMe))
        if (b.left <= 2 && 2 < b.left + b.span) inCell += b.hiddenCount ? b.hiddenCount + 1 : 1;
    EXPECT_EQ(drawnInDay, int(entries.size()));
    EXPECT_EQ(inCell, drawnInDay);
    delete week;
}

TEST_F(CalendarOutOfHoursTest, CalendarOutOfHoursTheNowLineStaysOnTodaysGrid) {
    // The time of now and the hours the grid should then show. 10:00 lies inside 9 to 18 and
    // changes nothing, 20:40 moves the end to 21, 06:15 moves the start to 6, and 23:30 moves the
    // end to 24.
    struct Case {
        QTime now;
        int start, end;
    };
    // Working hours 09:00 to 18:00 and no entries: the grid reaches the hour of now.
    for (const Case &k : {Case{QTime(10, 0), 9, 18}, Case{QTime(20, 40), 9, 21}, Case{QTime(6, 15), 6, 18},
                          Case{QTime(23, 30), 9, 24}}) {
        // Set before the view gets its inputs, because the range of the grid is worked out from
        // the clock at that point.
        now.clock.set(QDateTime(QDate(2024, 3, 5), k.now, Qt::LocalTime));
        DayViewInputs p;
        p.day = at(5);
        p.today = QDate(2024, 3, 5);
        p.startHour = 9;
        p.endHour = 18;
        p.plannerMode = true;
        CalendarDayView *planner = dayView(p);
        EXPECT_EQ(std::pair(planner->grid()->config().startHour, planner->grid()->config().endHour),
                  std::pair(k.start, k.end))
                << k.now.toString().toStdString();
        // Another day keeps the working hours.
        p.day = at(6);
        // Today stays 5 March while the shown day becomes the 6th, so the grid has to shrink back
        // to the working hours in the same view.
        planner->setInputs(p);
        EXPECT_EQ(std::pair(planner->grid()->config().startHour, planner->grid()->config().endHour), std::pair(9, 18));
        delete planner;
    }
}

// ---- back to today ------------------------------------------------------------------------

// The page under a home navigation, as the shell runs it: a tab chosen again is first handed to
// the calendar, then the page index is sent.
class CalendarBackToTodayTest : public CalendarViewsTest {
protected:
    void SetUp() override {
        CalendarViewsTest::SetUp();
        // The tab's handling reaches the navigation through the current scope, so the pointer is
        // filled in before the scope is made current.
        scope.navigation = &navigation;
        AppScope::setCurrent(&scope);
    }
    void TearDown() override {
        // The current scope is a global pointer to a member of this fixture and has to be cleared
        // before that member goes.
        AppScope::setCurrent(nullptr);
        CalendarViewsTest::TearDown();
    }
    void chooseCalendarTabAgain() {
        // Comes before the index event, as in the shell: the calendar decides first whether to go
        // back to today, and the event then meets that decision.
        calendarTabChosenAgain(&navigation);
        navigation.add(UpdateIndexEvent{2});
        settle();
    }
    NavigationBloc navigation;
    ShowcasesBloc tour;
    AppScope scope;
};

TEST_F(CalendarBackToTodayTest, TheMonthDayHintShowsOnceOnTheFifthAndAnotherViewEndsIt) {
    scope.showcases = &tour;
    scope.settings = &parts.settings;
    // The value 1 says that the hint is still due; showing it sets the value to 0, which is what
    // keeps the last visit in this test without a hint.
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::showCalendarAdviceMonth, qint64(1), false));
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    CalendarPage page(holder, &parts.settings, window.page);
    page.resize(1000, 700);
    page.show();
    settle();
    // Chosen and left before the hint's time: no hint.
    page.chooseView(2);
    settle();
    // The month view is left before the fake clock moves, so the delay that follows runs out while
    // the week view is shown and must not bring up the hint.
    page.chooseView(1);
    timers.advance(600);
    settle();
    EXPECT_FALSE(tour.isShowing());
    // Chosen and kept: the hint points at the 5th of the page's month, and is not due again.
    page.chooseView(2);
    settle();
    timers.advance(600);
    settle();
    ASSERT_TRUE(tour.isShowing());
    EXPECT_EQ(tour.steps(), std::vector<ShowcaseStepKind>{ShowcaseStepKind::calendarDay});
    MonthPageBuilder *month = page.monthView()->page();
    EXPECT_EQ(kit::ShowcaseTargets::get(kit::ShowcaseStep::calendarDay), month->hintTarget());
    // The hint points at a widget laid over the cell of the 5th. The cell's rectangle has
    // fractions, so it is widened to whole pixels before it is compared.
    EXPECT_EQ(QRectF(month->hintTarget()->geometry()), month->dayRect(QDate(2024, 3, 5)).toAlignedRect());
    EXPECT_EQ(std::get<qint64>(parts.settings.getParameter(SettingsArgument::showCalendarAdviceMonth)), 0);
    page.chooseView(0);
    settle();
    EXPECT_FALSE(tour.isShowing());
    // A third visit, long enough for the hint. The stored value is 0 by now, so neither the tour
    // nor the target widget may appear.
    page.chooseView(2);
    timers.advance(600);
    settle();
    EXPECT_FALSE(tour.isShowing());
    EXPECT_FALSE(month->hintTarget()->isVisible());
}

TEST_F(CalendarBackToTodayTest, CalendarBackToTodayFromAWeekAndAMonthAway) {
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    CalendarPage page(holder, &parts.settings, window.page);
    page.resize(1000, 700);
    page.show();
    settle();
    // The week and the month are each moved two steps on, to the week of 18 March and to May, and
    // brought back by one choice of the tab.
    for (int view : {1, 2}) {
        page.chooseView(view);
        settle();
        EXPECT_TRUE(holder->isOnCurrentPeriod()) << view;
        page.nextButton()->click();
        settle();
        page.nextButton()->click();
        settle();
        ASSERT_FALSE(holder->isOnCurrentPeriod()) << view;
        chooseCalendarTabAgain();
        EXPECT_TRUE(holder->isOnCurrentPeriod()) << view;
        EXPECT_EQ(page.shownView(), view) << "the view stays";
        if (view == 1) EXPECT_EQ(calendar_periods::mondayOf(holder->state().selectedDateOfWeek), at(4));
        else EXPECT_EQ(page.monthView()->currentMonth().date(), QDate(2024, 3, 1));
        EXPECT_EQ(page.title()->text(), CalendarPage::periodTitle(view, holder->state()));
        // Chosen again on today's period: nothing changes, and the next showing of the tab
        // applies the stored view as before.
        const CalendarState before = holder->state();
        // The second choice finds the period already current. The selected dates are compared with
        // the copy taken before it, so a needless jump would show.
        chooseCalendarTabAgain();
        EXPECT_EQ(holder->state().selectedDateOfWeek, before.selectedDateOfWeek);
        EXPECT_EQ(holder->state().selectedDateOfMonth, before.selectedDateOfMonth);
        // The mark tells the next showing of the tab to skip the stored view. One left over here
        // would affect a later, unrelated visit.
        EXPECT_FALSE(holder->consumeSkipNextApplyCalendarType()) << "the mark was taken by the tab's choice";
    }
}

// Checks the edges of the period for each view: the last minute of today, the Sunday noon of this
// week, the last day of the month, a later month of the same year.
TEST_F(CalendarBackToTodayTest, CalendarBackToTodayIsOnCurrentPeriodForEachView) {
    CalendarCubit &c = make();
    struct Case {
        int view;
        CalendarDates5 away;
        bool current;
    };
    // Each true case has a near miss beside it, such as Sunday the 10th and Monday the 11th. For
    // ten years the period is counted from the selected year: 2014 covers 2014 to 2023 and so
    // misses 2024.
    const Case cases[] = {
            {0, {.day = at(5, 23, 59)}, true},
            {0, {.day = at(6)}, false},
            {1, {.week = at(10, 12)}, true},
            {1, {.week = at(11)}, false},
            {2, {.month = at(31)}, true},
            {2, {.month = at(1, 0, 0, 0, 4)}, false},
            {3, {.year = at(1, 0, 0, 0, 12)}, true},
            {3, {.year = QDateTime(QDate(2025, 3, 5), QTime(0, 0), Qt::UTC)}, false},
            {4, {.tenYears = at(1, 0, 0, 0, 1)}, true},
            {4, {.tenYears = QDateTime(QDate(2014, 3, 5), QTime(0, 0), Qt::UTC)}, false},
    };
    for (const Case &k : cases) {
        // The question is answered for the current view, so the index is set before the date that
        // belongs to that view.
        c.setCurrentIndex(k.view);
        c.setDate(k.away);
        EXPECT_EQ(c.isOnCurrentPeriod(), k.current) << k.view;
    }
}

// ---- the planner's create dialog ----------------------------------------------------------

TEST_F(CalendarViewsTest, ThePlannerDialogShowsItsDateInTheAbbreviatedForm) {
    struct Case {
        const char *language;
        const char *text;
    };
    const Case cases[] = {{"en", "Dec 17, 2026 · 09:00–09:30"}, {"ru", "17 дек. 2026 г. · 09:00–09:30"}};
    const TimeRange range{QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC),
                          QDateTime(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC)};
    for (const Case &k : cases) {
        ScopedLanguage language{QString::fromLatin1(k.language)};
        // The dialog is a task that stays unfinished while the dialog is open. It is kept here and
        // awaited only after the route has been closed; awaiting it earlier would block the test.
        auto shown = showPlannerCreateDialog(window.page, range, std::nullopt);
        settle();
        auto *text = window.findChild<QLabel *>(QStringLiteral("PlannerCreateRange"));
        ASSERT_TRUE(text) << k.language;
        EXPECT_EQ(text->text(), QString::fromUtf8(k.text)) << k.language;
        kit::closeRoute(text);
        vel::test::waitFor(std::move(shown));
        // Lets the closed dialog disappear, so that the search by object name in the next language
        // does not find the old label.
        settle();
    }
}

// A blank name creates nothing; a creation that fails keeps the dialog, its name and the error
// line until the next edit.
TEST_F(CalendarViewsTest, ThePlannerDialogKeepsItsNameWhenTheCreationFails) {
    const TimeRange range{QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC),
                          QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC)};
    AppScope none; // no task creation behind the dialog: every creation fails
    // Kept so that the scope which was current before can be put back at the end, while the local
    // one still exists.
    AppScope *before = AppScope::current();
    AppScope::setCurrent(&none);
    auto shown = showPlannerCreateDialog(window.page, range, std::nullopt);
    settle();
    auto *name = window.findChild<QPlainTextEdit *>(QStringLiteral("PlannerCreateName"));
    auto *create = window.findChild<QPushButton *>(QStringLiteral("PlannerCreateButton"));
    auto *error = window.findChild<QLabel *>(QStringLiteral("PlannerCreateError"));
    ASSERT_TRUE(name && create && error);
    // Three spaces count as no name. The button is off, and the Return key, which does not go
    // through the button, must not start a creation either.
    name->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(create->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_FALSE(error->isVisible());
    name->setPlainText(QStringLiteral("Call Ann"));
    ASSERT_TRUE(create->isEnabled());
    create->click();
    // The failure arrives asynchronously after the click, so its error line is waited for.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(name->toPlainText(), "Call Ann");
    // After the failure the dialog has to be usable again: the name can be edited, the button is
    // enabled, and its text is the ordinary one.
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_TRUE(create->isEnabled());
    EXPECT_EQ(create->text(), kit::loc(QStringLiteral("planner_create")));
    // The edit alone hides the error line, with no events processed in between.
    name->setPlainText(QStringLiteral("Call Ann now"));
    EXPECT_FALSE(error->isVisible());
    kit::closeRoute(name);
    vel::test::waitFor(std::move(shown));
    settle();
    AppScope::setCurrent(before);
}

TEST(TimeGridPaintTest, TheWeekendShadingEndsWithTheLastHourRow) {
    TimeGrid grid;
    TimeGrid::Config config;
    for (int d = 0; d < 7; ++d) config.days << QDate(2024, 3, 4).addDays(d);
    config.startHour = 8;
    config.endHour = 12; // four rows of 48 px under the 44 px header, far shorter than the page
    config.allDayRow = false;
    grid.setConfig(config);
    grid.resize(800, 600);
    grid.show();
    QCoreApplication::processEvents();
    const QImage image = grid.viewport()->grab().toImage();
    // The seven day columns share the width that remains beside the hour labels.
    const double column = (image.width() - TimeGrid::kLabelWidth) / 7.0;
    // Day index plus one half gives the middle of a column: index 5 from Monday is Saturday, and
    // index 2 is Wednesday.
    const int saturday = int(TimeGrid::kLabelWidth + column * 5.5),
              wednesday = int(TimeGrid::kLabelWidth + column * 2.5);
    // The first height is 160 px, inside the third row. The rows end at 44 + 4 * 48 = 236 px, so
    // 520 px lies well below them.
    const int inRows = 44 + 2 * 48 + 20, belowRows = 520;
    // The weekend must be shaded inside the rows; without this check the equality below would also
    // hold for a grid that has no shading at all.
    EXPECT_NE(image.pixelColor(saturday, inRows), image.pixelColor(wednesday, inRows));
    EXPECT_EQ(image.pixelColor(saturday, belowRows), image.pixelColor(wednesday, belowRows));
}

// A crowd of overlapping entries (a planner's day with thousands of tasks at one hour) draws the
// columns that fit and one "+N" block for the rest, which a press passes through to its time.
TEST(TimeGridPaintTest, ACrowdOfOverlappingEntriesDrawsTheColumnsThatFitAndOneBlockForTheRest) {
    // Three entries fit side by side in a grid 400 px wide; three hundred do not.
    struct Case {
        int entries;
        bool overflows;
    };
    for (const Case c : {Case{3, false}, Case{300, true}}) {
        TimeGrid grid;
        TimeGrid::Config config;
        config.days << QDate(2024, 3, 4);
        config.startHour = 8;
        config.endHour = 12;
        config.allDayRow = false;
        grid.setConfig(config);
        grid.resize(400, 400);
        std::vector<GridEntry> entries;
        for (int i = 0; i < c.entries; ++i) {
            GridEntry e;
            e.id = QStringLiteral("e%1").arg(i);
            e.start = QDateTime(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
            e.end = QDateTime(QDate(2024, 3, 4), QTime(11, 0), Qt::UTC);
            entries.push_back(e);
        }
        int drawn = 0, blocks = 0, hidden = 0;
        QRectF block;
        // Replaces the drawing by counting. The grid calls the painter for an entry or for the
        // block that stands for the hidden ones, and then passes how many it stands for.
        grid.setEntryPainter([&](QPainter &, const QRectF &r, const GridEntry &, bool overflow, int count) {
            if (overflow) {
                ++blocks;
                hidden += count;
                block = r;
            } else {
                ++drawn;
            }
        });
        grid.show();
        grid.setEntries(entries);
        QCoreApplication::processEvents();
        // Showing the grid and processing the events may already have painted it, which would add
        // to the counters, so they start from zero before the single grab.
        drawn = blocks = hidden = 0; // one paint counted
        grid.viewport()->grab();
        // How many columns of the minimum width fit beside the labels, rounded down, with 4 px
        // left free.
        const int fit = (grid.viewport()->width() - TimeGrid::kLabelWidth - 4) / TimeGrid::kMinEntryWidth;
        if (!c.overflows) {
            EXPECT_EQ(drawn, c.entries);
            EXPECT_EQ(blocks, 0);
            continue;
        }
        // One column is given up for the block. With room for five, four entries would be drawn
        // and the block would count the other 296.
        EXPECT_EQ(drawn, fit - 1);
        EXPECT_EQ(blocks, 1);
        EXPECT_EQ(hidden, c.entries - (fit - 1));
        // The block reports no entry under the pointer, which is what lets a press reach the time
        // below it, whereas a drawn entry reports itself.
        EXPECT_TRUE(grid.hitAt(block.center().toPoint()).entries.empty());
        EXPECT_EQ(grid.hitAt(grid.entryRect(QStringLiteral("e0")).center().toPoint()).entries.size(), 1u);
        // An entry behind the block has no rectangle of its own, so an empty one does not mean
        // that the entry is missing from the grid.
        EXPECT_TRUE(grid.entryRect(QStringLiteral("e299")).isEmpty());
    }
}

} // namespace calendar_views_test

namespace calendar_views_test {

// Eight tasks at 11:00 on Wednesday: two bars without text, then "+6" after them (not between),
// and each bar names its task on hover.
TEST_F(CalendarViewsTest, ABusyHourOfTheWeekReadsAsItsBarsThenItsCount) {
    QList<TaskElement> list;
    // The starts run from 11:00 to 11:07, so the eight tasks belong to one hour and fall under the
    // week's limit of two bars and a count.
    for (int i = 0; i < 8; ++i) list << task(QStringLiteral("Meeting %1").arg(i), at(6, 11, i), at(6, 12, i));
    auto *v = new CalendarWeekView(window.page);
    v->setGeometry(0, 0, 900, 650);
    v->show();
    WeekViewInputs in;
    in.today = QDate(2024, 3, 5);
    in.weekStart = at(4);
    in.tasks = list;
    in.startHour = 8;
    in.endHour = 20;
    v->setInputs(in);
    QApplication::processEvents();
    TimeGrid *grid = v->grid();
    const QRectF first = grid->entryRect(QStringLiteral("Meeting 0__compact"));
    const QRectF second = grid->entryRect(QStringLiteral("Meeting 1__compact"));
    // The counter takes its id from the first task of its group and not from the first hidden one.
    const QRectF count = grid->entryRect(QStringLiteral("Meeting 0__count"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_FALSE(count.isEmpty());
    EXPECT_LT(first.left(), second.left());
    EXPECT_GT(count.left(), second.left()) << "the count stands after both bars";
    for (const auto &[id, name] :
         {std::pair{"Meeting 0__compact", "Meeting 0"}, std::pair{"Meeting 1__compact", "Meeting 1"}}) {
        const QRectF r = grid->entryRect(QString::fromLatin1(id));
        const QPoint at = r.center().toPoint();
        // Sends the tooltip request straight to the viewport at the middle of the bar, so the test
        // does not have to wait for the hover delay.
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QString::fromLatin1(name));
        QToolTip::hideText();
    }
}

} // namespace calendar_views_test

namespace calendar_views_test {

// The feedback invitation stands between the header and the views; it arrives while the pointer
// is on the views only once the pointer has left them, so nothing moves under a press.
TEST_F(CalendarViewsTest, TheFeedbackBannerStandsUnderTheHeaderAndWaitsForThePointerToLeaveTheViews) {
    TempEnv env;
    auto prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    FeedbackServiceImpl service(prefs);
    vel::test::waitFor(service.setEligibleNewUser(true));
    // Eligibility and a count of nineteen are stored before the cubit is initialized, so one more
    // created task is enough to make the banner due.
    vel::test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, 19));
    FeedbackBannerCubit banner(service, [] { return std::optional<QDateTime>(); });
    banner.initialize();
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    CalendarPage page(holder, &parts.settings, window.page);
    page.setGeometry(0, 0, 900, 650);
    page.show();
    feedback::HelpUsBecomeBetterBanner *shown = page.attachFeedbackBanner(banner, service, nullptr);
    settle();
    ASSERT_FALSE(shown->isVisible());
    // The container of the views is taken through the day view's parent; its top edge shows
    // whether the banner has pushed the views down.
    QWidget *views = page.dayView()->parentWidget();
    const int viewsTop = views->y();
    QTest::mouseMove(views, QPoint(200, 200));
    settle();
    // Confirms that the pointer really counts as being on the views. Otherwise the banner would be
    // free to appear and the next checks would mean nothing.
    ASSERT_TRUE(views->underMouse());
    vel::test::waitFor(banner.registerCreatedTask()); // the twentieth task: the banner is due
    settle();
    // The cubit already allows the banner while the page still holds it back, so the waiting is
    // the page's doing and not a missing condition.
    EXPECT_TRUE(banner.state().canShowFeedback);
    EXPECT_FALSE(shown->isVisible()) << "not while the pointer is on the views";
    EXPECT_EQ(views->y(), viewsTop);
    QTest::mouseMove(&page, QPoint(200, 20)); // onto the header
    settle();
    ASSERT_TRUE(shown->isVisible());
    const QWidget *header = page.title()->parentWidget();
    // The banner begins below the header and the views begin below the banner, so neither is
    // covered.
    EXPECT_GE(shown->y(), header->geometry().bottom());
    EXPECT_GE(views->y(), shown->geometry().bottom());
    // Closing it hides it at once, wherever the pointer is.
    QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !shown->isVisible(); }, 5000));
}

// At the narrowest window the period title gives way and ends in an ellipsis, the whole title
// on hover; a wide header shows it whole.
TEST_F(CalendarViewsTest, ANarrowHeaderEndsThePeriodTitleInAnEllipsis) {
    auto holder = std::shared_ptr<CalendarCubit>(&make(), [](CalendarCubit *) {});
    CalendarPage page(holder, &parts.settings, window.page);
    page.setGeometry(0, 0, 900, 650);
    page.show();
    settle();
    const QString title = page.title()->text();
    ASSERT_FALSE(title.isEmpty());
    // With enough width the title is complete and there is no tooltip; the same label gets one as
    // soon as it is squeezed.
    EXPECT_TRUE(page.title()->toolTip().isEmpty());
    // At 260 px the title no longer fits between the arrows, so it has to be the part that
    // shrinks.
    page.resize(260, 650);
    settle();
    // The label is narrower than its text, which shows that the text is really cut on screen,
    // although text() returns all of it.
    EXPECT_LT(page.title()->width(), page.title()->fontMetrics().horizontalAdvance(title));
    EXPECT_GE(page.title()->x() + page.title()->width(), page.previousButton()->x() + page.previousButton()->width());
    EXPECT_LE(page.title()->geometry().right(), page.nextButton()->x()) << "the arrows stay whole";
    EXPECT_EQ(page.title()->toolTip(), title);
    EXPECT_EQ(page.title()->text(), title) << "the title itself stays whole (for a screen reader)";
}

} // namespace calendar_views_test

namespace calendar_views_test {

// The chips of the selected markers: names cut at 20 characters, the last marker beside the
// filter button in the header, a tap on the close icon removes the chip a moment later with the
// chip half-faded meanwhile, and a press dragged off the icon removes nothing.
TEST_F(CalendarViewsTest, AMarkerChipShowsItsNameAndGoesOnlyOnATapOfItsCloseIcon) {
    // One name above the limit of twenty characters and one exactly at it: the first is cut and
    // gets an ellipsis, the second has to stay as it is.
    const QString longName = QStringLiteral("Quarterly planning review"); // 25 characters
    const QList<MarkerElement> markers{
            {.uid = QStringLiteral("a"), .name = longName, .foregroundColor = "#FFFFFF", .backgroundColor = "#E5484D"},
            {.uid = QStringLiteral("b"),
             .name = QStringLiteral("Twenty characters ok"),
             .foregroundColor = "#000000",
             .backgroundColor = "#FFD60A"}};
    // Collects the uids passed to the removal callback, so it shows both whether a chip was
    // removed and which one.
    QStringList removed;
    auto *list = new CalendarMarkersList(
            markers, [&](const MarkerElement &m) { removed << m.uid; }, true, window.page);
    list->setGeometry(0, 0, 600, 44);
    list->show();
    settle();
    QWidget *a = list->chipOf(QStringLiteral("a")), *b = list->chipOf(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    auto names = [](QWidget *chip) {
        QStringList out;
        for (auto *l : chip->findChildren<QLabel *>()) out << l->text();
        return out;
    };
    EXPECT_EQ(names(a), QStringList{longName.left(20) + QStringLiteral("…")});
    EXPECT_EQ(names(b), QStringList{QStringLiteral("Twenty characters ok")});
    EXPECT_LT(a->mapTo(list, QPoint()).x(), b->mapTo(list, QPoint()).x()) << "the selection's order, left to right";
    // The list is 600 px wide. A right edge beyond 500 means that the chips sit at the right end
    // and do not start from the left.
    EXPECT_GT(b->mapTo(list, QPoint()).x() + b->width(), 500) << "anchored at the right end";

    // A press on the chip itself or dragged off the close icon removes nothing.
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(6, a->height() / 2));
    QWidget *close = a->findChild<QWidget *>(QStringLiteral("ChipClose"));
    ASSERT_TRUE(close);
    QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(a->graphicsEffect());
    ASSERT_TRUE(fade);
    // The press alone fades the chip to half; this is feedback and not yet a removal.
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.5);
    // Let go 60 px below the centre of the icon, outside it. The chip returns to full opacity and
    // the callback is not called.
    QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, close->rect().center() + QPoint(0, 60));
    settle();
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);

    QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
    // Right after the tap the chip is faded but still there, because the callback comes after a
    // short delay that is waited for below.
    EXPECT_TRUE(removed.isEmpty()) << "not at once";
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.5);
    ASSERT_TRUE(waitUntil([&] { return !removed.isEmpty(); }, 2000));
    EXPECT_EQ(removed, QStringList{QStringLiteral("a")});
}

} // namespace calendar_views_test
