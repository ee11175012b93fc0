/*
 * Runs the planner's start and stop coroutines detached, so the caller goes on at once; without a
 * registered planner both calls only log a warning.
 */
#include "domain/bloc/reminder_scheduling/reminder_scheduling.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"

namespace vel {

namespace reminder_scheduling {

namespace {

std::shared_ptr<ScheduleTaskNotificationManager> planner() {
    // Asked before get, so a missing registration gives null, which both callers test before using
    // the planner.
    if (locator().isRegistered<ScheduleTaskNotificationManager>())
        return locator().get<ScheduleTaskNotificationManager>();
    logger().warning(QStringLiteral("Reminder planner is not registered"));
    return nullptr;
}

} // namespace

void start() {
    if (auto manager = planner()) async::detach(manager->start(), QStringLiteral("Reminder planner start"));
}

void stop() {
    if (auto manager = planner()) async::detach(manager->stop(), QStringLiteral("Reminder planner stop"));
}

} // namespace reminder_scheduling

} // namespace vel
