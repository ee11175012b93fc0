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

QString TaskPropertyEdits::login() const { return _users->readUserLogin().value_or(QString()); }

QCoro::Task<bool> TaskPropertyEdits::written(bool ok) {
    if (ok && _sync) {
        auto request = _sync->sync(SyncRequest{});
        async::detach(std::move(request), QStringLiteral("Sync after a task property change"));
    }
    co_return ok;
}

QCoro::Task<bool> TaskPropertyEdits::setTerm(QString uid, QDateTime begin, QDateTime end) {
    std::shared_ptr<SubtaskDatePrompt> prompt = _prompt ? _prompt() : nullptr;
    if (!prompt) prompt = std::make_shared<NoWindowPrompt>();
    auto job = changeTaskDates(begin, end, *_properties, {uid}, *_settings, *_users, *prompt);
    const bool ok = co_await std::move(job);
    auto done = written(ok);
    co_return co_await std::move(done);
}

QCoro::Task<bool> TaskPropertyEdits::setRepeat(QString uid, RepeatInfo series) {
    auto job = _properties->changeTaskRepeat(std::move(series), {uid});
    const bool ok = co_await std::move(job) == 1;
    auto done = written(ok);
    co_return co_await std::move(done);
}

QCoro::Task<bool> TaskPropertyEdits::setReminders(QString uid, NotifyDetails reminders) {
    auto job = _properties->updateTaskNotifyDetails(std::move(reminders), uid);
    const bool ok = co_await std::move(job) == 1;
    auto done = written(ok);
    co_return co_await std::move(done);
}

QCoro::Task<bool> TaskPropertyEdits::setProject(QString uid, std::optional<QString> projectUid) {
    bool ok = true;
    try {
        auto job = _properties->changeTaskProject(projectUid.value_or(QString()), {uid});
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Changing the project of a task failed"), errorText(e));
        ok = false;
    }
    auto done = written(ok);
    co_return co_await std::move(done);
}

QCoro::Task<bool> TaskPropertyEdits::setTags(QString uid, QStringList tagUids) {
    bool ok = true;
    try {
        auto job = _properties->changeTaskTags(tagUids.join(QStringLiteral("..")), {uid});
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Changing the tags of a task failed"), errorText(e));
        ok = false;
    }
    auto done = written(ok);
    co_return co_await std::move(done);
}

QCoro::Task<bool> TaskPropertyEdits::setMarker(QString uid, std::optional<QString> markerUid) {
    const QString me = login();
    auto read = _properties->getTask(uid, me);
    const std::optional<TaskElement> task = co_await std::move(read);
    if (!task || me.isEmpty()) co_return false;
    const bool common = task->customerEmail == me;
    auto job = _properties->updateTaskMarker({uid}, markerUid.value_or(QString()), common);
    const bool ok = co_await std::move(job) == 1;
    auto done = written(ok);
    co_return co_await std::move(done);
}

QCoro::Task<bool> TaskPropertyEdits::setPerformer(QString uid, std::optional<QString> performerEmail) {
    const QString me = login();
    if (me.isEmpty()) co_return false;
    QString email = performerEmail.value_or(QString());
    if (email.isEmpty()) {
        auto read = _properties->getTask(uid, me);
        const std::optional<TaskElement> task = co_await std::move(read);
        if (!task) co_return false;
        email = task->customerEmail;
    }
    auto job = _properties->updateTaskPerformer(uid, email);
    const bool ok = co_await std::move(job) > 0;
    auto done = written(ok);
    co_return co_await std::move(done);
}

} // namespace vel
