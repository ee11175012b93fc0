/*
 * Applies one property change to one task and turns the service's answer into a plain bool. Each
 * setter calls the task properties service, directly or through changeTaskDates, awaits the result
 * and passes it to syncWritten, which starts a sync only when the change succeeded. Every setter
 * copies the sync service before its first suspension, so the request can still be made when this
 * object is destroyed while the write runs. The two setters that read the task first also hold the
 * _alive flag, because they need a member again after that read.
 */
#include "domain/bloc/task_properties/task_property_edits.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/services/change_task_dates/change_task_dates.h"

namespace vel {

TaskPropertyEdits::TaskPropertyEdits(std::shared_ptr<TaskPropertiesService> properties,
                                     std::shared_ptr<SettingsService> settings, std::shared_ptr<UserStorage> users,
                                     std::shared_ptr<SyncService> sync, PromptProvider prompt)
    : _properties(std::move(properties)), _settings(std::move(settings)), _users(std::move(users)),
      _sync(std::move(sync)), _prompt(std::move(prompt)) {}

// A missing login becomes an empty string, which setMarker and setPerformer treat as a refusal.
QString TaskPropertyEdits::login() const { return _users->readUserLogin().value_or(QString()); }

namespace {

// A stored change asks for a sync, also when the editor that made it has gone meanwhile.
bool syncWritten(const std::shared_ptr<SyncService> &sync, bool ok) {
    // A failed change or an absent sync service skips the request; the caller's result is passed
    // through unchanged either way.
    if (ok && sync) {
        auto request = sync->sync(SyncRequest{});
        // Detached, so the setter answers as soon as the write is done and its result does not
        // depend on the sync.
        async::detach(std::move(request), QStringLiteral("Sync after a task property change"));
    }
    return ok;
}

} // namespace

QCoro::Task<bool> TaskPropertyEdits::setTerm(QString uid, QDateTime begin, QDateTime end) {
    const auto sync = _sync;
    std::shared_ptr<SubtaskDatePrompt> prompt = _prompt ? _prompt() : nullptr;
    // Covers both an empty provider and one that returns null, since changeTaskDates takes the
    // prompt by reference. The local pointer keeps the prompt alive in the coroutine frame until
    // the job has finished.
    if (!prompt) prompt = std::make_shared<NoWindowPrompt>();
    auto job = changeTaskDates(begin, end, *_properties, {uid}, *_settings, *_users, *prompt);
    const bool ok = co_await std::move(job);
    co_return syncWritten(sync, ok);
}

QCoro::Task<bool> TaskPropertyEdits::setRepeat(QString uid, RepeatInfo series) {
    const auto sync = _sync;
    auto job = _properties->changeTaskRepeat(std::move(series), {uid});
    // Only a result of exactly 1 counts as success for this single uid; 0 gives false and no sync.
    const bool ok = co_await std::move(job) == 1;
    co_return syncWritten(sync, ok);
}

QCoro::Task<bool> TaskPropertyEdits::setReminders(QString uid, NotifyDetails reminders) {
    const auto sync = _sync;
    auto job = _properties->updateTaskNotifyDetails(std::move(reminders), uid);
    const bool ok = co_await std::move(job) == 1;
    co_return syncWritten(sync, ok);
}

// The service's result is not looked at here: the change counts as done unless a std::exception
// arrives, which is logged and answered with false. An absent project is handed over as an empty
// string.
QCoro::Task<bool> TaskPropertyEdits::setProject(QString uid, std::optional<QString> projectUid) {
    const auto sync = _sync;
    bool ok = true;
    try {
        auto job = _properties->changeTaskProject(projectUid.value_or(QString()), {uid});
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Changing the project of a task failed"), errorText(e));
        ok = false;
    }
    co_return syncWritten(sync, ok);
}

QCoro::Task<bool> TaskPropertyEdits::setTags(QString uid, QStringList tagUids) {
    const auto sync = _sync;
    bool ok = true;
    try {
        // The uids travel as one string with two dots between them: "a" and "b" become "a..b", and
        // an empty list becomes an empty string.
        auto job = _properties->changeTaskTags(tagUids.join(QStringLiteral("..")), {uid});
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Changing the tags of a task failed"), errorText(e));
        ok = false;
    }
    co_return syncWritten(sync, ok);
}

// Reads the task before writing, because the creator's email decides whether the marker is shared.
// The login is taken before the read and used on both sides of it.
QCoro::Task<bool> TaskPropertyEdits::setMarker(QString uid, std::optional<QString> markerUid) {
    const auto alive = _alive;
    const auto sync = _sync;
    const QString me = login();
    auto read = _properties->getTask(uid, me);
    const std::optional<TaskElement> task = co_await std::move(read);
    // _properties is a member and is needed again below, so a destroyed object ends the change
    // here; the empty braces yield false.
    if (!*alive) co_return {};
    if (!task || me.isEmpty()) co_return false;
    // True when the signed-in user created the task, which makes the marker the common one instead
    // of a personal one.
    const bool common = task->customerEmail == me;
    auto job = _properties->updateTaskMarker({uid}, markerUid.value_or(QString()), common);
    const bool ok = co_await std::move(job) == 1;
    co_return syncWritten(sync, ok);
}

QCoro::Task<bool> TaskPropertyEdits::setPerformer(QString uid, std::optional<QString> performerEmail) {
    const auto alive = _alive;
    const auto sync = _sync;
    const QString me = login();
    if (me.isEmpty()) co_return false;
    QString email = performerEmail.value_or(QString());
    // An empty email is treated like an absent one: the task is read and its creator becomes the
    // performer. With a given email nothing suspends before _properties is used, so the _alive
    // check is needed only in this branch.
    if (email.isEmpty()) {
        auto read = _properties->getTask(uid, me);
        const std::optional<TaskElement> task = co_await std::move(read);
        if (!*alive) co_return {};
        if (!task) co_return false;
        email = task->customerEmail;
    }
    auto job = _properties->updateTaskPerformer(uid, email);
    // Any positive count is a success here, unlike the setters that expect exactly 1.
    const bool ok = co_await std::move(job) > 0;
    co_return syncWritten(sync, ok);
}

} // namespace vel
