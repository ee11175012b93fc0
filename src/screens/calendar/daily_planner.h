#pragma once

// The daily planner beside the Today list: the day as a time grid with its timed tasks, filtered
// like the Calendar tab. Own tasks are moved and resized on it, tasks dragged out of a list are
// given a time on the day, and a selected half hour opens a small dialog that creates a task.
// The planner keeps a calendar state holder of its own, so its day never disturbs the Calendar
// tab, and follows that tab's filters.

#include "desktop_ui/tasks_pane/planner_scope.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "screens/calendar/calendar_entries.h"
#include "screens/task_list/task_status_change.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QDate>
#include <QSet>
#include <QWidget>
#include <memory>

namespace vel::tasks_pane {
class DesktopTasksPane;
} // namespace vel::tasks_pane

namespace vel::calendar {

class CalendarDayView;

class DesktopDailyPlanner : public QWidget {
    Q_OBJECT
public:
    DesktopDailyPlanner(std::shared_ptr<CalendarCubit> calendar, TaskListHolder *list,
                        tasks_pane::ExternalDragChannel *channel, QWidget *parent = nullptr);
    ~DesktopDailyPlanner() override;

    void setDate(const QDate &date);
    QDate date() const { return _date; }
    void setInteractive(bool on);
    void setDragEnabled(bool on);
    bool initialized() const { return _initialized; }
    CalendarCubit &calendar() const { return *_calendar; }
    CalendarDayView *dayView() const { return _view; }
    TaskListHolder *list() const { return _list; }
    tasks_pane::ExternalDragChannel *channel() const { return _channel; }
    const QSet<QString> &savingUids() const { return _saving; }
    // Follows another holder's filters (the Calendar tab's).
    void followFilters(CalendarCubit *main);

    // ---- what the grid asks ----
    std::optional<qint64> dragDuration(const TaskElement &task, bool fromPlanner) const;
    bool canChangePlannerTask(const TaskElement &task) const;
    QCoro::Task<> saveDraggedTask(TaskElement task, QDateTime start, bool fromPlanner);
    QCoro::Task<> saveResizedTask(TaskElement task, bool startEdge, QDateTime time);
    // Opens the create dialog for a range (tests replace it).
    std::function<QCoro::Task<>(TimeRange, std::optional<MarkerElement>)> createDialog;

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::optional<TaskElement> currentDragTask(const TaskElement &task, bool fromPlanner) const;
    bool isTimed(const TaskElement &task) const;
    void render();
    void reportFailure(const QDate &day);
    QCoro::Task<> start();
    bool hiddenInAShownWindow() const;

    std::shared_ptr<CalendarCubit> _calendar;
    CalendarDayCubit _dayState;
    TaskListHolder *_list;
    QPointer<tasks_pane::ExternalDragChannel> _channel;
    CalendarDayView *_view;
    QDate _date;
    bool _interactive = true;
    bool _dragEnabled = true;
    bool _initialized = false;
    bool _dayDue = false; // the day is read once the planner is shown
    std::optional<CalendarState> _pendingPreferences;
    std::optional<CalendarState> _previousMain;
    QSet<QString> _saving;
    state::Subscription _sub, _mainSub, _addTaskSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The create dialog: a name for a task over the selected range.
QCoro::Task<> showPlannerCreateDialog(QWidget *context, TimeRange range, std::optional<MarkerElement> marker);

// Fills the pane's planner place with a planner over the list's holder; none without services.
DesktopDailyPlanner *installDailyPlanner(tasks_pane::DesktopTasksPane *pane, TaskListHolder &list);

} // namespace vel::calendar
