#pragma once

// The single-property changes of one task that a task row's inline editor applies: each is one
// write through the task properties service, followed by a sync request. A change the user may
// not make, or a task that is gone, writes nothing and answers false.

#include "domain/models/elements/task_element.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

class SettingsService;
class SubtaskDatePrompt;
class SyncService;
class TaskPropertiesService;
class UserStorage;

class TaskPropertyEdits {
public:
    // The window asked whether sub-tasks move with new dates; none leaves such a change undone.
    using PromptProvider = std::function<std::shared_ptr<SubtaskDatePrompt>()>;

    TaskPropertyEdits(std::shared_ptr<TaskPropertiesService> properties, std::shared_ptr<SettingsService> settings,
                      std::shared_ptr<UserStorage> users, std::shared_ptr<SyncService> sync,
                      PromptProvider prompt = {});

    // The term, with the editable sub-tasks as the sub-task date setting (or the question) says.
    QCoro::Task<bool> setTerm(QString uid, QDateTime begin, QDateTime end);
    QCoro::Task<bool> setRepeat(QString uid, RepeatInfo series);
    QCoro::Task<bool> setReminders(QString uid, NotifyDetails reminders);
    // None takes the task out of its project.
    QCoro::Task<bool> setProject(QString uid, std::optional<QString> projectUid);
    QCoro::Task<bool> setTags(QString uid, QStringList tagUids);
    // The creator colours the task for everybody; anyone else only for himself. None removes it.
    QCoro::Task<bool> setMarker(QString uid, std::optional<QString> markerUid);
    // None gives the task back to its creator.
    QCoro::Task<bool> setPerformer(QString uid, std::optional<QString> performerEmail);

    ~TaskPropertyEdits() { *_alive = false; }
    TaskPropertyEdits(const TaskPropertyEdits &) = delete;
    TaskPropertyEdits &operator=(const TaskPropertyEdits &) = delete;

private:
    QString login() const;

    std::shared_ptr<TaskPropertiesService> _properties;
    std::shared_ptr<SettingsService> _settings;
    std::shared_ptr<UserStorage> _users;
    std::shared_ptr<SyncService> _sync;
    PromptProvider _prompt;
    // False once this object is gone: a picker may let go of it while a write it started runs.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
