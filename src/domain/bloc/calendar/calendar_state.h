#pragma once

// What the Calendar tab shows: one selected date per view, the view on show, the tasks of the
// loaded period, the colour, shared-project and employee filters and the working hours.

#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_element.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vel {

struct CalendarState {
    QDateTime selectedDateOfDay;
    QDateTime selectedDateOfWeek;
    QDateTime selectedDateOfMonth;
    QDateTime selectedDateOfYear;
    QDateTime selectedDateOfTenYear;
    std::optional<QDateTime> oldSelectedDateOfMonth;
    int selectedIndex = 0; // 0 day, 1 week, 2 month, 3 year, 4 ten years
    QList<TaskElement> tasks;
    int tasksQueryIndex = 0;
    QList<MarkerElement> markers;
    QList<MarkerElement> selectedMarkers;
    QList<ProjectElement> sharedProjects;
    QList<ProjectElement> selectedSharedProjects;
    QList<Persons> selectedProjectEmployees;
    bool showAllRepeatedTasks = true;
    bool isTenYearTasksLoading = false;
    int workDayStartMinutes = 480;
    int workDayEndMinutes = 1200;

    // Projects compare by their own fields (their nested lists of children have no equality).
    bool operator==(const CalendarState &other) const;
    QString toString() const;
};

// The view options of the day view; the view rebuilds when a new one arrives.
struct CalendarDayState {
    bool showFullRangeTasks = false;
    bool operator==(const CalendarDayState &) const = default;
    QString toString() const;
};

// The zoom of the year and ten-year grids.
struct CalendarYearState {
    double zoomLevel = 1.0;
    bool isAnimating = false;
    bool operator==(const CalendarYearState &) const = default;
    QString toString() const;
};

} // namespace vel
