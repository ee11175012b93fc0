/*
 * Adapts the completion and properties services to the interfaces that notification actions use.
 * Each method awaits its service and folds the detailed result into a saved flag plus the result's
 * name, so the caller still learns the exact outcome when nothing was saved. Parameters are taken
 * by value because the coroutine may suspend after the caller's own strings are gone.
 */
#include "domain/services/background_task_actions/background_task_actions.h"

#include "data/services/task_properties_service/task_properties_service.h"
#include "domain/contracts/service_interfaces/task_completion_service.h"

namespace vel {

CompletionServiceBackgroundCompletion::CompletionServiceBackgroundCompletion(
        std::shared_ptr<TaskCompletionService> completion)
    : _completion(std::move(completion)) {}

QCoro::Task<TaskActionOutcome> CompletionServiceBackgroundCompletion::complete(QString taskUid) {
    auto job = _completion->complete(taskUid);
    const TaskCompletionResult result = co_await std::move(job);
    // A task that was already completed counts as saved, so repeating the action on the same
    // notification still reports success. Any result not listed here, including one added later,
    // is reported as not saved.
    const bool saved = result == TaskCompletionResult::completed || result == TaskCompletionResult::readyToApprove ||
            result == TaskCompletionResult::alreadyCompleted;
    co_return TaskActionOutcome{saved, taskCompletionResultName(result)};
}

PropertiesServiceBackgroundPostponing::PropertiesServiceBackgroundPostponing(
        std::shared_ptr<TaskPropertiesService> properties)
    : _properties(std::move(properties)) {}

QCoro::Task<TaskActionOutcome> PropertiesServiceBackgroundPostponing::postponeToTomorrow(QDateTime now, QString taskUid,
                                                                                         QString login) {
    auto job = _properties->postponeToTomorrow(now, taskUid, login);
    const TaskPostponeResult result = co_await std::move(job);
    // `unchanged` counts as saved, since the term is then already where the user wanted it.
    const bool saved = result == TaskPostponeResult::postponed || result == TaskPostponeResult::unchanged;
    co_return TaskActionOutcome{saved, taskPostponeResultName(result)};
}

} // namespace vel
