/*
 * Turns the calendar's shown view into the start values of a new task: a one-day term, a list type
 * and an optional marker.
 */
#include "screens/home/calendar_new_task.h"

#include "domain/bloc/calendar/calendar_periods.h"

namespace vel {

std::optional<CalendarNewTask> calendarNewTask(const CalendarState &state, const QDateTime &now) {
    using namespace calendar_periods;
    // Relabels the local clock reading as UTC without converting it, so 23:30 stays 23:30 on the
    // same date.
    const QDateTime wallNow(now.date(), now.time(), Qt::UTC);
    const QDateTime today = startOfDay(wallNow);
    CalendarNewTask t;
    switch (state.selectedIndex) {
    case 0:
        t.listType = TaskType::date;
        t.begin = startOfDay(state.selectedDateOfDay);
        break;
    case 1: {
        t.listType = TaskType::week;
        const QDateTime first = mondayOf(state.selectedDateOfWeek);
        const QDateTime last = endOfDay(first.addDays(6));
        // In the week of Monday 12 to Sunday 18, a now on the 14th gives the 14th; any other week
        // gives its Monday.
        t.begin = wallNow > first && wallNow < last ? today : first;
        break;
    }
    case 2: {
        t.listType = TaskType::month;
        const QDate shown = state.selectedDateOfMonth.date();
        const QDate current = wallNow.date();
        t.begin = shown.year() == current.year() && shown.month() == current.month()
                ? today
                : startOfDay(QDateTime(QDate(shown.year(), shown.month(), 1), QTime(0, 0), Qt::UTC));
        break;
    }
    default: return std::nullopt;
    }
    t.end = endOfDay(t.begin);
    if (!state.selectedMarkers.isEmpty()) {
        // Works on a copy, so the filter's own marker keeps its favourite flag, order and count.
        MarkerElement m = state.selectedMarkers.front();
        m.favorite = false;
        m.order = 0;
        m.countElement = 0;
        t.marker = m;
    }
    return t;
}

} // namespace vel
