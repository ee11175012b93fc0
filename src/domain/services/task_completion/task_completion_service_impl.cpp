/*
 * Completes a task for the signed-in user and reports the outcome. complete() lets one run per uid
 * go at a time: the first caller registers a shared Run in _inFlight and awaits run(), while later
 * callers suspend on that Run and receive the same result or exception. run() reads the task,
 * checks state and permission, picks the target status, stores it and, for a repeated task,
 * creates the next occurrence. Events go to the tasks bus only after the store has succeeded. The
 * shared state has no lock, so calls for one service must stay on one thread.
 */
#include "domain/services/task_completion/task_completion_service_impl.h"

#include "core/helpers/statuses.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_buses.h"

#include <coroutine>
#include <exception>
#include <vector>

namespace vel {

// The enum value indexes the array directly, so the names must stay in the enum's order and a new
// result needs a name here too.
QString taskCompletionResultName(TaskCompletionResult result) {
    static const char *names[] = {"completed", "alreadyCompleted", "readyToApprove", "forbidden", "notFound", "failed"};
    return QStringLiteral("TaskCompletionResult.") + QLatin1String(names[int(result)]);
}

// One completion in flight; later callers for the same uid wait for its answer.
struct TaskCompletionServiceImpl::Run {
    // Set before the waiters are resumed; from then on result and error are final.
    bool done = false;
    TaskCompletionResult result = TaskCompletionResult::failed;
    // Null on success. When set, it is rethrown to the first caller and to each waiter, and result
    // is ignored.
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {

// A template because Run is a private nested type: only a member such as complete() may name it,
// not this namespace.
template <class RunT>
struct RunAwaiter {
    std::shared_ptr<RunT> run;
    bool await_ready() const noexcept { return run->done; }
    void await_suspend(std::coroutine_handle<> h) { run->waiters.push_back(h); }
    TaskCompletionResult await_resume() const {
        if (run->error) std::rethrow_exception(run->error);
        return run->result;
    }
};

} // namespace

TaskCompletionServiceImpl::TaskCompletionServiceImpl(TasksService &tasks, UserStorage &users, SettingsService &settings)
    : _tasks(tasks), _users(users), _settings(settings) {}

// Being the customer or the performer is not enough; the relation stored in the task must also be
// one of the three accepted types.
bool TaskCompletionServiceImpl::canComplete(const TaskElement &task, const QString &login) {
    if (task.customerEmail != login && task.performerEmail != login) return false;
    return task.type == TaskAssignmentType::byMe || task.type == TaskAssignmentType::my ||
            task.type == TaskAssignmentType::toMe;
}

QCoro::Task<TaskCompletionResult> TaskCompletionServiceImpl::complete(QString uid) {
    logger().debug(QStringLiteral("[TaskCompletion.complete] start uid=") + uid);
    if (auto existing = _inFlight.value(uid)) {
        RunAwaiter<Run> waiter{existing};
        co_return co_await waiter;
    }
    auto state = std::make_shared<Run>();
    // Registered before the first suspension, so a second call made while run() is waiting finds
    // this entry instead of starting another store.
    _inFlight.insert(uid, state);
    try {
        auto job = run(uid);
        state->result = co_await std::move(job);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    // The entry goes before anyone is resumed, so a waiter that calls complete() again for this
    // uid starts a fresh run rather than joining the finished one.
    if (_inFlight.value(uid) == state) _inFlight.remove(uid);
    const auto waiters = std::move(state->waiters);
    // resume() runs each waiter right here until it next suspends or ends, before this call's own
    // caller gets its answer.
    for (std::coroutine_handle<> h : waiters) h.resume();
    if (state->error) std::rethrow_exception(state->error);
    co_return state->result;
}

QCoro::Task<TaskCompletionResult> TaskCompletionServiceImpl::run(QString uid) {
    const QString login = _users.readUserLogin().value_or(QString());
    if (login.isEmpty() || uid.isEmpty()) co_return TaskCompletionResult::notFound;
    auto read = _tasks.getTask(uid, login);
    const std::optional<TaskElement> task = co_await std::move(read);
    if (!task) co_return TaskCompletionResult::notFound;
    // Checked before permission, so a finished task answers alreadyCompleted even to a user who
    // could not complete it.
    if (Statuses::isHiddenForPerformer(task->status)) co_return TaskCompletionResult::alreadyCompleted;
    if (!canComplete(*task, login)) co_return TaskCompletionResult::forbidden;
    // A performer who is not also the customer gets 5, reported as readyToApprove; the customer
    // gets 1, reported as completed. With customer A and performer B, B's call stores 5 and A's
    // stores 1; a task where A is both stores 1.
    const int target = task->performerEmail == login && task->customerEmail != login ? 5 : 1;
    const QDateTime now = toWallClock(Clock::instance().now());
    bool saved = false;
    QString nextUid;
    // Only a customer's completion creates the next occurrence; a performer's 5 on a repeated task
    // takes the plain update below.
    if (task->isRepeated && target == 1 && task->customerEmail == login) {
        const SettingValue atTop = _settings.getParameter(SettingsArgument::addTaskToBegin);
        // A setting that holds another type gives null here and counts as off.
        const auto *flag = std::get_if<qint64>(&atTop);
        auto order = _tasks.getOrderForNewTask(flag && *flag == 1, login);
        const double orderNew = co_await std::move(order);
        auto build = _tasks.getRepeatTask(*task);
        TaskElement next = co_await std::move(build);
        next.orderNew = orderNew;
        next.checkListString = task_repeat::clearCheckListForRepeat(task->checkListString);
        auto store = _tasks.completeTaskAndRepeat(0, now, next, target, task->uid, login, true);
        const RepeatCompletionResult outcome = co_await std::move(store);
        // A skipped duplicate still counts as saved, but next was not created then, so its uid is
        // kept out of the events below.
        saved = outcome.status == RepeatCompletionStatus::created ||
                outcome.status == RepeatCompletionStatus::skippedDuplicate;
        if (outcome.status == RepeatCompletionStatus::created) nextUid = next.uid;
    } else {
        auto store = _tasks.updateTaskStatusInDatabase(0, now, false, target, task->uid, login, true);
        saved = co_await std::move(store);
    }
    if (saved) {
        QStringList changed{task->uid};
        if (!nextUid.isEmpty()) changed << nextUid;
        TasksEventBus::instance().fire<TaskListUpdatedEvent>();
        TasksEventBus::instance().fire<TaskStatusUpdatedAppEvent>(task->uid);
        TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(changed, QStringList{});
        logger().info(QStringLiteral("[TaskCompletion.complete] saved uid=%1 status=%2").arg(uid).arg(target));
        co_return target == 1 ? TaskCompletionResult::completed : TaskCompletionResult::readyToApprove;
    }
    // Nothing was stored, so the task is read again: if its status is now a hidden one the answer
    // is alreadyCompleted, otherwise, or if the task is gone, failed.
    auto again = _tasks.getTask(uid, login);
    const std::optional<TaskElement> reloaded = co_await std::move(again);
    logger().info(QStringLiteral("[TaskCompletion.complete] local update skipped uid=") + uid);
    co_return reloaded &&Statuses::isHiddenForPerformer(reloaded->status) ? TaskCompletionResult::alreadyCompleted
                                                                          : TaskCompletionResult::failed;
}

} // namespace vel
