/*
 * Keeps the tasks of the calendar period on screen as a flat base list and publishes a state whose
 * shown list is derived from that base. Notices from the task bus and from sync raise counters and
 * queue uids; a single refresh loop drains the queue and either reads the period again or splices
 * fresh rows into the base. Loads and splices cross awaits, so they capture the load, view and
 * data counters first, and drop, requeue or repeat their work when these have moved. The saved
 * filters are mirrored into the state, and changing them outdates the loads already running.
 */
#include "domain/bloc/calendar/calendar_cubit.h"

#include "core/async/async.h"
#include "core/async/signal_wait.h"
#include "core/async/worker_thread.h"
#include "core/helpers/task_filter_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/markers_service/markers_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/task_list_release.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/cubit/training/usage_events.h"
#include "domain/models/calendar/calendar_utils.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <cmath>

namespace vel {

using namespace calendar_periods;
namespace calendar_cubit_impl {}
using namespace calendar_cubit_impl;

namespace calendar_cubit_impl {

// The joined text is both the stored form of the colour filter and the key by which two selections
// are compared. It keeps the order of the list, so the same markers in another order give another
// text; an empty selection gives an empty text.
QString lowerUidsText(const QList<MarkerElement> &markers) {
    QStringList out;
    for (const auto &m : markers) out << m.uid.toLower();
    return out.join(QLatin1Char(','));
}

// The reverse of lowerUidsText. The result follows the order of `all`, not of the text, and uids
// missing from `all` drop out: "c,a,x" against the markers a, b, c gives a, c. Selections built
// this way from one marker list therefore compare equal as text.
QList<MarkerElement> markersFromUids(const QString &text, const QList<MarkerElement> &all) {
    if (text.isEmpty()) return {};
    QSet<QString> wanted;
    for (const QString &p : text.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts)) wanted.insert(p);
    QList<MarkerElement> out;
    for (const auto &m : all)
        if (wanted.contains(m.uid.toLower())) out << m;
    return out;
}

// Makes comparisons blind to order, letter case, outer blanks and repeats, which is how the
// project and employee filters are checked for a real change.
QSet<QString> lowerSet(const QStringList &list) {
    QSet<QString> out;
    for (const QString &s : list) out.insert(s.trimmed().toLower());
    return out;
}

QStringList projectUids(const QList<ProjectElement> &projects) {
    QStringList out;
    for (const auto &p : projects) out << p.uid.toLower();
    return out;
}

QStringList personEmails(const QList<Persons> &persons) {
    QStringList out;
    for (const auto &p : persons) out << p.email.trimmed().toLower();
    return out;
}

// An integer value comes back as its digits and a value of another kind as an empty text, so
// callers handle one type and read "empty" as "not set".
QString settingText(SettingsService &s, SettingsArgument a) {
    const SettingValue v = s.getParameter(a);
    if (const auto *t = std::get_if<QString>(&v)) return *t;
    if (const auto *i = std::get_if<qint64>(&v)) return QString::number(*i);
    return {};
}

// Accepts the setting as a number or as text. Text must be a whole number: "1" gives 1, while "1x"
// leaves ok false and yields the fallback.
qint64 settingInt(SettingsService &s, SettingsArgument a, qint64 fallback) {
    const SettingValue v = s.getParameter(a);
    if (const auto *i = std::get_if<qint64>(&v)) return *i;
    if (const auto *t = std::get_if<QString>(&v)) {
        bool ok = false;
        const qint64 n = t->toLongLong(&ok);
        if (ok) return n;
    }
    return fallback;
}

QDateTime nowWall() { return toWallClock(Clock::instance().now()); }

// `me` must come trimmed and in lower case, since it is compared with addresses brought to that
// form. The address field separates its entries with "..". For the owner the project counts as
// shared when somebody else is listed: "me..other" gives true, "me" alone false. For anybody else,
// being listed is enough.
bool sharedWith(const ProjectElement &p, const QString &me) {
    const QString owner = p.emailCreator.trimmed().toLower();
    QSet<QString> users;
    for (const QString &e : p.emails.value_or(QString()).split(QStringLiteral(".."))) {
        const QString t = e.trimmed().toLower();
        if (!t.isEmpty()) users.insert(t);
    }
    if (owner == me) {
        for (const QString &u : users)
            if (u != me) return true;
        return false;
    }
    return users.contains(me);
}

// Walks depth first and goes into the children whether or not the parent is shared, so a shared
// sub-project under a private one is still found. `seen` lets a uid in once, and a parent comes
// before its children.
void walkProjects(const QList<ProjectElement> &list, const QString &me, QSet<QString> &seen,
                  QList<ProjectElement> &out) {
    for (const auto &p : list) {
        const QString key = p.uid.toLower();
        if (sharedWith(p, me) && !seen.contains(key)) {
            seen.insert(key);
            out << p;
        }
        walkProjects(p.children, me, seen, out);
    }
}

// Whether the task's actual dates meet the range (all bounds inclusive): it covers the range,
// starts inside, ends inside or lies inside. A task without dates meets none.
bool taskInRange(const TaskElement &t, const std::optional<QString> &user, const Range &r) {
    const auto [b, e] = CalendarUtils::getTaskActualDate(t, user);
    // The years 1900 and 9000 together mark a task without dates. A task with one open side is
    // still compared, its open side reaching far beyond the range.
    if (b.date().year() == 1900 && e.date().year() == 9000) return false;
    const qint64 a = wallMs(b), bb = wallMs(e), c = wallMs(r.first), d = wallMs(r.second);
    // For a range of 10 to 20: 5 to 25 covers it, 15 to 25 starts inside, 5 to 15 ends inside and
    // 12 to 18 lies inside, while 21 to 30 fails all four tests. A task ending exactly at 10 still
    // meets the range.
    return (a <= c && bb >= d) || (c <= a && a <= d && bb >= d) || (a <= c && c <= bb && bb <= d) ||
            (a >= c && bb <= d);
}

} // namespace calendar_cubit_impl

namespace calendar_cubit_impl {
// A free function because the constructor needs the value for its base class, before the cubit's
// own members exist.
CalendarState initialCalendarState(SettingsService &settings) {
    CalendarState st;
    st.selectedDateOfDay = nowWall();
    st.selectedDateOfWeek = nowWall();
    st.selectedDateOfMonth = nowWall();
    st.selectedDateOfYear = nowWall();
    st.selectedDateOfTenYear = nowWall();
    // The stored switch is inverted: 0, and also a missing or unreadable value, means that all
    // repeated tasks are shown. storeSetting gets "0" for the same choice in
    // applyShowAllRepeatedTasks.
    st.showAllRepeatedTasks = settingInt(settings, SettingsArgument::showRepeats, 0) == 0;
    return st;
}
} // namespace calendar_cubit_impl

CalendarCubit::CalendarCubit(CalendarServices services)
    : state::Cubit<CalendarState>(initialCalendarState(services.settings)), _s(services) {
    // _baseShowAll mirrors the repeats switch under which the shown list was last derived; the
    // methods that replace the base or flip the switch set it along with the state.
    _baseShowAll = state().showAllRepeatedTasks;
    _tasksSub = TasksEventBus::instance().listen([this](const std::shared_ptr<const AppEvent> &e) { onBusEvent(e); });
    // The sync service is optional. Without it changes arrive through the event bus alone.
    if (_s.sync) {
        _syncSub = _s.sync->listenSyncEvents([this](const SyncEvents &e) {
            if (const auto *d = std::get_if<DataChangedEvent>(&e)) {
                // The call already runs the coroutine up to its first suspension; detaching lets
                // the rest go on, because a listener cannot await.
                auto run = onSyncData(*d);
                async::detach(std::move(run), QStringLiteral("CalendarCubit sync refresh"));
            }
        });
    }
}

// Coroutines copy the _alive pointer before they suspend, so the flag outlives the cubit. Once it
// is false they must return after their await without touching a member, which is why that check
// stands before the others.
CalendarCubit::~CalendarCubit() {
    *_alive = false;
    _tasksSub.cancel();
    _syncSub.cancel();
}

std::optional<QString> CalendarCubit::login() const { return _s.users.readUserLogin(); }

// Gives nothing when no user is logged in, without asking the service.
QCoro::Task<std::optional<TaskElement>> CalendarCubit::readTask(QString uid) {
    const std::optional<QString> user = login();
    if (!user) co_return std::nullopt;
    auto job = _s.changes.getTask(uid, *user);
    co_return co_await std::move(job);
}

// Raising the request counters makes the answers still under way compare as overtaken, so they are
// dropped when they arrive. The queue and the refresh reason are emptied as well, which ends the
// refresh loop at its next check, and the subscriptions go before the base class closes so that no
// new notice gets in.
QCoro::Task<> CalendarCubit::close() {
    _closing = true;
    ++_loadSequence;
    ++_colorsRequest;
    ++_projectsRequest;
    _pendingChanges.clear();
    _largePacketUids = 0;
    _fullRefreshReason.reset();
    _syncSub.cancel();
    _tasksSub.cancel();
    auto base = state::Cubit<CalendarState>::close();
    co_await std::move(base);
}

// ---- periods ------------------------------------------------------------------------------

QCoro::Task<> CalendarCubit::initialize() {
    // Brings the saved colours, the project filter and the working hours into the state, one after
    // the other. No tasks are read for this before the first load: requestFullRefresh does nothing
    // until _loadStarted is set. The liveness check after each await is needed because the cubit
    // may close or go meanwhile.
    auto alive = _alive;
    try {
        auto colors = getAllColorsInto();
        co_await std::move(colors);
        if (!*alive || closing()) co_return;
        auto projects = getSharedProjects();
        co_await std::move(projects);
        if (!*alive || closing()) co_return;
        getWorkTime();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method initialize() [CalendarCubit]"), QString::fromUtf8(e.what()));
    }
}

void CalendarCubit::setCurrentIndex(int index) {
    if (closing()) return;
    // A real change of view outdates the loads under way, whose results loadTasks then discards.
    // No load is started here; the caller has to ask for one.
    if (index != state().selectedIndex) ++_viewGeneration;
    CalendarState st = state();
    st.selectedIndex = index;
    emitState(std::move(st));
}

// Writes the dates that are given and leaves the others alone. The exception is
// oldSelectedDateOfMonth, which is overwritten on every call, so a call that does not name it
// clears it.
void CalendarCubit::setDate(const CalendarDates5 &d) {
    if (closing()) return;
    const CalendarState &cur = state();
    const auto differs = [](const std::optional<QDateTime> &given, const QDateTime &field) {
        return given && *given != field;
    };
    // The view generation moves when a given date really differs. Setting the same date again
    // keeps a running load valid.
    if (differs(d.day, cur.selectedDateOfDay) || differs(d.week, cur.selectedDateOfWeek) ||
        differs(d.month, cur.selectedDateOfMonth) || differs(d.year, cur.selectedDateOfYear) ||
        differs(d.tenYears, cur.selectedDateOfTenYear))
        ++_viewGeneration;
    CalendarState st = cur;
    // The loading mark goes up when the ten-year view moves to another year. loadTasks takes it
    // down when the newest load ends, fails or finds no user.
    if (d.tenYears && d.tenYears->date().year() != cur.selectedDateOfTenYear.date().year())
        st.isTenYearTasksLoading = true;
    if (d.day) st.selectedDateOfDay = *d.day;
    if (d.week) st.selectedDateOfWeek = *d.week;
    if (d.month) st.selectedDateOfMonth = *d.month;
    if (d.year) st.selectedDateOfYear = *d.year;
    if (d.tenYears) st.selectedDateOfTenYear = *d.tenYears;
    st.oldSelectedDateOfMonth = d.oldMonth;
    emitState(std::move(st));
}

QCoro::Task<> CalendarCubit::viewChangedDay(QDateTime date) {
    // The date must be set before the load starts: setDate may raise the view generation, and
    // loadTasks captures that counter to recognise its own result as current.
    setDate({.day = date});
    auto load = loadTasks(TaskArgument(TaskType::date, date), 0, state().showAllRepeatedTasks);
    co_await std::move(load);
}

QCoro::Task<> CalendarCubit::viewChangedWeek(QDateTime d) {
    // The state keeps the day that was picked, while the request carries the bounds of the shown
    // week. Repeating tasks are asked for whatever the switch says; shown() hides them afterwards.
    const Range r = shownWeek(d);
    setDate({.week = d});
    auto load = loadTasks(TaskArgument(TaskType::week, WeekRange{r.first, r.second}), 1, true);
    co_await std::move(load);
}

QCoro::Task<> CalendarCubit::viewChangedMonth(QDateTime date) {
    // While an old month is remembered, one change of month is swallowed: the empty setDate clears
    // the memory and nothing is loaded. The next call then goes the normal way.
    if (state().oldSelectedDateOfMonth) {
        setDate({});
        co_return;
    }
    setDate({.month = date});
    auto load = loadTasks(TaskArgument(TaskType::monthCalendar, date), 2, true);
    co_await std::move(load);
}

// Steps one year and stays within 1900 to 2100: from 1901 back gives 1900 and a further step back
// does nothing; from 2099 forward gives 2100 and a further step does nothing.
QCoro::Task<> CalendarCubit::viewChangedYear(bool previous) {
    const int y = state().selectedDateOfYear.date().year();
    int next = 0;
    if (previous && y > 1900) next = y - 1;
    else if (!previous && y <= 2099) next = y + 1;
    else co_return;
    setDate({.year = withYear(state().selectedDateOfYear, next)});
    auto load = loadTasksByIndex();
    co_await std::move(load);
}

QCoro::Task<> CalendarCubit::viewChangedTenYear(bool previous) {
    const int y = state().selectedDateOfTenYear.date().year();
    int next = 0;
    if (previous && y > 1900) next = y - 10;
    else if (!previous && y <= 2099) next = y + 10;
    else co_return;
    // loadTasksByIndex may move this year once more to align the span, before it builds the
    // request.
    setDate({.tenYears = withYear(state().selectedDateOfTenYear, next)});
    auto load = loadTasksByIndex();
    co_await std::move(load);
}

// Weeks are compared by their Monday, so two days of one week match although their dates differ.
// Months need the year as well: March of last year is not current. The ten-year view compares the
// selected year itself, not the span around it.
bool CalendarCubit::isOnCurrentPeriod() const {
    const QDateTime now = nowWall();
    const CalendarState &st = state();
    switch (st.selectedIndex) {
    case 0: return st.selectedDateOfDay.date() == now.date();
    case 1: return mondayOf(st.selectedDateOfWeek).date() == mondayOf(now).date();
    case 2:
        return st.selectedDateOfMonth.date().year() == now.date().year() &&
                st.selectedDateOfMonth.date().month() == now.date().month();
    case 3: return st.selectedDateOfYear.date().year() == now.date().year();
    case 4: return st.selectedDateOfTenYear.date().year() == now.date().year();
    default: return false;
    }
}

// A one-shot mark: the first call after it was set returns true and clears it, and later calls
// return false.
bool CalendarCubit::consumeSkipNextApplyCalendarType() {
    const bool was = _skipNextSavedViewApply;
    _skipNextSavedViewApply = false;
    return was;
}

// The working hours are minutes from midnight, 480 to 1200 (8:00 to 20:00) unless the setting
// holds a sound range. A text that fails any test leaves both defaults in place; half a range is
// not taken over.
void CalendarCubit::getWorkTime() {
    if (closing()) return;
    int start = 480, end = 1200;
    try {
        static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})-(\\d{1,2}):(\\d{2})$"));
        const auto m = re.match(settingText(_s.settings, SettingsArgument::calWorkTime));
        if (m.hasMatch()) {
            const int sh = m.captured(1).toInt(), sm = m.captured(2).toInt();
            const int eh = m.captured(3).toInt(), em = m.captured(4).toInt();
            // The end may be 24:00 but not later: "08:30-24:00" gives 510 and 1440, while an end
            // of 24:30 makes 1470 and is refused. The start must lie before the end, so a range
            // across midnight is refused too.
            if (sh <= 23 && sm < 60 && em < 60 && eh <= 24 && eh * 60 + em <= 1440 && sh * 60 + sm < eh * 60 + em) {
                start = sh * 60 + sm;
                end = eh * 60 + em;
            }
        }
    } catch (const std::exception &) {
        start = 480;
        end = 1200;
    }
    workDayStartHour = start / 60;
    // The hour bounds are widened to whole hours around the range: a start of 8:30 gives 8, an end
    // of 17:30 gives (1050 + 59) / 60 = 18, and an end of 17:00 stays 17.
    workDayEndHour = (end + 59) / 60;
    CalendarState st = state();
    st.workDayStartMinutes = start;
    st.workDayEndMinutes = end;
    emitState(std::move(st));
}

// ---- loading ------------------------------------------------------------------------------

TaskArgument CalendarCubit::argumentForIndex(int index, bool &needRepeat, bool &useWorker) {
    // Turns the view index into the request argument and writes both flags in every case. The week
    // asks for repeating tasks regardless of the switch, and the two long periods run on a worker.
    // The last branch takes any other index, so the caller checks the range first.
    const CalendarState &st = state();
    useWorker = false;
    needRepeat = st.showAllRepeatedTasks;
    switch (index) {
    case 0: return TaskArgument(TaskType::date, st.selectedDateOfDay);
    case 1: {
        needRepeat = true;
        const Range r = shownWeek(st.selectedDateOfWeek);
        return TaskArgument(TaskType::week, WeekRange{r.first, r.second});
    }
    case 2: return TaskArgument(TaskType::monthCalendar, st.selectedDateOfMonth);
    case 3: useWorker = true; return TaskArgument(TaskType::year, st.selectedDateOfYear);
    default: useWorker = true; return TaskArgument(TaskType::tenYears, st.selectedDateOfTenYear);
    }
}

QCoro::Task<> CalendarCubit::loadTasksByIndex() {
    if (closing()) co_return;
    const int index = state().selectedIndex;
    if (index < 0 || index >= kViewCount) co_return;
    if (index == 4) {
        const int current = nowWall().date().year();
        const int selected = state().selectedDateOfTenYear.date().year();
        // The year is aligned before the argument is built and before loadTasks captures the view
        // generation. Done later, the request would carry the old year, and setDate would outdate
        // the load it belongs to.
        const int aligned = alignedDecadeYear(current, selected);
        if (aligned != selected) setDate({.tenYears = withYear(state().selectedDateOfTenYear, aligned)});
    }
    bool needRepeat = false, useWorker = false;
    TaskArgument argument = argumentForIndex(index, needRepeat, useWorker);
    auto load = loadTasks(std::move(argument), index, needRepeat, useWorker);
    co_await std::move(load);
}

// The stored value 1 hides completed tasks, and so does a value that was not stored yet.
// applyShowCompleted writes 0 to show them.
bool CalendarCubit::canShowHidesCompleted() const { return _s.settings.getCanShow().value_or(1) == 1; }

// Needs both dates, unlike taskInRange, which turns a task away when both are missing.
bool CalendarCubit::hasRealDates(const TaskElement &t) const {
    const auto [b, e] = CalendarUtils::getTaskActualDate(t, login());
    return b.date().year() != 1900 && e.date().year() != 9000;
}

// Applies the employees and projects chosen in the state. No markers are passed: the colour filter
// works later, on the shown list, in filteredTasksByColorLater.
QList<TaskElement> CalendarCubit::filterScope(const QList<TaskElement> &tasks) const {
    const CalendarState &st = state();
    TaskFilterHelper<TaskElement> helper(tasks, true);
    return helper.filterForCalendar(personEmails(st.selectedProjectEmployees), projectUids(st.selectedSharedProjects),
                                    login().value_or(QString()));
}

QList<TaskElement> CalendarCubit::shown(const QList<TaskElement> &base, bool showAll) const {
    // The base keeps the repeating tasks after the others; when none is hidden the shown list is
    // the base itself, shared rather than copied.
    bool partitioned = true, hidden = false, repeating = false;
    // One pass finds out both things. A one-off task met after a repeating one breaks the
    // partition: once, repeating, once needs the filter. A repeating task counts as hidden when
    // the switch is off and it has a termBeginRepeat.
    for (const TaskElement &t : base) {
        if (t.isRepeated) {
            repeating = true;
            hidden = hidden || (!showAll && t.termBeginRepeat.has_value());
        } else if (repeating) {
            partitioned = false;
        }
    }
    if (partitioned && !hidden) return base;
    return TaskFilterHelper<TaskElement>(base, showAll).filteredTasks();
}

namespace calendar_cubit_impl {
// The repeating tasks after the others, each group in its order (the order the shown list has).
void partitionRepeating(QList<TaskElement> &base) {
    const auto once = [](const TaskElement &t) { return !t.isRepeated; };
    // The test runs on const iterators, which do not detach the list. Going straight to begin()
    // would copy every row of a list still shared with the state, even when its order is already
    // right.
    if (std::is_partitioned(base.cbegin(), base.cend(), once)) return;
    std::stable_partition(base.begin(), base.end(), once);
}

// Lists the holder lets go of are freed on a pool thread: thousands of tasks take long enough
// to free to be felt on the main loop.
void releaseLists(QList<TaskElement> a, QList<TaskElement> b = {}, QList<TaskElement> c = {}) {
    // The three fields serve merely as carriers for whatever lists come in. A list that is still
    // shared elsewhere just loses a reference here; its rows are freed with the last holder.
    TaskListResult dead;
    dead.flat = std::move(a);
    dead.mine = std::move(b);
    dead.others = std::move(c);
    if (!dead.isEmpty()) releaseTaskListOffThread(std::move(dead));
}
} // namespace calendar_cubit_impl

// While no base is held the shown tasks stand in for it, so the in-place updates have something to
// work on.
QList<TaskElement> CalendarCubit::baseTasks() const { return _baseTasks.isEmpty() ? state().tasks : _baseTasks; }

// The one way in which in-place changes reach the state: it replaces the base, derives the shown
// list under the current switch and emits. The base goes in partitioned, so that shown() can hand
// it out shared.
void CalendarCubit::rebuildFromBase(QList<TaskElement> base) {
    if (closing()) return;
    partitionRepeating(base);
    QList<TaskElement> oldBase = std::exchange(_baseTasks, std::move(base));
    _baseShowAll = state().showAllRepeatedTasks;
    CalendarState st = state();
    QList<TaskElement> oldShown = std::exchange(st.tasks, shown(_baseTasks, _baseShowAll));
    // A further reference to the new list. Should the emission not keep the list, its rows are
    // still freed through releaseLists and not on this thread.
    QList<TaskElement> next = st.tasks;
    emitState(std::move(st));
    // Released after the emission, because until then the state still holds the old shown list.
    releaseLists(std::move(oldBase), std::move(oldShown), std::move(next));
}

// Reads a period and makes it the new base. The newest call wins: a result whose sequence or view
// generation has been overtaken is dropped, and one whose data generation has moved is replaced by
// a full refresh, since it may have been read before the change.
QCoro::Task<> CalendarCubit::loadTasks(TaskArgument argument, int viewIndex, bool needRepeatTasks, bool useWorker) {
    if (closing()) co_return;
    auto alive = _alive;
    // From here on change notices lead to refreshes; before the first load there is nothing to
    // refresh and they are passed over.
    _loadStarted = true;
    const int sequence = ++_loadSequence;
    const int view = _viewGeneration;
    const int data = _dataGeneration;
    const std::optional<QString> user = login();
    // Without a user no request goes out, but the loading mark of the ten-year view must still
    // come down.
    if (!user) {
        if (viewIndex == 4) {
            CalendarState st = state();
            st.isTenYearTasksLoading = false;
            emitState(std::move(st));
        }
        co_return;
    }
    ++_activeLoads;
    // The load counts as running until the service has answered.
    bool counted = true;
    // Called on the answer and again in the catch block. The flag makes the second call do
    // nothing, so an exception thrown after the answer does not lower the count twice.
    const auto answered = [&] {
        if (counted) --_activeLoads;
        counted = false;
    };
    try {
        const CalendarState &st = state();
        LoadTasksRequest request;
        request.needRepeatTasks = needRepeatTasks;
        request.useWorker = useWorker;
        request.argument =
                argument.copyWith(personEmails(st.selectedProjectEmployees), projectUids(st.selectedSharedProjects));
        request.login = *user;
        auto job = _s.tasks.loadTasks(std::move(request));
        TaskListResult result = co_await std::move(job);
        // Nothing of the cubit may be touched before this check. The load is counted as answered
        // right after it, ahead of the early returns, or _activeLoads would stay raised and later
        // notices would be forced into full refreshes.
        if (!*alive) co_return;
        answered();
        if (closing() || sequence != _loadSequence || view != _viewGeneration) co_return;
        if (data != _dataGeneration) {
            // Detached, not awaited: the refresh loop may itself be waiting for this load, and
            // requestFullRefresh returns when that loop has ended. Awaiting it here would leave
            // the two waiting for each other.
            auto refresh = requestFullRefresh(QStringLiteral("data_changed"));
            async::detach(std::move(refresh), QStringLiteral("Calendar refresh"));
            co_return;
        }
        // The flat list is filtered where it lies: its tasks are neither copied nor freed here.
        QList<TaskElement> base = std::move(result.flat);
        result.flat = {};
        releaseLists(std::move(result.mine), std::move(result.others));
        const CalendarState &cur = state();
        // The scope, the user and the completed switch are taken from the state now and copied
        // into `pick`, so the worker needs nothing of the cubit. The filter may have changed since
        // the request went out, hence the second look at the state.
        const auto scope = TaskFilterHelper<TaskElement>({}, true).calendarScope(
                personEmails(cur.selectedProjectEmployees), projectUids(cur.selectedSharedProjects), *user);
        const bool hideCompleted = canShowHidesCompleted();
        // The dated tasks in scope, the repeating ones last.
        auto pick = [scope, hideCompleted, user](QList<TaskElement> tasks) {
            // A task goes when one of its dates is missing, when it is completed and completed
            // ones are hidden, or when the chosen projects and employees do not cover it.
            tasks.removeIf([&](const TaskElement &t) {
                const auto [b, e] = CalendarUtils::getTaskActualDate(t, user);
                const bool dated = b.date().year() != 1900 && e.date().year() != 9000;
                return !dated || (hideCompleted && t.isCompleted) || !scope.keeps(t);
            });
            partitionRepeating(tasks);
            return tasks;
        };
        // Short lists are picked right here; the detour over a worker would add another await and
        // with it another chance of being overtaken.
        if (base.size() < kPickOffLoopAt) {
            base = pick(std::move(base));
        } else {
            // Thousands of tasks are picked on a worker; what changed meanwhile is checked again.
            auto picking =
                    async::onWorkerThread([pick, tasks = std::move(base)]() mutable { return pick(std::move(tasks)); });
            base = co_await std::move(picking);
            if (!*alive) co_return;
            if (closing() || sequence != _loadSequence || view != _viewGeneration) {
                releaseLists(std::move(base));
                co_return;
            }
            if (data != _dataGeneration) {
                releaseLists(std::move(base));
                auto refresh = requestFullRefresh(QStringLiteral("data_changed"));
                async::detach(std::move(refresh), QStringLiteral("Calendar refresh"));
                co_return;
            }
        }
        // The base is swapped without a suspension between the last check and the emission, so the
        // base, the shown list and the view index in the state belong to one load.
        QList<TaskElement> oldBase = std::exchange(_baseTasks, std::move(base));
        _baseShowAll = state().showAllRepeatedTasks;
        _baseReady = true;
        CalendarState next = state();
        QList<TaskElement> oldShown = std::exchange(next.tasks, shown(_baseTasks, _baseShowAll));
        QList<TaskElement> fresh = next.tasks;
        // Tells the views for which period the tasks were read, which can differ from the selected
        // index until the next load ends.
        next.tasksQueryIndex = viewIndex;
        next.isTenYearTasksLoading = false;
        emitState(std::move(next));
        releaseLists(std::move(oldBase), std::move(oldShown), std::move(fresh));
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        answered();
        logger().error(QStringLiteral("CalendarCubit load tasks error"), QString::fromUtf8(e.what()));
        // A failure keeps the old tasks. Just the newest load takes the loading mark down; an
        // overtaken one leaves that to its successor.
        if (!closing() && sequence == _loadSequence && viewIndex == 4) {
            CalendarState st = state();
            st.isTenYearTasksLoading = false;
            emitState(std::move(st));
        }
    }
}

// Collects the uids of a change and makes sure the refresh loop runs. A packet without uids and
// without changed entities does nothing.
QCoro::Task<> CalendarCubit::handleSyncDataChanged(QStringList changed, QStringList deleted, bool entitiesChanged) {
    if (closing()) co_return;
    if (changed.isEmpty() && deleted.isEmpty() && !entitiesChanged) co_return;
    // Raised ahead of the check for a first load, so that a load under way learns that its data
    // may be old.
    ++_dataGeneration;
    if (!_loadStarted) co_return;
    if (changed.size() > kMaxDeltaChanges) {
        // Past the in-place limit the period is read again whole: the uids are counted, not kept
        // (a sort's sync names thousands of them).
        _largePacketUids += changed.size() + deleted.size();
    } else {
        // The key is the upper-case uid and the value holds the deleted mark with the uid as it
        // came. Deletions go in last, so a uid named in both lists ends up as deleted.
        for (const QString &u : changed) _pendingChanges.insert(u.toUpper(), {false, u});
        for (const QString &u : deleted) _pendingChanges.insert(u.toUpper(), {true, u});
    }
    // Rows cannot be spliced into a base that is not there yet or is about to be replaced, so the
    // period is read whole. The same goes for a change of projects, users, tags or markers, which
    // can touch rows the packet does not name.
    if (!_baseReady || _activeLoads > 0) _fullRefreshReason = QStringLiteral("initial_load");
    else if (entitiesChanged) _fullRefreshReason = QStringLiteral("entities");
    if (!_refreshRunning && _shownCheck && !_shownCheck()) {
        // Out of sight: kept for the refresh when shown. Many small notices heard meanwhile read
        // the period again then, as one large notice would.
        _behind = true;
        if (_pendingChanges.size() > kMaxDeltaChanges) {
            _largePacketUids += _pendingChanges.size();
            _pendingChanges.clear();
        }
        co_return;
    }
    auto run = startEventRefresh();
    co_await std::move(run);
}

void CalendarCubit::shownAgain() {
    // The mark is taken down whatever follows, so one return into view starts at most one refresh.
    if (!std::exchange(_behind, false) || closing()) return;
    // A refresh started for another reason may have dealt with the kept changes already; then
    // nothing is left to do.
    if (!_fullRefreshReason && !hasPendingChanges()) return;
    auto run = startEventRefresh();
    async::detach(std::move(run), QStringLiteral("Calendar refresh"));
}

QCoro::Task<> CalendarCubit::requestFullRefresh(QString reason) {
    if (closing() || !_loadStarted) co_return;
    // A later reason replaces an earlier one. Its presence forces the full read, and its text goes
    // to the log.
    _fullRefreshReason = reason;
    auto run = startEventRefresh();
    co_await std::move(run);
}

// For changes made in this application. Raising the data generation outdates reads under way; a
// full refresh is asked for when a refresh or a load is running, since its result could overwrite
// the caller's in-place change. Otherwise that change is enough.
void CalendarCubit::localDataChanged() {
    ++_dataGeneration;
    if (_refreshRunning || _activeLoads > 0) {
        auto run = requestFullRefresh(QStringLiteral("local_change"));
        async::detach(std::move(run), QStringLiteral("Calendar refresh"));
    }
}

// At most one refresh loop runs at a time. Later callers join it and resume when refreshFinished
// is emitted, so a caller returns after its own change was handled by the loop.
QCoro::Task<> CalendarCubit::startEventRefresh() {
    auto alive = _alive;
    if (!_refreshRunning) {
        _refreshRunning = true;
        auto loop = drainEventRefresh();
        async::detach(std::move(loop), QStringLiteral("Calendar refresh"));
    }
    // The loop finishes on a later turn at the earliest; whoever joined waits for its end.
    if (*alive && _refreshRunning) {
        auto finished = async::nextSignal(this, &CalendarCubit::refreshFinished);
        co_await std::move(finished);
    }
}

QCoro::Task<> CalendarCubit::drainEventRefresh() {
    auto alive = _alive;
    // Give every notice of this turn of the loop the chance to join the first pass.
    co_await async::yieldToLoop();
    bool first = true;
    while (*alive && !closing() && (_fullRefreshReason || hasPendingChanges())) {
        // The queue is taken whole before the first await of the pass. Changes that arrive during
        // the pass gather in a fresh queue and keep the loop going for another round.
        const auto batch = std::exchange(_pendingChanges, {});
        const qsizetype counted = std::exchange(_largePacketUids, 0);
        std::optional<QString> reason = _fullRefreshReason;
        _fullRefreshReason.reset();
        if (!reason) {
            // Deletions do not count towards the limit, because they need no rows read. Packets
            // that were counted instead of kept have lost their uids, so any such count forces a
            // full read.
            int notDeleted = 0;
            for (const auto &v : batch) notDeleted += v.first ? 0 : 1;
            if (counted > 0 || notDeleted > kMaxDeltaChanges) reason = QStringLiteral("large_packet");
        }
        logger().debug(QStringLiteral("Calendar refresh %1 mode=%2 count=%3 reason=%4")
                               .arg(first ? QStringLiteral("start") : QStringLiteral("rerun"),
                                    reason ? QStringLiteral("full") : QStringLiteral("delta"))
                               .arg(batch.size() + counted)
                               .arg(reason.value_or(QStringLiteral("packet"))));
        first = false;
        try {
            if (reason) {
                // Covers the batch as well: the period is read after the changes were announced,
                // so the uids taken above need no further work.
                auto load = loadTasksByIndex();
                co_await std::move(load);
                if (!*alive) co_return;
            } else {
                auto delta = applySyncDelta(batch);
                co_await std::move(delta);
            }
        } catch (const std::exception &e) {
            if (!*alive) co_return;
            logger().error(
                    QStringLiteral("CalendarCubit event refresh error type=%1").arg(state::demangledName(typeid(e))),
                    QString::fromUtf8(e.what()));
            // Further changes waiting after a failure are covered by reading the whole period.
            // With none waiting the loop condition fails and the loop ends, so a failing store is
            // not asked over and over.
            if (hasPendingChanges()) _fullRefreshReason = QStringLiteral("read_error");
        }
    }
    if (!*alive) co_return;
    // Cleared before the signal, so that somebody who wakes up on it and asks again starts a new
    // loop instead of joining one that has ended.
    _refreshRunning = false;
    Q_EMIT refreshFinished();
}

// Tells whether a change can move a task to another place, into the period or out of it: its
// parent, order, people, project, status, repetition or dates. Other fields, such as the name,
// just alter the row, and copyWithSnapshots can splice that in. An order that is not a number
// counts as changed.
bool CalendarCubit::isStructuralChange(const TaskElement &a, const TaskElement &b) {
    const bool orderDiffers = std::isnan(a.orderNew) || std::isnan(b.orderNew) || a.orderNew != b.orderNew;
    return a.parentUid != b.parentUid || orderDiffers || a.customerEmail != b.customerEmail ||
            a.performerEmail != b.performerEmail || a.sharedEmails != b.sharedEmails || a.projectUid != b.projectUid ||
            a.status != b.status || a.canShow != b.canShow || a.isRepeated != b.isRepeated ||
            a.termBegin != b.termBegin || a.termEnd != b.termEnd || a.customerTermBegin != b.customerTermBegin ||
            a.customerTermEnd != b.customerTermEnd;
}

// Concerns the year and ten-year views alone. There a changed task that has a parent or is not in
// the base, or a uid that is the parent of a base entry, makes the in-place way unfit. A top-level
// task already in the base and without sub-tasks there passes.
bool CalendarCubit::needsNestedTasksReload(const QList<TaskElement> &base, const QList<TaskElement> &changed,
                                           const QSet<QString> &uids) const {
    if (!_baseReady || (state().selectedIndex != 3 && state().selectedIndex != 4)) return false;
    QSet<QString> baseUids;
    for (const auto &t : base) baseUids.insert(t.uid.toUpper());
    for (const auto &t : changed)
        if (!t.parentUid.isEmpty() || !baseUids.contains(t.uid.toUpper())) return true;
    for (const auto &t : base)
        if (uids.contains(t.parentUid.toUpper())) return true;
    return false;
}

namespace calendar_cubit_impl {
// A uid maps to a list, because the same uid may stand in several rows. The pointers lead into the
// rows of `list`, so they hold as long as that list is neither changed nor freed.
void indexTasks(const QList<TaskElement> &list, QHash<QString, QList<const TaskElement *>> &index) {
    for (const TaskElement &t : list) {
        index[t.uid.toUpper()] << &t;
        indexTasks(t.subElements, index);
    }
}

// Only the entries (at any depth) whose upper-case uid is one of `keys`: a packet names a few
// tasks, and an index of every entry of a long period costs the loop more than the packet.
void indexTasksOf(const QList<TaskElement> &list, const QSet<QString> &keys,
                  QHash<QString, QList<const TaskElement *>> &index) {
    for (const TaskElement &t : list) {
        if (QString key = t.uid.toUpper(); keys.contains(key)) index[key] << &t;
        indexTasksOf(t.subElements, keys, index);
    }
}

// Whether an entry (at any depth) is a sub-task of one of `parents` (upper-case uids).
bool anyChildOf(const QList<TaskElement> &list, const QSet<QString> &parents) {
    for (const TaskElement &t : list)
        if (parents.contains(t.parentUid.toUpper()) || anyChildOf(t.subElements, parents)) return true;
    return false;
}

// Copies a tree with the fresh rows spliced in; none when the tree cannot be copied.
std::optional<TaskElement> copyWithSnapshots(const TaskElement &t, const QHash<QString, TaskElement> &found,
                                             int depth) {
    // Bounds the recursion. A deeper tree gives none, and the caller then reads the period again.
    if (depth > 64) return std::nullopt;
    QList<TaskElement> subs;
    bool subChanged = false;
    for (const TaskElement &s : t.subElements) {
        auto c = copyWithSnapshots(s, found, depth + 1);
        if (!c) return std::nullopt;
        subChanged = subChanged || !(*c == s);
        subs << *c;
    }
    const auto s = found.constFind(t.uid.toUpper());
    const auto p = found.constFind(t.parentUid.toUpper());
    // A row with no fresh data, no changed sub-task and an up-to-date parent name is returned as
    // it was.
    if (s == found.cend() && !subChanged && (p == found.cend() || p->name == t.parentName)) return t;
    // The fresh row replaces the old one but keeps the uid as the base spells it and the sub-tasks
    // copied above, not those of the snapshot. A fresh parent also renames its children: when the
    // parent goes from "A" to "B", a child that the packet does not name gets "B" as its
    // parentName.
    TaskElement out = s != found.cend() ? *s : t;
    out.uid = t.uid;
    out.subElements = subs;
    out.parentName = p != found.cend() ? p->name : (s != found.cend() ? s->parentName : t.parentName);
    return out;
}
} // namespace calendar_cubit_impl

namespace {

// A batch overtaken by newer changes joins them (the newer entry of a uid wins), or it would be
// lost.
void joinPending(QMap<QString, std::pair<bool, QString>> &pending,
                 const QMap<QString, std::pair<bool, QString>> &batch) {
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        if (!pending.contains(it.key())) pending.insert(it.key(), it.value());
}

} // namespace

// Tries to bring a small packet into the base without reading the period. It ends in one of three
// ways: the new base goes out through rebuildFromBase, a reason is left behind so that the refresh
// loop reads the period in its next pass, or the batch is put back because newer changes came in.
// Overtaken by a load or another view, it just stops.
QCoro::Task<> CalendarCubit::applySyncDelta(QMap<QString, std::pair<bool, QString>> batch) {
    auto alive = _alive;
    const int sequence = _loadSequence, view = _viewGeneration, data = _dataGeneration;
    QSet<QString> deleted;
    QStringList changed;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        if (it->first) deleted.insert(it.key());
        else changed << it->second;
    }
    // Const: the list shares its rows with the state, and a loop over a mutable copy would copy
    // every row of the calendar for a change of one.
    const QList<TaskElement> base = baseTasks();
    // The entries the packet names; the whole index only for a change of structure below.
    QSet<QString> keys;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) keys << it.key().toUpper() << it->second.toUpper();
    // A long period holds thousands of entries, and every one is looked at: the walk runs on a
    // worker over the same rows (the list is shared, never changed, so the entries found stay
    // where they are while `base` holds them).
    auto indexing = async::onWorkerThread([base, keys] {
        QHash<QString, QList<const TaskElement *>> found;
        indexTasksOf(base, keys, found);
        return found;
    });
    const QHash<QString, QList<const TaskElement *>> index = co_await std::move(indexing);
    if (!*alive || closing() || sequence != _loadSequence || view != _viewGeneration) co_return;
    const bool showAll = state().showAllRepeatedTasks;
    // While repeats are shown, a packet that touches a repeating task is not spliced; one such
    // task can stand behind several rows. The snapshots are tested again below, for a task that
    // has become repeating with this change.
    if (showAll) {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            for (const TaskElement *t : index.value(it.key()))
                if (t->isRepeated) {
                    _fullRefreshReason = QStringLiteral("repeat");
                    co_return;
                }
    }
    const std::optional<QString> user = login();
    if (!user) co_return;
    // Rows are read for the changed uids; the deleted ones need none.
    auto read = _s.tasks.loadTaskSnapshots(changed, *user, std::nullopt, false);
    const QList<TaskElement> snapshots = co_await std::move(read);
    if (!*alive || closing() || sequence != _loadSequence || view != _viewGeneration) co_return;
    // The snapshots may be older than the newest change. The batch rejoins the queue, and the loop
    // takes both together.
    if (data != _dataGeneration) {
        joinPending(_pendingChanges, batch);
        co_return;
    }
    QSet<QString> batchKeys(batch.keyBegin(), batch.keyEnd());
    if (needsNestedTasksReload(base, snapshots, batchKeys)) {
        _fullRefreshReason = QStringLiteral("nested_tasks");
        co_return;
    }
    QHash<QString, TaskElement> found;
    for (const TaskElement &s : snapshots) {
        if (showAll && s.isRepeated) {
            _fullRefreshReason = QStringLiteral("repeat");
            co_return;
        }
        found.insert(s.uid.toUpper(), s);
    }
    // Uids reported as changed that are neither in the base nor readable. They matter when a base
    // entry names one of them as its parent: the entry's place is then uncertain and the period is
    // read again.
    QSet<QString> gone;
    for (const QString &u : changed)
        if (!index.contains(u.toUpper()) && !found.contains(u.toUpper())) gone.insert(u.toUpper());
    if (!gone.isEmpty() && anyChildOf(base, gone)) {
        _fullRefreshReason = QStringLiteral("missing_parent");
        co_return;
    }
    // The place of tasks is in question when something was deleted, when a base entry could not be
    // read back, when a read task is not in the base yet, or when a field named in
    // isStructuralChange differs. Then whole trees are reloaded; otherwise rows are swapped.
    bool structural = !deleted.isEmpty();
    for (const QString &u : changed) {
        const QString key = u.toUpper();
        if (index.contains(key) && !found.contains(key)) structural = true;
    }
    for (auto it = found.cbegin(); !structural && it != found.cend(); ++it) {
        const auto entries = index.value(it.key());
        if (entries.isEmpty()) structural = true;
        for (const TaskElement *old : entries)
            if (isStructuralChange(*old, it.value())) structural = true;
    }
    if (structural) {
        // loadSyncTrees reads one tree after the other and asks this around each read, so an
        // overtaken splice stops early. The flag is tested first, since the rest belongs to the
        // cubit.
        const auto isCurrent = [this, alive, sequence, view, data] {
            return *alive && !closing() && sequence == _loadSequence && view == _viewGeneration &&
                    data == _dataGeneration;
        };
        QHash<QString, QList<const TaskElement *>> whole;
        indexTasks(base, whole);
        // The base, the indexes and the batch go in by reference. They stay valid because this
        // coroutine's frame holds them and waits for the result.
        auto trees = loadSyncTrees(base, whole, found, batch, *user, isCurrent);
        std::optional<QList<TaskElement>> spliced = co_await std::move(trees);
        if (!*alive || closing() || sequence != _loadSequence || view != _viewGeneration) co_return;
        if (data != _dataGeneration) {
            // Newer changes came in while the trees were read: this batch joins them, or it
            // would be lost.
            joinPending(_pendingChanges, batch);
            co_return;
        }
        if (!spliced) _fullRefreshReason = QStringLiteral("structure");
        else rebuildFromBase(std::move(*spliced));
        co_return;
    }
    // The copy of the period with the fresh rows in takes every entry of it (thousands, each a
    // record of tens of texts): made on a worker from the shared rows, in the order the shown
    // list keeps.
    auto copying = async::onWorkerThread([base, found]() -> std::optional<QList<TaskElement>> {
        QList<TaskElement> copied;
        copied.reserve(base.size());
        for (const TaskElement &t : base) {
            auto c = copyWithSnapshots(t, found, 0);
            if (!c) return std::nullopt;
            copied << std::move(*c);
        }
        partitionRepeating(copied);
        return copied;
    });
    std::optional<QList<TaskElement>> copied = co_await std::move(copying);
    if (!*alive || closing() || sequence != _loadSequence || view != _viewGeneration) co_return;
    if (data != _dataGeneration) {
        // Newer changes came in meanwhile: this batch joins them, or it would be lost.
        joinPending(_pendingChanges, batch);
        co_return;
    }
    // A tree too deep to copy leaves the base as it is and hands over to a full read.
    if (!copied) {
        _fullRefreshReason = QStringLiteral("incomplete_tree");
        co_return;
    }
    rebuildFromBase(std::move(*copied));
    logger().debug(QStringLiteral("Calendar snapshots applied changed=%1 found=%2 trees=0")
                           .arg(changed.size())
                           .arg(found.size()));
}

// Decides whether a freshly read task belongs in the day or week on screen; loadSyncTrees returns
// before using it for the other views. The task must have both dates, fit the project and employee
// filter, not be hidden as completed and meet the range.
bool CalendarCubit::isSyncCalendarRoot(const TaskElement &task) const {
    if (!hasRealDates(task)) return false;
    if (filterScope({task}).isEmpty()) return false;
    if (canShowHidesCompleted() && (!task.canShow || task.isCompleted)) return false;
    const CalendarState &st = state();
    Range r;
    if (st.selectedIndex == 0) r = {startOfDay(st.selectedDateOfDay), startOfDay(st.selectedDateOfDay)};
    else r = shownWeek(st.selectedDateOfWeek);
    r.first = startOfDay(r.first);
    // Stretches the last day to its final millisecond: midnight plus 86399999 ms is 23:59:59.999.
    // A day view thus gets a range of one whole day.
    r.second = startOfDay(r.second).addMSecs(86399999);
    return taskInRange(task, login(), r);
}

namespace calendar_cubit_impl {

// The trees of a flat base: an entry's sub-tasks are the base entries whose parent it is. Every
// uid stands once (the caller checks), so a uid names one node.
struct BaseForest {
    // The entries whose parent is not in the base, in base order. The pointers lead into the base
    // list, which must outlive the forest.
    QList<const TaskElement *> roots;
    QHash<QString, QString> treeOf;         // uid -> root uid
    QHash<QString, QList<QString>> members; // root uid -> uids of its tree, depth-first
    // Has to be complete before walk() runs, which follows it downwards. The key is the parent's
    // upper-case uid.
    QHash<QString, QList<const TaskElement *>> childrenByParent;

    // False when a uid is met twice.
    bool walk(const TaskElement *t, const QString &root, int depth) {
        const QString key = t->uid.toUpper();
        // A uid met before means a duplicate or a loop. Either ends the walk, and the caller falls
        // back to reading the period.
        if (depth > 256 || treeOf.contains(key)) return false;
        treeOf.insert(key, root);
        members[root] << key;
        for (const TaskElement *c : childrenByParent.value(key))
            if (!walk(c, root, depth + 1)) return false;
        return true;
    }
};

// Appends the tasks that have dates (and, when completed ones are hidden, are not completed):
// first each task of the list, then the sub-tasks of each in turn. The tasks go in without
// their sub-trees, as a period load lists them.
template <class Keep>
void appendFlatTrees(QList<TaskElement> list, QList<TaskElement> &out, const Keep &keep) {
    QList<QList<TaskElement>> below;
    below.reserve(list.size());
    for (TaskElement &t : list) {
        // The sub-tasks are taken out before the task itself is moved, and they are visited even
        // when the task is not kept. A with sub-task a1 and B with b1 come out as A, B, a1, b1.
        below << std::exchange(t.subElements, {});
        if (keep(t)) out << std::move(t);
    }
    for (QList<TaskElement> &subs : below)
        if (!subs.isEmpty()) appendFlatTrees(std::move(subs), out, keep);
}

} // namespace calendar_cubit_impl

// Builds the new flat base for a change of structure by reloading the trees it touches and keeping
// the others. None means that this cannot be decided from what is at hand; applySyncDelta then
// reads the whole period. The many early returns all serve that: a doubtful case is given up
// rather than guessed.
QCoro::Task<std::optional<QList<TaskElement>>>
CalendarCubit::loadSyncTrees(const QList<TaskElement> &base, const QHash<QString, QList<const TaskElement *>> &index,
                             const QHash<QString, TaskElement> &found,
                             const QMap<QString, std::pair<bool, QString>> &batch, QString user,
                             std::function<bool()> isCurrent) {
    const auto alive = _alive;
    using Result = std::optional<QList<TaskElement>>;
    const int viewIndex = state().selectedIndex;
    if (viewIndex != 0 && viewIndex != 1) co_return Result{};
    // The walk below needs each uid to name exactly one row, and repeating tasks break that.
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        if (it->size() != 1 || it->first()->isRepeated) co_return Result{};
    // A period load lists every task on its own, without its sub-tree; an entry that carries one
    // is not spliced.
    for (const TaskElement &t : base)
        if (!t.subElements.isEmpty()) co_return Result{};

    // The old trees.
    BaseForest forest;
    for (const TaskElement &t : base) {
        // An entry is a child when its parent is in the base too. One that names itself or an
        // absent task as its parent becomes a root.
        const QString parent = t.parentUid.toUpper();
        if (!parent.isEmpty() && parent != t.uid.toUpper() && index.contains(parent))
            forest.childrenByParent[parent] << &t;
        else forest.roots << &t;
    }
    for (const TaskElement *r : std::as_const(forest.roots))
        if (!forest.walk(r, r->uid.toUpper(), 0)) co_return Result{};
    // Entries that form a loop among themselves have no root and are not reached by the walk. They
    // show up here as uids missing from treeOf.
    if (forest.treeOf.size() != index.size()) co_return Result{};
    QSet<QString> oldRoots;
    for (const TaskElement *r : std::as_const(forest.roots)) oldRoots.insert(r->uid.toUpper());

    // What is known of every task now.
    QHash<QString, const TaskElement *> known;
    for (auto it = index.cbegin(); it != index.cend(); ++it) known.insert(it.key(), it->first());
    for (auto it = found.cbegin(); it != found.cend(); ++it) known.insert(it.key(), &it.value());
    // Comes after the fresh rows were laid over the old ones: what was deleted, or reported as
    // changed but not read back, is no longer known, even if the base still has it.
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        if (it->first || !found.contains(it.key())) known.remove(it.key());

    QHash<QString, QString> rootCache;
    // The root a task belongs under now, walking up its parents; none when that is not sure.
    const auto newRoot = [&](const QString &u) -> std::optional<QString> {
        QString x = u;
        QList<QString> visited;
        std::optional<QString> root;
        while (true) {
            // An unknown task or a walk that returns to its own path gives no answer, which stops
            // the splice.
            if (!known.contains(x) || visited.contains(x)) return std::nullopt;
            if (const auto c = rootCache.constFind(x); c != rootCache.cend()) {
                root = *c;
                break;
            }
            visited << x;
            const TaskElement &kx = *known.value(x);
            const QString p = kx.parentUid.toUpper();
            // The uids are compared in upper case everywhere else, yet here the parent must also
            // match letter for letter; a different spelling counts as unsure.
            if (const auto kp = known.constFind(p); !p.isEmpty() && kp != known.cend() && (*kp)->uid != kx.parentUid)
                return std::nullopt;
            if (kx.parentUid.isEmpty()) {
                root = x;
                break;
            }
            if (!known.contains(p)) {
                // The parent is out of sight. The task still counts as a root if it was one
                // before, under the same parent, and the packet does not name that parent. A
                // sub-task whose parent lies outside the period stays in place this way.
                const auto old = index.constFind(x);
                if (oldRoots.contains(x) && old != index.cend() && old->first()->parentUid == kx.parentUid &&
                    !batch.contains(p)) {
                    root = x;
                    break;
                }
                return std::nullopt;
            }
            x = p;
        }
        // Every task on the path shares the root that was found, so later walks stop at the first
        // of them.
        for (const QString &v : visited) rootCache.insert(v, *root);
        return root;
    };

    QList<QString> newRoots;
    QSet<QString> affected;
    QList<QString> work;
    // Marks the old tree that holds the uid and queues it, once. A uid that the base does not know
    // has no old tree.
    const auto markAffected = [&](const QString &uid) {
        const auto t = forest.treeOf.constFind(uid);
        if (t == forest.treeOf.cend() || affected.contains(*t)) return;
        affected.insert(*t);
        work << *t;
    };
    const auto addRootOf = [&](const QString &uid) {
        const std::optional<QString> r = newRoot(uid);
        if (!r) return false;
        if (!newRoots.contains(*r)) newRoots << *r;
        markAffected(*r);
        return true;
    };
    // Take c moving from tree A to tree B: its old tree A is marked, then its new root B joins
    // newRoots and marks B's old tree. Both trees are reloaded, so c leaves one and appears in the
    // other.
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        markAffected(it.key());
        if (known.contains(it.key()) && !addRootOf(it.key())) co_return Result{};
    }
    QSet<QString> affectedUids;
    // Repeats until no further tree is drawn in. The members of a marked tree may now belong under
    // other roots, whose old trees must be reloaded as well, or a task could end up in two places
    // or in none.
    while (!work.isEmpty()) {
        const QString root = work.takeFirst();
        for (const QString &v : forest.members.value(root)) {
            affectedUids.insert(v);
            if (known.contains(v) && !addRootOf(v)) co_return Result{};
        }
    }

    QList<TaskElement> trees;
    // Untouched trees start as their bare roots; their sub-tasks are attached further down.
    for (const TaskElement *r : std::as_const(forest.roots))
        if (!affected.contains(r->uid.toUpper())) trees << *r;
    QSet<QString> loaded;
    for (const QString &r : std::as_const(newRoots)) {
        if (!isCurrent()) co_return Result{};
        // A root found by newRoot is in `known`, so the lookup has a task to point to. The read
        // gets the uid in its own spelling, not the upper-case key.
        auto read = _s.tasks.loadTaskTreeForRefresh(known.value(r)->uid, user, std::nullopt, false);
        TaskListResult tree = co_await std::move(read);
        if (!*alive) co_return {};
        if (!isCurrent()) co_return Result{};
        // The answer must be exactly one tree, and the next test wants it to be the one that was
        // asked for.
        if (tree.mine.size() + tree.others.size() != 1) co_return Result{};
        TaskElement root = tree.mine.isEmpty() ? tree.others.first() : tree.mine.first();
        if (root.uid.toUpper() != r) co_return Result{};
        bool outside = false;
        for (const TaskElement &t : tree.flat) {
            if (t.isRepeated) co_return Result{};
            outside = outside || !isSyncCalendarRoot(t);
        }
        // A single task that no longer fits the period is simply left out. A larger tree with one
        // part outside is not decided here, because its other parts may still belong in the view.
        if (outside) {
            if (tree.flat.size() == 1 && root.subElements.isEmpty()) continue; // it has left the view
            co_return Result{};
        }
        bool sound = true;
        const std::function<void(const TaskElement &)> visit = [&](const TaskElement &t) {
            const QString key = t.uid.toUpper();
            const auto old = forest.treeOf.constFind(key);
            // A task must not come twice: neither from two loaded trees nor from a loaded tree and
            // one that is kept from the base.
            if (loaded.contains(key) || (old != forest.treeOf.cend() && !affected.contains(*old))) sound = false;
            loaded.insert(key);
            for (const TaskElement &s : t.subElements)
                if (sound) visit(s);
        };
        visit(root);
        if (!sound) co_return Result{};
        trees << std::move(root);
    }
    // Orders the roots by orderNew, and equal orders keep their sequence. Sub-tasks are not sorted
    // here.
    std::stable_sort(trees.begin(), trees.end(),
                     [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; });

    // The kept trees take their sub-tasks from the base, the loaded ones bring theirs.
    QList<TaskElement> out;
    out.reserve(base.size());
    const bool hideCompleted = canShowHidesCompleted();
    const std::optional<QString> me = login();
    const auto keep = [&](const TaskElement &t) {
        const auto [b, e] = CalendarUtils::getTaskActualDate(t, me);
        return b.date().year() != 1900 && e.date().year() != 9000 && !(hideCompleted && t.isCompleted);
    };
    // Copies the base entries below a task back under it. The recursion ends because the walk
    // above has shown the base to be free of loops.
    const std::function<void(TaskElement &)> attachBaseChildren = [&](TaskElement &t) {
        for (const TaskElement *c : forest.childrenByParent.value(t.uid.toUpper())) {
            TaskElement child = *c;
            attachBaseChildren(child);
            t.subElements << std::move(child);
        }
    };
    // Applies to the kept trees alone. A loaded tree brings its own sub-tasks, and attaching the
    // old ones would double them.
    for (TaskElement &t : trees)
        if (forest.treeOf.contains(t.uid.toUpper()) && !loaded.contains(t.uid.toUpper())) attachBaseChildren(t);
    // Flattens the trees back to the form a period load gives, which the next splice requires:
    // rows without sub-tasks of their own.
    appendFlatTrees(std::move(trees), out, keep);
    logger().debug(QStringLiteral("Calendar trees applied old=%1 roots=%2 loaded=%3")
                           .arg(affected.size())
                           .arg(newRoots.size())
                           .arg(loaded.size()));
    co_return Result{std::move(out)};
}

// ---- change notices -----------------------------------------------------------------------

void CalendarCubit::onBusEvent(const std::shared_ptr<const AppEvent> &event) {
    // Maps each kind of notice to an action; the first matching type decides. The coroutines are
    // detached because the bus does not wait for them.
    if (closing() || !event) return;
    const AppEvent *e = event.get();
    const auto run = [](QCoro::Task<> t) { async::detach(std::move(t), QStringLiteral("CalendarCubit event")); };
    if (dynamic_cast<const CalendarWorkTimeChangedEvent *>(e)) {
        getWorkTime();
    } else if (dynamic_cast<const TaskListFocusedChangedAppEvent *>(e)) {
        getWorkTime();
        // The list may have changed unnoticed while it was out of focus, so reads under way are
        // outdated and the period is read again.
        ++_dataGeneration;
        run(requestFullRefresh(QStringLiteral("local_resume")));
    } else if (const auto *m = dynamic_cast<const MultipleTasksByUidUpdatedEvent *>(e)) {
        run(handleSyncDataChanged(m->changedUids, m->deletedUids, false));
    } else if (const auto *u = dynamic_cast<const EntityUpdatedEvent *>(e)) {
        if (!u->project && !u->tag && !u->marker) return;
        // A rename during a load asks for a full refresh after it, as any local change does: the
        // load may have read the tasks before the rename.
        localDataChanged();
        // A mutable copy: the loop detaches it from the list the state holds, so what the views
        // see stays unchanged until rebuildFromBase emits.
        QList<TaskElement> base = baseTasks();
        bool touched = false;
        for (TaskElement &t : base) {
            if (u->project && t.projectUid == u->project->uid) {
                t.projectName = u->project->name;
                touched = true;
            }
            if (u->tag)
                for (auto &tag : t.tags)
                    if (tag.tagUid == u->tag->uid) {
                        tag.tagColor = u->tag->color;
                        tag.tagName = u->tag->name;
                        touched = true;
                    }
            if (u->marker) {
                if (t.markerUid == u->marker->uid) {
                    t.colorName = u->marker->name;
                    t.foregroundColor = u->marker->foregroundColor;
                    t.backgroundColor = u->marker->backgroundColor;
                    touched = true;
                }
                // A task can carry the marker in two roles, as its own and as the user's. Both are
                // tested, since one marker may fill both.
                if (t.userMarkerUid == u->marker->uid) {
                    t.userColorName = u->marker->name;
                    t.userForegroundColor = u->marker->foregroundColor;
                    t.userBackgroundColor = u->marker->backgroundColor;
                    touched = true;
                }
            }
        }
        // Names and colours show up at once from the patched rows; the project and marker lists
        // are then read again.
        if (touched) rebuildFromBase(std::move(base));
        if (u->project) run(getSharedProjects());
        if (u->marker) run(getAllColorsInto());
    } else if (dynamic_cast<const CreateColorEvent *>(e)) {
        run(refreshMarkersAndTasks());
    } else if (const auto *p = dynamic_cast<const TasksUpdatedFromProjectRemovedEvent *>(e)) {
        QList<TaskElement> tasks;
        for (const auto &t : p->tasks)
            if (t) tasks << *t;
        run(getSharedProjects());
        run(updateTasksInState(tasks));
    } else if (const auto *d = dynamic_cast<const DeletedTaskUpdateEvent *>(e)) {
        run(removeTasksByUids(QSet<QString>(d->deletedUids.cbegin(), d->deletedUids.cend())));
    } else if (const auto *tp = dynamic_cast<const TaskPropertiesUpdatedEvent *>(e)) {
        // A notice that stems from a sync is left to onSyncData, which gets the changed uids
        // itself.
        if (tp->isFromSync || !tp->task) return;
        if (tp->attachmentsOnly) {
            // The base row is kept and just its file count and status are taken from the notice. A
            // task that is not in the base goes through the refresh instead, which finds out
            // whether it belongs there.
            for (const TaskElement &b : baseTasks())
                if (b.uid.toUpper() == tp->task->uid.toUpper()) {
                    logger().debug(QStringLiteral("[FIX] Calendar attachments repeated=%1 forecasts=%2")
                                           .arg(b.isRepeated ? QStringLiteral("true") : QStringLiteral("false"),
                                                state().showAllRepeatedTasks ? QStringLiteral("true")
                                                                             : QStringLiteral("false")));
                    TaskElement copy = b;
                    copy.countFiles = tp->task->countFiles;
                    copy.status = tp->task->status;
                    run(updateTasksInState({copy}));
                    return;
                }
            run(handleSyncDataChanged({tp->task->uid}, {}, false));
            return;
        }
        run(updateTasksInState({*tp->task}));
    } else if (dynamic_cast<const CanShowTaskUpdatedEvent *>(e)) {
        // A load under way was filtered with the old setting, so the raised generation makes its
        // result worthless.
        ++_viewGeneration;
        run(requestFullRefresh(QStringLiteral("completed_filter")));
    } else if (dynamic_cast<const ProjectPickerUpdatedEvent *>(e)) {
        run(getSharedProjects());
    } else if (const auto *s = dynamic_cast<const TaskStatusUpdatedAppEvent *>(e)) {
        run(handleSyncDataChanged({s->taskUid}, {}, false));
    }
}

QCoro::Task<> CalendarCubit::onSyncData(DataChangedEvent event) {
    auto alive = _alive;
    try {
        const bool main = event.contains(EntityType::mainData);
        // Main data brings the settings along, so the working hours, the filters and the repeats
        // switch are read again before the tasks are refreshed.
        if (main) {
            getWorkTime();
            if (closing()) co_return;
            applySettingsFromStorage();
        }
        if (event.contains(EntityType::projects) || event.contains(EntityType::users) || main) {
            auto p = getSharedProjects();
            co_await std::move(p);
            if (!*alive || closing()) co_return;
        }
        const bool entities = event.contains(EntityType::tags) || event.contains(EntityType::markers) ||
                event.contains(EntityType::projects) || event.contains(EntityType::users);
        // The call starts the task refresh and it goes on while the colours are read; it is
        // awaited after them.
        auto refresh = handleSyncDataChanged(event.taskUids, event.deletedTaskUids, entities);
        if (event.contains(EntityType::markers) || main) {
            auto colors = getAllColorsInto();
            co_await std::move(colors);
            if (!*alive) co_return;
        }
        co_await std::move(refresh);
        if (!*alive || closing()) co_return;
        // Applied a second time on purpose: the saved colours are matched against the marker list
        // in the state, which the colour read above may have replaced.
        if (main) applySettingsFromStorage();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("CalendarCubit sync refresh error"), QString::fromUtf8(e.what()));
    }
}

// ---- filters ------------------------------------------------------------------------------

QList<TaskElement> CalendarCubit::filteredTasksByColor() const { return filteredTasksByColorLater()(); }

std::function<QList<TaskElement>()> CalendarCubit::filteredTasksByColorLater() const {
    const CalendarState &st = state();
    QStringList markers;
    for (const auto &m : st.selectedMarkers) markers << m.uid;
    // Everything the filter needs is captured by value, so the returned function can run later
    // without the cubit. The task list is shared, not copied.
    return [helper = TaskFilterHelper<TaskElement>(st.tasks, st.showAllRepeatedTasks),
            emails = personEmails(st.selectedProjectEmployees), projects = projectUids(st.selectedSharedProjects),
            user = login().value_or(QString()),
            markers] { return helper.filterForCalendar(emails, projects, user, markers); };
}

// Gives an empty list without a user or a marker service; getAllColorsInto then keeps the markers
// it has.
QCoro::Task<QList<MarkerElement>> CalendarCubit::getAllColors() {
    const std::optional<QString> user = login();
    if (!user || !_s.markers) co_return {};
    auto job = _s.markers->getAllColorHexes(*user);
    const QList<MarkerModel> models = co_await std::move(job);
    QList<MarkerElement> out;
    for (const MarkerModel &m : models) {
        MarkerElement e;
        e.uid = m.uid;
        e.name = m.name;
        e.foregroundColor = m.textColor;
        e.backgroundColor = m.backColor;
        e.isUppercased = m.isUpperCase;
        e.order = int(m.orderInt);
        out << e;
    }
    co_return out;
}

QCoro::Task<> CalendarCubit::getAllColorsInto() {
    if (closing()) co_return;
    auto alive = _alive;
    // When several reads overlap, the one asked for last may write the state; the earlier answers
    // are dropped.
    const int request = ++_colorsRequest;
    if (!login()) co_return;
    try {
        logger().debug(QStringLiteral("Calendar colors refresh start"));
        auto job = getAllColors();
        QList<MarkerElement> all = co_await std::move(job);
        if (!*alive || closing() || request != _colorsRequest) co_return;
        // An empty answer does not wipe the known markers, and the saved selection can still be
        // resolved against them.
        if (all.isEmpty()) all = state().markers;
        const QList<MarkerElement> selected =
                markersFromUids(settingText(_s.settings, SettingsArgument::filterColors), all);
        if (lowerUidsText(selected) != lowerUidsText(state().selectedMarkers)) {
            ++_viewGeneration;
            // Started before the new selection is in the state, yet it sees it: the refresh loop
            // yields to the event loop before its first pass, and the emission below happens
            // without a suspension in between.
            auto refresh = requestFullRefresh(QStringLiteral("marker_filter"));
            async::detach(std::move(refresh), QStringLiteral("Calendar refresh"));
        }
        CalendarState st = state();
        st.markers = all;
        st.selectedMarkers = selected;
        emitState(std::move(st));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("CalendarCubit colors refresh error"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CalendarCubit::storeSetting(int argument, QString text, QString what) {
    // The choice stays in memory when the store fails; the failure is logged.
    try {
        // The repeats switch is an integer setting; the colours are text.
        const auto which = static_cast<SettingsArgument>(argument);
        SettingValue value = text;
        if (which == SettingsArgument::showRepeats) value = qint64(text.toLongLong());
        auto write = _s.settings.updateParameter(which, value);
        co_await std::move(write);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Calendar setting %1 not stored").arg(what), QString::fromUtf8(e.what()));
    }
}

// The uids must come in lower case, as the name says; they are compared with lowered marker uids.
// Unknown ones fall away, and the selection takes the order of the marker list, so an unchanged
// choice gives the same text and leaves the view generation alone.
QCoro::Task<> CalendarCubit::selectMarker(QStringList lowerCaseUids) {
    if (closing()) co_return;
    auto alive = _alive;
    const QSet<QString> wanted(lowerCaseUids.cbegin(), lowerCaseUids.cend());
    QList<MarkerElement> selected;
    for (const auto &m : state().markers)
        if (wanted.contains(m.uid.toLower())) selected << m;
    const QString text = lowerUidsText(selected);
    if (text != lowerUidsText(state().selectedMarkers)) ++_viewGeneration;
    CalendarState st = state();
    st.selectedMarkers = selected;
    emitState(std::move(st));
    // The load starts now, from the state emitted above, and does not wait for the setting to be
    // stored.
    auto load = loadTasksByIndex();
    async::detach(std::move(load), QStringLiteral("Calendar load"));
    auto store = storeSetting(int(SettingsArgument::filterColors), text, QStringLiteral("filterColors"));
    co_await std::move(store);
    Q_UNUSED(alive);
}

QCoro::Task<> CalendarCubit::removeMarker(QString uid) {
    if (closing()) co_return;
    QStringList keep;
    for (const auto &m : state().selectedMarkers)
        if (m.uid.toLower() != uid.toLower()) keep << m.uid.toLower();
    auto select = selectMarker(keep);
    co_await std::move(select);
}

QCoro::Task<> CalendarCubit::refreshMarkersAndTasks() {
    auto alive = _alive;
    auto colors = getAllColorsInto();
    co_await std::move(colors);
    if (!*alive || closing()) co_return;
    auto projects = getSharedProjects();
    co_await std::move(projects);
    if (!*alive || closing()) co_return;
    // Set by hand so that the refresh runs even when no period was loaded before;
    // requestFullRefresh would return at once otherwise.
    _loadStarted = true;
    auto refresh = requestFullRefresh(QStringLiteral("markers"));
    co_await std::move(refresh);
}

QCoro::Task<> CalendarCubit::getSharedProjects() {
    auto alive = _alive;
    const int request = ++_projectsRequest;
    const std::optional<QString> user = login();
    if (!user || !_s.projects) co_return;
    try {
        auto job = _s.projects->loadAllProjects();
        const QList<ProjectElement> projects = co_await std::move(job);
        // Besides a newer request, a change of user during the read discards the answer: the
        // projects belong to the user who asked.
        if (!*alive || closing() || request != _projectsRequest || login() != user) co_return;
        refreshSharedProjectFilter(projects);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("CalendarCubit projects refresh error"), QString::fromUtf8(e.what()));
    }
}

// The members of several projects, each address once; the first entry met wins. With x and y in
// one project and y and z in the next, the result is x, y, z. Members without an address are
// skipped.
QList<Persons> CalendarCubit::employeesForProjects(const QList<ProjectElement> &projects) {
    QList<Persons> out;
    QSet<QString> seen;
    for (const auto &p : projects)
        for (const auto &u : p.users) {
            const QString key = u.email.trimmed().toLower();
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            out << u;
        }
    return out;
}

// Resolves the saved filter against the projects that are still shared. With p1 and p2 saved and
// p1 left, p1 is selected, and the employees are picked from p1's members alone. The saved filter
// itself is not rewritten.
void CalendarCubit::refreshSharedProjectFilter(const QList<ProjectElement> &projects) {
    const std::optional<QString> user = login();
    if (closing() || !user) return;
    QList<ProjectElement> available;
    QSet<QString> seen;
    walkProjects(projects, user->trimmed().toLower(), seen, available);
    const CalendarProjectFilter saved = _s.settings.getCalendarProjectFilter(*user);
    const QSet<QString> wantedProjects = lowerSet(saved.projects);
    const QSet<QString> wantedEmails = lowerSet(saved.employees);
    QList<ProjectElement> selected;
    for (const auto &p : available)
        if (wantedProjects.contains(p.uid.toLower())) selected << p;
    QList<Persons> members;
    for (const auto &m : employeesForProjects(selected))
        if (wantedEmails.contains(m.email.trimmed().toLower())) members << m;
    const CalendarState &cur = state();
    // Compared as sets, so a mere change of order neither outdates a load nor starts a refresh.
    const bool changed = lowerSet(projectUids(selected)) != lowerSet(projectUids(cur.selectedSharedProjects)) ||
            lowerSet(personEmails(members)) != lowerSet(personEmails(cur.selectedProjectEmployees));
    if (changed) ++_viewGeneration;
    CalendarState st = cur;
    st.sharedProjects = available;
    st.selectedSharedProjects = selected;
    st.selectedProjectEmployees = members;
    emitState(std::move(st));
    logger().debug(QStringLiteral("Calendar project filter refreshed: available=%1, selected=%2, employees=%3")
                           .arg(available.size())
                           .arg(selected.size())
                           .arg(members.size()));
    if (changed && _loadStarted) {
        auto refresh = requestFullRefresh(QStringLiteral("project_filter"));
        async::detach(std::move(refresh), QStringLiteral("Calendar refresh"));
    }
}

// Stores the filter first and shows it afterwards. False means that it was not applied: no user, a
// failed write, a newer request or a cubit that is closing. True comes after the period was read
// again, if that was needed.
QCoro::Task<bool> CalendarCubit::applySharedProjectFilter(QStringList emails, QStringList wantedUids) {
    const std::optional<QString> user = login();
    if (closing() || !user) co_return false;
    auto alive = _alive;
    const int request = ++_projectFilterRequest;
    // Run before the write, so that just known projects and their members are stored, and once
    // more after it, because the shared projects may have changed while the write ran.
    auto resolve = [this](const QSet<QString> &uids, const QSet<QString> &mails) {
        std::pair<QList<ProjectElement>, QList<Persons>> out;
        for (const auto &p : state().sharedProjects)
            if (uids.contains(p.uid.toLower())) out.first << p;
        for (const auto &m : employeesForProjects(out.first))
            if (mails.contains(m.email.trimmed().toLower())) out.second << m;
        return out;
    };
    auto [projects, members] = resolve(lowerSet(wantedUids), lowerSet(emails));
    // The bindings are named in the captures: clang 14 cannot capture a structured binding.
    const QStringList uids = [&found = projects] {
        QStringList l;
        for (const auto &p : found) l << p.uid.toLower();
        return l;
    }();
    const QStringList mails = [&found = members] {
        QStringList l;
        for (const auto &m : found) l << m.email.trimmed().toLower();
        return l;
    }();
    try {
        auto job = _s.settings.setCalendarProjectFilter(*user, uids, mails);
        const bool stored = co_await std::move(job);
        if (!stored || !*alive || closing() || request != _projectFilterRequest || login() != user) co_return false;
    } catch (const std::exception &e) {
        if (!*alive) co_return {};
        logger().error(QStringLiteral("Calendar project filter save failed"), QString::fromUtf8(e.what()));
        co_return false;
    }
    auto [selected, employees] = resolve(lowerSet(uids), lowerSet(mails));
    const CalendarState &cur = state();
    const bool changed = lowerSet(projectUids(selected)) != lowerSet(projectUids(cur.selectedSharedProjects)) ||
            lowerSet(personEmails(employees)) != lowerSet(personEmails(cur.selectedProjectEmployees));
    if (changed) ++_viewGeneration;
    CalendarState st = cur;
    st.selectedSharedProjects = selected;
    st.selectedProjectEmployees = employees;
    emitState(std::move(st));
    logger().debug(QStringLiteral("Calendar project filter applied: projects=%1, employees=%2")
                           .arg(selected.size())
                           .arg(employees.size()));
    if (changed && _loadStarted) {
        auto load = loadTasksByIndex();
        co_await std::move(load);
    }
    co_return true;
}

QCoro::Task<> CalendarCubit::applyShowCompleted(bool show) {
    auto alive = _alive;
    try {
        // The stored value is inverted: showing completed tasks is 0, hiding them is 1.
        auto job = _s.settings.setCanShow(show ? 0 : 1);
        const bool stored = co_await std::move(job);
        if (!stored) {
            logger().error(QStringLiteral("Calendar completed filter not stored"));
            co_return;
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Calendar completed filter not stored"), QString::fromUtf8(e.what()));
        co_return;
    }
    // The cubit does not refresh itself directly; it hears this event through its own bus
    // subscription, like the other listeners. It is sent after the write, since the refresh reads
    // the setting back.
    if (*alive && !closing()) TasksEventBus::instance().fire<CanShowTaskUpdatedEvent>();
}

// Derives the shown list from the base at once, without reading anything. A load that ran under
// the old switch is outdated when the switch really changes.
QCoro::Task<> CalendarCubit::applyShowAllRepeatedTasks(bool show) {
    if (closing()) co_return;
    if (show != state().showAllRepeatedTasks) ++_viewGeneration;
    _baseShowAll = show;
    CalendarState st = state();
    st.showAllRepeatedTasks = show;
    st.tasks = shown(baseTasks(), show);
    emitState(std::move(st));
    auto store = storeSetting(int(SettingsArgument::showRepeats), show ? QStringLiteral("0") : QStringLiteral("1"),
                              QStringLiteral("showRepeats"));
    co_await std::move(store);
}

void CalendarCubit::applySettingsFromStorage() {
    const bool show = settingInt(_s.settings, SettingsArgument::showRepeats, 0) == 0;
    const QList<MarkerElement> selected =
            markersFromUids(settingText(_s.settings, SettingsArgument::filterColors), state().markers);
    // Called twice in one sync, so an unchanged choice has to return here without an emission or a
    // refresh.
    if (lowerUidsText(selected) == lowerUidsText(state().selectedMarkers) && show == state().showAllRepeatedTasks)
        return;
    ++_viewGeneration;
    _baseShowAll = show;
    CalendarState st = state();
    st.showAllRepeatedTasks = show;
    st.selectedMarkers = selected;
    st.tasks = shown(baseTasks(), show);
    emitState(std::move(st));
    auto refresh = requestFullRefresh(QStringLiteral("settings"));
    async::detach(std::move(refresh), QStringLiteral("Calendar refresh"));
}

// Takes over the filters, marker and project lists of another calendar state; the selected dates
// and the view index stay as they are.
QCoro::Task<> CalendarCubit::applyViewPreferences(CalendarState other) {
    if (closing()) co_return;
    const CalendarState &cur = state();
    const bool changed = lowerSet(QStringList(lowerUidsText(other.selectedMarkers).split(QLatin1Char(',')))) !=
                    lowerSet(QStringList(lowerUidsText(cur.selectedMarkers).split(QLatin1Char(',')))) ||
            lowerSet(projectUids(other.selectedSharedProjects)) != lowerSet(projectUids(cur.selectedSharedProjects)) ||
            lowerSet(personEmails(other.selectedProjectEmployees)) !=
                    lowerSet(personEmails(cur.selectedProjectEmployees)) ||
            other.showAllRepeatedTasks != cur.showAllRepeatedTasks;
    if (changed) ++_viewGeneration;
    _baseShowAll = other.showAllRepeatedTasks;
    CalendarState st = cur;
    st.showAllRepeatedTasks = other.showAllRepeatedTasks;
    st.markers = other.markers;
    st.selectedMarkers = other.selectedMarkers;
    st.sharedProjects = other.sharedProjects;
    st.selectedSharedProjects = other.selectedSharedProjects;
    st.selectedProjectEmployees = other.selectedProjectEmployees;
    // Both lists are emptied together. Were just the base cleared, baseTasks() would fall back to
    // the shown tasks of the old filter.
    if (changed) {
        st.tasks.clear();
        _baseTasks.clear();
    }
    emitState(std::move(st));
    if (changed && _loadStarted) {
        auto load = loadTasksByIndex();
        co_await std::move(load);
    }
}

// ---- in-place updates ---------------------------------------------------------------------

bool CalendarCubit::isTaskInCurrentPeriod(const TaskElement &t) const {
    const CalendarState &st = state();
    const std::optional<QString> user = login();
    const auto [b, e] = CalendarUtils::getTaskActualDate(t, user);
    const auto inRange = [&](const Range &r) { return taskInRange(t, user, r); };
    switch (st.selectedIndex) {
    case 0: return CalendarUtils::isTaskRelevant(t, st.selectedDateOfDay, login());
    case 1: return inRange(shownWeek(st.selectedDateOfWeek));
    case 2: return inRange(monthGrid(st.selectedDateOfMonth)); // every day the page draws
    case 3:
        // The year view takes tasks of about a day or more. The limit lies ten seconds under 24
        // hours, so 00:00:00 to 23:59:59 (86399000 ms) passes and 9:00 to 17:00 does not.
        if (wallMs(e) - wallMs(b) < 86390000) return false;
        return inRange(rollingYear(st.selectedDateOfYear));
    case 4:
        // The ten-year view takes spans of at least seven calendar days: the 1st to the 7th is a
        // difference of 6 and passes, the 1st to the 6th does not.
        if (b.date().daysTo(e.date()) < 6) return false;
        return inRange(decade(st.selectedDateOfTenYear));
    default: return true;
    }
}

// Puts locally changed tasks into the base without a read: one that still fits replaces its row or
// is added, one that no longer fits is removed. Nested tasks of the long periods and shown repeats
// go through a full refresh.
QCoro::Task<> CalendarCubit::updateTasksInState(QList<TaskElement> tasks) {
    if (closing() || tasks.isEmpty()) co_return;
    // Comes first, so that a load or refresh already running cannot overwrite this change with
    // older rows.
    localDataChanged();
    QList<TaskElement> base = baseTasks();
    const bool hideCompleted = canShowHidesCompleted();
    QSet<QString> uids;
    for (const auto &t : tasks) uids.insert(t.uid.toUpper());
    if (needsNestedTasksReload(base, tasks, uids)) {
        _loadStarted = true;
        auto r = requestFullRefresh(QStringLiteral("local_nested_tasks"));
        co_await std::move(r);
        co_return;
    }
    if (state().showAllRepeatedTasks) {
        bool repeat = false;
        for (const auto &t : tasks) repeat = repeat || t.isRepeated;
        // Looks at the old rows too: a task that has just stopped repeating may still have its
        // repeated rows on screen.
        for (const auto &t : state().tasks) repeat = repeat || (t.isRepeated && uids.contains(t.uid.toUpper()));
        if (repeat) {
            _loadStarted = true;
            auto r = requestFullRefresh(QStringLiteral("local_repeat"));
            co_await std::move(r);
            co_return;
        }
    }
    if (!login()) co_return;
    QSet<QString> inScope;
    for (const auto &t : filterScope(tasks)) inScope.insert(t.uid.toUpper());
    const auto removeAll = [&base](const QString &key) {
        base.removeIf([&key](const TaskElement &b) { return b.uid.toUpper() == key; });
    };
    for (const TaskElement &t : tasks) {
        const QString key = t.uid.toUpper();
        // Every row with the uid is removed when the task has lost a date, is completed and
        // hidden, has left the filter, or lies outside the period.
        if (!hasRealDates(t) || (hideCompleted && t.isCompleted) || !inScope.contains(key) ||
            !isTaskInCurrentPeriod(t)) {
            removeAll(key);
            continue;
        }
        auto it =
                std::find_if(base.begin(), base.end(), [&key](const TaskElement &b) { return b.uid.toUpper() == key; });
        if (it != base.end()) *it = t;
        else base << t;
    }
    const std::optional<QString> user = login();
    // Sorted by the actual begin, equal begins keeping their order. rebuildFromBase then moves the
    // repeating tasks to the end without mixing up either group.
    std::stable_sort(base.begin(), base.end(), [&user](const TaskElement &a, const TaskElement &b) {
        return wallMs(CalendarUtils::getTaskActualDate(a, user).first) <
                wallMs(CalendarUtils::getTaskActualDate(b, user).first);
    });
    rebuildFromBase(std::move(base));
}

QCoro::Task<> CalendarCubit::removeTasksByUids(QSet<QString> uids) {
    if (uids.isEmpty() || closing()) co_return;
    localDataChanged();
    QSet<QString> upper;
    for (const QString &u : uids) upper.insert(u.toUpper());
    QList<TaskElement> base = baseTasks();
    // With no changed tasks given, this asks in the long periods whether one of the removed tasks
    // has sub-tasks in the base; these could not simply stay behind.
    if (needsNestedTasksReload(base, {}, upper)) {
        auto r = requestFullRefresh(QStringLiteral("deleted_nested_tasks"));
        co_await std::move(r);
        co_return;
    }
    if (state().showAllRepeatedTasks)
        for (const auto &t : base)
            if (t.isRepeated && upper.contains(t.uid.toUpper())) {
                auto r = requestFullRefresh(QStringLiteral("deleted_repeat"));
                co_await std::move(r);
                co_return;
            }
    // Works when the base has several rows with one uid, and a uid that is not in it has no
    // effect.
    base.removeIf([&upper](const TaskElement &t) { return upper.contains(t.uid.toUpper()); });
    rebuildFromBase(std::move(base));
}

// ---- term changes -------------------------------------------------------------------------

QCoro::Task<bool> CalendarCubit::changeTerm(TaskElement task, QDateTime begin, QDateTime end) {
    // Returns whether the dates were stored. The period is not edited here, and a failed write is
    // logged and reported as false.
    auto alive = _alive;
    bool saved = false;
    try {
        auto job = _s.changes.changeTaskDates(begin, end, QSet<QString>{task.uid});
        saved = co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateTaskDate() [TaskListBloc]"),
                       QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!saved) co_return false;
    // Detached, so the caller has its answer without waiting for reminders and sync.
    if (*alive) async::detach(finishTermChange(), QStringLiteral("Calendar term follow-up"));
    co_return true;
}

QCoro::Task<> CalendarCubit::finishTermChange() {
    // The usage report, reminders that follow the new dates, then a small sync that sends the
    // change; a failing step is logged and the next one still runs. The services outlive every
    // holder.
    TaskNotificationPlanner *planner = _s.planner;
    // Both pointers are copied before the first await. This coroutine is detached and may outlive
    // the cubit, so from there on it uses its locals and no member.
    SyncService *sync = _s.sync;
    // Wraps a task so that its exception is logged here and does not reach the steps after it. The
    // lambda captures nothing; the task lives in the coroutine as its parameter.
    const auto step = [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Error with method updateTaskDate() [TaskListBloc]"),
                           QString::fromUtf8(e.what()));
        }
    };
    try {
        UsageEvents::instance().reportEventOnce(QStringLiteral("set_time"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateTaskDate() [TaskListBloc]"),
                       QString::fromUtf8(e.what()));
    }
    if (planner) {
        auto a = step(planner->scheduleTaskNotifications());
        co_await std::move(a);
        auto b = step(planner->scheduleDailyNotifications());
        co_await std::move(b);
    }
    if (sync) {
        auto c = step(sync->sync(SyncRequest{}));
        co_await std::move(c);
    }
}

// The length in seconds that a task takes when it is planned. None is given for a task of another
// customer, for an occurrence, for a task with one date missing and for dates in the wrong order.
// Without dates or for whole days it is an hour (3600); 9:00 to 10:30 gives 5400.
std::optional<qint64> CalendarCubit::plannerTaskDuration(const TaskElement &task) const {
    const std::optional<QString> user = login();
    if (!user || task.customerEmail != *user) return std::nullopt;
    if (task.isOccurrence()) return std::nullopt;
    const bool emptyBegin = task.termBegin == emptyTaskBegin();
    const bool emptyEnd = task.termEnd == emptyTaskEnd();
    if (emptyBegin && emptyEnd) return 3600;
    if (!emptyBegin && !emptyEnd && task.termEnd >= task.termBegin &&
        CalendarUtils::areDatesValid(task.termBegin, task.termEnd)) {
        if (isWholeDay(task.termBegin, task.termEnd)) return 3600;
        return task.termBegin.secsTo(task.termEnd);
    }
    return std::nullopt;
}

// ---- equality and text forms -------------------------------------------------------------

namespace calendar_cubit_impl {
// Compares position by position, so the same projects in another order count as different. The
// sub-projects are not looked at.
bool sameProjects(const QList<ProjectElement> &a, const QList<ProjectElement> &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ProjectElement &x = a[i], &y = b[i];
        if (x.uid != y.uid || x.name != y.name || x.emailCreator != y.emailCreator || x.emails != y.emails ||
            x.parentUid != y.parentUid || x.users != y.users || x.color != y.color ||
            x.sharedProject != y.sharedProject)
            return false;
    }
    return true;
}
} // namespace calendar_cubit_impl

// The tasks are compared last: the chain stops at the first difference, so the long list is walked
// when all the other fields agree.
bool CalendarState::operator==(const CalendarState &o) const {
    return selectedDateOfDay == o.selectedDateOfDay && selectedDateOfWeek == o.selectedDateOfWeek &&
            selectedDateOfMonth == o.selectedDateOfMonth && selectedDateOfYear == o.selectedDateOfYear &&
            selectedDateOfTenYear == o.selectedDateOfTenYear && oldSelectedDateOfMonth == o.oldSelectedDateOfMonth &&
            selectedIndex == o.selectedIndex && tasksQueryIndex == o.tasksQueryIndex && markers == o.markers &&
            selectedMarkers == o.selectedMarkers && sameProjects(sharedProjects, o.sharedProjects) &&
            sameProjects(selectedSharedProjects, o.selectedSharedProjects) &&
            selectedProjectEmployees == o.selectedProjectEmployees && showAllRepeatedTasks == o.showAllRepeatedTasks &&
            isTenYearTasksLoading == o.isTenYearTasksLoading && workDayStartMinutes == o.workDayStartMinutes &&
            workDayEndMinutes == o.workDayEndMinutes && tasks == o.tasks;
}

// Lists appear as their sizes, which keeps the text short for thousands of tasks. The first arg
// call fills %1 to %6 together and each later one fills the lowest number left, so the calls must
// stay in the order of the text.
QString CalendarState::toString() const {
    return QStringLiteral("CalendarState(selectedDateOfDay: %1, selectedDateOfWeek: %2, selectedDateOfMonth: %3, "
                          "selectedDateOfYear: %4, selectedDateOfTenYear: %5, oldSelectedDateOfMonth: %6, "
                          "selectedIndex: %7, tasks: %8, tasksQueryIndex: %9, markers: %10, selectedMarkers: %11, "
                          "sharedProjects: %12, selectedSharedProjects: %13, selectedProjectEmployees: %14, "
                          "showAllRepeatedTasks: %15, isTenYearTasksLoading: %16, workDayStartMinutes: %17, "
                          "workDayEndMinutes: %18)")
            .arg(selectedDateOfDay.toString(Qt::ISODate), selectedDateOfWeek.toString(Qt::ISODate),
                 selectedDateOfMonth.toString(Qt::ISODate), selectedDateOfYear.toString(Qt::ISODate),
                 selectedDateOfTenYear.toString(Qt::ISODate),
                 oldSelectedDateOfMonth ? oldSelectedDateOfMonth->toString(Qt::ISODate) : QStringLiteral("null"))
            .arg(selectedIndex)
            .arg(tasks.size())
            .arg(tasksQueryIndex)
            .arg(markers.size())
            .arg(selectedMarkers.size())
            .arg(sharedProjects.size())
            .arg(selectedSharedProjects.size())
            .arg(selectedProjectEmployees.size())
            .arg(showAllRepeatedTasks)
            .arg(isTenYearTasksLoading)
            .arg(workDayStartMinutes)
            .arg(workDayEndMinutes);
}

QString CalendarDayState::toString() const {
    return QStringLiteral("CalendarDayState(showFullRangeTasks: %1)").arg(showFullRangeTasks);
}

QString CalendarYearState::toString() const {
    return QStringLiteral("CalendarYearState(zoomLevel: %1, isAnimating: %2)").arg(zoomLevel).arg(isAnimating);
}

} // namespace vel
