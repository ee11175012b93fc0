/*
 * Holds the calendar selection, tells listeners about each setter call and turns the selection
 * into the argument for a task list.
 */
#include "domain/bloc/today_calendar/calendar_dates.h"

namespace vel {

CalendarDates::CalendarDates(QDateTime now, CalendarFormat format)
    : _focusedDay(now), _selectedDate(now), _format(format), _selectedYear(now.date().year()) {}

void CalendarDates::notify() {
    // Iterating over a copy lets a listener add another one without invalidating the loop; the
    // newcomer is first called at the next notification.
    const auto snapshot = _listeners;
    for (const auto &l : snapshot) l();
}

void CalendarDates::setFocusedDay(const QDateTime &v) {
    // The value is stored before notifying, so listeners read the new one; an equal value notifies
    // too.
    _focusedDay = v;
    notify();
}
void CalendarDates::setSelectedDate(const QDateTime &v) {
    _selectedDate = v;
    notify();
}
void CalendarDates::setCalendarFormat(CalendarFormat v) {
    _format = v;
    notify();
}
void CalendarDates::setSelectedYear(int v) {
    _selectedYear = v;
    notify();
}

TaskArgument CalendarDates::taskArgument() const {
    if (selectedMonth) return TaskArgument(TaskType::month, *selectedMonth);
    if (!selectedWeek) return TaskArgument(TaskType::date, _selectedDate);
    // The week starts at the selected date itself: Monday 3 June gives 3 June 00:00:00 to Sunday 9
    // June 23:59:59.
    const QDateTime begin(_selectedDate.date(), QTime(0, 0), _selectedDate.timeSpec());
    // Calendar-day arithmetic: Sunday 23:59:59 of the same week, whatever daylight saving does.
    const QDateTime end(begin.date().addDays(6), QTime(23, 59, 59), _selectedDate.timeSpec());
    return TaskArgument(TaskType::week, WeekRange{begin, end});
}

} // namespace vel
