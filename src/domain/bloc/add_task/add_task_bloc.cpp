/*
 * Creates tasks: new ones with attachments, copies handed to another performer, and a welcome task
 * for the current day. Each path reads the login, asks for the order value of the new task, stores
 * the task locally and then emits a result state and fires list events. Synchronisation after a
 * successful save runs detached, so it does not delay the handler. Reminder updates after an
 * ordinary creation go through a queue of logins worked off by one coroutine. A sender that needs
 * to know whether its task was stored waits on a StoreReply, which is answered once.
 */
#include "domain/bloc/add_task/add_task_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/extensions/date_extension.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "domain/services/checklist/checklist_codec.h"
#include "domain/stream/event_buses.h"

#include <QCoroSignal>
#include <QUuid>
#include <typeinfo>

namespace vel {

void StoreReply::complete(bool stored) {
    // The first answer wins. createTask depends on this: its guard sends false at the end, which
    // must not overwrite the real result.
    if (_value) return;
    // Set before the signal, because a waiter resumed by it reads _value.
    _value = stored;
    Q_EMIT completed(stored);
}

QCoro::Task<bool> StoreReply::wait() {
    // An answer given before the wait began is returned directly; waiting for the signal then
    // would never end, as it is emitted once.
    if (!_value) co_await qCoro(this, &StoreReply::completed);
    co_return *_value;
}

namespace {

// One end in its marker year, 1900 for the begin or 9000 for the end, is enough to make the term
// not real. Only the year is compared, so day and time do not matter.
bool hasRealTerm(const TaskElement &t) { return t.termBegin.date().year() != 1900 && t.termEnd.date().year() != 9000; }

} // namespace

QString uncheckedChecklist(const QString &checkList) {
    QStringList lines = checkList.split(u'\n');
    // The codec reads a copy without carriage returns, while the changes go into the original
    // lines. Both lists have the same number of lines, so a lineIndex from the copy fits the
    // original.
    QStringList bare = lines;
    for (QString &l : bare)
        if (l.endsWith(u'\r')) l.chop(1);
    for (const ChecklistCodec::Entry &e : ChecklistCodec::readEntries(bare)) {
        if (!e.isChecked || e.lineIndex < 0 || e.lineIndex >= lines.size()) continue;
        QString &mark = lines[e.lineIndex];
        // The whole line is replaced by the mark, and its own line ending is kept: a checked entry
        // with a carriage return becomes "0\r". Texts and unchecked entries stay untouched.
        mark = mark.endsWith(u'\r') ? QStringLiteral("0\r") : QStringLiteral("0");
    }
    return lines.join(u'\n');
}

QList<AchievmentType> achievementsForNewTask(const TaskElement &task) {
    QList<AchievmentType> out{AchievmentType::firstTaskCreated, AchievmentType::tenTasksCreated};
    if (hasRealTerm(task)) {
        out << AchievmentType::fiveRemindersSet;
        // Whole days between the two moments: 14 days exactly count, 13 days 23 hours do not.
        const qint64 days = task.termBegin.secsTo(task.termEnd) / 86400;
        // Terms ending at 23:59:59 lose their last second: 1 March 00:00 to 14 March 23:59:59
        // gives 1209599 / 86400 = 13 and does not count, while an end on 15 March gives 14 and
        // does.
        if (days > 13) out << AchievmentType::twoWeekTaskCreated;
    }
    if (task.repeatInfo) out << AchievmentType::fiveRepeatedTasksCreated;
    // A task without a performer, or one the customer does himself, is not an assignment to an
    // employee.
    if (!task.performerEmail.isEmpty() && task.performerEmail != task.customerEmail)
        out << AchievmentType::firstEmployeeAssigned;
    return out;
}

AddTaskBloc::AddTaskBloc(AddTaskBlocServices services) : Bloc(InitialAddTaskState{}), _s(services) {
    // Creations run one after another; side by side, two of them could ask for an order before
    // either task is stored.
    on<CreateTaskEvent>(
            [this](const CreateTaskEvent &e, state::Emitter<AddTaskState> &emit) { return createTask(e, emit); },
            state::Transformer::Sequential);
    on<ReassignTaskEvent>(
            [this](const ReassignTaskEvent &e, state::Emitter<AddTaskState> &emit) { return reassignTask(e, emit); },
            state::Transformer::Sequential);
    on<AddWelcomeTaskEvent>([this](const AddWelcomeTaskEvent &e, state::Emitter<AddTaskState> &emit) {
        return addWelcomeTask(e, emit);
    });
}

// Unlike createTask, this waits for both reminder updates before it emits success, and it starts
// neither a sync nor achievements. Without a login, or when the insert stores nothing, it ends
// without a state.
QCoro::Task<> AddTaskBloc::addWelcomeTask(const AddWelcomeTaskEvent &event, state::Emitter<AddTaskState> &emit) {
    const AddWelcomeTaskEvent e = event;
    const QString login = _s.user.readUserLogin().value_or(QString());
    if (login.isEmpty()) co_return;
    const bool atTop = _s.settings.get<qint64>(SettingsArgument::addTaskToBegin) == 1;
    auto orderJob = _s.tasks.getOrderForNewTask(atTop, login);
    const double order = co_await std::move(orderJob);
    // After each await the emitter may be gone, and then nothing further may be emitted; the same
    // check follows the other awaits in these handlers.
    if (emit.isGone()) co_return;

    const QDateTime now = toWallClock(Clock::instance().now());
    TaskElement task;
    task.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    task.orderNew = order;
    task.name = e.name;
    task.description = e.description;
    task.performerEmail = e.performerEmail;
    task.customerEmail = login;
    task.type = TaskAssignmentType::byMe;
    // The term covers the whole day of the wall-clock date, with both ends marked as UTC: at 14:30
    // on 10 May it runs from 10 May 00:00:00 to 10 May 23:59:59.
    task.termBegin = QDateTime(now.date(), QTime(0, 0), Qt::UTC);
    task.customerTermBegin = task.termBegin;
    task.termEnd = QDateTime(now.date(), QTime(23, 59, 59), Qt::UTC);
    task.customerTermEnd = task.termEnd;
    task.creatingDate = now;
    task.isRead = true;
    task.canShow = true;
    task.repeatInfo = RepeatInfo{};
    task.status = 0;

    CreateTaskRequest r;
    r.login = login;
    r.uid = task.uid;
    r.name = task.name;
    r.termBegin = task.termBegin;
    r.termEnd = task.termEnd;
    // Every series key is sent with 0 instead of being left out, as createTask also does for a
    // task without repeat data.
    for (const QString &k : repeatSeriesKeys()) r.series.insert(k, 0);
    r.description = task.description;
    r.performerEmail = task.performerEmail;
    r.orderNew = order;
    auto insert = _s.tasks.createTask(std::move(r));
    const bool stored = co_await std::move(insert);
    if (emit.isGone() || !stored) co_return;
    auto reminders = _s.planner.scheduleTaskNotifications();
    co_await std::move(reminders);
    if (emit.isGone()) co_return;
    auto daily = _s.planner.scheduleDailyNotifications();
    co_await std::move(daily);
    if (emit.isGone()) co_return;
    emit(SuccessAddTaskState{task, false, ++_serial});
    TasksEventBus::instance().fire(std::make_shared<TaskListUpdatedEvent>());
}

QCoro::Task<> AddTaskBloc::reassignTask(const ReassignTaskEvent &event, state::Emitter<AddTaskState> &emit) {
    const ReassignTaskEvent e = event; // read again after each await
    try {
        const QString login = _s.user.readUserLogin().value_or(QString());
        if (login.isEmpty()) {
            emit(ErrorAddTaskState{++_serial});
            co_return;
        }
        const bool atTop = _s.settings.get<qint64>(SettingsArgument::addTaskToBegin) == 1;
        auto orderJob = _s.tasks.getOrderForNewTask(atTop, login);
        const double order = co_await std::move(orderJob);
        if (emit.isGone()) co_return;

        // Starts from a full copy of the original, so every field that must not carry over has to
        // be reset below. A field newly added to TaskElement is inherited unless it is handled
        // here.
        TaskElement task = e.task;
        task.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // The new task becomes a child of the one it was made from, under a uid of its own.
        task.parentUid = e.task.uid;
        task.parentName = e.task.name;
        task.orderNew = order;
        task.customerEmail = login;
        // Name and uid still describe the original's customer, while the customer is now the
        // signed-in user.
        task.customerName.clear();
        task.customerUid.clear();
        task.checkListString = uncheckedChecklist(e.task.checkListString);
        task.checkListCompleted = 0;
        task.performerEmail = e.performerEmail;
        task.performerName = e.performerName;
        task.performerUid = e.performerUid;
        task.type = TaskAssignmentType::byMe;
        // Subtasks and messages belong to the original and are not part of the copy.
        task.subElements.clear();
        task.hasChilds = false;
        task.messages.clear();
        // The service gets the original task together with the new uid and order, so the stored
        // row and the emitted copy share the same identity.
        auto store = _s.tasks.reassignTask(task.checkListString, login, e.performerEmail, e.task, task.uid, order);
        const qint64 id = co_await std::move(store);
        if (emit.isGone()) co_return;
        // The store can report failure through its return value without throwing, so an id of 0 or
        // below is treated as nothing stored.
        if (id <= 0) {
            logger().error(QStringLiteral("Error in _reassignTask [TasksBloc]"), QStringLiteral("nothing stored"));
            emit(ErrorAddTaskState{++_serial});
            co_return;
        }
        SuccessAddTaskState done{task, true, ++_serial};
        done.reassigned = true;
        emit(std::move(done));
        TasksEventBus::instance().fire(std::make_shared<TaskListUpdatedEvent>());
        // Two tasks are affected, the original that gained a child and the new one, so views of
        // either are told.
        TasksEventBus::instance().fire(std::make_shared<TaskUpdatedEvent>(e.task.uid));
        TasksEventBus::instance().fire(std::make_shared<TaskUpdatedEvent>(task.uid));
        async::detach(syncAfterLocalSave(), QStringLiteral("sync after a reassignment"));
        for (AchievmentType kind : achievementsForNewTask(task)) _s.achievements.addValue(kind, 1);
    } catch (const std::exception &ex) {
        // A failure after the emitter has gone is dropped without a log entry.
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _reassignTask [TasksBloc]"), errorText(ex));
        emit(ErrorAddTaskState{++_serial});
    }
}

// Two versions of the task are used: the adjusted copy goes to the result state and the files,
// while the request and the achievements are built from the event's task. The order of steps
// matters: insert, answer to the sender, attachments, success state, then the detached follow-up
// work.
QCoro::Task<> AddTaskBloc::createTask(const CreateTaskEvent &event, state::Emitter<AddTaskState> &emit) {
    const auto reply = event.completer;
    // The sender hears "not stored" whatever way the handler ends before the insert answered.
    struct Guard {
        std::shared_ptr<StoreReply> r;
        ~Guard() {
            if (r) r->complete(false);
        }
    } guard{reply};
    try {
        const QString login = _s.user.readUserLogin().value_or(QString());
        if (login.isEmpty()) co_return;
        const bool atTop = _s.settings.get<qint64>(SettingsArgument::addTaskToBegin) == 1;
        auto orderJob = _s.tasks.getOrderForNewTask(atTop, login);
        const double order = co_await std::move(orderJob);
        if (emit.isGone()) co_return;

        TaskElement task = event.task;
        task.orderNew = order;
        // Without a performer the customer does the task himself. The achievements below look at
        // the event's task, where the field is still empty, and so count no assigned employee.
        if (task.performerEmail.isEmpty()) task.performerEmail = task.customerEmail;
        if (task.performerName.isEmpty()) task.performerName = task.customerName;
        // Calculated here so that a task created with a past term already shows as overdue in the
        // result state.
        task.isOverdue = TaskElement::getOverdue(
                task.customerTermEnd, DateTimeUtils::toCustomMillisecondsSinceEpoch(task.customerTermEnd), task.status,
                task.termEnd, DateTimeUtils::toCustomMillisecondsSinceEpoch(task.termEnd), task.type,
                toWallClock(Clock::instance().now()));

        CreateTaskRequest r;
        r.login = login;
        r.uid = event.task.uid;
        r.parentUid = event.task.parentUid;
        r.name = event.task.name.trimmed();
        r.notifyDetails = event.task.notifyDetails;
        r.termBegin = event.task.termBegin;
        r.termEnd = event.task.termEnd;
        r.tagUidsStr = event.tagUids;
        for (const QString &k : repeatSeriesKeys())
            r.series.insert(k, event.task.repeatInfo ? event.task.repeatInfo->value(k).value_or(0) : 0);
        r.description = event.task.description;
        r.isFocused = event.task.isFocused;
        r.performerEmail = event.task.performerEmail.isEmpty() ? login : event.task.performerEmail;
        r.markerUid = event.task.markerUid;
        r.projectUid = event.task.projectUid;
        r.orderNew = order;
        r.status = event.task.status;
        auto insert = _s.tasks.createTask(std::move(r));
        const bool stored = co_await std::move(insert);
        if (emit.isGone()) co_return;
        // Answered before the attachments are written, so the sender waits for the task row alone.
        if (reply) reply->complete(stored);

        if (!stored) {
            logger().error(QStringLiteral("database not updated in method createTask"));
            emit(ErrorAddTaskState{++_serial});
            // This sync is awaited, unlike the one after a success, so the next queued creation
            // starts after it has ended.
            auto sync = _s.sync.sync();
            co_await std::move(sync);
            co_return;
        }
        auto files = sendFiles(task, event.files, login);
        co_await std::move(files);
        if (emit.isGone()) co_return;
        emit(SuccessAddTaskState{task, true, ++_serial});
        TasksEventBus::instance().fire(std::make_shared<TaskListUpdatedEvent>());
        // While a refresh is running, a further creation just adds its login and the running loop
        // picks it up. Starting a second loop would schedule reminders twice at the same time.
        _refreshQueue << login;
        if (!_refreshing) async::detach(refreshReminders(login), QStringLiteral("reminder refresh after a new task"));
        async::detach(syncAfterLocalSave(), QStringLiteral("sync after a new task"));
        for (AchievmentType kind : achievementsForNewTask(event.task)) _s.achievements.addValue(kind, 1);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in createTask [AddTaskBloc]"), errorText(e));
    }
}

QCoro::Task<> AddTaskBloc::sendFiles(const TaskElement &task, const QList<MessageElement> &files, QString login) {
    // The rows service outlives the holder: the task is stored, so its files are stored too even
    // when the window goes while they are written.
    TaskAttachmentRows *attachments = _s.attachments;
    // Without a rows service the attachments are skipped, and createTask still reports success.
    if (!attachments) co_return;
    try {
        for (const MessageElement &m : files) {
            // The files belong to the account the task was created for.
            auto store = attachments->addTaskFile(task.uid, m, login);
            // Files are written one at a time in list order. An exception ends the loop: if the
            // second of three fails, the third is not tried, and the failure is logged without
            // undoing the task.
            co_await std::move(store);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _sendFile() [TaskPropertiesBloc]"), errorText(e));
    }
}

QCoro::Task<> AddTaskBloc::refreshReminders(QString) {
    // QCoro tasks run at once up to their first suspension, so the flag is set before createTask
    // goes on and tests it again.
    _refreshing = true;
    const auto alive = _alive;
    while (!_refreshQueue.isEmpty()) {
        const QString login = _refreshQueue.takeFirst();
        // The alive flag is tested first because the other two conditions read members. An entry
        // whose login no longer matches the signed-in account is skipped, so a sign-out does not
        // lead to reminders for the wrong user.
        auto still = [&] { return *alive && !isClosed() && _s.user.readUserLogin().value_or(QString()) == login; };
        if (!still()) continue;
        // The two schedules have separate try blocks, so a failure of the task reminders does not
        // keep the daily ones from being updated.
        try {
            auto job = _s.planner.scheduleTaskNotifications();
            co_await std::move(job);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Не удалось обновить напоминания после создания задачи"), errorText(e));
        }
        if (!*alive || !still()) continue;
        try {
            auto job = _s.planner.scheduleDailyNotifications();
            co_await std::move(job);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Не удалось обновить ежедневные уведомления после создания задачи"),
                           errorText(e));
        }
        // Returns without clearing _refreshing, since the object that holds the flag no longer
        // exists.
        if (!*alive) co_return;
    }
    // There is no suspension between the last look at the queue and this line, so no login can be
    // added in between and left waiting.
    _refreshing = false;
}

QCoro::Task<> AddTaskBloc::syncAfterLocalSave() {
    try {
        auto job = _s.sync.sync();
        co_await std::move(job);
    } catch (const std::exception &e) {
        // Nobody awaits this coroutine, so the failure ends here; the task stays stored locally.
        // The log gets the exception's type, not its text.
        logger().warning(QStringLiteral("task_save sync_failed type=") + QString::fromLatin1(typeid(e).name()));
    }
}

} // namespace vel
