/*
 * Builds a value snapshot of a CalendarDates and compares it with an earlier one to decide who
 * must be told. The factory filters the selected week and month on the way in, so a dependant sees
 * them only where the calendar exposes them. Both notify checks end in the same per-aspect
 * comparison, one over all aspects and the other over the dependant's own.
 */
#include "domain/bloc/today_calendar/calendar_dates_provider.h"

namespace vel {

CalendarDatesProvider CalendarDatesProvider::from(CalendarDates &dates, WeekExposure week, bool exposeMonth,
                                                  bool isDragStarted, UniqueTerms getUniqueTerms) {
    CalendarDatesProvider p;
    p.focusedDay = dates.focusedDay();
    p.selectedDate = dates.selectedDate();
    p.calendarFormat = dates.calendarFormat();
    // The two conditional modes compare the browsed year with the year of a date: with
    // selectedYear 2025 and a selected date in 2024, whileYearOfSelectedDate hides the week.
    const bool showWeek = week == WeekExposure::always ||
            (week == WeekExposure::whileYearOfSelectedDate &&
             dates.selectedYear() == dates.selectedDate().date().year()) ||
            (week == WeekExposure::whileYearOfFocusedDay && dates.selectedYear() == dates.focusedDay().date().year());
    // When hidden, the week stays empty in the snapshot, so switching between shown and hidden
    // counts as a change of selectedWeek.
    if (showWeek) p.selectedWeek = dates.selectedWeek;
    if (exposeMonth) p.selectedMonth = dates.selectedMonth;
    p.getUniqueTerms = std::move(getUniqueTerms);
    // A non-owning pointer to the live object, so `dates` must outlive any use of it through the
    // snapshot.
    p.sharedData = &dates;
    p.isDragStarted = isDragStarted;
    return p;
}

bool CalendarDatesProvider::changed(const CalendarDatesProvider &previous, CalendarDatesAspect aspect) const {
    switch (aspect) {
    case CalendarDatesAspect::focusedDay: return focusedDay != previous.focusedDay;
    case CalendarDatesAspect::selectedDate: return selectedDate != previous.selectedDate;
    case CalendarDatesAspect::selectedWeek: return selectedWeek != previous.selectedWeek;
    case CalendarDatesAspect::selectedMonth: return selectedMonth != previous.selectedMonth;
    case CalendarDatesAspect::calendarFormat: return calendarFormat != previous.calendarFormat;
    case CalendarDatesAspect::isDragStarted: return isDragStarted != previous.isDragStarted;
    }
    // Reached only by a value outside the enumerators, since each of them returns from the switch.
    return false;
}

bool CalendarDatesProvider::updateShouldNotify(const CalendarDatesProvider &previous) const {
    // A new aspect has to be added to this list as well as to the switch, or a change in it would
    // wake nobody here.
    return updateShouldNotifyDependent(previous,
                                       {CalendarDatesAspect::focusedDay, CalendarDatesAspect::selectedDate,
                                        CalendarDatesAspect::selectedWeek, CalendarDatesAspect::selectedMonth,
                                        CalendarDatesAspect::calendarFormat, CalendarDatesAspect::isDragStarted});
}

// Stops at the first aspect that differs; an empty list therefore answers false.
bool CalendarDatesProvider::updateShouldNotifyDependent(const CalendarDatesProvider &previous,
                                                        const QList<CalendarDatesAspect> &aspects) const {
    for (CalendarDatesAspect a : aspects)
        if (changed(previous, a)) return true;
    return false;
}

} // namespace vel
