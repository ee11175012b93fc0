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
    // In place of tasks and allDayTasks: picks them (whole-day first, then timed, as
    // CalendarUtils::getTaskListForWeekNew answers), on a worker when it picks from at least
    // kBuildOffLoopAt tasks (`expected`).
    std::function<std::pair<QList<TaskElement>, QList<TaskElement>>()> tasksLater;
    qsizetype expected = 0;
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
    // A week of this many tasks or more has its entries built on a worker; the grid keeps the
    // entries it has until the new ones are ready, and the newest inputs win.
    static constexpr qsizetype kBuildOffLoopAt = 300;

    explicit CalendarWeekView(QWidget *parent = nullptr);
    ~CalendarWeekView() override;
    void setInputs(WeekViewInputs inputs);
    bool entriesPending() const { return _buildsRunning > 0; }
    const WeekViewInputs &inputs() const { return _in; }
    TimeGrid *grid() const { return _grid; }
    const WeekEntrySource &source() const { return *_source; }
    // The new dates a drop gives, or none when the drop moves nothing.
    static std::optional<TimeRange> droppedRange(const TaskElement &task, const QDateTime &drop, int startHour,
                                                 int endHour);

private:
    // What a build needs, taken from the inputs on the loop.
    struct WeekData {
        QList<TaskElement> tasks, allDayTasks;
        QDateTime weekStart;
        std::optional<QString> login;
        int startHour = 8, endHour = 20;
        QDateTime now;
    };
    struct Built {
        QList<TaskElement> tasks, allDayTasks;
        std::unique_ptr<WeekEntrySource> source;
        std::pair<int, int> hours;
    };
    static Built build(WeekData data);
    WeekData weekData() const;
    QCoro::Task<> buildOffLoop(WeekData data,
                               std::function<std::pair<QList<TaskElement>, QList<TaskElement>>()> tasksLater,
                               int generation);
    void apply(Built built);
    void rebuild();
    void onTap(const TimeGrid::Hit &hit);
    void onLongPress(const TimeGrid::Hit &hit);
    QCoro::Task<> onDragEnd(GridEntry entry, QDateTime drop);

    WeekViewInputs _in;
    TimeGrid *_grid;
    std::unique_ptr<WeekEntrySource> _source;
    std::optional<QDate> _lastVisibleDay;
    int _buildGeneration = 0;
    int _buildsRunning = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::calendar
