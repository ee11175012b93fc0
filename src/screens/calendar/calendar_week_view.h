#pragma once

// One week, Monday to Sunday, on the time grid: timed tasks in the hour rows, whole-day and
// multi-day tasks in the all-day row. A tap opens a task or a day, a long press offers a new task,
// and a task dragged to another time or day gets new dates through the calendar state holder.

#include "domain/models/elements/elements.h"
#include "screens/calendar/calendar_entries.h"
#include "screens/calendar/time_grid.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

namespace vel {
class CalendarCubit;
class NavigationBloc;
} // namespace vel

namespace vel::calendar {

struct WeekViewInputs {
    QDate today;
    QDateTime weekStart; // a Monday at 00:00
    QList<TaskElement> tasks;
    QList<TaskElement> allDayTasks;
    int startHour = 8;
    int endHour = 20;
    std::optional<QString> login;
    std::function<void(QDateTime)> onWeekChanged;
    std::function<void(QDateTime)> onDayTap;
    std::function<void(QDateTime begin, QDateTime end, std::optional<MarkerElement>)> addTask;
    CalendarCubit *calendar = nullptr;
    NavigationBloc *navigation = nullptr;
};

class CalendarWeekView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarWeekView(QWidget *parent = nullptr);
    ~CalendarWeekView() override;
    void setInputs(WeekViewInputs inputs);
    const WeekViewInputs &inputs() const { return _in; }
    TimeGrid *grid() const { return _grid; }
    const WeekEntrySource &source() const { return *_source; }
    // The new dates a drop gives, or none when the drop moves nothing.
    static std::optional<TimeRange> droppedRange(const TaskElement &task, const QDateTime &drop, int startHour,
                                                 int endHour);

private:
    void rebuild();
    void onTap(const TimeGrid::Hit &hit);
    void onLongPress(const TimeGrid::Hit &hit);
    QCoro::Task<> onDragEnd(GridEntry entry, QDateTime drop);

    WeekViewInputs _in;
    TimeGrid *_grid;
    std::unique_ptr<WeekEntrySource> _source;
    std::optional<QDate> _lastVisibleDay;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::calendar
