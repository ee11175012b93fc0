#pragma once

// Pieces the calendar views share: how an entry is drawn, the two ways a view opens a task or
// the add-task sheet, the "Task … moved to …" report, and the row of removable colour-marker
// chips under or beside the period title.

#include "screens/calendar/calendar_entries.h"

#include "core/theme/app_color_role.h"
#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class QPainter;

namespace vel::calendar {

struct EntryLook {
    bool planner = false;
    std::optional<TimeRange> titleRange; // the planner's times in the title
};
// Draws a grid entry: counters as text, compact bars without text, task entries as a rounded
// bar with the check or repeat icon and the title.
void paintEntry(QPainter &p, const QRectF &rect, const GridEntry &entry, const std::optional<TaskElement> &task,
                const EntryLook &look);
// A task's own background (or foreground) colour, or the role's colour when it has none.
QColor taskFill(const TaskElement &task, AppColorRole fallback);
QColor taskInk(const TaskElement &task, AppColorRole fallback);
// A one-line task bar of the month, year and ten-year views: the fill, the check or repeat
// icon when asked, and the name (upper-cased when the task says so, struck through when done).
void paintTaskBar(QPainter &p, const QRectF &bar, const TaskElement &task, double fontPx, bool icons,
                  double radius = 4);
// The task's name as the views show it.
QString barTitle(const TaskElement &task);

// The all-day row's "more" region: "+N more".
void paintMore(QPainter &p, const QRectF &rect, int count);

// The planner's title: "HH:mm–HH:mm  name" (one time when the two are equal).
QString plannerTitle(const TaskElement &task, const TimeRange &range);

// Opens the task's details window over the window of context (failures are logged).
void showTaskProperties(QWidget *context, const TaskElement &task);
// Opens the add-task sheet for a day (the begin's date) with the colour marker, if any.
QCoro::Task<> showAddTask(QWidget *context, QDateTime begin, QDateTime end, std::optional<MarkerElement> marker);
// "Task <name> moved to <date>" after a saved drag.
void showChangeTermSnackBar(QWidget *context, const TaskElement &task, const QDateTime &start, const QDateTime &end);

// Removable chips of the selected colour markers (the newest selection rightmost when reversed).
class CalendarMarkersList : public QWidget {
    Q_OBJECT
public:
    CalendarMarkersList(QList<MarkerElement> markers, std::function<void(const MarkerElement &)> onRemove,
                        bool reversed, QWidget *parent = nullptr);
    const QList<MarkerElement> &markers() const { return _markers; }
    // The chip of a marker (its close icon is the child named "ChipClose").
    QWidget *chipOf(const QString &uid) const;

private:
    QList<MarkerElement> _markers;
};

} // namespace vel::calendar
