/*
 * Shows one day of tasks on a TimeGrid, either as the calendar page or as the planner, and turns
 * pointer gestures into changed terms. setInputs stores the inputs, derives the grid's hours and
 * builds a DayEntrySource, here or on a worker for a long day; applySource then hands
 * configuration, entries and marked regions to the grid. In planner mode the event filter takes
 * the mouse from the grid and runs move and resize itself, while drags from a list arrive through
 * a channel. Gestures change a candidate range and rebuild, so the preview is an ordinary entry of
 * the source.
 */
#include "screens/calendar/calendar_day_view.h"

#include "core/async/async.h"
#include "core/async/worker_thread.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace vel::calendar {

using calendar_periods::isWholeDay;
using calendar_periods::nearestHalfHour;
using calendar_periods::startOfDay;

namespace calendar_day_view_impl {
// Seconds. A resize never leaves less than this, and a click on empty planner time selects this
// much unless the grid ends sooner.
constexpr qint64 kHalfHour = 1800;
// Counter entries stand for a number of tasks and not for one task. They are known by their id
// alone, so a tap, long press or drag must ask this before treating the entry as a task.
bool isCounter(const GridEntry &g) {
    return g.id.startsWith(kAllDayLimitId) || g.id.contains(QStringLiteral("__count"));
}
// Works on a copy, so clearing the favourite flag, order and count does not touch the cubit's
// state. None when there is no cubit or no marker is selected.
std::optional<MarkerElement> firstSelectedMarker(CalendarCubit *calendar) {
    if (!calendar || calendar->state().selectedMarkers.isEmpty()) return std::nullopt;
    MarkerElement m = calendar->state().selectedMarkers.first();
    m.favorite = false;
    m.order = 0;
    m.countElement = 0;
    return m;
}
} // namespace calendar_day_view_impl
using namespace calendar_day_view_impl;

CalendarDayView::CalendarDayView(QWidget *parent) : QWidget(parent), _grid(new TimeGrid(this)) {
    setObjectName(QStringLiteral("CalendarDayView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_grid);
    // An empty source from the start, because the painter and tooltip callbacks below dereference
    // _source without a check and may run before the first setInputs.
    _source = std::make_unique<DayEntrySource>(QList<TaskElement>{}, QList<TaskElement>{}, QDateTime(), std::nullopt,
                                               std::nullopt, std::nullopt);
    _grid->setEntryPainter([this](QPainter &p, const QRectF &r, const GridEntry &e, bool overflow, int count) {
        paintOne(p, r, e, overflow, count);
    });
    _grid->setEntryToolTip([this](const GridEntry &e) {
        const std::optional<TaskElement> t = _source->taskOf(e);
        return t && !e.id.contains(QStringLiteral("__count")) ? barTitle(*t) : QString();
    });
    // Both are watched: the viewport receives the planner's mouse events, the grid itself the
    // Escape key that ends a gesture.
    _grid->viewport()->installEventFilter(this);
    _grid->installEventFilter(this);
    connect(_grid, &TimeGrid::tapped, this, &CalendarDayView::onTap);
    connect(_grid, &TimeGrid::longPressed, this, &CalendarDayView::onLongPress);
    connect(_grid, &TimeGrid::dragStarted, this, [this](const GridEntry &) { _grid->viewport()->update(); });
    connect(_grid, &TimeGrid::dragEnded, this, [this](const GridEntry &e, const QDateTime &drop) {
        async::detach(onOwnDragEnd(e, drop), QStringLiteral("Calendar day drag"));
    });
    connect(_grid, &TimeGrid::viewportChanged, this, &CalendarDayView::onViewportChanged);
    connect(_grid, &TimeGrid::visibleDatesChanged, this, [this](const QList<QDate> &dates) {
        if (dates.isEmpty()) return;
        const QDate first = dates.first();
        // The first report comes from the grid's own set-up and not from the user, so it is
        // remembered without calling onDayChanged.
        if (_firstViewChange) {
            _firstViewChange = false;
            _lastVisibleDay = first;
            return;
        }
        if (_lastVisibleDay == first) return;
        _lastVisibleDay = first;
        if (_in.onDayChanged) _in.onDayChanged(QDateTime(first, QTime(0, 0), Qt::UTC));
    });
}

// The flag goes down first. Running coroutines hold their own reference to it and test it after
// each wait before they touch a member.
CalendarDayView::~CalendarDayView() {
    *_alive = false;
    if (_tick) _tick->cancel();
    if (_channel) _channel->removeTarget(this);
}

// The planner rounds outwards so that part hours stay on the grid, the page cuts them off: 8.5 to
// 17.5 gives 8 to 18 in the planner and 8 to 17 on the page.
int CalendarDayView::workStartHour() const {
    return _in.plannerMode ? int(std::floor(_in.startHour)) : int(_in.startHour);
}
int CalendarDayView::workEndHour() const { return _in.plannerMode ? int(std::ceil(_in.endHour)) : int(_in.endHour); }

std::pair<int, int> CalendarDayView::hoursForInputs() const { return dayData().hours(); }

// Gathers all that a build reads into one value, the current time and preview included, so that a
// worker never reaches into the widget. The task lists are implicitly shared, which keeps the copy
// cheap.
CalendarDayView::DayData CalendarDayView::dayData() const {
    DayData d;
    d.tasks = _in.tasks;
    d.allDayTasks = _in.allDayTasks;
    d.day = _in.day;
    d.planner = _in.plannerMode;
    d.login = _in.login;
    d.workStart = workStartHour();
    d.workEnd = workEndHour();
    d.now = toWallClock(Clock::instance().now());
    d.preview = preview();
    return d;
}

std::pair<int, int> CalendarDayView::DayData::hours() const {
    std::vector<TimeRange> ranges;
    if (planner) {
        // The planner's entries are clipped to the grid, so its range comes from the tasks.
        ranges.reserve(size_t(tasks.size()));
        for (const TaskElement &t : tasks) {
            // A task without length would cover no time at all, so it counts as one hour here:
            // 14:00 to 14:00 becomes 14:00 to 15:00.
            auto [b, e] = CalendarUtils::getTaskActualDate(t, login);
            if (e == b) e = b.addSecs(3600);
            ranges.emplace_back(b, e);
        }
    } else {
        // The page has no clipping window, so a throwaway source without preview can supply the
        // timed ranges.
        ranges = timedRanges(DayEntrySource(tasks, allDayTasks, day, std::nullopt, std::nullopt, login).entries());
    }
    return coveredHours(workStart, workEnd, ranges, {day.date()}, now);
}

// The planner's entries are clipped to the grid's window, so the hours must be settled before this
// is called: hours 8 and 18 give a window from 08:00 to 18:00 of the day. The page passes no
// window.
std::unique_ptr<DayEntrySource> CalendarDayView::DayData::source(std::pair<int, int> hours) const {
    std::optional<TimeRange> visible;
    if (planner) {
        const QDateTime midnight = startOfDay(day);
        visible =
                TimeRange{midnight.addSecs(qint64(hours.first) * 3600), midnight.addSecs(qint64(hours.second) * 3600)};
    }
    return std::make_unique<DayEntrySource>(tasks, allDayTasks, day, preview, visible, login);
}

TimeRange CalendarDayView::visibleRange() const {
    const QDateTime midnight = startOfDay(_in.day);
    return {midnight.addSecs(qint64(gridStartHour()) * 3600), midnight.addSecs(qint64(gridEndHour()) * 3600)};
}

// One preview at a time, by priority: the view's own move, then a drag from a list, then a drop
// still being saved. The last two count only on the day they belong to.
std::optional<std::pair<TimeRange, TaskElement>> CalendarDayView::preview() const {
    if (_move && _moveRange) return std::make_pair(*_moveRange, _move->task);
    if (_externalTask && _externalRange && _externalDay == _in.day)
        return std::make_pair(*_externalRange, *_externalTask);
    if (_pending && _pending->day == _in.day) return std::make_pair(_pending->range, _pending->task);
    return std::nullopt;
}

void CalendarDayView::setInputs(DayViewInputs inputs) {
    // Taken out of the inputs so that the stored copy does not keep the function. It returns the
    // all-day tasks first and the timed ones second, which is the order of the tie below.
    auto later = std::exchange(inputs.tasksLater, nullptr);
    if (!later) return setInputsPicking(std::move(inputs), {}, 0);
    const qsizetype expected = inputs.expected;
    setInputsPicking(
            std::move(inputs), [later = std::move(later)](DayData &d) { std::tie(d.allDayTasks, d.tasks) = later(); },
            expected);
}

void CalendarDayView::setInputs(DayViewInputs inputs, std::function<QList<TaskElement>()> tasksLater,
                                qsizetype expected) {
    Picker pick;
    // The all-day list is copied into the picker before the inputs are moved away. Only the timed
    // tasks are fetched later; the picker writes both lists, because the data it gets may hold the
    // previous ones.
    if (tasksLater)
        pick = [later = std::move(tasksLater), allDay = inputs.allDayTasks](DayData &d) {
            d.tasks = later();
            d.allDayTasks = allDay;
        };
    setInputsPicking(std::move(inputs), std::move(pick), expected);
}

void CalendarDayView::setInputsPicking(DayViewInputs inputs, Picker pick, qsizetype expected) {
    const bool dayChanged = inputs.day != _in.day;
    const bool channelChanged = inputs.externalDrag != _in.externalDrag;
    // With a picker the real number of tasks is not known until it runs, so the caller's estimate
    // decides between the worker and the main loop.
    const qsizetype size = pick ? expected : inputs.tasks.size() + inputs.allDayTasks.size();
    // A long day is built on a worker, unless a gesture needs its entries at once; the grid keeps
    // the entries it has until the new ones are ready.
    const bool offLoop = size >= kBuildOffLoopAt && !_move && !_resize && !_pending && !_externalTask;
    // Raised for direct builds too, so that a worker build still under way counts as outdated when
    // it returns.
    const int generation = ++_buildGeneration;
    if (pick && !offLoop) {
        DayData picked;
        picked.tasks = std::move(inputs.tasks);
        picked.allDayTasks = std::move(inputs.allDayTasks);
        pick(picked);
        inputs.tasks = std::move(picked.tasks);
        inputs.allDayTasks = std::move(picked.allDayTasks);
    }
    // The timed list is moved out and the all-day list copied, so both can be put back below if
    // the new tasks are yet to be picked.
    QList<TaskElement> previousTasks = std::exchange(_in.tasks, {});
    QList<TaskElement> previousAllDay = _in.allDayTasks;
    _in = std::move(inputs);
    if (offLoop && pick) {
        // Until the new ones are picked, the view keeps the tasks its entries come from.
        _in.tasks = previousTasks;
        _in.allDayTasks = previousAllDay;
    }
    releaseOffLoop(std::move(previousTasks), nullptr);
    // The pending drop and the list drag belong to the day just left. A save still running finds
    // its drop gone by the token and leaves the view alone.
    if (dayChanged) {
        _pending.reset();
        _externalRange.reset();
        _externalDay.reset();
        _dropDay.reset();
    }
    if (channelChanged) {
        _pending.reset();
        _externalRange.reset();
        _externalDay.reset();
        listenTo(_in.plannerMode ? _in.externalDrag : nullptr);
    }
    if (offLoop) {
        async::detach(buildOffLoop(dayData(), std::move(pick), generation, dayChanged),
                      QStringLiteral("Calendar day entries"));
        return;
    }
    // The hours come first because rebuild clips and configures by them, and scrolling comes last
    // because it needs the new configuration.
    applyHours(hoursForInputs());
    rebuild();
    finishInputs(dayChanged);
}

QCoro::Task<> CalendarDayView::buildOffLoop(DayData data, Picker pick, int generation, bool dayChanged) {
    // The coroutine's own reference to the flag, which outlives the view; all other state it needs
    // comes in by value.
    auto alive = _alive;
    struct Built {
        QList<TaskElement> tasks, allDayTasks;
        std::pair<int, int> hours;
        std::unique_ptr<DayEntrySource> source;
    };
    ++_buildsRunning;
    auto work = async::onWorkerThread([data = std::move(data), pick = std::move(pick)]() mutable {
        if (pick) pick(data);
        Built b;
        // The hours must precede the source, which clips the planner's entries to them. Both must
        // precede the moves below, which empty the lists.
        b.hours = data.hours();
        b.source = data.source(b.hours);
        b.tasks = std::move(data.tasks);
        b.allDayTasks = std::move(data.allDayTasks);
        return std::make_shared<Built>(std::move(b));
    });
    std::shared_ptr<Built> built = co_await std::move(work);
    if (*alive) --_buildsRunning;
    // A result counts only if no later setInputs came in between: build 4 that finds
    // _buildGeneration at 5 is dropped, and the view keeps what it shows until build 5 arrives.
    if (!*alive || generation != _buildGeneration) {
        releaseOffLoop(std::move(built->tasks), std::move(built->source), true);
        co_return;
    }
    QList<TaskElement> previousTasks = std::exchange(_in.tasks, std::move(built->tasks));
    _in.allDayTasks = std::move(built->allDayTasks);
    releaseOffLoop(std::move(previousTasks), nullptr, true);
    // The new lists are already in place, as the check for a running gesture looks for its task in
    // them. It may end that gesture, which is why the gestures are tested after it.
    applyHours(built->hours);
    if (_move || _resize || _pending || _externalTask) {
        // A gesture began meanwhile: its preview is part of the entries.
        releaseOffLoop({}, std::move(built->source), true);
        rebuild();
    } else {
        releaseOffLoop({}, std::exchange(_source, std::move(built->source)), true);
        applySource();
    }
    finishInputs(dayChanged);
}

// Takes ownership of both arguments. Below the threshold they are simply freed on return;
// otherwise they move into a job on the worker thread.
void CalendarDayView::releaseOffLoop(QList<TaskElement> tasks, std::unique_ptr<DayEntrySource> source,
                                     bool fromWorker) {
    // Thousands of tasks take long enough to free to be felt on the main loop. What a worker
    // built goes back there whatever its size: freeing it here can make the allocator hand the
    // worker's spare pages back to the system in this thread, for milliseconds.
    if (!fromWorker && tasks.size() + (source ? qsizetype(source->entries().size()) : 0) < kBuildOffLoopAt) return;
    if (tasks.isEmpty() && !source) return;
    auto dead = std::make_shared<std::pair<QList<TaskElement>, std::unique_ptr<DayEntrySource>>>(std::move(tasks),
                                                                                                 std::move(source));
    async::detach(async::onWorkerThread([dead]() mutable { dead.reset(); }), QStringLiteral("Calendar day release"));
}

// Changed hours move every row of the grid, so the pointer and scroll positions a gesture was
// started with no longer fit and it is ended. No rebuild is asked for here, since the callers do
// one right after.
void CalendarDayView::applyHours(std::pair<int, int> hours) {
    const bool hoursChanged = hours != std::pair{_gridStart, _gridEnd};
    std::tie(_gridStart, _gridEnd) = hours;
    if (_move && (!moveIsCurrent() || hoursChanged)) cancelMove(false);
    if (_resize && (!resizeIsCurrent() || hoursChanged)) cancelResize(false);
}

void CalendarDayView::finishInputs(bool dayChanged) {
    // Only a new day scrolls the planner to its first hour. New tasks on the same day leave the
    // scroll position as it is, and so does a gesture in progress.
    if (dayChanged && _in.plannerMode && !_move && !_resize) _grid->scrollToHour(gridStartHour());
    // A list drag may be standing over the grid while the inputs change, without any pointer event
    // to follow, so its range is worked out again.
    if (_channel && _channel->holdsDrag()) updateExternalDrag();
}

// Leaves the old channel fully before joining the new one, so the view is a target of one channel
// at most. Null just stops listening.
void CalendarDayView::listenTo(tasks_pane::ExternalDragChannel *channel) {
    if (_channel) {
        _channel->removeTarget(this);
        disconnect(_channelLink);
    }
    _channel = channel;
    if (!_channel) return;
    _channel->addTarget(this);
    _channelLink = connect(_channel, &tasks_pane::ExternalDragChannel::changed, this, [this] { updateExternalDrag(); });
}

// The replaced source goes to releaseOffLoop, so that freeing a long day does not hold up a
// gesture, which comes through here at every change of its range.
void CalendarDayView::rebuild() {
    releaseOffLoop({}, std::exchange(_source, dayData().source({_gridStart, _gridEnd})));
    applySource();
}

void CalendarDayView::applySource() {
    TimeGrid::Config c;
    c.days = {_in.day.date()};
    c.startHour = gridStartHour();
    c.endHour = gridEndHour();
    c.pxPerHour = _in.plannerMode ? kPlannerPxPerHour : kPagePxPerHour;
    c.slotMinutes = _in.plannerMode ? 30 : 60;
    c.headerHeight = _in.plannerMode ? 0 : 44;
    c.allDayRow = !_in.plannerMode;
    c.nowLine = _in.plannerMode;
    // Off in the planner, where the event filter takes the mouse and this view runs the move
    // itself.
    c.ownDrag = !_in.plannerMode;
    c.today = _in.today;
    // Working time keeps its part hours although the grid starts and ends on whole ones: 8.5 gives
    // 510 minutes, that is 08:30.
    c.workStartMinutes = int(std::lround(_in.startHour * 60));
    c.workEndMinutes = int(std::lround(_in.endHour * 60));
    c.bottomPadding = _in.plannerMode ? 0 : kAddButtonRoom;
    _grid->setConfig(c);
    _grid->setBackgroundRole(AppColorRole::calendarDayWorkspaceBackground);
    _grid->setEntries(_source->entries());
    QList<TimeGrid::Region> regions;
    const QColor mark =
            kit::withOpacity(kit::role(AppColorRole::detailPrimaryOrange500, QColor(0xFF, 0x8A, 0x00)), 0.3);
    // The range being resized is marked with its times, such as 09:00–10:30, over the task's faded
    // entry; a selection of empty time gets the same colour without a label.
    if (_resizeRange)
        regions.push_back({_resizeRange->first, _resizeRange->second, mark,
                           _resizeRange->first.toString(QStringLiteral("HH:mm")) + QStringLiteral("–") +
                                   _resizeRange->second.toString(QStringLiteral("HH:mm"))});
    if (_emptySelection) regions.push_back({_emptySelection->first, _emptySelection->second, mark, QString()});
    _grid->setRegions(regions);
}

void CalendarDayView::paintOne(QPainter &p, const QRectF &r, const GridEntry &e, bool overflow, int count) {
    if (overflow) {
        paintMore(p, r, count);
        return;
    }
    // None for an entry without a task, which is then painted from the entry alone.
    const std::optional<TaskElement> task = _source->taskOf(e);
    EntryLook look;
    look.planner = _in.plannerMode;
    if (_in.plannerMode && task) {
        // The preview entry is in the source only if preview() had a value at the build, and it is
        // dereferenced unchecked. Code that clears a preview must therefore rebuild before the
        // next paint.
        if (e.id == kPreviewId) look.titleRange = preview()->first;
        else if (_resize && _resizeRange && occurrenceKey(_resize->task) == occurrenceKey(*task))
            look.titleRange = *_resizeRange;
        else look.titleRange = CalendarUtils::getTaskActualDate(*task, _in.login);
    }
    const bool faded = e.id == kPreviewId ||
            (_resize && _resizeRange && task && occurrenceKey(_resize->task) == occurrenceKey(*task));
    p.save();
    // The preview is drawn at 0.6 and the entry being resized at 0.45; save and restore keep the
    // opacity from reaching the entries painted next.
    if (faded) p.setOpacity(e.id == kPreviewId ? 0.6 : 0.45);
    paintEntry(p, r, e, task, look);
    p.restore();
}

// ---- calendar page ------------------------------------------------------------------------

void CalendarDayView::onTap(const TimeGrid::Hit &hit) {
    if (_in.plannerMode) return; // the planner handles its own pointer
    if (hit.entries.empty()) return;
    const GridEntry &e = hit.entries.front();
    if (e.id == kPreviewId) return;
    // Tested before the task lookup, because a counter leads to the page of its day and not to the
    // properties of a task.
    if (isCounter(e)) {
        if (_in.navigation) _in.navigation->add(OpenTodayPage{startOfDay(_in.day)});
        return;
    }
    const std::optional<TaskElement> task = _source->taskOf(e);
    if (!task) return;
    if (_in.onTaskTap) _in.onTaskTap(*task);
    else showTaskProperties(this, *task);
}

void CalendarDayView::onLongPress(const TimeGrid::Hit &hit) {
    if (_in.plannerMode) return;
    // A long press on a task does nothing here; a new task is offered only on free space.
    if (!hit.entries.empty()) {
        if (isCounter(hit.entries.front()) && _in.navigation) _in.navigation->add(OpenTodayPage{startOfDay(_in.day)});
        return;
    }
    if (!hit.date || hit.overflow) return;
    QDateTime t = *hit.date;
    // Inside a time cell the pointer gives a finer time than the cell's own date; if the grid
    // can't tell it, the cell's date stays.
    if (hit.element == TimeGrid::Element::timeCell && _grid->pressPointer())
        t = _grid->timeAt(*_grid->pressPointer(), _in.day.date(), false).value_or(t);
    QDateTime start = t, end = t;
    // The header and the all-day row name no hour, so the new task gets the whole day.
    if (hit.element == TimeGrid::Element::header || hit.element == TimeGrid::Element::allDay) {
        start = startOfDay(*hit.date);
        end = calendar_periods::endOfDay(*hit.date);
    }
    const std::optional<MarkerElement> marker = firstSelectedMarker(_in.calendar);
    if (_in.addTask) _in.addTask(start, end, marker);
    else async::detach(showAddTask(this, start, end, marker), QStringLiteral("Calendar add task"));
}

QCoro::Task<> CalendarDayView::onOwnDragEnd(GridEntry entry, QDateTime drop) {
    auto alive = _alive;
    QPointer<CalendarDayView> self(this);
    if (isCounter(entry)) co_return;
    const std::optional<TaskElement> found = _source->taskOf(entry);
    if (!found) co_return;
    // A copy, because the source it comes from may be replaced while the change is being saved.
    const TaskElement task = *found;
    if (task.isOccurrence()) {
        kit::CustomSnackBar::showSnackBar(this, kit::loc(QStringLiteral("cal_only_main_task")));
        co_return;
    }
    // All-day here means 00:00 to 23:59 of one and the same date; a whole-day term over several
    // dates does not count.
    const bool allDay = task.termBegin.time().hour() == 0 && task.termBegin.time().minute() == 0 &&
            task.termEnd.time().hour() == 23 && task.termEnd.time().minute() == 59 &&
            task.termBegin.date() == task.termEnd.date();
    const qint64 length = task.termBegin.secsTo(task.termEnd);
    const int startHour = gridStartHour(), endHour = gridEndHour();
    QDateTime newStart, newEnd;
    // A drop time of exactly 00:00 stands for the day as a whole and is handled in the other
    // branch.
    if (drop.time() != QTime(0, 0)) {
        newStart = nearestHalfHour(drop);
        newEnd = allDay ? newStart : newStart.addSecs(length);
        // Keeps the length and shifts the term back from the grid's end. With a grid to 18:00, a
        // two-hour task dropped at 17:30 would end at 19:30, so it becomes 16:00 to 18:00.
        if (newEnd.time().hour() > endHour) {
            newEnd = QDateTime(newEnd.date(), QTime(0, 0), newEnd.timeSpec()).addSecs(qint64(endHour) * 3600);
            newStart = newEnd.addSecs(-length);
        }
        // The same at the other end, and run second so that the start wins: with a grid from
        // 08:00, a two-hour task starting at 06:30 becomes 08:00 to 10:00.
        if (newStart.time().hour() < startHour) {
            newStart = QDateTime(newStart.date(), QTime(startHour, 0), newStart.timeSpec());
            newEnd = newStart.addSecs(length);
        }
        // The length of such a term, about 7100 years, can't be carried over, and the date check
        // below would refuse it. It becomes a single moment at the drop, whatever the limits above
        // made of it.
        if (task.termBegin.date().year() == 1900 && task.termEnd.date().year() == 9000)
            newStart = newEnd = nearestHalfHour(drop);
        if (newStart.date() != newEnd.date()) co_return;
    } else {
        // An all-day task has nothing to gain from a drop on the whole day; a timed one becomes
        // all-day.
        if (allDay) co_return;
        newStart = startOfDay(drop);
        newEnd = calendar_periods::endOfDay(drop);
    }
    if (!_in.calendar) co_return;
    auto job = _in.calendar->changeTerm(task, newStart, newEnd);
    const bool saved = co_await std::move(job);
    // Both the view and a successful save are needed, as the view may have been destroyed during
    // the wait.
    if (saved && *alive && self) showChangeTermSnackBar(this, task, newStart, newEnd);
}

QCoro::Task<> CalendarDayView::selectEmptyTime(QDateTime date) {
    auto alive = _alive;
    // One selection at a time: while the handler of the first is still running, further clicks on
    // empty time are ignored.
    if (_emptySelection || !_in.onEmptyTimeSelected) co_return;
    QDateTime t = date;
    if (_grid->lastPointer()) t = _grid->timeAt(*_grid->lastPointer(), _in.day.date(), true).value_or(date);
    const TimeRange visible = visibleRange();
    // The start is pulled into the grid and the end cut at its last hour. With a grid of 08:00 to
    // 18:00, a time of 17:45 gives 17:45 to 18:00, and 18:00 itself gives nothing.
    t = std::max(t, visible.first);
    if (!(t < visible.second)) co_return;
    const TimeRange range{t, std::min(t.addSecs(kHalfHour), visible.second)};
    _emptySelection = range;
    rebuild();
    // A failure is kept until the mark has been taken off the grid, then passed on to the detached
    // job. If the view is gone it is dropped.
    std::exception_ptr failure;
    try {
        auto job = _in.onEmptyTimeSelected(range);
        co_await std::move(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    _emptySelection.reset();
    rebuild();
    if (failure) std::rethrow_exception(failure);
}

// ---- planner gestures ---------------------------------------------------------------------

bool CalendarDayView::listDragInProgress() const { return _in.externalDrag && _in.externalDrag->holdsDrag(); }

// Needs a handler and the caller's consent for this task, and no other gesture: a resize or a list
// drag in progress rules it out. Without canChangeTask nothing can be moved.
bool CalendarDayView::canMove(const TaskElement &t) const {
    return _in.plannerMode && !_resize && _in.onMove && !listDragInProgress() && _in.canChangeTask &&
            _in.canChangeTask(t);
}

bool CalendarDayView::canResize(const TaskElement &t) const {
    return _in.plannerMode && !_move && _in.onResize && !listDragInProgress() && _in.canChangeTask &&
            _in.canChangeTask(t);
}

// New inputs can arrive in the middle of a gesture. It goes on only while the day is the same and
// an equal task is still among the timed ones, so a task edited or removed elsewhere ends it.
bool CalendarDayView::moveIsCurrent() const {
    if (!_move || _move->day != _in.day || !canMove(_move->task)) return false;
    return std::any_of(_in.tasks.cbegin(), _in.tasks.cend(), [this](const TaskElement &t) { return t == _move->task; });
}

bool CalendarDayView::resizeIsCurrent() const {
    if (!_resize || _resize->day != _in.day || !canResize(_resize->task)) return false;
    return std::any_of(_in.tasks.cbegin(), _in.tasks.cend(),
                       [this](const TaskElement &t) { return t == _resize->task; });
}

bool CalendarDayView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _grid && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Escape is consumed only if it ends a gesture; otherwise it goes on to whoever else
        // handles it.
        if (k->key() == Qt::Key_Escape && (_move || _resize)) {
            if (_move) cancelMove();
            if (_resize) cancelResize();
            return true;
        }
        return false;
    }
    if (watched != _grid->viewport() || !_in.plannerMode) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: plannerPress(static_cast<QMouseEvent *>(event)); return true;
    case QEvent::MouseMove: plannerMoveEvent(static_cast<QMouseEvent *>(event)); return true;
    case QEvent::MouseButtonRelease: plannerRelease(static_cast<QMouseEvent *>(event)); return true;
    // Qt sends the second press of a double click as this event, so swallowing it means that a
    // double click on a task counts as one tap.
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
    }
}

void CalendarDayView::plannerPress(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    // The grid keeps the pointer positions that times are read from.
    QMouseEvent copy(e->type(), e->position(), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    // Sent to the grid and not to its viewport, so it does not come back into plannerPress through
    // the filter.
    QCoreApplication::sendEvent(_grid, &copy);
    _grid->setFocus(Qt::MouseFocusReason);
    const QPoint local = e->position().toPoint();
    const QPoint global = e->globalPosition().toPoint();
    const TimeGrid::Hit hit = _grid->hitAt(local);
    // What an earlier press left is cleared before any return below, or the next release could act
    // on the wrong task.
    _pressTask.reset();
    _movePress.reset();
    _pressOnEmpty = hit.element == TimeGrid::Element::timeCell;
    if (hit.entries.empty()) return;
    const GridEntry &g = hit.entries.front();
    if (g.id == kPreviewId) return;
    const std::optional<TaskElement> task = _source->taskOf(g);
    if (!task) return;
    _pressTask = task;
    const QRectF r = _grid->entryRect(g.id);
    const auto [b, en] = CalendarUtils::getTaskActualDate(*task, _in.login);
    if (canResize(*task) && !r.isEmpty()) {
        const double h = r.height();
        // Each handle is up to 8 pixels high and at most half of the entry. One of 40 pixels has
        // handles at 0 to 8 and 32 to 40, one of 10 pixels splits into 5 and 5.
        const double topHeight = std::min(8.0, h / 2);
        const QRect area = _grid->hoursArea();
        // The lower handle sits at the visible edge: if just the first 60 of 100 pixels are inside
        // the hours area, it covers 52 to 60.
        const double visibleBottom = std::clamp(area.bottom() - r.top(), 0.0, h);
        const double visibleTop = std::clamp(area.top() - r.top(), 0.0, h);
        const double bottomHeight = std::min(8.0, (visibleBottom - visibleTop) / 2);
        const double y = local.y() - r.top();
        // An entry clipped at the grid's start does not show the task's real beginning, so it has
        // no upper handle. The lower one needs a task with some length.
        const bool topHandle = g.start == b && y >= 0 && y < topHeight;
        const bool bottomHandle = en > b && y <= visibleBottom && y > visibleBottom - bottomHeight;
        if (topHandle || bottomHandle) {
            startResize(*task, topHandle, global);
            return;
        }
    }
    // The press only prepares a move. The scroll offset is kept with it, so that scrolling during
    // the drag can be added to the pointer's way.
    if (canMove(*task)) _movePress = std::make_pair(global, _grid->offset());
}

void CalendarDayView::plannerMoveEvent(QMouseEvent *e) {
    const QPoint global = e->globalPosition().toPoint();
    if (_resize) {
        _resizePointer = global;
        updateResize();
        return;
    }
    if (_move) {
        _movePointer = global;
        updateMove();
        return;
    }
    // Only the vertical way counts. Until it reaches the system's drag distance the press can
    // still end as a tap.
    if (_movePress && (e->buttons() & Qt::LeftButton) &&
        std::abs(global.y() - _movePress->first.y()) >= QApplication::startDragDistance())
        startMove(global);
}

void CalendarDayView::plannerRelease(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    if (_resize) {
        _resizePointer = e->globalPosition().toPoint();
        finishResize();
        return;
    }
    if (_move) {
        _movePointer = e->globalPosition().toPoint();
        finishMove();
        return;
    }
    _movePress.reset();
    if (_pressTask) {
        // Copied before the reset, and the reset comes before the handler, which may hand in new
        // inputs.
        const TaskElement t = *_pressTask;
        _pressTask.reset();
        if (_in.onTaskTap) _in.onTaskTap(t);
        return;
    }
    // Time is selected only if both the press and the release were on an empty cell.
    if (_pressOnEmpty) {
        const TimeGrid::Hit hit = _grid->hitAt(e->position().toPoint());
        if (hit.element == TimeGrid::Element::timeCell && hit.date)
            async::detach(selectEmptyTime(*hit.date), QStringLiteral("Planner time selection"));
    }
}

void CalendarDayView::startMove(QPoint global) {
    if (!_pressTask || !canMove(*_pressTask) || _move || !_movePress) return;
    const auto range = CalendarUtils::getTaskActualDate(*_pressTask, _in.login);
    // The move is measured from the original press and not from where the drag distance was
    // reached, so those first pixels count too.
    _move = Move{_in.day, _movePress->first, range, _movePress->second, *_pressTask, _grid->viewport()->height()};
    _movePointer = global;
    updateMove();
    // updateMove may have cancelled the move at once, in which case no timer is needed.
    if (_move) armTick();
}

void CalendarDayView::updateMove() {
    if (!moveIsCurrent()) {
        cancelMove();
        return;
    }
    std::optional<TimeRange> candidate;
    const TimeRange visible = visibleRange();
    if (_movePointer) {
        const QPoint local = _grid->viewport()->mapFromGlobal(*_movePointer);
        const TimeGrid::Hit hit = _grid->hitAt(local);
        const bool onGrid = hit.element == TimeGrid::Element::timeCell || hit.element == TimeGrid::Element::entry;
        if (onGrid && _grid->timeAt(*_movePointer, _in.day.date(), true)) {
            // The way is the pointer's plus the grid's scrolling: 30 pixels down with 20 scrolled
            // makes 50. That is how a task keeps moving while the pointer rests near the edge.
            const double dy = (_movePointer->y() - _move->press.y()) + (_grid->offset() - _move->pressOffset);
            if (std::abs(dy) > 1e-10) {
                // Pixels become time by the planner's hour height: half of it is 30 minutes, so a
                // task at 09:00 goes to 09:30.
                const qint64 shiftMs = std::llround(dy / kPlannerPxPerHour * 3600000.0);
                QDateTime newStart = nearestHalfHour(_move->initial.first.addMSecs(shiftMs));
                // A task that starts inside the grid stays inside: with an end at 18:00 its latest
                // start is 17:30. One that began earlier, such as the day before, is not held
                // back.
                if (!(_move->initial.first < visible.first)) {
                    if (newStart < visible.first) newStart = visible.first;
                    if (!(newStart < visible.second)) newStart = visible.second.addSecs(-kHalfHour);
                }
                const QDateTime newEnd = newStart.addSecs(_move->initial.first.secsTo(_move->initial.second));
                if (newStart < visible.second && !(newEnd < visible.first) &&
                    CalendarUtils::areDatesValid(newStart, newEnd))
                    candidate = TimeRange{newStart, newEnd};
            }
        }
    }
    // Rebuilding only on a new range keeps pointer moves within one step cheap. Off the grid the
    // candidate is none, so the preview goes and a release there saves nothing.
    if (candidate != _moveRange) {
        _moveRange = candidate;
        rebuild();
    }
}

void CalendarDayView::finishMove() {
    if (!moveIsCurrent()) {
        cancelMove();
        return;
    }
    updateMove();
    // All that the save needs is copied out, because cancelMove clears it. The cancel comes first
    // so that the pending drop can take over the preview, and an unchanged range is not saved.
    const Move move = *_move;
    const std::optional<TimeRange> range = _moveRange;
    const auto onMove = _in.onMove;
    cancelMove();
    if (range && *range != move.initial && onMove)
        async::detach(saveWithPreview(move.task, *range, onMove), QStringLiteral("Planner move"));
}

void CalendarDayView::cancelMove(bool notify) {
    const bool had = _moveRange.has_value();
    _move.reset();
    _movePress.reset();
    _movePointer.reset();
    _moveRange.reset();
    _pressTask.reset();
    // Move, resize and list drag share one timer, so it is stopped only if neither of the others
    // needs it.
    if (_tick && !_resize && !_externalRange) _tick->cancel();
    if (notify && had) rebuild();
}

void CalendarDayView::startResize(const TaskElement &t, bool fromTop, QPoint global) {
    if (_resize || !canResize(t)) return;
    const auto [start, end] = CalendarUtils::getTaskActualDate(t, _in.login);
    const TimeRange visible = visibleRange();
    // An upper edge outside the grid can't be under the pointer, so it can't be pulled.
    if (fromTop && (start < visible.first || start > visible.second)) return;
    if (!CalendarUtils::areDatesValid(start, end)) return;
    _resize = Resize{_in.day, {start, end}, fromTop, t};
    _resizePointer = global;
    _pressTask.reset();
    updateResize();
    if (_resize) armTick();
}

void CalendarDayView::updateResize() {
    if (!resizeIsCurrent()) {
        cancelResize();
        return;
    }
    std::optional<TimeRange> candidate;
    const TimeRange visible = visibleRange();
    std::optional<QDateTime> t;
    if (_resizePointer) t = _grid->timeAt(*_resizePointer, _in.day.date(), false);
    if (t) {
        const TimeRange &init = _resize->initial;
        const qint64 fromVisible = 0;
        Q_UNUSED(fromVisible);
        if (_resize->fromTop) {
            const QDateTime limit = init.second.addSecs(-kHalfHour);
            // Pulled too far, the edge stops on the last half-hour step that leaves 30 minutes.
            // With a grid from 08:00 and an end at 10:15 the limit is 09:45, 3.5 steps, rounded
            // down to 09:30.
            if (*t > limit)
                t = visible.first.addSecs(kHalfHour *
                                          qint64(std::floor(double(visible.first.secsTo(limit)) / kHalfHour)));
        } else {
            const QDateTime limit = init.first.addSecs(kHalfHour);
            // The mirror case rounds up: a start at 09:10 has its limit at 09:40, 3.33 steps from
            // 08:00, so the end stops at 10:00.
            if (*t < limit)
                t = visible.first.addSecs(kHalfHour *
                                          qint64(std::ceil(double(visible.first.secsTo(limit)) / kHalfHour)));
        }
        const TimeRange range = _resize->fromTop ? TimeRange{*t, init.second} : TimeRange{init.first, *t};
        // Checked again after the rounding, which may have carried the edge out of the grid; then
        // there is no candidate and no mark.
        if (!(*t < visible.first) && !(*t > visible.second) && range.first.secsTo(range.second) >= kHalfHour &&
            CalendarUtils::areDatesValid(range.first, range.second))
            candidate = range;
    }
    if (candidate != _resizeRange) {
        _resizeRange = candidate;
        rebuild();
    }
}

void CalendarDayView::finishResize() {
    if (!resizeIsCurrent()) {
        cancelResize();
        return;
    }
    updateResize();
    const Resize resize = *_resize;
    const std::optional<TimeRange> range = _resizeRange;
    const auto onResize = _in.onResize;
    cancelResize();
    if (range && *range != resize.initial && onResize) {
        // The lambda captures nothing and takes its values as parameters, because the coroutine's
        // frame keeps those alive, while captures would go with the lambda object when this block
        // ends.
        auto save = [](decltype(onResize) fn, TaskElement t, bool top, QDateTime at) -> QCoro::Task<> {
            auto job = fn(std::move(t), top, at);
            co_await std::move(job);
        };
        // Only the pulled edge is handed over, with a flag that says which one it is; the other
        // end stays as it was.
        async::detach(save(onResize, resize.task, resize.fromTop, resize.fromTop ? range->first : range->second),
                      QStringLiteral("Planner resize"));
    }
}

void CalendarDayView::cancelResize(bool notify) {
    const bool had = _resizeRange.has_value();
    _resize.reset();
    _resizeRange.reset();
    _resizePointer.reset();
    if (_tick && !_move && !_externalRange) _tick->cancel();
    if (notify && had) rebuild();
}

void CalendarDayView::armTick() {
    // One shot at a time: pointer moves and ticks may both ask for it, and a running one is
    // enough.
    if (_tick && _tick->isActive()) return;
    QPointer<CalendarDayView> self(this);
    _tick = TimerSource::instance().singleShot(kTickMs, [self] {
        if (self) self->tick();
    });
}

void CalendarDayView::tick() {
    if (_move) {
        if (!moveIsCurrent()) {
            cancelMove();
            return;
        }
        // Scrolling comes before the update, which reads the new offset and so moves the task
        // along with the grid.
        if (_movePointer) _grid->scrollNearEdge(*_movePointer);
        updateMove();
    } else if (_resize) {
        if (!resizeIsCurrent()) {
            cancelResize();
            return;
        }
        if (_resizePointer) _grid->scrollNearEdge(*_resizePointer);
        updateResize();
    } else if (_channel && _channel->value() && _channel->value()->position &&
               canAcceptExternalTask(*_channel->value(), _externalDay)) {
        _grid->scrollNearEdge(*_channel->value()->position);
        updateExternalDrag();
    } else {
        return;
    }
    // The timer renews itself only while a gesture lasts. A list drag that has left the grid has
    // no range and stops it; updateExternalDrag starts it again when the drag returns.
    if (_move || _resize || _externalRange) armTick();
}

void CalendarDayView::onViewportChanged() {
    // A changed height shifts the grid under a pointer that has not moved, so the distance from
    // the press would no longer be the user's.
    if (_move && _grid->viewport()->height() != _move->viewportHeight) cancelMove();
}

// ---- drags from a list --------------------------------------------------------------------

bool CalendarDayView::canAcceptExternalTask(const tasks_pane::ExternalTaskDrag &drag,
                                            const std::optional<QDateTime> &day) const {
    // A single occurrence of a repeating task can't be dropped, and without a duration for the
    // task there is no range to show.
    if (!_in.plannerMode || drag.task.isOccurrence() || !_in.dragDuration) return false;
    if (!_in.dragDuration(drag.task, false)) return false;
    // The drag belongs to the day it was first seen on; if the view has turned to another day
    // meanwhile, it is refused.
    return day == _in.day;
}

std::optional<TimeRange> CalendarDayView::resolveExternalDragRange(const tasks_pane::ExternalTaskDrag &drag,
                                                                   const std::optional<QDateTime> &day) const {
    if (!canAcceptExternalTask(drag, day) || !drag.position) return std::nullopt;
    const QPoint local = _grid->viewport()->mapFromGlobal(*drag.position);
    if (!_grid->viewport()->rect().contains(local)) return std::nullopt;
    const TimeGrid::Hit hit = _grid->hitAt(local);
    if (hit.element != TimeGrid::Element::timeCell && hit.element != TimeGrid::Element::entry) return std::nullopt;
    std::optional<QDateTime> t = _grid->timeAt(*drag.position, _in.day.date(), true);
    if (!t) return std::nullopt;
    const TimeRange visible = visibleRange();
    // A start above the grid is pulled to its first hour, while one at or past its end is refused.
    // With 08:00 to 18:00, 07:45 becomes 08:00 and 18:00 gives none. The end may run past the
    // grid.
    if (*t < visible.first) t = visible.first;
    if (!(*t < visible.second)) return std::nullopt;
    const std::optional<qint64> d = _in.dragDuration(drag.task, false);
    if (!d || *d < 0) return std::nullopt;
    const QDateTime end = t->addSecs(*d);
    if (!CalendarUtils::areDatesValid(*t, end)) return std::nullopt;
    return TimeRange{*t, end};
}

void CalendarDayView::updateExternalDrag() {
    const std::optional<tasks_pane::ExternalTaskDrag> &value =
            _channel ? _channel->value() : std::optional<tasks_pane::ExternalTaskDrag>{};
    // A drag from a list takes precedence, so a move or resize of the view's own is given up.
    if (value) {
        if (_resize) cancelResize();
        if (_move) cancelMove();
    }
    // Compared by occurrence key, so the same drag keeps its day while the pointer moves and only
    // a new one is bound to the day now shown.
    const bool same = value && _externalTask && occurrenceKey(*_externalTask) == occurrenceKey(value->task);
    if (!same) {
        _externalTask = value ? std::optional<TaskElement>(value->task) : std::nullopt;
        _externalDay = value ? std::optional<QDateTime>(_in.day) : std::nullopt;
        // Not cleared when the drag ends: the drop is handed over after the channel has been
        // emptied and still needs the day.
        if (value) _dropDay = _in.day;
    }
    const std::optional<TimeRange> range = value ? resolveExternalDragRange(*value, _externalDay) : std::nullopt;
    if (range) armTick();
    if (range != _externalRange) {
        _externalRange = range;
        rebuild();
    }
}

// In global coordinates, as the drag comes from another widget. Empty on the page and while
// hidden, so nothing can be dropped there.
QRect CalendarDayView::dropArea() const {
    if (!_in.plannerMode || !isVisible()) return {};
    return QRect(_grid->viewport()->mapToGlobal(QPoint(0, 0)), _grid->viewport()->size());
}

bool CalendarDayView::acceptsExternalDrag(const tasks_pane::ExternalTaskDrag &drag) const {
    return canAcceptExternalTask(drag, _externalDay);
}

void CalendarDayView::takeExternalDrop(const tasks_pane::ExternalTaskDrag &drag) {
    // The channel is already empty here: the drag is judged on the day it was first seen on.
    const std::optional<TimeRange> range = resolveExternalDragRange(drag, _dropDay);
    // Cleared before the save starts, because preview() puts a list drag ahead of a pending drop.
    _externalDay.reset();
    _externalRange.reset();
    _externalTask.reset();
    rebuild();
    if (!range || !_in.onExternalDrop) return;
    async::detach(saveWithPreview(drag.task, *range, _in.onExternalDrop), QStringLiteral("Planner drop"));
}

QCoro::Task<> CalendarDayView::saveWithPreview(TaskElement task, TimeRange range,
                                               std::function<QCoro::Task<>(TaskElement, QDateTime)> save) {
    auto alive = _alive;
    if (!save) co_return;
    // The token is told apart by its address; its value means nothing. If a second drop replaces
    // this one during the save, the tokens differ and the first save leaves the newer preview in
    // place.
    auto token = std::make_shared<int>(0);
    // Keeps the task drawn at its new time while the save runs.
    _pending = PendingDrop{_in.day, range, task, token};
    rebuild();
    std::exception_ptr failure;
    try {
        auto job = save(task, range.first);
        co_await std::move(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (_pending && _pending->token == token) {
        _pending.reset();
        rebuild();
    }
    // Passed on only after the preview is gone, so a failed save shows the task at its old time
    // again.
    if (failure) std::rethrow_exception(failure);
}

} // namespace vel::calendar
