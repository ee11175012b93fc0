/*
 * Declares the task completion service, which joins simultaneous requests for one task into a
 * single run; the storage and services it is given are held by reference and must outlive it.
 */
#pragma once

#include "domain/contracts/service_interfaces/task_completion_service.h"

#include <QHash>
#include <memory>

namespace vel {

class TasksService;
class UserStorage;
class SettingsService;
struct TaskElement;

class TaskCompletionServiceImpl final : public TaskCompletionService {
public:
    TaskCompletionServiceImpl(TasksService &tasks, UserStorage &users, SettingsService &settings);
    QCoro::Task<TaskCompletionResult> complete(QString uid) override;

    // Whether the user may complete a task of this relation.
    static bool canComplete(const TaskElement &task, const QString &login);

private:
    struct Run;
    QCoro::Task<TaskCompletionResult> run(QString uid);

    TasksService &_tasks;
    UserStorage &_users;
    SettingsService &_settings;
    // Runs in progress by task uid; an entry exists only from the start of complete() until its
    // run ends.
    QHash<QString, std::shared_ptr<Run>> _inFlight;
};

} // namespace vel
