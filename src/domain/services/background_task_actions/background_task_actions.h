#pragma once

// The task actions of a notification (complete, postpone to tomorrow) over the task
// completion service and the task properties service.

#include "data/services/local_notifications_service/background_services.h"

#include <memory>

namespace vel {

class TaskCompletionService;
class TaskPropertiesService;

class CompletionServiceBackgroundCompletion final : public BackgroundTaskCompletion {
public:
    explicit CompletionServiceBackgroundCompletion(std::shared_ptr<TaskCompletionService> completion);
    // Saved when the task is now completed, waits for approval, or already was completed.
    QCoro::Task<TaskActionOutcome> complete(QString taskUid) override;

private:
    std::shared_ptr<TaskCompletionService> _completion;
};

class PropertiesServiceBackgroundPostponing final : public BackgroundTaskPostponing {
public:
    explicit PropertiesServiceBackgroundPostponing(std::shared_ptr<TaskPropertiesService> properties);
    // Saved when the term moved to tomorrow or already was there.
    QCoro::Task<TaskActionOutcome> postponeToTomorrow(QDateTime now, QString taskUid, QString login) override;

private:
    std::shared_ptr<TaskPropertiesService> _properties;
};

} // namespace vel
