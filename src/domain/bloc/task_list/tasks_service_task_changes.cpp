/*
 * Passes the task lists' change requests on to the task services and the reminder scheduler,
 * adjusting arguments and results where the two sides differ. The coroutines create a service call
 * as a named job and then await it, and their by-value parameters stay alive in the coroutine
 * frame until it ends. Uids that a service wants as tasks are wrapped in elements that carry
 * nothing else, while pasting sub-tasks first loads the stored parent. The services are held by
 * reference, so they must outlive this object and its pending jobs. The planner at the end shares
 * ownership of its scheduler instead.
 */
#include "domain/bloc/task_list/tasks_service_task_changes.h"

#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/services/change_task_dates/change_task_dates.h"

namespace vel {

namespace {

// The list edits of the task service read only the uids of the tasks they are given.
QList<TaskElement> byUid(const QStringList &uids) {
    // Order and duplicates are kept: "a", "b", "a" gives three elements, and an empty list gives
    // an empty one.
    QList<TaskElement> out;
    out.reserve(uids.size());
    for (const QString &uid : uids) {
        TaskElement t;
        t.uid = uid;
        out << t;
    }
    return out;
}

// Single-task form of byUid. The other fields keep their defaults, so the receiver must not rely
// on them.
TaskElement onlyUid(const QString &uid) {
    TaskElement t;
    t.uid = uid;
    return t;
}

} // namespace

TasksServiceTaskChanges::TasksServiceTaskChanges(TasksService &tasks, TaskPropertiesService &properties,
                                                 SettingsService &settings, UserStorage &users, PromptProvider prompt)
    : _tasks(tasks), _properties(properties), _settings(settings), _users(users), _prompt(std::move(prompt)) {}

// An empty string stands for no stored login, so callers get a plain QString and no optional.
QString TasksServiceTaskChanges::login() const { return _users.readUserLogin().value_or(QString()); }

QCoro::Task<std::optional<TaskElement>> TasksServiceTaskChanges::getTask(QString uid, QString login) {
    auto job = _tasks.getTask(uid, login);
    co_return co_await std::move(job);
}

// The bool becomes an integer for the service: true goes in as 1, false as 0.
QCoro::Task<bool> TasksServiceTaskChanges::updateTaskStatusInDatabase(bool visible, QDateTime now, bool isUndo,
                                                                      int status, QString uid, QString login) {
    // A list changes the status of what it shows: no check of who may complete (that is the
    // notifications' path).
    auto job = _tasks.updateTaskStatusInDatabase(visible ? 1 : 0, now, isUndo, status, uid, login, false);
    co_return co_await std::move(job);
}

// The element returned here is what completeTaskAndRepeat takes as next, so its uid must be
// settled before that call.
QCoro::Task<TaskElement> TasksServiceTaskChanges::prepareRepeatTaskForCompletion(TaskElement stored) {
    auto job = _tasks.prepareRepeatTaskForCompletion(std::move(stored));
    co_return co_await std::move(job);
}

QCoro::Task<TaskRepeatCompletion> TasksServiceTaskChanges::completeTaskAndRepeat(bool visible, QDateTime now,
                                                                                 TaskElement next, int status,
                                                                                 QString sourceUid, QString login) {
    // Copied before next is moved away on the following line; reading next.uid after the move
    // could give an empty string.
    const QString nextUid = next.uid;
    auto job = _tasks.completeTaskAndRepeat(visible ? 1 : 0, now, std::move(next), status, sourceUid, login, false);
    // A uid is reported only for the created status. Any other status comes with an empty string,
    // so callers must check the status before they use the uid.
    const RepeatCompletionResult result = co_await std::move(job);
    // The next occurrence is stored under the uid it was prepared with.
    co_return TaskRepeatCompletion{result.status,
                                   result.status == RepeatCompletionStatus::created ? nextUid : QString()};
}

QCoro::Task<bool> TasksServiceTaskChanges::deleteTaskFromDatabase(QString uid) {
    auto job = _tasks.deleteTaskFromDatabase(uid);
    co_return co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::changeTaskPerformer(QString email, QStringList uids) {
    auto job = _tasks.changeTaskPerformer(email, byUid(uids));
    co_return co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::changeTaskShared(QString emails, QStringList uids) {
    auto job = _tasks.changeTaskShared(emails, byUid(uids));
    co_return co_await std::move(job);
}

// The service's result is cast to int to fit the interface.
QCoro::Task<int> TasksServiceTaskChanges::setRead(QString uid, QString login) {
    auto job = _properties.setRead(onlyUid(uid), login);
    co_return int(co_await std::move(job));
}

QCoro::Task<int> TasksServiceTaskChanges::updateTaskNotifyDetails(NotifyDetails details, QString uid) {
    auto job = _properties.updateTaskNotifyDetails(std::move(details), uid);
    co_return co_await std::move(job);
}

// Resolves the prompt, fixes the order of the uids and hands over to the free function that does
// the date change.
QCoro::Task<bool> TasksServiceTaskChanges::changeTaskDates(QDateTime begin, QDateTime end, QSet<QString> uids) {
    // Two cases end in NoWindowPrompt: no provider was set, or the provider returned null. The
    // shared pointer stays in this frame because the job receives *prompt and may use it until the
    // await ends.
    std::shared_ptr<SubtaskDatePrompt> prompt = _prompt ? _prompt() : nullptr;
    if (!prompt) prompt = std::make_shared<NoWindowPrompt>();
    QStringList list(uids.cbegin(), uids.cend());
    // QSet has no defined iteration order. Sorting hands over the same uids in the same order on
    // every call, so {c, a, b} becomes a, b, c.
    list.sort();
    // The vel:: qualifier is needed: unqualified, the name finds this member function, which hides
    // the free one.
    auto job = vel::changeTaskDates(begin, end, _properties, list, _settings, _users, *prompt);
    co_return co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::updateRead(bool read, QStringList uids) {
    auto job = _tasks.updateRead(read, byUid(uids));
    co_return co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::changeTags(QString tagUids, QStringList uids) {
    auto job = _tasks.changeTags(tagUids, byUid(uids));
    co_return co_await std::move(job);
}

// Unlike its neighbours this call takes the bare uids, so no elements are built.
QCoro::Task<bool> TasksServiceTaskChanges::changeTaskMarker(QString markerUid, QStringList uids) {
    auto job = _tasks.changeTaskMarker(markerUid, uids);
    co_return co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::changeProject(QString projectUid, QStringList uids) {
    auto job = _tasks.changeProject(projectUid, byUid(uids));
    co_return co_await std::move(job);
}

QCoro::Task<QStringList> TasksServiceTaskChanges::deleteTasksFromDatabaseRecursive(QStringList uids) {
    auto job = _tasks.deleteTaskTreesFromDatabase(uids);
    co_return co_await std::move(job);
}

QCoro::Task<QStringList> TasksServiceTaskChanges::pasteTaskFromCopyInDatabase(double start, TaskArgument argument,
                                                                              QStringList uids, QString login) {
    auto job = _tasks.pasteTaskFromCopyInDatabase(start, std::move(argument), uids, login);
    co_return co_await std::move(job);
}

QCoro::Task<int> TasksServiceTaskChanges::pasteTaskFromCutInDatabase(TaskArgument argument, QStringList uids,
                                                                     QString login) {
    auto job = _tasks.pasteTaskFromCutInDatabase(std::move(argument), uids, login);
    co_return co_await std::move(job);
}

// Loads the tree for the parent and returns the root whose uid matches, looking through mine
// before others.
QCoro::Task<TaskElement> TasksServiceTaskChanges::parentWithChildren(QString parentUid, QString login) {
    auto load = _tasks.loadTaskTreeForRefresh(parentUid, login, false, false);
    const TaskListResult tree = co_await std::move(load);
    // The loop goes over pointers to the two lists, so neither is copied. Only roots are compared,
    // without regard to case: "AB1" finds a root stored as "ab1".
    for (const QList<TaskElement> *roots : {&tree.mine, &tree.others})
        for (const TaskElement &root : *roots)
            if (root.uid.compare(parentUid, Qt::CaseInsensitive) == 0) co_return root;
    // No root matched. The caller still gets an element with the requested uid, so the paste goes
    // on rather than stopping here.
    co_return onlyUid(parentUid);
}

// The parent is read to the end before the paste begins, because the paste takes the loaded
// element and not the uid.
QCoro::Task<QStringList> TasksServiceTaskChanges::pasteSubtaskFromCopyInDataBase(QString parentUid, QStringList uids,
                                                                                 QString login) {
    auto read = parentWithChildren(parentUid, login);
    TaskElement parent = co_await std::move(read);
    auto job = _tasks.pasteSubtaskFromCopyInDataBase(std::move(parent), uids, login);
    co_return co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::pasteSubtaskFromCutInDatabase(QString parentUid, QStringList uids) {
    // The interface passes no login for a cut, so the stored one is used for the read.
    auto read = parentWithChildren(parentUid, login());
    TaskElement parent = co_await std::move(read);
    auto job = _tasks.pasteSubtaskFromCutInDatabase(std::move(parent), uids);
    co_return co_await std::move(job);
}

QCoro::Task<> TasksServiceTaskChanges::moveTaskDatabase(QString uid, double order) {
    auto job = _tasks.moveTaskDatabase(onlyUid(uid), order);
    co_await std::move(job);
}

QCoro::Task<bool> TasksServiceTaskChanges::moveTaskWithNormalizedOrders(QString parentUid,
                                                                        QHash<QString, double> siblingOrders,
                                                                        QString uid, double order) {
    auto job = _tasks.moveTaskWithNormalizedOrders(parentUid, std::move(siblingOrders), uid, order);
    co_return co_await std::move(job);
}

QCoro::Task<> TasksServiceTaskChanges::updateTaskTermIfEmpty(QString uid, QDateTime begin, QDateTime end) {
    // The uid moves from first to last place here; the service takes begin and end before it.
    auto job = _tasks.updateTaskTermIfEmpty(begin, end, uid);
    co_await std::move(job);
}

QCoro::Task<> TasksServiceTaskChanges::updateTaskFocusIfEmpty(QString uid) {
    auto job = _tasks.updateTaskFocusIfEmpty(uid);
    co_await std::move(job);
}

QCoro::Task<> TasksServiceTaskChanges::updateTaskProjectIfEmpty(QString uid, QString projectUid) {
    // Both arguments are strings, so a swap would still compile: the service wants the project
    // first and the task second.
    auto job = _tasks.updateTaskProjectIfEmpty(projectUid, uid);
    co_await std::move(job);
}

QCoro::Task<> TasksServiceTaskChanges::updateTaskMarkerIfEmpty(QString uid, QString markerUid) {
    // Same turn of arguments as for the project: marker first, then task.
    auto job = _tasks.updateTaskMarkerIfEmpty(markerUid, uid);
    co_await std::move(job);
}

QCoro::Task<> TasksServiceTaskChanges::updateTaskTagIfEmpty(QString uid, QString tagUid) {
    // Tag first, then task. The login comes from the user storage because the interface does not
    // supply it.
    auto job = _tasks.updateTaskTagIfEmpty(tagUid, uid, login());
    co_await std::move(job);
}

// The manager must not be null, as the methods below dereference it directly.
ScheduledTaskNotificationPlanner::ScheduledTaskNotificationPlanner(
        std::shared_ptr<ScheduleTaskNotificationManager> manager)
    : _manager(std::move(manager)) {}

QCoro::Task<> ScheduledTaskNotificationPlanner::scheduleTaskNotifications() {
    auto job = _manager->scheduleTaskNotifications();
    co_await std::move(job);
}

QCoro::Task<> ScheduledTaskNotificationPlanner::scheduleDailyNotifications() {
    auto job = _manager->scheduleDailyNotifications();
    co_await std::move(job);
}

QCoro::Task<> ScheduledTaskNotificationPlanner::cancelNotification(QString uid) {
    auto job = _manager->cancelNotification(uid);
    co_await std::move(job);
}

} // namespace vel
