#pragma once

// One day on the time grid, in two hosts: the Calendar tab's day view (the grid drags entries by
// itself, a long press offers a new task, a tap opens a task or the Today page) and the daily
// planner beside the task list (moving and resizing own tasks, dropping tasks dragged out of a
// list, selecting an empty half hour to create a task, a now-line). The view computes the new
// times and checks them; the host saves them through its callbacks.

#include "desktop_ui/tasks_pane/planner_scope.h"
#include "screens/calendar/calendar_entries.h"
#include "screens/calendar/time_grid.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vel {
class CalendarCubit;
class NavigationBloc;
class TimerHandle;
} // namespace vel

namespace vel::calendar {

struct DayViewInputs {
    QDate today;
    QList<TaskElement> allDayTasks;
    QList<TaskElement> tasks;
    // In place of allDayTasks and tasks: picks them (whole-day first, then timed, as
    // CalendarUtils::getTaskListForDay answers) where the entries are built, on a worker when it
    // picks from at least kBuildOffLoopAt tasks (`expected`).
    std::function<std::pair<QList<TaskElement>, QList<TaskElement>>()> tasksLater;
    qsizetype expected = 0;
    double startHour = 8; // fractions allowed in the planner
    double endHour = 20;
    QDateTime day;
    bool plannerMode = false;
    std::optional<QString> login;
    std::function<void(QDateTime)> onDayChanged;
    std::function<void(const TaskElement &)> onTaskTap;
    std::function<QCoro::Task<>(TimeRange)> onEmptyTimeSelected;
    // ---- planner ----
    tasks_pane::ExternalDragChannel *externalDrag = nullptr;
    std::function<std::optional<qint64>(const TaskElement &, bool fromPlanner)> dragDuration; // seconds
    std::function<QCoro::Task<>(TaskElement, QDateTime)> onExternalDrop;
    std::function<bool(const TaskElement &)> canChangeTask;
    std::function<QCoro::Task<>(TaskElement, bool fromTop, QDateTime)> onResize;
    std::function<QCoro::Task<>(TaskElement, QDateTime)> onMove;
    // ---- calendar page ----
    // Offers a new task (the add-task sheet when not given).
    std::function<void(QDateTime begin, QDateTime end, std::optional<MarkerElement>)> addTask;
    CalendarCubit *calendar = nullptr;
    NavigationBloc *navigation = nullptr;
};

class CalendarDayView : public QWidget, public tasks_pane::ExternalDropTarget {
    Q_OBJECT
public:
    static constexpr int kPlannerPxPerHour = 96;
    static constexpr int kPagePxPerHour = 48;
    static constexpr int kTickMs = 32;

    explicit CalendarDayView(QWidget *parent = nullptr);
    ~CalendarDayView() override;

    // A day of this many tasks or more has its entries built on a worker thread.
    static constexpr qsizetype kBuildOffLoopAt = 300;

    void setInputs(DayViewInputs inputs);
    // The same, with the timed tasks taken by `tasksLater` where the entries are built (on a worker
    // for a long day: `expected` is the size of what it goes through).
    void setInputs(DayViewInputs inputs, std::function<QList<TaskElement>()> tasksLater, qsizetype expected);
    const DayViewInputs &inputs() const { return _in; }
    // Entries are being built on a worker.
    bool entriesPending() const { return _buildsRunning > 0; }
    TimeGrid *grid() const { return _grid; }
    // The hours the grid shows: the working hours, grown so that every timed entry of the day
    // (and now, on today) is on it.
    int gridStartHour() const { return _gridStart; }
    int gridEndHour() const { return _gridEnd; }
    // The working hours as whole hours (the planner's fractions widened).
    int workStartHour() const;
    int workEndHour() const;
    TimeRange visibleRange() const;
    // The entries as built for the current inputs.
    const DayEntrySource &source() const { return *_source; }
    // The task shown as a preview and where (a move, a drag from a list, a save in progress).
    std::optional<std::pair<TimeRange, TaskElement>> preview() const;
    std::optional<TimeRange> resizeRange() const { return _resizeRange; }
    std::optional<TimeRange> emptySelection() const { return _emptySelection; }
    bool moving() const { return _move.has_value(); }
    bool resizing() const { return _resize.has_value(); }

    // ExternalDropTarget
    QRect dropArea() const override;
    bool acceptsExternalDrag(const tasks_pane::ExternalTaskDrag &drag) const override;
    void takeExternalDrop(const tasks_pane::ExternalTaskDrag &drag) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Move {
        QDateTime day;
        QPoint press;
        TimeRange initial;
        double pressOffset;
        TaskElement task;
        int viewportHeight;
    };
    struct Resize {
        QDateTime day;
        TimeRange initial;
        bool fromTop;
        TaskElement task;
    };
    struct PendingDrop {
        QDateTime day;
        TimeRange range;
        TaskElement task;
        std::shared_ptr<int> token;
    };

    // What the entries are built from, copied so that a worker can build them.
    struct DayData {
        QList<TaskElement> tasks, allDayTasks;
        QDateTime day;
        bool planner = false;
        std::optional<QString> login;
        int workStart = 8, workEnd = 20;
        QDateTime now;
        std::optional<std::pair<TimeRange, TaskElement>> preview;
        std::pair<int, int> hours() const;
        std::unique_ptr<DayEntrySource> source(std::pair<int, int> hours) const;
    };
    DayData dayData() const;
    // Fills the lists of the data it is given (on a worker for a long day).
    using Picker = std::function<void(DayData &)>;
    void setInputsPicking(DayViewInputs inputs, Picker pick, qsizetype expected);
    QCoro::Task<> buildOffLoop(DayData data, Picker pick, int generation, bool dayChanged);
    // Frees what a long day held on a worker; with `fromWorker` (what a worker built) at any size.
    static void releaseOffLoop(QList<TaskElement> tasks, std::unique_ptr<DayEntrySource> source,
                               bool fromWorker = false);
    void applyHours(std::pair<int, int> hours);
    void applySource();
    void finishInputs(bool dayChanged);
    void rebuild();
    std::pair<int, int> hoursForInputs() const;
    void paintOne(QPainter &p, const QRectF &r, const GridEntry &e, bool overflow, int count);
    // ---- calendar page ----
    void onTap(const TimeGrid::Hit &hit);
    void onLongPress(const TimeGrid::Hit &hit);
    QCoro::Task<> onOwnDragEnd(GridEntry entry, QDateTime drop);
    QCoro::Task<> selectEmptyTime(QDateTime date);
    // ---- planner gestures ----
    bool canMove(const TaskElement &t) const;
    bool canResize(const TaskElement &t) const;
    bool moveIsCurrent() const;
    bool resizeIsCurrent() const;
    bool listDragInProgress() const;
    void plannerPress(QMouseEvent *e);
    void plannerMoveEvent(QMouseEvent *e);
    void plannerRelease(QMouseEvent *e);
    void startMove(QPoint global);
    void updateMove();
    void finishMove();
    void cancelMove(bool notify = true);
    void startResize(const TaskElement &t, bool fromTop, QPoint global);
    void updateResize();
    void finishResize();
    void cancelResize(bool notify = true);
    void tick();
    void armTick();
    void onViewportChanged();
    // ---- drags from a list ----
    bool canAcceptExternalTask(const tasks_pane::ExternalTaskDrag &drag, const std::optional<QDateTime> &day) const;
    void updateExternalDrag();
    std::optional<TimeRange> resolveExternalDragRange(const tasks_pane::ExternalTaskDrag &drag,
                                                      const std::optional<QDateTime> &day) const;
    QCoro::Task<> saveWithPreview(TaskElement task, TimeRange range,
                                  std::function<QCoro::Task<>(TaskElement, QDateTime)> save);
    void listenTo(tasks_pane::ExternalDragChannel *channel);

    DayViewInputs _in;
    int _gridStart = 8, _gridEnd = 20;
    TimeGrid *_grid;
    std::unique_ptr<DayEntrySource> _source;
    bool _firstViewChange = true;
    std::optional<QDate> _lastVisibleDay;
    std::optional<TimeRange> _emptySelection;
    // planner
    std::optional<std::pair<QPoint, double>> _movePress;
    std::optional<TaskElement> _pressTask;
    bool _pressOnEmpty = false;
    std::optional<Move> _move;
    std::optional<QPoint> _movePointer;
    std::optional<TimeRange> _moveRange;
    std::optional<Resize> _resize;
    std::optional<QPoint> _resizePointer;
    std::optional<TimeRange> _resizeRange;
    std::optional<TaskElement> _externalTask;
    std::optional<QDateTime> _externalDay;
    std::optional<QDateTime> _dropDay; // the day the last drag from a list was first seen on
    std::optional<TimeRange> _externalRange;
    std::optional<PendingDrop> _pending;
    std::shared_ptr<TimerHandle> _tick;
    QPointer<tasks_pane::ExternalDragChannel> _channel;
    QMetaObject::Connection _channelLink;
    bool _refreshScheduled = false;
    int _buildGeneration = 0;
    int _buildsRunning = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::calendar
