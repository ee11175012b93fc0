#pragma once

#include "domain/models/elements/task_element.h"

#include <QDateTime>
#include <QList>
#include <optional>
#include <utility>

namespace vel {

// The month view pages from the month of epochDate to the month of maxDate.
struct CalendarConstants {
    static QDateTime epochDate() { return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC); }
    static QDateTime maxDate() { return QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::UTC); }
};

enum class WeekDays { monday = 1, tuesday, wednesday, thursday, friday, saturday, sunday };

// The date rules every calendar view shares. All dates are zone-free wall-clock values (a UTC
// QDateTime carrying the local fields), so a step of one day never shifts the time of day
// across a daylight-saving change. `login` is the signed-in login (absent when nobody is).
class CalendarUtils {
public:
    using Range = std::pair<QDateTime, QDateTime>;

    // Where a task stands: a task received without dates of its own stands at its customer's
    // dates; an occurrence copy at its occurrence; any other at its own term.
    static Range getTaskActualDate(const TaskElement &task, const std::optional<QString> &login);
    // Both years in 1900..2100 and the span, in whole days, in 0..3650.
    static bool areDatesValid(const QDateTime &begin, const QDateTime &end);
    // A whole-day (00:00:00 to 23:59:59 of one day) or multi-day span.
    static bool checkRange(const QDateTime &begin, const QDateTime &end);
    static bool isTaskRelevant(const TaskElement &task, const QDateTime &day, const std::optional<QString> &login);
    // (whole-day and multi-day tasks in input order, timed tasks sorted by their dates).
    static std::pair<QList<TaskElement>, QList<TaskElement>>
    getTaskListForDay(const QList<TaskElement> &tasks, const QDateTime &day, const std::optional<QString> &login);
    static QList<TaskElement> getTaskListForWeek(const QList<TaskElement> &tasks, const QDateTime &rangeEnd,
                                                 const QDateTime &rangeStart, const std::optional<QString> &login);
    static std::pair<QList<TaskElement>, QList<TaskElement>> getTaskListForWeekNew(const QList<TaskElement> &tasks,
                                                                                   const QDateTime &rangeEnd,
                                                                                   const QDateTime &rangeStart,
                                                                                   const std::optional<QString> &login);
    // Whether the task belongs to one row of the month grid (Monday 00:00 to Sunday 23:59:59.999).
    static bool getTaskForMonth(const TaskElement &task, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                                const std::optional<QString> &login);
    // By actual begin, then actual end, then orderNew.
    static int compareByActualDate(const TaskElement &a, const TaskElement &b, const std::optional<QString> &login);

    // The occurrence dates of the task's repeat series inside the range (the series starts at
    // termBegin, or at customerTermBegin when the task has no begin of its own).
    static QList<QDateTime> getRepeatedDatesForRange(const TaskElement &task, const QDateTime &rangeStart,
                                                     const QDateTime &rangeEnd);
    // The occurrences after seriesStart from rangeStart on, while the walk is not past rangeEnd
    // (the last one can lie up to one interval after it). Never the series start itself.
    // The walk begins near the range, where that gives the same dates as the walk from the series
    // start (which generateRepeatedDatesStepped takes, step by step, whatever the distance).
    static QList<QDateTime> generateRepeatedDates(const RepeatInfo &series, const QDateTime &seriesStart,
                                                  const QDateTime &rangeStart, const QDateTime &rangeEnd);
    static QList<QDateTime> generateRepeatedDatesStepped(const RepeatInfo &series, const QDateTime &seriesStart,
                                                         const QDateTime &rangeStart, const QDateTime &rangeEnd);

private:
    static QList<QDateTime> expandSeries(const RepeatInfo &series, const QDateTime &seriesStart,
                                         const QDateTime &rangeStart, const QDateTime &rangeEnd, bool fromNear);
};

// Small date functions of the calendar (weeks begin on Monday).
namespace calendar_dates {
QDateTime firstDayOfWeek(const QDateTime &date);
QList<QDateTime> datesOfWeek(const QDateTime &date);
// 42 dates: the six weeks that begin with the week of the month's 1st.
QList<QDateTime> datesOfMonths(const QDateTime &date);
bool compareWithoutTime(const QDateTime &a, const QDateTime &b);
// Calendar months from the earlier month to the later, both counted (same month: 1).
int getMonthDifference(const QDateTime &a, const QDateTime &b);
} // namespace calendar_dates

} // namespace vel
