/*
 * Checks how calendarNewTask turns the calendar's state into the starting values of a new task.
 * One test goes through the views with a table of selected dates and expects a whole day with its
 * list type, or nothing for the year and ten-year views. The other sets a colour filter and looks
 * at the marker that comes with the task. Both hand in the same fixed "now", so the result does
 * not depend on the day the tests run.
 */
#include "screens/home/calendar_new_task.h"

#include <gtest/gtest.h>

namespace calendar_new_task_test {
using namespace vel;

// Expected times are marked as UTC while kNow is local time. QDateTime compares moments, so a
// result in local time would fail in any zone away from UTC.
QDateTime wall(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// "Now" is Wednesday 11 March 2026, 14:20 local time.
const QDateTime kNow(QDate(2026, 3, 11), QTime(14, 20));

TEST(CalendarNewTask, TheDayOfTheViewOnShow) {
    struct Case {
        const char *name;
        int view;
        QDateTime selected;
        QDate day; // invalid: no values
        TaskType type;
    };
    // Examples: Friday 13 March is in the same week as "now", so today, the 11th, is taken;
    // Thursday 19 March is not, so its Monday, the 16th, is. The row for March 2027 shows that the
    // month is compared together with its year.
    const Case cases[] = {
            {"day view: the selected day", 0, wall(2026, 4, 2, 9, 15), QDate(2026, 4, 2), TaskType::date},
            {"week view, this week: today", 1, wall(2026, 3, 13), QDate(2026, 3, 11), TaskType::week},
            {"week view, another week: its Monday", 1, wall(2026, 3, 19), QDate(2026, 3, 16), TaskType::week},
            {"month view, this month: today", 2, wall(2026, 3, 28), QDate(2026, 3, 11), TaskType::month},
            {"month view, same month a year on: its first day", 2, wall(2027, 3, 5), QDate(2027, 3, 1),
             TaskType::month},
            {"month view, another month: its first day", 2, wall(2026, 5, 20), QDate(2026, 5, 1), TaskType::month},
            {"year view: nothing", 3, wall(2026, 3, 11), QDate(), TaskType::date},
            {"ten-year view: nothing", 4, wall(2026, 3, 11), QDate(), TaskType::date},
    };
    for (const Case &c : cases) {
        CalendarState s;
        s.selectedIndex = c.view;
        // The three dates are equal, so the view index alone decides how a row comes out.
        s.selectedDateOfDay = s.selectedDateOfWeek = s.selectedDateOfMonth = c.selected;
        const auto t = calendarNewTask(s, kNow);
        if (!c.day.isValid()) {
            EXPECT_FALSE(t) << c.name;
            continue;
        }
        ASSERT_TRUE(t) << c.name;
        // The time of the selected date is dropped: 09:15 on 2 April gives 00:00:00 to 23:59:59 of
        // that day.
        EXPECT_EQ(t->begin, wall(c.day.year(), c.day.month(), c.day.day())) << c.name;
        EXPECT_EQ(t->end, wall(c.day.year(), c.day.month(), c.day.day(), 23, 59, 59)) << c.name;
        EXPECT_EQ(t->listType, c.type) << c.name;
        EXPECT_FALSE(t->marker) << c.name;
    }
}

TEST(CalendarNewTask, TheFirstColourOfTheFilterAsANewMarker) {
    CalendarState s;
    s.selectedIndex = 0;
    s.selectedDateOfDay = wall(2026, 3, 11);
    // Red has more than a uid and a name, so that copied values can be told from those set back to
    // their defaults.
    MarkerElement red{QStringLiteral("M1"),   QStringLiteral("Red"),  true, 4,
                      QStringLiteral("#fff"), QStringLiteral("#f00"), true, 7};
    MarkerElement blue{QStringLiteral("M2"), QStringLiteral("Blue")};
    s.selectedMarkers = {red, blue};
    const auto t = calendarNewTask(s, kNow);
    ASSERT_TRUE(t && t->marker);
    EXPECT_EQ(t->marker->uid, QStringLiteral("M1"));
    EXPECT_EQ(t->marker->backgroundColor, QStringLiteral("#f00"));
    EXPECT_TRUE(t->marker->isUppercased);
    // The favourite flag, the order and the count start afresh, while the uid, the colour and the
    // capitals are kept.
    EXPECT_FALSE(t->marker->favorite);
    EXPECT_EQ(t->marker->order, 0);
    EXPECT_EQ(t->marker->countElement, 0);
}

} // namespace calendar_new_task_test
