/*
 * Holds one task for its properties window and turns change events into database writes, states
 * for the window, bus events for the lists, notification planning and syncs. Project, marker and
 * checkbox changes are shown first and taken back when the store fails; the other edits are stored
 * first and shown afterwards. Finished syncs and bus events come back as refresh events that read
 * the task again and merge it with the held copy. The handlers are coroutines sharing _task, so
 * after a wait they must check that the bloc still exists and that _task is still set. The shared
 * _alive flag outlives the bloc and answers the first question for code without an emitter.
 */
#include "domain/bloc/task_properties/task_properties_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/helpers/statuses.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/clock/clock.h"
#include "core/utils/constants/constants.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tasks_service/task_repeat.h"
#include "domain/services/change_task_dates/change_task_dates.h"
#include "domain/services/checklist/checklist_rights.h"
#include "domain/stream/event_buses.h"

namespace vel {

namespace {

// Without a task the bloc starts from the default state, and the task is loaded later through the
// notification uid.
InitialTaskPropertiesState initialOf(const std::optional<TaskElement> &t) {
    if (!t) return {};
    return {t->isFocused, t->uid, t->status, t->isRepeated};
}

void fire(std::shared_ptr<const AppEvent> e) { TasksEventBus::instance().fire(std::move(e)); }

// Both ends must lie outside the marker years: a begin in 1900 with an end in 2025 counts as not
// real, just as an end in 9000 does.
bool hasRealDates(const QDateTime &begin, const QDateTime &end) {
    return begin.date().year() != 1900 && end.date().year() != 9000;
}

// A missing seriesType, an empty value and 0 all mean no repetition; a value of 2, for example,
// means the task repeats.
bool repeats(const RepeatInfo &series) {
    const auto it = series.find(QStringLiteral("seriesType"));
    return it != series.end() && it.value() && *it.value() != 0;
}

// The function-local static is one count for the whole process. It is a plain int without a lock,
// so blocs have to be built and destroyed on one thread.
int &instanceCount() {
    static int count = 0;
    return count;
}

// Counts a running handler for as long as it lives; a handler that ends after its holder went
// leaves the count alone.
struct BusyMark {
    // The count goes up as soon as the handler starts, so busy handlers include those that are
    // suspended in a wait.
    BusyMark(int &n, std::shared_ptr<bool> alive) : count(n), holderAlive(std::move(alive)) { ++count; }
    ~BusyMark() {
        if (*holderAlive) --count;
    }
    // A reference into the bloc, valid only while holderAlive reads true; the destructor must test
    // the flag before touching it.
    int &count;
    // Shared ownership keeps the flag itself readable after the bloc is destroyed.
    std::shared_ptr<bool> holderAlive;
};

} // namespace

// Registers fn for events of type E and wraps it so that the handler is counted from its start to
// its end, whether it returns or throws. Register handlers through this wrapper: finishAndClose
// relies on the count to know when the bloc may go.
template <class E, class F>
void TaskPropertiesBloc::handle(F fn, state::Transformer transformer) {
    on<E>(
            [this, fn](const E &e, Emit &emit) -> QCoro::Task<> {
                BusyMark mark(_busy, _alive);
                // A checklist event stops being queued the moment its handler begins; from here on
                // the busy count covers it. The mark is taken first, so the event is never missing
                // from both counts.
                if constexpr (std::is_same_v<E, UpdateTaskChecklistEvent>) --_queuedChecklists;
                auto run = fn(e, emit);
                co_await std::move(run);
            },
            transformer);
}

// Shorthand for holders that only want the saved-property callback; the delete-failure callback
// and the notification uid keep their defaults.
TaskPropertiesBloc::TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                                       std::function<void()> onLocalPropertySaved)
    : TaskPropertiesBloc(services, std::move(task), TaskPropertiesBlocOptions{{}, std::move(onLocalPropertySaved)}) {}

// The base class is initialised before the members, so initialOf still reads the intact task
// before it is moved into _task. The notification uid is brought to upper case once here, the form
// in which the other reads by uid ask for it.
TaskPropertiesBloc::TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                                       TaskPropertiesBlocOptions options)
    : Bloc(initialOf(task)), _s(services), _task(std::move(task)),
      _onLocalPropertySaved(std::move(options.onLocalPropertySaved)),
      _onDeleteFailed(std::move(options.onDeleteFailed)), _notificationUid(options.notificationUid.toUpper()) {
    using T = state::Transformer;
    handle<UpdateTaskPropertiesFocusEvent>([this](const auto &e, Emit &emit) { return updateFocus(e, emit); });
    handle<UpdateTaskPropertiesNameEvent>([this](const auto &e, Emit &emit) { return updateName(e, emit); });
    handle<TaskPropertiesMarkdownCheckboxTapEvent>(
            [this](const auto &e, Emit &emit) { return updateCheckbox(e, emit); });
    handle<UpdateTaskPropertiesStatusEvent>([this](const auto &e, Emit &emit) { return updateStatus(e, emit); });
    handle<UpdateTaskPropertiesPerformerEvent>([this](const auto &e, Emit &emit) { return updatePerformer(e, emit); });
    handle<UpdateTaskPropertiesDateEvent>([this](const auto &e, Emit &emit) { return updateDate(e, emit); });
    handle<UpdateTaskPropertiesProjectEvent>([this](const auto &e, Emit &emit) { return updateProject(e, emit); });
    handle<UpdateTaskPropertiesTagsEvent>([this](const auto &e, Emit &emit) { return updateTags(e, emit); });
    handle<UpdateTaskPropertiesMarkerEvent>([this](const auto &e, Emit &emit) { return updateMarker(e, emit); });
    handle<UpdateTaskPropertiesNotifyDetailsEvent>(
            [this](const auto &e, Emit &emit) { return updateNotifyDetails(e, emit); });
    handle<UpdateTaskRepeatEvent>([this](const auto &e, Emit &emit) { return updateRepeat(e, emit); });
    // Saves run one after another, so two quick edits reach the database in the order they were
    // made and the last one stays.
    handle<UpdateTaskChecklistEvent>([this](const auto &e, Emit &emit) { return updateChecklist(e, emit); },
                                     T::Sequential);
    handle<ChangeTaskSharedUsersEvent>([this](const auto &e, Emit &emit) { return changeShared(e, emit); });
    handle<DeleteTaskEvent>([this](const auto &e, Emit &emit) { return deleteTask(e, emit); });
    handle<LoadTaskFromNotification>([this](const auto &e, Emit &emit) { return loadFromNotification(e, emit); });
    // A newer refresh replaces the running one, which then sees isDone and stops without emitting;
    // only the latest read needs to be shown.
    handle<UpdateTaskAfterSyncEvent>([this](const auto &e, Emit &emit) { return updateAfterSync(e, emit); },
                                     T::Restartable);
    // The handlers are in place before the subscriptions start, because a subscription may add an
    // event at once.
    registerDiscussionHandlers();
    subscribe();
    ++instanceCount();
}

// Lowering the flag tells suspended coroutines, the checklist timer and the busy marks that their
// pointers and references into this object are no longer valid.
TaskPropertiesBloc::~TaskPropertiesBloc() {
    *_alive = false;
    --instanceCount();
}

int TaskPropertiesBloc::instances() { return instanceCount(); }

// Connects two sources to the refresh handler: sync events lead to a full refresh, local bus
// events to one marked as local, which keeps the name and description on screen.
void TaskPropertiesBloc::subscribe() {
    _syncSubscription = _s.sync.listenSyncEvents([this](const SyncEvents &e) {
        if (isClosed()) return;
        // A run that stored this task says so even when a later step of it failed (and no
        // closing state message follows): the window shows what is stored at once.
        if (const auto *changed = std::get_if<DataChangedEvent>(&e)) {
            // Uids are compared without regard to case, so "ab1" in the sync's list still matches
            // a task held as "AB1".
            if (_task && (changed->taskUids.contains(_task->uid, Qt::CaseInsensitive)))
                add(UpdateTaskAfterSyncEvent{_task->uid, false});
            return;
        }
        if (!std::holds_alternative<UpdateStateMessageEvent>(e)) return;
        // As long as no task is held, each state message tries the load again, so a task that
        // arrives only with a later sync is still opened.
        if (!_task) add(LoadTaskFromNotification{_notificationUid});
        else add(UpdateTaskAfterSyncEvent{_task->uid, false});
    });
    _localTasksSubscription = TasksEventBus::instance().listen([this](const std::shared_ptr<const AppEvent> &e) {
        if (!_task || isClosed() || !e) return;
        // A focus change refreshes whatever task it concerned, as the event is not checked for a
        // uid. updateFocus fires this same event, so the bloc also reads its task again after its
        // own focus change.
        bool refresh = dynamic_cast<const TaskListFocusedChangedAppEvent *>(e.get()) != nullptr;
        // Date changes name their tasks, so other tasks' changes cause no read here.
        if (const auto *dates = dynamic_cast<const TaskDatesUpdatedEvent *>(e.get()))
            refresh = dates->changedUids.contains(_task->uid, Qt::CaseInsensitive);
        if (refresh) add(UpdateTaskAfterSyncEvent{_task->uid, true});
    });
}

// Stops the sources of new events first, then makes up for a checklist sync that the cancelled
// timer would have run.
void TaskPropertiesBloc::onClosing() {
    if (_checklistTimer) _checklistTimer->cancel();
    _checklistTimer.reset();
    _syncSubscription.cancel();
    _localTasksSubscription.cancel();
    // If the window closes 200 ms after a checklist save, the 650 ms timer has not fired yet and
    // its sync would be lost. The flag also stays set while the timer's sync is still running, so
    // closing then asks for one more.
    if (_checklistSyncDue) {
        _checklistSyncDue = false;
        auto sync = _s.sync.sync();
        // Detached because closing does not wait for the sync; the job must therefore not depend
        // on this bloc.
        async::detach(std::move(sync), QStringLiteral("sync of the last checklist save"));
    }
    closeDiscussion();
}

// Closes the bloc without losing edits. The holder is taken by value, so the coroutine itself
// keeps the bloc alive until the last handler has ended, even if the caller drops its pointer at
// once. A null holder is accepted and does nothing.
QCoro::Task<> TaskPropertiesBloc::finishAndClose(std::shared_ptr<TaskPropertiesBloc> holder) {
    if (!holder) co_return;
    // Queued checklist saves run before the close drops them; running handlers end afterwards.
    while (holder->_queuedChecklists > 0 && !holder->isClosed()) co_await async::yieldToLoop();
    // Closing comes between the two waits: before it, queued saves still get their turn; after it,
    // only handlers that are already running remain to be waited for.
    auto closing = holder->close();
    co_await std::move(closing);
    while (holder->busy()) co_await async::yieldToLoop();
}

QCoro::Task<> TaskPropertiesBloc::syncNow() {
    auto job = _s.sync.sync();
    co_await std::move(job);
}

// Tells the holder about the local save before the sync starts, so the holder hears of it even
// when the sync fails or takes long.
QCoro::Task<> TaskPropertiesBloc::syncSavedProperty() {
    if (_onLocalPropertySaved) _onLocalPropertySaved();
    auto job = _s.sync.sync();
    co_await std::move(job);
}

// Undoes a change that was shown before it was stored. stillShown compares the held task with the
// value of the failed change: if A became B and the user has since chosen C, the failure of B
// finds C and leaves it alone. restore should put back only the fields of that one property, so
// that other edits made meanwhile survive.
void TaskPropertiesBloc::rollBack(Emit &emit, const std::function<bool(const TaskElement &)> &stillShown,
                                  const std::function<void(TaskElement &)> &restore) {
    if (!_task || !stillShown(*_task)) return; // a later change of this property is on screen now
    restore(*_task);
    emit(success(*_task));
}

// Handles both the name and the description, chosen by isName. The value is stored first and shown
// only once the database has taken it, so a failure needs no rollback.
QCoro::Task<> TaskPropertiesBloc::updateName(const UpdateTaskPropertiesNameEvent &e, Emit &emit) {
    try {
        if (!isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] name change refused: not the task's creator"));
            co_return;
        }
        // Only the name is trimmed, "  Milk " becoming "Milk"; spaces and line breaks in a
        // description are kept because they can carry markdown meaning.
        const QString value = e.isName ? e.name.trimmed() : e.description;
        auto store = _s.taskProperties.updateTaskName(e.isName, e.uid, value);
        const auto storeResult = co_await std::move(store);
        // Tested after the wait and before any member is read, because the handler may resume when
        // its bloc no longer exists. The same order is needed after every wait added to these
        // handlers.
        if (emit.isGone()) co_return;
        // A result of 0 means nothing was written, so the old text stays on screen and no sync is
        // started.
        if (storeResult == 0 || !_task) co_return;
        (e.isName ? _task->name : _task->description) = value;
        auto s = success(*_task);
        if (!e.isName) s.description = value;
        emit(std::move(s));
        // Planned notifications are refreshed for a new name only; a description change goes
        // straight to the sync.
        if (e.isName) {
            auto plan = _s.planner.scheduleTaskNotifications();
            co_await std::move(plan);
            if (emit.isGone()) co_return;
        }
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskName [TaskPropertiesBloc]"), errorText(ex));
    }
}

// Toggles one markdown checkbox in the description at the tapped offset. The new text is shown at
// once so that the tap feels immediate, and the text from before is put back if the store returns
// 0 or throws.
QCoro::Task<> TaskPropertiesBloc::updateCheckbox(const TaskPropertiesMarkdownCheckboxTapEvent &e, Emit &emit) {
    if (!_task) co_return;
    // A copy, not a reference: _task->description is overwritten below, and the rollback needs the
    // old text.
    const QString before = _task->description;
    if (!isCreator()) co_return;
    const QString description = MarkdownTextService::toggleCheckboxAt(before, e.offset, e.checked);
    // Separates the two kinds of failure: before the store succeeds an exception undoes the tick,
    // afterwards it can only come from the sync and the stored tick has to stay.
    bool stored = false;
    auto back = [&] {
        rollBack(
                emit, [&](const TaskElement &t) { return t.description == description; },
                [&](TaskElement &t) { t.description = before; });
    };
    try {
        _task->description = description;
        auto s = success(*_task);
        s.description = description;
        emit(std::move(s));
        auto store = _s.taskProperties.updateTaskName(false, _task->uid, description);
        if (co_await std::move(store) == 0) {
            if (emit.isGone()) co_return;
            back();
            co_return;
        }
        if (emit.isGone()) co_return;
        stored = true;
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskMarkdownCheckbox [TaskPropertiesBloc]"), errorText(ex));
        if (!stored) back();
    }
}

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

// What the database read cannot give back (the loaded sub-tasks and discussion) comes from the
// copy held before.
TaskElement TaskPropertiesBloc::mergeTaskRuntimeState(TaskElement fresh, const TaskElement &previous) {
    // Only an empty list is filled in. With three sub-tasks held, a read that brings none keeps
    // the three, while a read that brings two replaces them with those two.
    if (!previous.subElements.isEmpty() && fresh.subElements.isEmpty()) {
        fresh.subElements = previous.subElements;
        logger().debug(
                QStringLiteral("[TaskPropertiesBloc._mergeTaskRuntimeState] preserved subElements uid=%1 count=%2")
                        .arg(fresh.uid)
                        .arg(previous.subElements.size()));
    }
    if (!previous.messages.isEmpty() && fresh.messages.isEmpty()) {
        fresh.messages = previous.messages;
        logger().debug(QStringLiteral("[TaskPropertiesBloc._mergeTaskRuntimeState] preserved messages uid=%1 count=%2")
                               .arg(fresh.uid)
                               .arg(previous.messages.size()));
    }
    return fresh;
}

// Stores the new status, reads the task back, shows it and then informs the lists. Refusals and
// failures before the new status is shown emit a failed state instead, so the window can drop the
// choice it was displaying.
QCoro::Task<> TaskPropertiesBloc::updateStatus(const UpdateTaskPropertiesStatusEvent &e, Emit &emit) {
    bool succeeded = false;
    try {
        const QString me = login();
        if (me.isEmpty() || !_task || (!isCreator() && !isPerformer())) {
            // The raised serial sets this failure apart from the one before it.
            emit(TaskPropertiesStatusUpdateFailedState{++_serial});
            co_return;
        }
        // Completing a repeating task its creator owns opens the next occurrence with it.
        const bool needRepeat = _task->isRepeated && (e.status == 1 || e.status == 7) && _task->customerEmail == me;
        logger().debug(QStringLiteral("[TaskPropertiesBloc._updateTaskStatus] start source=%1 uid=%2 status=%3 "
                                      "statusName=%4 canShow=%5 needRepeat=%6")
                               .arg(e.source, e.uid)
                               .arg(e.status)
                               .arg(Statuses::nameOf(e.status), flag(e.canShow), flag(needRepeat)));
        std::optional<TaskElement> next;
        std::optional<RepeatCompletionStatus> repeatStatus;
        bool stored = false;
        if (needRepeat) {
            // The next occurrence is prepared first and handed to the completion call, which
            // reports in one result what became of the completion and of the repeat.
            auto prepare = _s.tasks.prepareRepeatTaskForCompletion(*_task);
            next = co_await std::move(prepare);
            if (emit.isGone()) co_return;
            auto complete = _s.tasks.completeTaskAndRepeat(1, toWallClock(Clock::instance().now()), *next, e.status,
                                                           e.uid, me, false);
            const RepeatCompletionResult result = co_await std::move(complete);
            if (emit.isGone()) co_return;
            repeatStatus = result.status;
            // A skipped duplicate counts as stored as well: the completion went through and only
            // the opening of another occurrence was left out.
            stored = result.status == RepeatCompletionStatus::created ||
                    result.status == RepeatCompletionStatus::skippedDuplicate;
        } else {
            auto store = _s.taskProperties.updateTaskStatus(e.canShow, e.status, e.uid);
            stored = co_await std::move(store) != 0;
            if (emit.isGone()) co_return;
        }
        if (!stored) {
            emit(TaskPropertiesStatusUpdateFailedState{++_serial});
            co_return;
        }
        auto reread = _s.taskProperties.getTask(e.uid.toUpper(), me);
        std::optional<TaskElement> fresh = co_await std::move(reread);
        if (emit.isGone() || !_task) co_return;
        // If the read finds nothing, the held copy is carried on, so the window keeps a task to
        // show.
        TaskElement updated = fresh ? std::move(*fresh) : *_task;
        // Status and visibility are taken from the event whichever copy was chosen, because the
        // held copy still has the old values.
        updated.status = e.status;
        updated.canShow = e.canShow;
        _task = mergeTaskRuntimeState(std::move(updated), *_task);
        const QString repeatName = repeatStatus ? repeatCompletionStatusName(*repeatStatus) : QStringLiteral("null");
        logger().info(QStringLiteral("[TaskPropertiesBloc._updateTaskStatus] updated uid=%1 status=%2 statusName=%3 "
                                     "canShow=%4 needRepeat=%5 repeatStatus=%6")
                              .arg(e.uid)
                              .arg(e.status)
                              .arg(Statuses::nameOf(e.status), flag(e.canShow), flag(needRepeat), repeatName));
        // Collects the uids the lists have to refresh: the changed task itself and, if one was
        // opened and found, the next occurrence.
        QStringList changed{e.uid};
        std::optional<TaskElement> opened;
        // Only a created occurrence is looked up. After a skipped duplicate next is still set, but
        // there is nothing new to announce, so that case is only logged.
        if (next && repeatStatus == RepeatCompletionStatus::created) {
            auto readNext = _s.tasks.getTask(next->uid, me);
            opened = co_await std::move(readNext);
            if (emit.isGone()) co_return;
            if (opened) {
                changed << next->uid;
                logger().debug(QStringLiteral("[TaskPropertiesBloc._updateTaskStatus] repeat task fetched sourceUid=%1 "
                                              "repeatUid=%2")
                                       .arg(e.uid, next->uid));
            } else {
                logger().error(QStringLiteral("[TaskPropertiesBloc._updateTaskStatus] repeat task was created but not "
                                              "found sourceUid=%1 repeatUid=%2")
                                       .arg(e.uid, next->uid));
            }
        } else if (next) {
            logger().info(QStringLiteral("[TaskPropertiesBloc._updateTaskStatus] repeat opening skipped sourceUid=%1 "
                                         "status=%2 repeatStatus=%3")
                                  .arg(e.uid)
                                  .arg(e.status)
                                  .arg(repeatName));
        }
        auto s = success(*_task);
        s.status = e.status;
        emit(std::move(s));
        // From here the new status is on screen. An error in the notification or sync steps below
        // is logged but must not emit the failed state.
        succeeded = true;
        logger().debug(QStringLiteral("[TaskPropertiesBloc._updateTaskStatus] fire task update events uid=%1 "
                                      "updatedTaskUids=%2 hasRepeatedTask=%3")
                               .arg(e.uid, changed.join(u','), flag(opened.has_value())));
        // Listeners receive their own constant copy, so later changes to _task cannot alter an
        // event that is still being held.
        fire(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        if (opened) fire(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*opened)));
        fire(std::make_shared<TaskListUpdatedEvent>());
        fire(std::make_shared<TaskStatusUpdatedAppEvent>(e.uid));
        fire(std::make_shared<MultipleTasksByUidUpdatedEvent>(changed));
        // A completed task needs only its own notification removed; any other status can bring
        // reminders back, so both plans are built anew.
        if (e.status == 1 || e.status == 7) {
            auto cancel = _s.planner.cancelNotification(e.uid);
            co_await std::move(cancel);
            if (emit.isGone()) co_return;
        } else {
            auto plan = _s.planner.scheduleTaskNotifications();
            co_await std::move(plan);
            if (emit.isGone()) co_return;
            auto daily = _s.planner.scheduleDailyNotifications();
            co_await std::move(daily);
            if (emit.isGone()) co_return;
        }
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Ошибка в _updateTaskStatus [TaskPropertiesBloc]"), errorText(ex));
        if (!succeeded) emit(TaskPropertiesStatusUpdateFailedState{++_serial});
    }
}

// Shows the new project at once and stores it afterwards. Without a held task there is nothing to
// show or take back, but the change is still stored for the uid in the event.
QCoro::Task<> TaskPropertiesBloc::updateProject(const UpdateTaskPropertiesProjectEvent &e, Emit &emit) {
    if (_task && !isCreator()) {
        logger().warning(QStringLiteral("[TaskPropertiesBloc] project change refused: not the task's creator"));
        co_return;
    }
    // An empty project in the event means the task leaves its project; the uid and name then
    // become empty strings. newUid also serves the rollback as the mark of this change.
    const QString newUid = e.project ? e.project->uid : QString();
    const QString oldUid = _task ? _task->projectUid : QString();
    const QString oldName = _task ? _task->projectName : QString();
    // True only between showing the change and storing it, the one span in which an exception has
    // to restore the old project.
    bool shown = false;
    try {
        if (_task) {
            _task->projectUid = newUid;
            _task->projectName = e.project ? e.project->name : QString();
            shown = true;
            auto s = success(*_task);
            s.project = e.project.value_or(ProjectElement{});
            emit(std::move(s));
        }
        auto store = _s.taskProperties.changeTaskProject(e.project ? e.project->uid : QString(), {e.uid});
        co_await std::move(store);
        if (emit.isGone()) co_return;
        shown = false; // stored: nothing to take back
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _updateTaskProject [TaskPropertiesBloc]"), errorText(ex));
        if (shown)
            rollBack(
                    emit, [&](const TaskElement &t) { return t.projectUid == newUid; },
                    [&](TaskElement &t) {
                        // Uid and name go back together, otherwise the window would show one
                        // project's name with another's uid.
                        t.projectUid = oldUid;
                        t.projectName = oldName;
                    });
    }
}

QCoro::Task<> TaskPropertiesBloc::updateTags(const UpdateTaskPropertiesTagsEvent &e, Emit &emit) {
    try {
        if (_task && !isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] tag change refused: not the task's creator"));
            co_return;
        }
        // The same tags are kept in two forms: uids for the store and small references with colour
        // and name for the task and the state.
        QStringList uids;
        QList<TagByTaskElement> refs;
        for (const TagElement &t : e.tags) {
            uids << t.uid;
            refs << TagByTaskElement{t.color, t.name, t.uid};
        }
        // The store takes one string with ".." between the uids, so tags A and B are passed as
        // "A..B".
        auto store = _s.taskProperties.changeTaskTags(uids.join(QStringLiteral("..")), {e.taskUid});
        co_await std::move(store);
        if (emit.isGone()) co_return;
        if (!_task) co_return;
        _task->tags = refs;
        auto s = success(*_task);
        s.tags = refs;
        emit(std::move(s));
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskTags [TaskPropertiesBloc]"), errorText(ex));
    }
}

// A task carries two markers, the one its creator set and the user's own. The handler changes the
// side that belongs to the current user, shows it at once and restores it if the store returns 0
// or throws.
QCoro::Task<> TaskPropertiesBloc::updateMarker(const UpdateTaskPropertiesMarkerEvent &e, Emit &emit) {
    if (!_task) co_return;
    // The whole task is copied, yet the rollback takes only the five marker fields of one side
    // from it, so a name or date changed in the meantime is not undone.
    const TaskElement before = *_task;
    // Determined once, because showing, storing and rolling back must all work on the same side
    // even if _task is replaced during the wait.
    const bool creator = isCreator();
    const QString newUid = e.marker ? e.marker->uid : QString();
    bool shown = false;
    auto back = [&] {
        rollBack(
                emit, [&](const TaskElement &t) { return (creator ? t.markerUid : t.userMarkerUid) == newUid; },
                [&](TaskElement &t) {
                    if (creator) {
                        t.markerUid = before.markerUid;
                        t.colorName = before.colorName;
                        t.foregroundColor = before.foregroundColor;
                        t.backgroundColor = before.backgroundColor;
                        t.isUppercased = before.isUppercased;
                    } else {
                        t.userMarkerUid = before.userMarkerUid;
                        t.userColorName = before.userColorName;
                        t.userForegroundColor = before.userForegroundColor;
                        t.userBackgroundColor = before.userBackgroundColor;
                        t.userUppercased = before.userUppercased;
                    }
                });
    };
    try {
        // No marker in the event becomes a default element, which clears the fields below without
        // a separate branch.
        const MarkerElement m = e.marker.value_or(MarkerElement{});
        if (creator) {
            _task->markerUid = m.uid;
            _task->colorName = m.name;
            _task->foregroundColor = m.foregroundColor;
            _task->backgroundColor = m.backgroundColor;
            _task->isUppercased = m.isUppercased;
        } else {
            _task->userMarkerUid = m.uid;
            _task->userColorName = m.name;
            _task->userForegroundColor = m.foregroundColor;
            _task->userBackgroundColor = m.backgroundColor;
            _task->userUppercased = m.isUppercased;
        }
        shown = true;
        emit(success(*_task));
        auto store = _s.taskProperties.updateTaskMarker(e.uids, m.uid, creator);
        if (co_await std::move(store) == 0) {
            if (emit.isGone()) co_return;
            back();
            co_return;
        }
        if (emit.isGone()) co_return;
        shown = false; // stored: nothing to take back
        fire(std::make_shared<TaskListUpdatedEvent>());
        // The local change is announced right away, since the sync that follows is not waited for.
        _s.sync.notifyLocalChange({EntityType::tasks});
        if (_onLocalPropertySaved) _onLocalPropertySaved();
        auto sync = _s.sync.sync();
        // Being detached, the sync cannot throw into the handler below; its failure never reaches
        // the rollback.
        async::detach(std::move(sync), QStringLiteral("sync after a marker change"));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskMarker [TaskPropertiesBloc]"), errorText(ex));
        if (shown) back();
    }
}

// Stores the full list of people the tasks are shared with. The list replaces the former one, so
// the event has to carry everyone who keeps access, not just the additions.
QCoro::Task<> TaskPropertiesBloc::changeShared(const ChangeTaskSharedUsersEvent &e, Emit &emit) {
    try {
        if (!isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] sharing change refused: not the task's creator"));
            co_return;
        }
        // Addresses are joined with "..", so two entries X and Y become "X..Y"; the held task
        // keeps this same joined form.
        const QString joined = e.emails.join(QStringLiteral(".."));
        auto store = _s.tasks.changeTaskShared(joined, e.tasks);
        const auto storeResult = co_await std::move(store);
        if (emit.isGone()) co_return;
        if (!storeResult || !_task) co_return;
        _task->sharedEmails = joined;
        emit(success(*_task));
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _changeTaskShared [TaskPropertiesBloc]"), errorText(ex));
    }
}

// Deletes the task for its creator and then lets the plans and lists catch up. A failure shows
// itself in two ways, an exception or a false result, and both call the delete-failure callback.
QCoro::Task<> TaskPropertiesBloc::deleteTask(const DeleteTaskEvent &e, Emit &emit) {
    if (!isCreator()) {
        logger().warning(QStringLiteral("[TaskPropertiesBloc] deletion refused: not the task's creator"));
        co_return;
    }
    // The try block covers the deletion alone, so an error in a later planning or sync step is not
    // reported to the holder as a failed deletion.
    bool deleted = false;
    try {
        auto store = _s.tasks.deleteTaskFromDatabase(e.uid);
        deleted = co_await std::move(store);
        if (emit.isGone()) co_return;
    } catch (...) {
        // When the bloc is gone its callbacks went with it, so the handler ends without calling
        // one or rethrowing.
        if (emit.isGone()) co_return;
        if (_onDeleteFailed) _onDeleteFailed();
        throw; // reported to the holders' observer
    }
    if (!deleted) {
        if (_onDeleteFailed) _onDeleteFailed();
        co_return;
    }
    if (!_task) co_return;
    emit(success(*_task));
    // The plans are rebuilt after the deletion so that they are made from the tasks that remain;
    // the lists are told once that is done.
    auto plan = _s.planner.scheduleTaskNotifications();
    co_await std::move(plan);
    if (emit.isGone()) co_return;
    auto daily = _s.planner.scheduleDailyNotifications();
    co_await std::move(daily);
    if (emit.isGone()) co_return;
    fire(std::make_shared<TaskListUpdatedEvent>());
    fire(std::make_shared<DeletedTaskUpdateEvent>(QStringList{e.uid}));
    auto sync = syncNow();
    co_await std::move(sync);
}

// ---- focus, performer, dates, repeat, reminders ------------------------------------------------

QCoro::Task<> TaskPropertiesBloc::updateFocus(const UpdateTaskPropertiesFocusEvent &e, Emit &emit) {
    try {
        // Unlike most edits here, focus asks for no creator or performer rights.
        auto store = _s.taskProperties.updateTaskFocus(e.uid, e.focused);
        const qint64 count = co_await std::move(store);
        if (emit.isGone()) co_return;
        if (!_task) co_return;
        _task->isFocused = e.focused;
        // With no row changed there is no state, no list event and no sync.
        if (count == 0) co_return;
        auto s = success(*_task);
        s.isFocused = e.focused;
        emit(std::move(s));
        fire(std::make_shared<TaskListUpdatedEvent>());
        fire(std::make_shared<TaskListFocusedChangedAppEvent>());
        // Only setting the focus counts towards the achievement; removing it adds nothing.
        if (e.focused) _s.achievements.addValue(AchievmentType::focusedTask, 1);
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskFocus [TaskPropertiesBloc]"), errorText(ex));
    }
}

// Gives the task to a person, or to the current user when the event names nobody. The new
// performer is shown only after the store has accepted it.
QCoro::Task<> TaskPropertiesBloc::updatePerformer(const UpdateTaskPropertiesPerformerEvent &e, Emit &emit) {
    try {
        const QString me = login();
        if (me.isEmpty()) co_return;
        const QString email = e.person ? e.person->email : me;
        // Anyone may take a task himself; only its creator gives it to someone else.
        if (email.compare(me, Qt::CaseInsensitive) != 0 && !isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] performer change refused: not the task's creator"));
            co_return;
        }
        const std::optional<EmployeeResponse> data = _s.user.readUserData();
        const QString myName = data ? data->name : QString();
        auto store = _s.taskProperties.updateTaskPerformer(e.uid, email);
        const auto storeResult = co_await std::move(store);
        if (emit.isGone()) co_return;
        if (storeResult == 0 || !_task) co_return;
        const QString creator = _task->customerEmail;
        // The type follows from who performs and who created. With a as the current user:
        // performer a and creator b gives toMe, a and a gives my, b and a gives byMe. Any other
        // pairing keeps my.
        TaskAssignmentType type = TaskAssignmentType::my;
        if (email == me && creator != me) type = TaskAssignmentType::toMe;
        else if (email == me) type = TaskAssignmentType::my;
        else if (creator == me) type = TaskAssignmentType::byMe;
        _task->performerEmail = email;
        _task->performerName = e.person ? e.person->name : myName;
        if (e.person) _task->performerUid = e.person->uid;
        _task->type = type;
        auto s = success(*_task);
        // When the user takes the task without a person in the event, the state still needs a
        // performer, so one is built from his stored name and login.
        s.performer = e.person.value_or(Persons{QStringLiteral("currentUser"), myName, me});
        s.assignmentType = e.assignmentType;
        emit(std::move(s));
        auto plan = _s.planner.scheduleTaskNotifications();
        co_await std::move(plan);
        if (emit.isGone()) co_return;
        auto daily = _s.planner.scheduleDailyNotifications();
        co_await std::move(daily);
        if (emit.isGone()) co_return;
        // Assigning the task to oneself, or to a person without an address, does not count as
        // assigning an employee.
        if (e.person && !e.person->email.isEmpty() && e.person->email != me)
            _s.achievements.addValue(AchievmentType::firstEmployeeAssigned, 1);
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskPerformer [TaskPropertiesBloc]"), errorText(ex));
    }
}

// Runs the shared date-change flow for this one task and then plans, counts and syncs. It emits no
// state of its own, so it has no emitter to ask and uses the alive flag after each wait instead.
QCoro::Task<> TaskPropertiesBloc::updateDate(const UpdateTaskPropertiesDateEvent &e, Emit &) {
    // Copied before the first wait, because reading the member _alive afterwards would already
    // need the bloc to exist.
    const auto alive = _alive;
    try {
        if (!_s.settings) co_return;
        // A missing begin or end is replaced by the bound that stands for an empty date, so the
        // flow always receives two dates.
        const QDateTime begin = e.begin.value_or(minEmptyTaskDate());
        const QDateTime end = e.end.value_or(maxEmptyTaskDate());
        // The flow may have to ask about subtasks. If no window can supply a prompt,
        // NoWindowPrompt takes its place; the pointer stays in this coroutine, so the reference
        // passed below remains valid during the wait.
        std::shared_ptr<SubtaskDatePrompt> prompt = _s.subtaskPrompt ? _s.subtaskPrompt() : nullptr;
        if (!prompt) prompt = std::make_shared<NoWindowPrompt>();
        // The flow changes the dates of the user's own side of the task (the creator's or his own).
        auto change = changeTaskDates(begin, end, _s.taskProperties, {e.task.uid}, *_s.settings, _s.user, *prompt);
        // A false result ends the handler here: no planning, no achievement and no sync.
        if (!co_await std::move(change)) co_return;
        if (!*alive) co_return;
        const bool real = hasRealDates(begin, end);
        auto plan = _s.planner.scheduleTaskNotifications();
        co_await std::move(plan);
        if (!*alive) co_return;
        auto daily = _s.planner.scheduleDailyNotifications();
        co_await std::move(daily);
        if (!*alive) co_return;
        if (real) {
            _s.achievements.addValue(AchievmentType::fiveRemindersSet, 1);
            // The limit is more than 13 days between the dates: 1 to 15 March is 14 days and
            // counts, 1 to 14 March is 13 and does not.
            if (begin.daysTo(end) > 13) _s.achievements.addValue(AchievmentType::twoWeekTaskCreated, 1);
        }
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskDate [TaskPropertiesBloc]"), errorText(ex));
    }
}

// Stores the reminders, shows them, rebuilds the task notifications and then tells the lists, so
// listeners are informed after the new plan is in place.
QCoro::Task<> TaskPropertiesBloc::updateNotifyDetails(const UpdateTaskPropertiesNotifyDetailsEvent &e, Emit &emit) {
    try {
        if (_task && !isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] reminder change refused: not the task's creator"));
            co_return;
        }
        auto store = _s.taskProperties.updateTaskNotifyDetails(e.reminders, e.uid);
        const auto storeResult = co_await std::move(store);
        if (emit.isGone()) co_return;
        if (storeResult == 0 || !_task) co_return;
        _task->notifyDetails = e.reminders;
        auto s = success(*_task);
        s.notifyDetails = e.reminders;
        emit(std::move(s));
        auto plan = _s.planner.scheduleTaskNotifications();
        co_await std::move(plan);
        if (emit.isGone()) co_return;
        fire(std::make_shared<TaskListUpdatedEvent>());
        fire(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        QStringList uids{e.uid};
        // Listeners may hold the uid in either spelling. "ab1" is announced as "ab1" and "AB1",
        // while a uid already in upper case is sent once.
        if (e.uid.toUpper() != e.uid) uids << e.uid.toUpper();
        fire(std::make_shared<MultipleTasksByUidUpdatedEvent>(uids));
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(
                QStringLiteral("Error in _updateTaskNotifyDetails [TaskPropertiesBloc] [FIX:ReminderIconRefresh]"),
                errorText(ex));
    }
}

QCoro::Task<> TaskPropertiesBloc::updateRepeat(const UpdateTaskRepeatEvent &e, Emit &emit) {
    try {
        if (_task && !isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] repeat change refused: not the task's creator"));
            co_return;
        }
        // Worked out from the series itself, so isRepeated and repeatInfo in the task and the
        // state cannot disagree.
        const bool repeated = repeats(e.series);
        auto store = _s.taskProperties.changeTaskRepeat(e.series, {e.uid});
        const auto storeResult = co_await std::move(store);
        if (emit.isGone()) co_return;
        // One uid is passed, so exactly one changed row is the success; any other result leaves
        // the shown series as it was.
        if (storeResult != 1 || !_task) co_return;
        _task->repeatInfo = e.series;
        _task->isRepeated = repeated;
        auto s = success(*_task);
        s.repeatInfo = e.series;
        s.isRepeated = repeated;
        emit(std::move(s));
        auto plan = _s.planner.scheduleTaskNotifications();
        co_await std::move(plan);
        if (emit.isGone()) co_return;
        auto daily = _s.planner.scheduleDailyNotifications();
        co_await std::move(daily);
        if (emit.isGone()) co_return;
        if (repeated) _s.achievements.addValue(AchievmentType::fiveRepeatedTasksCreated, 1);
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskRepeat [TaskPropertiesBloc]"), errorText(ex));
    }
}

// ---- checklist, loads and refreshes ---------------------------------------------------------

QCoro::Task<> TaskPropertiesBloc::updateChecklist(const UpdateTaskChecklistEvent &e, Emit &emit) {
    try {
        // An edit by someone not signed in is dropped silently, and so is one the rights check
        // below refuses; the held checklist then stays as it was.
        const QString me = login();
        if (me.isEmpty()) co_return;
        // The creator edits the points; the performer may only tick them.
        if (_task && !checklistChangeAllowed(_task->checkListString, e.checkList, isCreator(), isPerformer()))
            co_return;
        auto store = _s.taskProperties.updateTaskChecklist(e.checkList, e.uid);
        const qint64 count = co_await std::move(store);
        if (emit.isGone()) co_return;
        // Remembers the saved checklist for ten seconds. During that time updateAfterSync prefers
        // it to a differing read, so a sync that still brings the former list does not make ticks
        // jump back.
        _pendingChecklist = e.checkList;
        _pendingChecklistUntil = Clock::instance().nowUtc().addSecs(10);
        _checklistSyncDue = true;
        // Nothing was written, so there is no list to protect and no sync is owed; all three marks
        // are taken back together.
        if (count == 0) {
            _pendingChecklist.reset();
            _pendingChecklistUntil = {};
            _checklistSyncDue = false;
            co_return;
        }
        // Prepared as a fallback: if the read below finds nothing, the window still shows the new
        // checklist with matching counters.
        std::optional<TaskElement> shown = _task;
        if (shown) {
            shown->checkListString = e.checkList;
            // The counters are derived from the checklist string and must be set along with it, or
            // the progress shown would belong to the old list.
            std::tie(shown->checkListAll, shown->checkListCompleted) = TaskElement::getChecklistCounters(e.checkList);
        }
        auto read = _s.taskProperties.getTask(e.uid.toUpper(), me);
        std::optional<TaskElement> fresh = co_await std::move(read);
        if (emit.isGone()) co_return;
        if (fresh) {
            if (shown) {
                // What the read cannot give back stays.
                if (fresh->subElements.isEmpty()) fresh->subElements = shown->subElements;
                if (fresh->messages.isEmpty()) fresh->messages = shown->messages;
            }
            // A successful read wins over the prepared copy as a whole; only the lists it left
            // empty were filled in before.
            shown = std::move(fresh);
        }
        if (!shown) co_return;
        _task = std::move(shown);
        emit(success(*_task));
        fire(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        fire(std::make_shared<TaskListUpdatedEvent>());
        // Every save restarts the delay, so a series of ticks leads to one sync. Saves at 0, 300
        // and 600 ms give a single sync at about 1250 ms.
        if (_checklistTimer) _checklistTimer->cancel();
        // The lambda takes a copy of the alive flag, since the timer can outlast the bloc; this
        // may be used only while the flag is true.
        _checklistTimer = TimerSource::instance().singleShot(650, [this, alive = _alive] {
            if (*alive) fireChecklistSync();
        });
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskChecklist [TaskPropertiesBloc]"), errorText(ex));
    }
}

// Runs when no checklist save has restarted the timer for 650 ms: syncs, then asks for a refresh
// so that the window shows what the sync brought.
void TaskPropertiesBloc::fireChecklistSync() {
    _checklistTimer.reset();
    if (isClosed()) return;
    // The pointer and the flag are parameters rather than captures. Parameters are copied into the
    // coroutine's own frame, whereas captures live in the closure object, which is gone once this
    // function returns and the sync is still running.
    auto run = [](TaskPropertiesBloc *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        auto sync = self->_s.sync.sync();
        co_await std::move(sync);
        // Comes before the first use of self after the wait; the bloc may have been destroyed
        // during the sync.
        if (!*alive) co_return;
        // Cleared only after the sync has finished. If it throws, the flag stays set and onClosing
        // tries again.
        self->_checklistSyncDue = false;
        if (self->_task && !self->isClosed()) self->add(UpdateTaskAfterSyncEvent{self->_task->uid, false});
    };
    auto job = run(this, _alive);
    async::detach(std::move(job), QStringLiteral("sync after checklist saves"));
}

// First load for a window opened with only a uid. Several loads may overlap, since every state
// message adds one while no task is held; the first to find the task wins.
QCoro::Task<> TaskPropertiesBloc::loadFromNotification(const LoadTaskFromNotification &e, Emit &emit) {
    const QString me = login();
    if (me.isEmpty()) co_return;
    auto read = _s.taskProperties.getTask(e.uid.toUpper(), me);
    std::optional<TaskElement> found = co_await std::move(read);
    if (emit.isGone()) co_return;
    if (_task) co_return; // another load was first
    _task = found;
    // An unknown uid leaves _task empty without closing the window, so the next state message can
    // try again.
    if (!found) co_return;
    // The task is marked as read before it is shown, and _task is checked once more because this
    // is another wait.
    auto mark = _s.taskProperties.setRead(*found, me);
    co_await std::move(mark);
    if (emit.isGone()) co_return;
    if (!_task) co_return;
    SuccessTaskPropertiesSyncUpdateState s{*_task, {}, ++_serial};
    emit(std::move(s));
}

// Reads the task again and merges it with what the window holds. A refresh after a sync takes the
// database's texts; a local one keeps the shown name and description.
QCoro::Task<> TaskPropertiesBloc::updateAfterSync(const UpdateTaskAfterSyncEvent &e, Emit &emit) {
    try {
        const QString me = login();
        if (me.isEmpty()) co_return;
        // Refreshes asked for together read once: a newer one supersedes this one meanwhile.
        co_await async::yieldToLoop();
        if (emit.isGone()) co_return;
        // isGone means the bloc has disappeared, isDone that a newer refresh took over; in both
        // cases this run must neither read nor emit.
        if (emit.isDone()) co_return;
        auto read = _s.taskProperties.getTask(e.uid, me);
        std::optional<TaskElement> fresh = co_await std::move(read);
        if (emit.isGone()) co_return;
        if (emit.isDone()) co_return; // a newer refresh runs
        // The task can no longer be read for this user, so the window is asked to close; _task
        // itself is left unchanged.
        if (!fresh) {
            emit(NeedCloseTaskPropertiesState{});
            co_return;
        }
        // After a sync, a row still flagged needSendObject does not replace the copy on screen. A
        // local refresh goes on, since its purpose is to show local changes.
        if (fresh->needSendObject && !e.localRefresh) co_return;
        if (e.localRefresh && _task) {
            // Text already in the window is not replaced by a refresh that was caused by a focus
            // or date change.
            fresh->name = _task->name;
            fresh->description = _task->description;
            if (!_task->subElements.isEmpty()) fresh->subElements = _task->subElements;
            logger().debug(
                    QStringLiteral("[TaskProperties.localRefresh] uid=%1 status=%2").arg(e.uid).arg(fresh->status));
        }
        if (_task) {
            if (fresh->subElements.isEmpty() && !_task->subElements.isEmpty()) fresh->subElements = _task->subElements;
            if (fresh->messages.isEmpty() && !_task->messages.isEmpty()) fresh->messages = _task->messages;
        }
        // Decides between the saved checklist and the one just read. With a save at 12:00:00, a
        // differing read at 12:00:04 is overridden by the saved list; at 12:00:11 the read is
        // shown and the saved list forgotten.
        if (_pendingChecklist) {
            const bool holds = Clock::instance().nowUtc() < _pendingChecklistUntil;
            if (fresh->checkListString != *_pendingChecklist) {
                if (holds) {
                    fresh->checkListString = *_pendingChecklist;
                    std::tie(fresh->checkListAll, fresh->checkListCompleted) =
                            TaskElement::getChecklistCounters(*_pendingChecklist);
                } else {
                    _pendingChecklist.reset();
                    _pendingChecklistUntil = {};
                }
            } else if (!holds) {
                // An equal read does not end the protection early: within the ten seconds a slower
                // sync could still bring the old list, so the pending copy is dropped only once
                // the time is over.
                _pendingChecklist.reset();
                _pendingChecklistUntil = {};
            }
        }
        // Stored before the discussion is refreshed, so handlers running during that wait already
        // work on the new copy.
        _task = std::move(fresh);
        // Only a refresh after a sync can have brought new messages, so a local one does without
        // reloading the discussion.
        if (!e.localRefresh && _chatHistory) {
            auto refresh = _chatHistory->refresh();
            co_await std::move(refresh);
            if (emit.isGone()) co_return;
            if (emit.isDone() || !_task) co_return;
        }
        // Once a chat history exists it is the source of the messages; before that the list kept
        // in the task is used.
        SuccessTaskPropertiesSyncUpdateState s{*_task, _chatHistory ? _chatHistory->messages() : _task->messages,
                                               ++_serial};
        emit(std::move(s));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskAfterSync [TaskPropertiesBloc]"), errorText(ex));
    }
}

} // namespace vel
