#pragma once

// What a calendar hands down to the widgets below it: a snapshot of a CalendarDates taken on
// each of its notifications, the marked-days query and the drag flag. A widget depends on the
// aspects it draws and is woken only when one of them changed.

#include "domain/bloc/today_calendar/calendar_dates.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <functional>

namespace vel {

enum class CalendarDatesAspect { focusedDay, selectedDate, selectedWeek, selectedMonth, calendarFormat, isDragStarted };

struct CalendarDatesProvider {
    using UniqueTerms = std::function<QCoro::Task<QList<QDate>>(QDateTime from, QDateTime until, QString userEmail)>;

    // Which selected week the creator exposes.
    enum class WeekExposure {
        always,
        whileYearOfSelectedDate, // only while selectedYear is the year of selectedDate
        whileYearOfFocusedDay,   // only while selectedYear is the year of focusedDay
    };

    QDateTime focusedDay;
    QDateTime selectedDate;
    CalendarFormat calendarFormat = CalendarFormat::month;
    std::optional<int> selectedWeek;
    std::optional<QDateTime> selectedMonth;
    UniqueTerms getUniqueTerms;
    CalendarDates *sharedData = nullptr;
    bool isDragStarted = false;

    static CalendarDatesProvider from(CalendarDates &dates, WeekExposure week, bool exposeMonth, bool isDragStarted,
                                      UniqueTerms getUniqueTerms = {});

    // True when a value a dependant can depend on changed; the query and the shared object
    // alone tell nobody.
    bool updateShouldNotify(const CalendarDatesProvider &previous) const;
    // True when one of the dependant's aspects changed.
    bool updateShouldNotifyDependent(const CalendarDatesProvider &previous,
                                     const QList<CalendarDatesAspect> &aspects) const;

private:
    bool changed(const CalendarDatesProvider &previous, CalendarDatesAspect aspect) const;
};

} // namespace vel
