#pragma once

// The state holder of the Calendar tab (and, as a private instance, of the daily planner): the
// selected date of each view and how it moves, the load of the period on show with the merge of
// synchronised and local changes, the colour and completed filters, the working hours and the
// change of a task's term by drag. Late answers are recognised by three counters: a load started
// before a newer load, a change of period or filter, or a data change is dropped (or turned into
// a full reload).

#include "domain/bloc/calendar/calendar_state.h"
#include "domain/bloc/calendar/calendar_periods.h"
#include "domain/models/elements/task_argument.h"
#include "domain/stream/event_bus.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <algorithm>
#include <QHash>
#include <QMap>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

class SettingsService;
class SyncService;
class TasksService;
class UserStorage;
class MarkersService;
class ProjectsService;
class TaskChangeOperations;
class TaskNotificationPlanner;
class AppEvent;
struct DataChangedEvent;

struct CalendarServices {
    SettingsService &settings;
    TasksService &tasks;
    const UserStorage &users;
    TaskChangeOperations &changes;
    SyncService *sync = nullptr;                // absent: no sync events, no sync after a change
    MarkersService *markers = nullptr;          // absent: no colour markers
    ProjectsService *projects = nullptr;        // absent: no shared projects
    TaskNotificationPlanner *planner = nullptr; // absent: reminders are not rescheduled
};

// The dates setDate may change; an absent one keeps its value (oldSelectedDateOfMonth is
// cleared unless given).
struct CalendarDates5 {
    std::optional<QDateTime> day, week, month, year, tenYears, oldMonth;
};

class CalendarCubit final : public state::Cubit<CalendarState> {
    Q_OBJECT
public:
    // A load of this many tasks or more is picked (dated, in scope, repeating ones last) on a worker.
    static constexpr qsizetype kPickOffLoopAt = 1000;
    // More changed tasks than this in one notice read the period again instead of patching it.
    static constexpr qsizetype kMaxDeltaChanges = 250;

    explicit CalendarCubit(CalendarServices services);
    ~CalendarCubit() override;

    // Grid hours: the start rounded down, the end rounded up.
    int workDayStartHour = 0;
    int workDayEndHour = 0;

    QCoro::Task<> initialize();
    void setCurrentIndex(int index);
    void setDate(const CalendarDates5 &dates);
    QCoro::Task<> viewChangedDay(QDateTime date);
    QCoro::Task<> viewChangedWeek(QDateTime firstVisibleDay);
    QCoro::Task<> viewChangedMonth(QDateTime date);
    QCoro::Task<> viewChangedYear(bool previous);
    QCoro::Task<> viewChangedTenYear(bool previous);
    bool isOnCurrentPeriod() const;
    void markSkipNextApplyCalendarType() { _skipNextSavedViewApply = true; }
    bool consumeSkipNextApplyCalendarType();
    void getWorkTime();

    // ---- loading ----
    QCoro::Task<> loadTasks(TaskArgument argument, int viewIndex, bool needRepeatTasks = true, bool useWorker = false);
    QCoro::Task<> loadTasksByIndex();
    // A change notice: tasks changed or deleted, or entities (tags, markers, projects, users).
    QCoro::Task<> handleSyncDataChanged(QStringList changed, QStringList deleted, bool entitiesChanged);
    // Whether the refresh loop runs now (tests and the planner wait for it).
    bool refreshRunning() const { return _refreshRunning; }

    // ---- out of sight ----
    // Whether a view shows the calendar now (without a check it counts as shown). A calendar out
    // of sight keeps the changes it hears and reads them once, when a view shows it again
    // (shownAgain), instead of refreshing a period nobody sees.
    void setShownCheck(std::function<bool()> shown) { _shownCheck = std::move(shown); }
    void shownAgain();
    bool isBehind() const { return _behind; }

    // ---- filters ----
    QList<TaskElement> filteredTasksByColor() const;
    // The same filtering of the tasks held now, to be run later on any thread (it holds its own
    // copies of the list and the filters).
    std::function<QList<TaskElement>()> filteredTasksByColorLater() const;
    QCoro::Task<QList<MarkerElement>> getAllColors();
    QCoro::Task<> selectMarker(QStringList lowerCaseUids);
    QCoro::Task<> removeMarker(QString uid);
    QCoro::Task<> refreshMarkersAndTasks();
    QCoro::Task<> applyShowCompleted(bool show);
    QCoro::Task<> applyShowAllRepeatedTasks(bool show);
    QCoro::Task<> applyViewPreferences(CalendarState other);
    void refreshSharedProjectFilter(const QList<ProjectElement> &projects);
    // Stores and applies the chosen shared projects and members; false when it was not stored.
    QCoro::Task<bool> applySharedProjectFilter(QStringList emails, QStringList projectUids);
    static QList<Persons> employeesForProjects(const QList<ProjectElement> &projects);

    // ---- in-place updates ----
    QCoro::Task<> updateTasksInState(QList<TaskElement> tasks);
    QCoro::Task<> removeTasksByUids(QSet<QString> uids);

    // ---- term changes ----
    QCoro::Task<bool> changeTerm(TaskElement task, QDateTime begin, QDateTime end);
    // The length (seconds) the planner gives the task, or none when the planner must not move it.
    std::optional<qint64> plannerTaskDuration(const TaskElement &task) const;

    std::optional<QString> login() const;
    // The task as stored now for the signed-in user, or none.
    QCoro::Task<std::optional<TaskElement>> readTask(QString uid);
    QCoro::Task<> close() override;

Q_SIGNALS:
    void refreshFinished();

private:
    bool closing() const { return _closing || isClosed(); }
    void emitState(CalendarState next) { emit(std::move(next)); }
    TaskArgument argumentForIndex(int index, bool &needRepeat, bool &useWorker);
    QList<TaskElement> filterScope(const QList<TaskElement> &tasks) const;
    QList<TaskElement> shown(const QList<TaskElement> &base, bool showAll) const;
    QList<TaskElement> baseTasks() const;
    void rebuildFromBase(QList<TaskElement> base);
    bool canShowHidesCompleted() const;
    bool hasRealDates(const TaskElement &t) const;
    bool isTaskInCurrentPeriod(const TaskElement &t) const;
    bool needsNestedTasksReload(const QList<TaskElement> &base, const QList<TaskElement> &changed,
                                const QSet<QString> &uids) const;
    QCoro::Task<> requestFullRefresh(QString reason);
    QCoro::Task<> startEventRefresh();
    QCoro::Task<> drainEventRefresh();
    QCoro::Task<> applySyncDelta(QMap<QString, std::pair<bool, QString>> batch);
    // The base with the trees a structural batch touches read again and spliced in, or none
    // when the splice could be wrong (the period is then reloaded). The references live in the
    // caller's frame for the whole wait.
    QCoro::Task<std::optional<QList<TaskElement>>>
    loadSyncTrees(const QList<TaskElement> &base, const QHash<QString, QList<const TaskElement *>> &index,
                  const QHash<QString, TaskElement> &found, const QMap<QString, std::pair<bool, QString>> &batch,
                  QString user, std::function<bool()> isCurrent);
    // Whether the day or week view on show would list the task as it is now.
    bool isSyncCalendarRoot(const TaskElement &task) const;
    void localDataChanged();
    QCoro::Task<> getAllColorsInto();
    QCoro::Task<> getSharedProjects();
    void applySettingsFromStorage();
    QCoro::Task<> storeSetting(int argument, QString text, QString what);
    void onBusEvent(const std::shared_ptr<const AppEvent> &event);
    QCoro::Task<> onSyncData(DataChangedEvent event);
    QCoro::Task<> finishTermChange();
    static bool isStructuralChange(const TaskElement &old, const TaskElement &fresh);

    CalendarServices _s;
    QList<TaskElement> _baseTasks;
    bool _baseShowAll = true;
    int _loadSequence = 0;
    int _viewGeneration = 0;
    int _dataGeneration = 0;
    int _colorsRequest = 0;
    int _projectsRequest = 0;
    int _projectFilterRequest = 0;
    int _activeLoads = 0;
    bool _closing = false;
    bool _loadStarted = false;
    bool _baseReady = false;
    bool _refreshRunning = false;
    bool _skipNextSavedViewApply = false;
    QMap<QString, std::pair<bool, QString>> _pendingChanges; // upper-case uid -> (deleted, uid)
    // Uids of notices too large to apply in place, counted only: they read the period again.
    qsizetype _largePacketUids = 0;
    bool hasPendingChanges() const { return !_pendingChanges.isEmpty() || _largePacketUids > 0; }
    std::optional<QString> _fullRefreshReason;
    std::function<bool()> _shownCheck;
    bool _behind = false; // changes heard out of sight wait for shownAgain
    BusSubscription _tasksSub;
    state::Subscription _syncSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class CalendarDayCubit final : public state::Cubit<CalendarDayState> {
public:
    CalendarDayCubit() : state::Cubit<CalendarDayState>(CalendarDayState{}) {}
};

class CalendarYearCubit final : public state::Cubit<CalendarYearState> {
public:
    CalendarYearCubit() : state::Cubit<CalendarYearState>(CalendarYearState{}) {}
    // A new zoom of the year and ten-year grids, held within 0.5 to 1.0.
    void setZoomLevel(double zoom) {
        CalendarYearState next = state();
        next.zoomLevel = std::clamp(zoom, 0.5, 1.0);
        emit(next);
    }
};

} // namespace vel
