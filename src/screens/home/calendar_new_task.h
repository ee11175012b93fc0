#pragma once

// What a task created on the Calendar tab starts with: the day of the view on show (today while
// the shown week or month holds it) and the first colour of the calendar's filter.

#include "domain/bloc/calendar/calendar_state.h"
#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_argument.h"

#include <QDateTime>
#include <optional>

namespace vel {

struct CalendarNewTask {
    QDateTime begin; // zone-free wall clock, 00:00:00
    QDateTime end;   // the same day, 23:59:59
    TaskType listType = TaskType::date;
    std::optional<MarkerElement> marker;
};

// None for the year and ten-year views. `now` is local time.
std::optional<CalendarNewTask> calendarNewTask(const CalendarState &state, const QDateTime &now);

} // namespace vel
