/*
 * Shows the timed tasks of one day in a day view fed by its own calendar cubit, and writes moves,
 * resizes and list drops back through that cubit. State, date and flag changes all lead to
 * render(), which rebuilds the view's inputs from the current state. start() initializes the
 * cubit, applies parked filters and then loads the day; until it has initialized, date and filter
 * changes are only remembered. Both save coroutines share _saving, a set of lowercased uids that
 * keeps a second change off a task still being written. Coroutines that wait check a copy of
 * _alive before touching members again. The create dialog is a separate widget that hands its task
 * to the add-task bloc, and installDailyPlanner() ties the planner to the pane's scope.
 */
#include "screens/calendar/daily_planner.h"

#include "core/async/async.h"
#include "core/extensions/date_extension.h"
#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/add_task/task_creation_helper.h"
#include "domain/bloc/task_list/task_list_state.h"
#include "domain/models/calendar/calendar_utils.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/calendar_page.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QGraphicsDropShadowEffect>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::calendar {

namespace daily_planner_impl {

// Lowercased into a set, so two selections compare equal whatever their order, letter case or
// repeats: "A1", "b2" equals "B2", "a1".
QSet<QString> lowerMarkerUids(const CalendarState &s) {
    QSet<QString> out;
    for (const auto &m : s.selectedMarkers) out.insert(m.uid.toLower());
    return out;
}
// Project uids are also trimmed, so surrounding spaces alone do not count as a different filter.
QSet<QString> lowerProjectUids(const CalendarState &s) {
    QSet<QString> out;
    for (const auto &p : s.selectedSharedProjects) out.insert(p.uid.trimmed().toLower());
    return out;
}
QSet<QString> lowerEmployeeEmails(const CalendarState &s) {
    QSet<QString> out;
    for (const auto &p : s.selectedProjectEmployees) out.insert(p.email.toLower());
    return out;
}
// Compares just the filter part of two states. States that differ only in tasks or date count as
// the same, so a load in the main calendar does not make the planner apply its filters again.
bool sameFilters(const CalendarState &a, const CalendarState &b) {
    return a.showAllRepeatedTasks == b.showAllRepeatedTasks && lowerMarkerUids(a) == lowerMarkerUids(b) &&
            lowerProjectUids(a) == lowerProjectUids(b) && lowerEmployeeEmails(a) == lowerEmployeeEmails(b);
}

} // namespace daily_planner_impl
using namespace daily_planner_impl;

DesktopDailyPlanner::DesktopDailyPlanner(std::shared_ptr<CalendarCubit> calendar, TaskListHolder *list,
                                         tasks_pane::ExternalDragChannel *channel, QWidget *parent)
    : QWidget(parent), _calendar(std::move(calendar)), _list(list), _channel(channel) {
    setObjectName(QStringLiteral("DesktopDailyPlanner"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _view = new CalendarDayView(this);
    col->addWidget(_view);
    _date = toWallClock(Clock::instance().now()).date();
    // Days are passed as midnight marked Qt::UTC throughout the planner. The date itself is taken
    // from the wall clock, so it is the user's calendar day and not the UTC one.
    _calendar->setDate({.day = QDateTime(_date, QTime(0, 0), Qt::UTC)});
    // Empty-time selection calls the dialog through this member, so assigning another function
    // replaces the dialog without touching render().
    createDialog = [this](TimeRange range, std::optional<MarkerElement> marker) {
        return showPlannerCreateDialog(this, range, marker);
    };
    _sub = _calendar->listen([this](const CalendarState &) { render(); });
    // Folded away or beside a week, the planner reads a sync's changes when it shows again.
    _calendar->setShownCheck(
            [self = QPointer<QWidget>(this)] { return !self || self->isVisible() || !self->window()->isVisible(); });
    // A task created through the shared add-task bloc, by this planner's dialog or elsewhere, is
    // passed to the cubit as soon as it succeeds. Other states of the bloc are ignored.
    if (AppScope *scope = AppScope::current(); scope && scope->addTask) {
        _addTaskSub = scope->addTask->listen([this](const AddTaskState &st) {
            if (const auto *ok = std::get_if<SuccessAddTaskState>(&st))
                async::detach(_calendar->updateTasksInState({ok->task}), QStringLiteral("Planner new task"));
        });
    }
    // Must come before start(): a coroutine runs at once up to its first suspension, and start()
    // looks for parked preferences right after initialization.
    followFilters(mainCalendar());
    render();
    async::detach(start(), QStringLiteral("Planner start"));
}

// Coroutines still waiting hold their own copy of the shared flag. They read false from it when
// they resume and leave without touching the destroyed planner.
DesktopDailyPlanner::~DesktopDailyPlanner() { *_alive = false; }

void DesktopDailyPlanner::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    _calendar->shownAgain();
    // The exchange clears the flag as it reads it, so a day left unread while hidden is loaded by
    // one show event and not by each later one.
    if (std::exchange(_dayDue, false) && !_calendar->isClosed())
        async::detach(_calendar->viewChangedDay(QDateTime(_date, QTime(0, 0), Qt::UTC)), QStringLiteral("Planner day"));
}

// Tells a planner put out of sight from one whose window has not appeared yet; the latter returns
// false and loads normally. Ancestors are walked too, because a folded pane makes the planner
// invisible while the planner's own isHidden() stays false.
bool DesktopDailyPlanner::hiddenInAShownWindow() const {
    if (!window()->isVisible() || isVisible()) return false;
    // Hidden on purpose (folded away, or on a tab not shown), not merely not shown yet.
    for (const QWidget *w = this; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

// Subscribes to the main calendar's filters, dropping any earlier subscription first. With a null
// main the planner simply keeps the filters it has. A difference that already exists is parked for
// start() to apply.
void DesktopDailyPlanner::followFilters(CalendarCubit *main) {
    _mainSub.cancel();
    if (!main) return;
    _previousMain = main->state();
    if (!sameFilters(main->state(), _calendar->state())) _pendingPreferences = main->state();
    _mainSub = main->listen([this](const CalendarState &st) {
        // The new state is compared with the main calendar's previous one, not with the planner's
        // own. The planner's filters are therefore overwritten only when the main calendar's
        // filters really change.
        if (_previousMain && sameFilters(*_previousMain, st)) {
            _previousMain = st;
            return;
        }
        _previousMain = st;
        // Before initialization each change replaces the parked one, so only the latest filters
        // are applied.
        if (_initialized) async::detach(_calendar->applyViewPreferences(st), QStringLiteral("Planner filters"));
        else _pendingPreferences = st;
    });
}

// Runs initialization, parked filters and the day's load strictly in this order, checking after
// the first two waits that the planner still exists.
QCoro::Task<> DesktopDailyPlanner::start() {
    auto alive = _alive;
    auto init = _calendar->initialize();
    co_await std::move(init);
    if (!*alive) co_return;
    // Set before the parked filters are applied: from here on a filter change goes straight to the
    // cubit, and setDate() loads its day by itself.
    _initialized = true;
    if (_pendingPreferences) {
        auto apply = _calendar->applyViewPreferences(*_pendingPreferences);
        _pendingPreferences.reset();
        co_await std::move(apply);
        if (!*alive) co_return;
    }
    // Out of sight (folded away, or beside a tab not shown), the planner reads its day when it
    // shows.
    if (hiddenInAShownWindow()) {
        // Only the date is set here, without a load. _dayDue leaves the reading to showEvent().
        _calendar->setDate({.day = QDateTime(_date, QTime(0, 0), Qt::UTC)});
        _dayDue = true;
        co_return;
    }
    // Reads _date now rather than at construction, so a date chosen while the cubit was
    // initializing is the one loaded.
    auto load = _calendar->viewChangedDay(QDateTime(_date, QTime(0, 0), Qt::UTC));
    co_await std::move(load);
}

// Ignores an invalid date and the date already shown. The day is loaded at once only if the
// planner is initialized and owes no load; otherwise the cubit just gets the date. Stepping from
// the 3rd to the 5th while a load is due reads only the 5th, when the planner shows.
void DesktopDailyPlanner::setDate(const QDate &date) {
    if (date == _date || !date.isValid()) return;
    _date = date;
    const QDateTime day(date, QTime(0, 0), Qt::UTC);
    if (_initialized && !_dayDue) async::detach(_calendar->viewChangedDay(day), QStringLiteral("Planner day"));
    else _calendar->setDate({.day = day});
    render();
}

void DesktopDailyPlanner::setInteractive(bool on) {
    if (_interactive == on) return;
    _interactive = on;
    render();
}

void DesktopDailyPlanner::setDragEnabled(bool on) {
    if (_dragEnabled == on) return;
    _dragEnabled = on;
    render();
}

namespace daily_planner_impl {
// A task counts as timed unless it runs from 00:00 to 23:59:59. Only the times are compared, so a
// task from the 3rd 00:00 to the 5th 23:59:59 is left out as well, while 00:00 to 12:00 is kept.
// The task must also be relevant to the date for this login.
bool isTimedOn(const TaskElement &task, const QDate &date, const std::optional<QString> &login) {
    const QDateTime day(date, QTime(0, 0), Qt::UTC);
    if (!CalendarUtils::isTaskRelevant(task, day, login)) return false;
    const auto [b, e] = CalendarUtils::getTaskActualDate(task, login);
    return !(b.time() == QTime(0, 0) && e.time() == QTime(23, 59, 59));
}
} // namespace daily_planner_impl

bool DesktopDailyPlanner::isTimed(const TaskElement &task) const { return isTimedOn(task, _date, _calendar->login()); }

// Builds a complete new set of inputs each time, so a changed flag, date or state needs nothing
// more than a call to this method.
void DesktopDailyPlanner::render() {
    const CalendarState &st = _calendar->state();
    DayViewInputs in;
    in.today = toWallClock(Clock::instance().now()).date();
    // The day's timed tasks are picked where the view builds its entries: on a worker for a day
    // of thousands of tasks.
    auto timedTasks = [filtered = _calendar->filteredTasksByColorLater(), date = _date, login = _calendar->login()] {
        QList<TaskElement> out;
        for (const TaskElement &t : filtered())
            if (isTimedOn(t, date, login)) out << t;
        return out;
    };
    // Dividing by 60.0 keeps part hours: a day starting at 570 minutes gives 9.5, which is 09:30.
    in.startHour = st.workDayStartMinutes / 60.0;
    in.endHour = st.workDayEndMinutes / 60.0;
    in.day = QDateTime(_date, QTime(0, 0), Qt::UTC);
    in.plannerMode = true;
    in.login = _calendar->login();
    // The view cannot change the day by itself; the date comes from setDate().
    in.onDayChanged = [](QDateTime) {};
    in.onTaskTap = [this](const TaskElement &t) { showTaskProperties(this, t); };
    in.onEmptyTimeSelected = [this](TimeRange range) -> QCoro::Task<> {
        std::optional<MarkerElement> marker;
        // A new task takes the first selected marker. The marker is a copy, so resetting its
        // favorite, order and count leaves the cubit's state as it is.
        if (!_calendar->state().selectedMarkers.isEmpty()) {
            marker = _calendar->state().selectedMarkers.first();
            marker->favorite = false;
            marker->order = 0;
            marker->countElement = 0;
        }
        auto dialog = createDialog(range, marker);
        co_await std::move(dialog);
    };
    in.externalDrag = _dragEnabled ? _channel.data() : nullptr;
    in.dragDuration = [this](const TaskElement &t, bool fromPlanner) { return dragDuration(t, fromPlanner); };
    in.onExternalDrop = [this](TaskElement t, QDateTime s) { return saveDraggedTask(std::move(t), s, false); };
    in.onMove = [this](TaskElement t, QDateTime s) { return saveDraggedTask(std::move(t), s, true); };
    in.canChangeTask = [this](const TaskElement &t) { return canChangePlannerTask(t); };
    in.onResize = [this](TaskElement t, bool top, QDateTime at) { return saveResizedTask(std::move(t), top, at); };
    // The count is that of all tasks in the state, before filtering, since the timed ones are not
    // picked until the function runs.
    _view->setInputs(std::move(in), std::move(timedTasks), st.tasks.size());
    // Without input the grid still takes a drop in flight.
    const bool dropInFlight = _dragEnabled && _channel && _channel->holdsDrag();
    _view->setAttribute(Qt::WA_TransparentForMouseEvents, !_interactive && !dropInFlight);
}

// Finds the present version of a dragged task, or nothing if it may not be dragged. Occurrences
// are refused, and so is everything before initialization. A list drag is looked up in the loaded
// list, a planner drag among the filtered tasks timed on the shown day.
std::optional<TaskElement> DesktopDailyPlanner::currentDragTask(const TaskElement &task, bool fromPlanner) const {
    if (!_initialized || !_dragEnabled || task.isOccurrence()) return std::nullopt;
    if (!fromPlanner) {
        if (!_list) return std::nullopt;
        const LoadedTaskByParameterState *loaded = asLoaded(_list->state());
        if (!loaded) return std::nullopt;
        // The uid is tried as it stands first; findKey() is the second attempt, for a key the
        // direct lookup misses.
        if (TaskRef ref = loaded->flatMap.value(task.uid)) return ref->element();
        if (const std::optional<QString> key = loaded->flatMap.findKey(task.uid))
            if (TaskRef ref = loaded->flatMap.value(*key)) return ref->element();
        return std::nullopt;
    }
    // A drag within the planner also needs input to be on and no drag held by the external
    // channel, so the two kinds do not overlap.
    if (!_interactive || (_channel && _channel->holdsDrag())) return std::nullopt;
    // The repeat dates must match along with the uid, so an entry with the same uid but another
    // repeat period is not taken for the dragged one.
    for (const TaskElement &t : _calendar->filteredTasksByColor())
        if (isTimed(t) && t.uid.toLower() == task.uid.toLower() && t.termBeginRepeat == task.termBeginRepeat &&
            t.termEndRepeat == task.termEndRepeat)
            return t;
    return std::nullopt;
}

// An empty result means the task cannot be dragged now: it is not found, is still being saved, or
// has no planner duration.
std::optional<qint64> DesktopDailyPlanner::dragDuration(const TaskElement &task, bool fromPlanner) const {
    const std::optional<TaskElement> current = currentDragTask(task, fromPlanner);
    if (!current || _saving.contains(current->uid.toLower())) return std::nullopt;
    return _calendar->plannerTaskDuration(*current);
}

bool DesktopDailyPlanner::canChangePlannerTask(const TaskElement &task) const {
    return _initialized && _interactive && _dragEnabled && !(_channel && _channel->holdsDrag()) &&
            !_saving.contains(task.uid.toLower()) && _calendar->plannerTaskDuration(task).has_value();
}

// Stays silent once the user has moved to another day, where the message would refer to a task no
// longer in view.
void DesktopDailyPlanner::reportFailure(const QDate &day) {
    if (day == _date) kit::CustomSnackBar::showSnackBar(this, kit::loc(QStringLiteral("something_went_wrong")));
}

// Moves a task to a new start and keeps its length. The task is locked, read afresh, checked
// against what was dragged, and only then changed.
QCoro::Task<> DesktopDailyPlanner::saveDraggedTask(TaskElement task, QDateTime start, bool fromPlanner) {
    auto alive = _alive;
    // A planner move that is no longer allowed ends silently. A list drop goes on to the checks
    // after the read, so its refusal is reported to the user.
    if (!dragDuration(task, fromPlanner) && fromPlanner) co_return;
    // A drop from a list must start on the shown day. A move within the planner may start on
    // another date, as for a task that crosses midnight.
    if (!fromPlanner && start.date() != _date) co_return;
    const QString key = task.uid.toLower();
    if (_saving.contains(key)) co_return;
    // Locked before the first wait. Until the key is removed, dragDuration() and
    // canChangePlannerTask() refuse this task, and the render that follows passes that on to the
    // view.
    _saving.insert(key);
    render();
    const QDate day = _date;
    const std::optional<QString> user = _calendar->login();
    bool saved = false;
    std::optional<QDateTime> end;
    try {
        if (user) {
            auto read = _calendar->readTask(task.uid);
            const std::optional<TaskElement> fresh = co_await std::move(read);
            if (!*alive) co_return;
            // Nobody may have changed the task since the drag began, in the grid or in a list.
            const bool ok = _dragEnabled && _date == day && currentDragTask(task, fromPlanner) &&
                    _calendar->login() == user && fresh && fresh->termBegin == task.termBegin &&
                    fresh->termEnd == task.termEnd && _calendar->plannerTaskDuration(*fresh);
            if (ok) {
                // The length comes from the freshly read task: a duration of 5400 seconds dropped
                // at 14:00 ends at 15:30.
                end = start.addSecs(*_calendar->plannerTaskDuration(*fresh));
                if (CalendarUtils::areDatesValid(start, *end)) {
                    auto change = _calendar->changeTerm(*fresh, start, *end);
                    saved = co_await std::move(change);
                    if (!*alive) co_return;
                }
            }
        }
    } catch (const std::exception &e) {
        // The failure can arrive after the planner is destroyed, so the flag is checked here too
        // before _saving and the view are used.
        if (!*alive) co_return;
        logger().error(QStringLiteral("Planner save failed"), QString::fromUtf8(e.what()));
        saved = false;
    }
    // Looks for the task with its new dates in the cubit's state and reloads only if it is not
    // there. This is skipped when the day has changed meanwhile.
    if (saved && _date == day && end) {
        bool shown = false;
        for (const TaskElement &t : _calendar->state().tasks)
            if (t.uid.toLower() == key && CalendarUtils::getTaskActualDate(t, user) == TimeRange{start, *end})
                shown = true;
        if (!shown) async::detach(_calendar->loadTasksByIndex(), QStringLiteral("Planner reload"));
    }
    // The early returns between the insert and this line are taken only when the planner is gone,
    // so they never leave a task locked in a living one.
    _saving.remove(key);
    render();
    if (!saved) reportFailure(day);
}

// Moves one edge of a task and keeps the other. It follows the same lock, fresh read and recheck
// as saveDraggedTask().
QCoro::Task<> DesktopDailyPlanner::saveResizedTask(TaskElement task, bool startEdge, QDateTime time) {
    auto alive = _alive;
    if (!canChangePlannerTask(task)) co_return;
    const QString key = task.uid.toLower();
    if (_saving.contains(key)) co_return;
    _saving.insert(key);
    render();
    const QDate day = _date;
    const std::optional<QString> user = _calendar->login();
    bool saved = false;
    try {
        if (user) {
            auto read = _calendar->readTask(task.uid);
            const std::optional<TaskElement> fresh = co_await std::move(read);
            if (!*alive) co_return;
            // After the read the task must still be among the filtered, timed tasks of the day; a
            // filter or date change during the wait cancels the resize.
            bool timedHere = false;
            for (const TaskElement &t : _calendar->filteredTasksByColor())
                timedHere = timedHere || (isTimed(t) && t.uid.toLower() == key);
            const bool ok = _interactive && _dragEnabled && !(_channel && _channel->holdsDrag()) && _date == day &&
                    _calendar->login() == user && fresh && _calendar->plannerTaskDuration(*fresh) && timedHere &&
                    fresh->termBegin == task.termBegin && fresh->termEnd == task.termEnd;
            if (ok) {
                // The edge that stays comes from the fresh task, the moved one from the pointer.
                const TimeRange range = startEdge ? TimeRange{time, fresh->termEnd} : TimeRange{fresh->termBegin, time};
                // At least 30 minutes must remain. With an end of 10:45, a top edge at 10:15 gives
                // 1800 seconds and passes, while 10:20 gives 1500 and is refused. An edge pulled
                // past the other gives a negative length and is refused too.
                if (range.first.secsTo(range.second) >= 1800 &&
                    CalendarUtils::areDatesValid(range.first, range.second)) {
                    auto change = _calendar->changeTerm(*fresh, range.first, range.second);
                    saved = co_await std::move(change);
                    if (!*alive) co_return;
                }
            }
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("Planner resize failed"), QString::fromUtf8(e.what()));
        saved = false;
    }
    _saving.remove(key);
    render();
    if (!saved) reportFailure(day);
}

// ---- create dialog ------------------------------------------------------------------------

namespace daily_planner_impl {

// Asks for the name of a task whose time range is already fixed. _saving and _failed hold the
// dialog's state, and refresh() turns them and the text into what is enabled, shown and coloured.
class PlannerCreateContent : public QWidget {
public:
    PlannerCreateContent(TimeRange range, std::optional<MarkerElement> marker, QWidget *parent)
        : QWidget(parent), _range(std::move(range)), _marker(std::move(marker)) {
        setObjectName(QStringLiteral("PlannerCreateDialog"));
        setFixedWidth(368);
        setAttribute(Qt::WA_StyledBackground);
        // Shown over an undimmed window: a hairline and a soft shadow set it off from the list
        // behind it in both looks.
        setStyleSheet(QStringLiteral("#PlannerCreateDialog { background: %1; border: 1px solid %2; "
                                     "border-radius: 16px; }")
                              .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                                   kit::withOpacity(kit::textColor(), 0.16).name(QColor::HexArgb)));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(32);
        shadow->setOffset(0, 8);
        shadow->setColor(QColor(0, 0, 0, 90));
        setGraphicsEffect(shadow);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 24);
        col->setSpacing(0);
        auto *top = new QHBoxLayout;
        auto *title = new QLabel(kit::loc(QStringLiteral("planner_create_title")), this);
        title->setFont(kit::kitFont(16, 500));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(kit::textColor().name()));
        top->addWidget(title, 1);
        _close = new QToolButton(this);
        _close->setObjectName(QStringLiteral("PlannerCreateClose"));
        _close->setAutoRaise(true);
        _close->setToolTip(kit::loc(QStringLiteral("kit_close")));
        _close->setAccessibleName(_close->toolTip());
        _close->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(20, 20),
                                              kit::role(AppColorRole::iconGrey500, kit::iconColor()), 2.0)));
        connect(_close, &QToolButton::clicked, this, [this] { kit::closeRoute(this); });
        top->addWidget(_close);
        col->addLayout(top);
        col->addSpacing(12);
        _name = new QPlainTextEdit(this);
        _name->setObjectName(QStringLiteral("PlannerCreateName"));
        _name->setPlaceholderText(kit::loc(QStringLiteral("planner_name_hint")));
        _name->setFixedHeight(72);
        // Tab goes on to the next control, as in every other field: a name holds no tab.
        _name->setTabChangesFocus(true);
        _name->setStyleSheet(
                QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 6px; "
                               "color: %2; background: transparent; }")
                        .arg(kit::withOpacity(kit::textColor(), 0.25).name(QColor::HexArgb), kit::textColor().name()));
        _name->installEventFilter(this);
        // Typing clears the error of the last attempt as well as updating the button.
        connect(_name, &QPlainTextEdit::textChanged, this, [this] {
            _failed = false;
            refresh();
        });
        col->addWidget(_name);
        col->addSpacing(16);
        auto *when = new QLabel(DateTimeUtils::abbreviatedDate(_range.first.date()) + QStringLiteral(" · ") +
                                        _range.first.toString(QStringLiteral("HH:mm")) + QStringLiteral("–") +
                                        _range.second.toString(QStringLiteral("HH:mm")),
                                this);
        when->setObjectName(QStringLiteral("PlannerCreateRange"));
        when->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
        col->addWidget(when);
        _error = new QLabel(kit::loc(QStringLiteral("qa_unknown_error")), this);
        _error->setObjectName(QStringLiteral("PlannerCreateError"));
        _error->setWordWrap(true);
        _error->setStyleSheet(QStringLiteral("color: %1; margin-top: 12px;")
                                      .arg(kit::role(AppColorRole::textSecondaryRed500, Qt::red).name()));
        col->addWidget(_error);
        col->addSpacing(20);
        _create = new QPushButton(kit::loc(QStringLiteral("planner_create")), this);
        _create->setObjectName(QStringLiteral("PlannerCreateButton"));
        _create->setFixedHeight(44);
        connect(_create, &QPushButton::clicked, this,
                [this] { async::detach(create(), QStringLiteral("Planner create")); });
        col->addWidget(_create);
        // While the task is being created the button turns a small spinner instead of its label.
        auto *inButton = new QHBoxLayout(_create);
        inButton->setContentsMargins(0, 0, 0, 0);
        _spinner = new kit::ProgressCircle(16, 2, kit::role(AppColorRole::controlWhite, Qt::white), _create);
        _spinner->setObjectName(QStringLiteral("PlannerCreateSpinner"));
        inButton->addWidget(_spinner, 0, Qt::AlignCenter);
        // Has to follow the creation of all the widgets, since refresh() uses the button, spinner,
        // error and close button. For the same reason no text may be put into _name earlier:
        // textChanged is already connected.
        refresh();
        _name->setFocus();
    }
    QPlainTextEdit *name() const { return _name; }

protected:
    void showEvent(QShowEvent *e) override {
        QWidget::showEvent(e);
        // Neither Escape nor a click beside the dialog closes it while the task is being created.
        if (_guarded) return;
        // The route is looked up on showing rather than in the constructor. If none is found,
        // _guarded stays false and the next show tries again.
        if (kit::Route *route = kit::Route::of(this)) {
            _guarded = true;
            // The route may keep this handler longer than the dialog lives. Once the dialog is
            // gone the pointer is null and closing is allowed.
            QPointer<PlannerCreateContent> self(this);
            route->onWillPop = [self](QVariant) { return answer(!self || !self->_saving); };
        }
    }
    static QCoro::Task<bool> answer(bool value) { co_return value; }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _name && e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            // Enter creates the task; Shift+Enter falls through to the editor and starts a new
            // line. Returning true keeps the plain Enter out of the name.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
                async::detach(create(), QStringLiteral("Planner create"));
                return true;
            }
        }
        return false;
    }

private:
    void refresh() {
        const bool blank = _name->toPlainText().trimmed().isEmpty();
        _create->setEnabled(!_saving && !blank);
        _create->setText(_saving ? QString() : kit::loc(QStringLiteral("planner_create")));
        // The visible label is empty while saving, so the accessible name keeps the button
        // identifiable to screen readers.
        _create->setAccessibleName(kit::loc(QStringLiteral("planner_create")));
        _spinner->setVisible(_saving);
        // Colours depend on the text and not on _saving, so the button keeps its active background
        // behind the spinner although it is disabled.
        const QColor bg = blank
                ? kit::role(AppColorRole::secondaryActionBackground, kit::withOpacity(kit::textColor(), 0.08))
                : kit::role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF, 0x8A, 0x00));
        const QColor fg = blank ? kit::role(AppColorRole::textGrey400, kit::hintColor()) : QColor(Qt::white);
        _create->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                               "font-weight: 600; }")
                        .arg(bg.name(QColor::HexArgb), fg.name()));
        _close->setEnabled(!_saving);
        _name->setReadOnly(_saving);
        _error->setVisible(_failed);
    }

    // Builds the task, sends it to the add-task bloc and waits for the reply. A missing scope, a
    // missing login, an exception and a negative reply all end in the same error, with the text
    // kept for another try.
    QCoro::Task<> create() {
        QPointer<PlannerCreateContent> self(this);
        const QString name = _name->toPlainText().trimmed();
        // The disabled button does not stop the Enter key, which also leads here, so a repeated
        // call during saving has to be turned away.
        if (_saving || name.isEmpty()) co_return;
        _saving = true;
        _failed = false;
        refresh();
        bool stored = false;
        QString uid;
        try {
            AppScope *scope = AppScope::current();
            const UserStorage *users =
                    locator().isRegistered<UserStorage>() ? locator().get<UserStorage>().get() : nullptr;
            const std::optional<QString> login = users ? users->readUserLogin() : std::nullopt;
            // Nothing is created without a signed-in user.
            if (scope && scope->addTask && login && !login->isEmpty()) {
                // users needs no null check here: a login can only have been read through it.
                const std::optional<EmployeeResponse> data = users->readUserData();
                TaskElement task = buildNewTask(*login, data ? data->name : QString(),
                                                users->readUserUid().value_or(QString()), _marker, name, _range.first,
                                                _range.second, NewTaskOptions{}, toWallClock(Clock::instance().now()));
                uid = task.uid;
                // Shared between the event and this coroutine, so the reply object outlives
                // whichever of the two finishes first.
                auto reply = std::make_shared<StoreReply>();
                scope->addTask->add(CreateTaskEvent{reply, task, QString(), {}});
                auto answer = reply->wait();
                stored = co_await std::move(answer);
            }
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Planner task not created"), QString::fromUtf8(e.what()));
            stored = false;
        }
        if (!self) co_return;
        if (stored) {
            TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(QStringList{uid}, QStringList{});
            TasksEventBus::instance().fire<TaskListUpdatedEvent>();
            // Cleared before closing, because the route's guard answers no for as long as _saving
            // is set.
            _saving = false;
            kit::closeRoute(this);
            co_return;
        }
        _failed = true;
        _saving = false;
        refresh();
    }

    TimeRange _range;
    std::optional<MarkerElement> _marker;
    QPlainTextEdit *_name;
    QLabel *_error;
    QPushButton *_create;
    QToolButton *_close;
    kit::ProgressCircle *_spinner = nullptr;
    bool _guarded = false; // the route's close guard is set
    bool _saving = false;
    bool _failed = false;
};

} // namespace daily_planner_impl

QCoro::Task<> showPlannerCreateDialog(QWidget *context, TimeRange range, std::optional<MarkerElement> marker) {
    auto shown = kit::showDesktopAlertDialog(
            context,
            [range, marker](QWidget *parent, double) -> QWidget * {
                return new daily_planner_impl::PlannerCreateContent(range, marker, parent);
            },
            true, QColor(Qt::transparent));
    co_await shown;
}

// Creates the planner inside the pane's place and returns it, or returns null with the pane
// unchanged if there is no pane or no cubit. The place owns the planner through Qt parenting, so
// the caller must not delete it as its own.
DesktopDailyPlanner *installDailyPlanner(tasks_pane::DesktopTasksPane *pane, TaskListHolder &list) {
    if (!pane) return nullptr;
    std::shared_ptr<CalendarCubit> calendar = makeCalendarCubit();
    if (!calendar) return nullptr;
    QWidget *place = pane->plannerPlace();
    auto *planner = new DesktopDailyPlanner(calendar, &list, pane->externalDrag(), place);
    auto *layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(planner);
    tasks_pane::DesktopDailyPlannerScope *scope = pane->scope();
    auto follow = [planner, scope] {
        const tasks_pane::PlannerScopeValues &v = scope->values();
        const bool shown = v.plannerAvailable && !v.plannerCollapsed;
        // A collapsed or unavailable planner gets neither input nor drags. When shown, the two are
        // independent: drags need an external channel, not the interactive flag.
        planner->setInteractive(v.interactive && shown);
        planner->setDragEnabled(shown && v.externalDrag != nullptr);
    };
    // The planner is the context object, so the connection ends with it and the raw pointer in the
    // function is not used afterwards.
    QObject::connect(scope, &tasks_pane::DesktopDailyPlannerScope::changed, planner, follow);
    // The signal reports only later changes, so the present values are applied once by hand.
    follow();
    return planner;
}

} // namespace vel::calendar
