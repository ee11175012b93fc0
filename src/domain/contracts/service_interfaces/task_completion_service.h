#pragma once

#include <QCoroTask>
#include <QString>

namespace vel {

// What completing a task by its uid did.
enum class TaskCompletionResult { completed, alreadyCompleted, readyToApprove, forbidden, notFound, failed };
QString taskCompletionResultName(TaskCompletionResult result); // "TaskCompletionResult.<name>"

// Completes a task known only by its uid (a notification's action), with the rules of the task
// screens. Concurrent calls for one uid share one run.
class TaskCompletionService {
public:
    virtual ~TaskCompletionService() = default;
    virtual QCoro::Task<TaskCompletionResult> complete(QString uid) = 0;
};

} // namespace vel
