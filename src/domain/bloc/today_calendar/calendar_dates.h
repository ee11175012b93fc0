#pragma once

// The calendar selection behind the Today list and its calendars: the shown day, the selected
// day, ISO week or month, the display format and the days carrying a marker. Setters notify
// their listeners before they return.

#include "domain/models/elements/task_argument.h"

#include <QDateTime>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

namespace vel {

enum class CalendarFormat { month, twoWeeks, week };

class CalendarDates {
public:
    // Created with `now` as the focused and selected day (a zone-free wall-clock value).
    explicit CalendarDates(QDateTime now, CalendarFormat format = CalendarFormat::month);

    const QDateTime &focusedDay() const { return _focusedDay; }
    const QDateTime &selectedDate() const { return _selectedDate; }
    CalendarFormat calendarFormat() const { return _format; }
    int selectedYear() const { return _selectedYear; }
    void setFocusedDay(const QDateTime &v);
    void setSelectedDate(const QDateTime &v);
    void setCalendarFormat(CalendarFormat v);
    void setSelectedYear(int v);

    // Plain fields: written together with a notifying one.
    QSet<QDate> markedDays;
    std::optional<int> selectedWeek;
    std::optional<QDateTime> selectedMonth;

    // The list of the selection: the month when one is selected, else the week, else the day.
    TaskArgument taskArgument() const;

    void addListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }

private:
    void notify();
    QDateTime _focusedDay;
    QDateTime _selectedDate;
    CalendarFormat _format;
    int _selectedYear;
    std::vector<std::function<void()>> _listeners;
};

} // namespace vel
