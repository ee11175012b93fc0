/*
 * Shows one week of tasks on a time grid and turns the grid's taps, long presses and drops into
 * callbacks, dialogs and new dates. setInputs stores the inputs and has the entries built in place
 * or, for a large week, on a worker; both ways end in apply, which gives the grid its hours and
 * entries. The gesture handlers look tasks up in _source, so it has to be the source of the
 * entries on the grid. _buildGeneration marks outdated worker results, and the shared _alive flag
 * tells a resumed coroutine whether the view still exists.
 */
#include "screens/calendar/calendar_week_view.h"

#include "core/async/async.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/utils/clock/clock.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vel::calendar {

using calendar_periods::nearestHalfHour;

CalendarWeekView::CalendarWeekView(QWidget *parent) : QWidget(parent), _grid(new TimeGrid(this)) {
    setObjectName(QStringLiteral("CalendarWeekView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 16, 0, 0);
    col->addWidget(_grid);
    // The week's own background, so that entries without a colour stand out from it in the dark look.
    _grid->setBackgroundRole(AppColorRole::calendarWeekBackground);
    // An empty source lets the painter, the tooltip and the tap handlers dereference _source
    // before the first setInputs.
    _source = std::make_unique<WeekEntrySource>(QList<TaskElement>{}, QList<TaskElement>{}, QDateTime(), std::nullopt);
    _grid->setEntryPainter([this](QPainter &p, const QRectF &r, const GridEntry &e, bool overflow, int count) {
        if (overflow) paintMore(p, r, count);
        else paintEntry(p, r, e, _source->taskOf(e), EntryLook{});
    });
    // A bar too small for its name (an hour's compact bars) names its task on hover.
    _grid->setEntryToolTip([this](const GridEntry &e) {
        const std::optional<TaskElement> t = _source->taskOf(e);
        return t && !e.id.contains(QStringLiteral("__count")) ? barTitle(*t) : QString();
    });
    connect(_grid, &TimeGrid::tapped, this, &CalendarWeekView::onTap);
    connect(_grid, &TimeGrid::longPressed, this, &CalendarWeekView::onLongPress);
    connect(_grid, &TimeGrid::dragEnded, this, [this](const GridEntry &e, const QDateTime &drop) {
        async::detach(onDragEnd(e, drop), QStringLiteral("Calendar week drag"));
    });
    connect(_grid, &TimeGrid::visibleDatesChanged, this, [this](const QList<QDate> &dates) {
        if (dates.isEmpty() || _lastVisibleDay == dates.first()) return;
        _lastVisibleDay = dates.first();
        if (_in.onWeekChanged) _in.onWeekChanged(QDateTime(dates.first(), QTime(0, 0), Qt::UTC));
    });
}

CalendarWeekView::~CalendarWeekView() { *_alive = false; }

void CalendarWeekView::setInputs(WeekViewInputs inputs) {
    // The picker is taken out before the inputs are stored, so _in.tasksLater stays null and the
    // picked lists aren't picked again.
    auto later = std::exchange(inputs.tasksLater, nullptr);
    // With a picker the lists aren't there to be counted, so the expected number decides. 200
    // timed and 100 whole-day tasks make 300 and go to the worker; 299 are built here.
    const qsizetype size = later ? inputs.expected : inputs.tasks.size() + inputs.allDayTasks.size();
    const bool offLoop = size >= kBuildOffLoopAt;
    // Builds in place raise the number too: a worker still busy with older inputs then finds its
    // result outdated and can't overwrite the newer week.
    const int generation = ++_buildGeneration;
    if (later && !offLoop) std::tie(inputs.allDayTasks, inputs.tasks) = later();
    if (offLoop && later) {
        // Until the new ones are picked, the view keeps the tasks its entries come from.
        inputs.tasks = _in.tasks;
        inputs.allDayTasks = _in.allDayTasks;
    }
    _in = std::move(inputs);
    // The first report of a new view is the week it opens on: the selected week already.
    if (!_lastVisibleDay) _lastVisibleDay = _in.weekStart.date();
    if (offLoop) {
        // With a picker, weekData still carries the previous tasks here; the worker replaces both
        // lists before it builds.
        async::detach(buildOffLoop(weekData(), std::move(later), generation), QStringLiteral("Calendar week entries"));
        return;
    }
    rebuild();
}

CalendarWeekView::WeekData CalendarWeekView::weekData() const {
    return {_in.tasks,
            _in.allDayTasks,
            _in.weekStart,
            _in.login,
            _in.startHour,
            _in.endHour,
            toWallClock(Clock::instance().now())};
}

// Works from its argument alone and touches no member, so it can run on either thread. The lists
// are moved into the result after the source has been built from them.
CalendarWeekView::Built CalendarWeekView::build(WeekData data) {
    Built b;
    b.source = std::make_unique<WeekEntrySource>(data.tasks, data.allDayTasks, data.weekStart, data.login);
    QList<QDate> days;
    for (int i = 0; i < 7; ++i) days << data.weekStart.date().addDays(i);
    b.hours = coveredHours(data.startHour, data.endHour, timedRanges(b.source->entries()), days, data.now);
    b.tasks = std::move(data.tasks);
    b.allDayTasks = std::move(data.allDayTasks);
    return b;
}

QCoro::Task<> CalendarWeekView::buildOffLoop(
        WeekData data, std::function<std::pair<QList<TaskElement>, QList<TaskElement>>()> tasksLater, int generation) {
    // The coroutine's own copy of the flag outlives the view. After the co_await it must be read
    // before any member, which is why it comes first in the tests below.
    auto alive = _alive;
    ++_buildsRunning;
    auto work = async::onWorkerThread([data = std::move(data), tasksLater = std::move(tasksLater)]() mutable {
        if (tasksLater) std::tie(data.allDayTasks, data.tasks) = tasksLater();
        return std::make_shared<Built>(build(std::move(data)));
    });
    std::shared_ptr<Built> built = co_await std::move(work);
    // Outdated builds are counted out as well, so entriesPending turns false once the last running
    // build has returned.
    if (*alive) --_buildsRunning;
    if (!*alive || generation != _buildGeneration) {
        // Thousands of tasks and entries take long enough to free to be felt on the loop.
        async::releaseOnWorker(std::move(built));
        co_return;
    }
    _in.tasks = std::move(built->tasks);
    _in.allDayTasks = std::move(built->allDayTasks);
    apply(std::move(*built));
}

void CalendarWeekView::rebuild() { apply(build(weekData())); }

void CalendarWeekView::apply(Built built) {
    // The old source is kept until the grid has the new entries. A large one is then freed on a
    // worker, a small one at the end of this method.
    std::unique_ptr<WeekEntrySource> previous = std::exchange(_source, std::move(built.source));
    TimeGrid::Config c;
    for (int i = 0; i < 7; ++i) c.days << _in.weekStart.date().addDays(i);
    std::tie(c.startHour, c.endHour) = built.hours;
    // The working hours come from the inputs, in minutes (8 gives 480), while the hours shown come
    // from the build and may differ.
    c.workStartMinutes = _in.startHour * 60;
    c.workEndMinutes = _in.endHour * 60;
    c.bottomPadding = kAddButtonRoom;
    c.pxPerHour = 48;
    c.slotMinutes = 60;
    c.headerHeight = 44;
    c.allDayRow = true;
    c.weekNumber = true;
    c.today = _in.today;
    _grid->setConfig(c);
    _grid->setEntries(_source->entries());
    if (previous && previous->entries().size() >= size_t(kBuildOffLoopAt)) async::releaseOnWorker(std::move(previous));
}

void CalendarWeekView::onTap(const TimeGrid::Hit &hit) {
    const GridEntry *first = hit.entries.empty() ? nullptr : &hit.entries.front();
    // The order of the cases matters: a header or a count entry opens the day, then the all-day
    // limit opens its own page, and what is left is treated as a task.
    if ((hit.element == TimeGrid::Element::header || (first && first->id.contains(QStringLiteral("count")))) &&
        hit.date) {
        if (_in.onDayTap) _in.onDayTap(*hit.date);
        return;
    }
    if (first && first->id.startsWith(kAllDayLimitId)) {
        // The date is the text after the last underscore, as year.month.day: an ending of
        // "_2024.5.7" gives 7 May 2024. Another number of parts opens nothing.
        const QStringList parts = first->id.mid(first->id.lastIndexOf(QLatin1Char('_')) + 1).split(QLatin1Char('.'));
        if (parts.size() == 3 && _in.navigation)
            _in.navigation->add(OpenTodayPage{
                    QDateTime(QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()), QTime(0, 0), Qt::UTC)});
        return;
    }
    if (!first) return;
    if (const auto task = _source->taskOf(*first)) showTaskProperties(this, *task);
}

void CalendarWeekView::onLongPress(const TimeGrid::Hit &hit) {
    if (!hit.entries.empty()) {
        if (hit.entries.front().id.startsWith(kAllDayLimitId)) onTap(hit);
        return;
    }
    if (!hit.date || hit.overflow) return;
    QDateTime t = *hit.date;
    // Inside the hour rows the pointer's place gives a finer time than the cell; without one the
    // cell's time stays.
    if (hit.element == TimeGrid::Element::timeCell && _grid->pressPointer())
        t = _grid->timeAt(*_grid->pressPointer(), hit.date->date(), false).value_or(t);
    std::optional<MarkerElement> marker;
    if (_in.calendar && !_in.calendar->state().selectedMarkers.isEmpty()) {
        // This is a copy, so clearing its fields for the new task leaves the selected marker in
        // the calendar state as it was.
        marker = _in.calendar->state().selectedMarkers.first();
        marker->favorite = false;
        marker->order = 0;
        marker->countElement = 0;
    }
    QDateTime begin = t, end = t;
    if (hit.element != TimeGrid::Element::timeCell) {
        begin = calendar_periods::startOfDay(*hit.date);
        end = calendar_periods::endOfDay(*hit.date);
    }
    if (_in.addTask) _in.addTask(begin, end, marker);
    else async::detach(showAddTask(this, begin, end, marker), QStringLiteral("Calendar add task"));
}

// A drop at exactly 00:00 counts as a drop on the whole day, any other time as a drop in the hour
// rows. Tasks over several days keep their times and length: 3 May 10:00 to 5 May 12:00 dropped on
// 10 May becomes 10 May 10:00 to 12 May 12:00.
std::optional<TimeRange> CalendarWeekView::droppedRange(const TaskElement &task, const QDateTime &d, int startHour,
                                                        int endHour) {
    const QDateTime &b = task.termBegin, &e = task.termEnd;
    const qint64 duration = b.secsTo(e);
    const bool wholeDay = b.time().hour() == 0 && b.time().minute() == 0 && e.time().hour() == 23 &&
            e.time().minute() == 59 && b.date() == e.date();
    const bool multiDay = b.date() != e.date();
    const bool timed = d.time() != QTime(0, 0);
    // Such a task also spans several dates, so it has to be told apart before the multi-day case
    // shifts it.
    const bool noDates = b.date().year() == 1900 && e.date().year() == 9000;
    if (multiDay && !noDates) {
        const QDateTime begin(d.date(), b.time(), d.timeSpec());
        return TimeRange{begin, begin.addSecs(duration)};
    }
    if (noDates) {
        if (timed) return TimeRange{nearestHalfHour(d), nearestHalfHour(d)};
        return TimeRange{calendar_periods::startOfDay(d), calendar_periods::endOfDay(d)};
    }
    if (timed) {
        if (wholeDay) return TimeRange{nearestHalfHour(d), nearestHalfHour(d)};
        QDateTime begin = nearestHalfHour(d), end = begin.addSecs(duration);
        // The length is kept and the task pushed up: with an end hour of 20, two hours dropped at
        // 19:30 would end at 21:30 and become 18:00 to 20:00.
        if (end.time().hour() > endHour) {
            end = QDateTime(end.date(), QTime(0, 0), end.timeSpec()).addSecs(qint64(endHour) * 3600);
            begin = end.addSecs(-duration);
        }
        // Checked after the end, so the start hour wins for a task longer than the day shown: 13
        // hours dropped at 9:00 between 8 and 20 end up as 8:00 to 21:00.
        if (begin.time().hour() < startHour) {
            begin = QDateTime(begin.date(), QTime(startHour, 0), begin.timeSpec());
            end = begin.addSecs(duration);
        }
        if (begin.date() != end.date()) return std::nullopt;
        return TimeRange{begin, end};
    }
    if (wholeDay && b.date() == d.date()) return std::nullopt;
    return TimeRange{calendar_periods::startOfDay(d), calendar_periods::endOfDay(d)};
}

// The entry and the drop are taken by value because the coroutine goes on after the grid's signal
// has returned.
QCoro::Task<> CalendarWeekView::onDragEnd(GridEntry entry, QDateTime drop) {
    auto alive = _alive;
    const std::optional<TaskElement> found = _source->taskOf(entry);
    if (!found) co_return;
    const TaskElement task = *found;
    if (task.isOccurrence()) {
        kit::CustomSnackBar::showSnackBar(this, kit::loc(QStringLiteral("cal_only_main_task")));
        co_return;
    }
    // The limits are the hours the grid shows, which can be wider than the inputs' working hours.
    const std::optional<TimeRange> range = droppedRange(task, drop, _grid->config().startHour, _grid->config().endHour);
    if (!range || !_in.calendar) co_return;
    auto job = _in.calendar->changeTerm(task, range->first, range->second);
    const bool saved = co_await std::move(job);
    if (saved && *alive) showChangeTermSnackBar(this, task, range->first, range->second);
}

} // namespace vel::calendar
