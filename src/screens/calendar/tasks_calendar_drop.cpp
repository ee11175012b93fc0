/*
 * Lets a task dragged out of a list be dropped on a day of the strip, which moves its term to that
 * day. follow attaches the object to the scope's current drag channel, whose changes then drive
 * the highlight. The same accepts check serves the highlight and the drop, but drop also reads the
 * task again and checks the fresh copy before it writes.
 */
#include "screens/calendar/tasks_calendar_drop.h"

#include "core/async/async.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/task_list/task_list_state.h"
#include "screens/calendar/calendar_page.h"
#include "screens/task_list/task_status_change.h"
#include "screens/today/today_strip.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

namespace vel::calendar {

// Keeps the clock times and replaces the date, so a term over several days shrinks to one: Monday
// 10:00 to Wednesday 12:00 becomes 10:00 to 12:00. A task without a term gets the whole day in
// UTC.
std::optional<TimeRange> termOnDay(const TaskElement &task, const QDate &day) {
    if (task.termBegin == emptyTaskBegin() && task.termEnd == emptyTaskEnd())
        return TimeRange{QDateTime(day, QTime(0, 0), Qt::UTC), QDateTime(day, QTime(23, 59, 59), Qt::UTC)};
    const QDateTime begin(day, task.termBegin.time(), task.termBegin.timeSpec());
    const QDateTime end(day, task.termEnd.time(), task.termEnd.timeSpec());
    // A term past midnight doesn't fit in one day: 22:00 to 02:00 would end before it starts, so
    // there is no range.
    if (end < begin) return std::nullopt;
    return TimeRange{begin, end};
}

bool canDropOnDay(const TaskElement &task, const std::optional<QString> &login, TaskType listType) {
    if (!login || login->isEmpty()) return false;
    // The customer may move the task from any list, the performer only from a toMe list.
    // Occurrences are refused for both.
    if (task.customerEmail != *login && !(listType == TaskType::toMe && task.performerEmail == *login)) return false;
    return !task.isOccurrence();
}

namespace tasks_calendar_drop_impl {
// The loaded list a drag came from, when it still holds the task.
const LoadedTaskByParameterState *sourceList(const tasks_pane::ExternalTaskDrag &drag) {
    if (!drag.source || drag.source->isClosed()) return nullptr;
    const LoadedTaskByParameterState *loaded = asLoaded(drag.source->state());
    if (!loaded || !loaded->flatMap.contains(drag.task.uid)) return nullptr;
    return loaded;
}
} // namespace tasks_calendar_drop_impl
using namespace tasks_calendar_drop_impl;

// The strip is the QObject parent and so deletes this object. follow is called once here because
// the scope may already hold a channel.
TasksCalendarDrop::TasksCalendarDrop(TodayStrip *strip, tasks_pane::DesktopDailyPlannerScope *scope,
                                     std::shared_ptr<CalendarCubit> calendar)
    : QObject(strip), _strip(strip), _scope(scope), _calendar(std::move(calendar)) {
    if (_scope) connect(_scope, &tasks_pane::DesktopDailyPlannerScope::changed, this, [this] { follow(); });
    follow();
}

TasksCalendarDrop::~TasksCalendarDrop() {
    *_alive = false;
    if (_channel) _channel->removeTarget(this);
}

void TasksCalendarDrop::follow() {
    tasks_pane::ExternalDragChannel *channel = _scope ? _scope->values().externalDrag : nullptr;
    if (channel == _channel) return;
    if (_channel) {
        _channel->removeTarget(this);
        disconnect(_link);
    }
    _channel = channel;
    if (_strip) _strip->dropHighlight.reset();
    if (!_channel) return;
    _channel->addTarget(this);
    _link = connect(_channel, &tasks_pane::ExternalDragChannel::changed, this, [this] { onChannel(); });
}

void TasksCalendarDrop::onChannel() {
    if (!_strip) return;
    std::optional<QDate> day;
    if (_channel && _channel->value() && _channel->value()->position) {
        day = dayAt(*_channel->value()->position);
        if (day && !accepts(*_channel->value(), *day)) day.reset();
    }
    if (_strip->dropHighlight != day) {
        _strip->dropHighlight = day;
        _strip->update();
    }
}

QRect TasksCalendarDrop::dropArea() const {
    if (!_strip || !_strip->isVisible()) return {};
    return QRect(_strip->mapToGlobal(QPoint(0, 0)), _strip->size());
}

std::optional<QDate> TasksCalendarDrop::dayAt(QPoint global) const {
    if (!_strip) return std::nullopt;
    const QPoint local = _strip->mapFromGlobal(global);
    const QDate first = _strip->firstShownDay();
    for (int i = 0; i < 42; ++i) {
        const QDate d = first.addDays(i);
        if (_strip->dayRect(d).contains(local)) return d;
    }
    return std::nullopt;
}

bool TasksCalendarDrop::accepts(const tasks_pane::ExternalTaskDrag &drag, const QDate &day) const {
    if (_dropping.contains(drag.task.uid)) return false;
    const LoadedTaskByParameterState *list = sourceList(drag);
    if (!list) return false;
    return canDropOnDay(drag.task, _calendar->login(), list->taskType()) && termOnDay(drag.task, day).has_value();
}

bool TasksCalendarDrop::acceptsExternalDrag(const tasks_pane::ExternalTaskDrag &drag) const {
    if (!drag.position) return false;
    const std::optional<QDate> day = dayAt(*drag.position);
    return day && accepts(drag, *day);
}

void TasksCalendarDrop::takeExternalDrop(const tasks_pane::ExternalTaskDrag &drag) {
    if (_strip) {
        _strip->dropHighlight.reset();
        _strip->update();
    }
    if (!drag.position) return;
    const std::optional<QDate> day = dayAt(*drag.position);
    if (!day) return;
    // The lambda captures nothing and takes its values as parameters, which the coroutine frame
    // keeps; captures would die with the lambda object when this method returns.
    auto run = [](TasksCalendarDrop *self, tasks_pane::ExternalTaskDrag d, QDate day) -> QCoro::Task<> {
        auto job = self->drop(std::move(d), day);
        co_await std::move(job);
    };
    async::detach(run(this, drag, *day), QStringLiteral("Calendar day drop"));
}

QCoro::Task<bool> TasksCalendarDrop::drop(tasks_pane::ExternalTaskDrag drag, QDate day) {
    auto alive = _alive;
    if (!accepts(drag, day)) co_return false;
    const QString uid = drag.task.uid;
    const LoadedTaskByParameterState *list = sourceList(drag);
    // Kept to tell after the read whether the source list still has the same argument object; the
    // pointers are compared, not the contents.
    const std::shared_ptr<const TaskArgument> argument = list ? list->argument : nullptr;
    const std::optional<QString> login = _calendar->login();
    if (!argument || !login) co_return false;
    if (_dropping.contains(uid)) co_return false;
    // Entered before the first suspension, so a second drop of the same task is refused while this
    // one runs.
    _dropping.insert(uid);
    logger().debug(QStringLiteral("[DesktopTasksCalendar] Начат перенос на дату, uid=") + uid);
    bool saved = false;
    try {
        auto read = _calendar->readTask(uid);
        const std::optional<TaskElement> fresh = co_await std::move(read);
        // The object may have been destroyed during the wait, so the coroutine's own copy of the
        // flag is read before any member is touched.
        if (!*alive) co_return false;
        const LoadedTaskByParameterState *now = sourceList(drag);
        const std::optional<TimeRange> range = fresh ? termOnDay(*fresh, day) : std::nullopt;
        // The list, the login, the channel or the task may have changed during the read. A term
        // that differs from the one dragged counts as a refusal, so a change made elsewhere before
        // the read isn't overwritten.
        const bool ok = _strip && _channel && now && now->argument == argument && _calendar->login() == login &&
                fresh && canDropOnDay(*fresh, login, argument->taskType) && fresh->termBegin == drag.task.termBegin &&
                fresh->termEnd == drag.task.termEnd && range;
        if (ok) {
            // Dropping a task on the day it already has counts as saved without a write.
            if (range->first == fresh->termBegin && range->second == fresh->termEnd) {
                saved = true;
            } else {
                auto change = _calendar->changeTerm(*fresh, range->first, range->second);
                saved = co_await std::move(change);
                if (!*alive) co_return saved;
            }
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return false;
        logger().error(QStringLiteral("[DesktopTasksCalendar] Ошибка переноса на дату"), QString::fromUtf8(e.what()));
        saved = false;
    }
    _dropping.remove(uid);
    logger().debug(QStringLiteral("[DesktopTasksCalendar] Перенос завершён, uid=%1 saved=%2")
                           .arg(uid, saved ? QStringLiteral("true") : QStringLiteral("false")));
    // Failed writes, exceptions and refusals after the read all end here; refusals before it
    // return without a message.
    if (!saved && _strip && _strip->isVisible())
        kit::CustomSnackBar::showSnackBar(_strip, kit::loc(QStringLiteral("something_went_wrong")));
    co_return saved;
}

// The result belongs to the strip. Null means that the strip, the scope or the calendar holder is
// missing, and no drops are attached.
TasksCalendarDrop *attachDayDrops(TodayStrip *strip, tasks_pane::DesktopDailyPlannerScope *scope) {
    if (!strip || !scope) return nullptr;
    std::shared_ptr<CalendarCubit> calendar = makeCalendarCubit();
    if (!calendar) return nullptr;
    return new TasksCalendarDrop(strip, scope, std::move(calendar));
}

} // namespace vel::calendar
