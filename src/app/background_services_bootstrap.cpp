/*
 * Brings up what background work needs and hands it over as a bundle of service pointers. Two
 * process-wide memos hold the runs, one for the composition root and one for the background
 * set-up, which reaches the root through the first. A caller that finds a usable memo waits on
 * that run instead of starting another. With a sync service already registered, the set-up only
 * initialises notifications; otherwise log sink, time zones, composition root, notifications and
 * sync follow in that order.
 */
#include "app/background_services_bootstrap.h"

#include "app/di/injection.h"
#include "app/startup/time_zone_service.h"
#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/locator/service_locator.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "domain/contracts/integrations/entry_channels.h"
#include "data/services/local_notifications_service/local_notifications_service.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater_impl.h"
#include "data/storages/user_storage/user_storage.h"

namespace app {

namespace {

vel::async::SharedTask<bool> g_initial;
vel::async::SharedTask<bool> g_background;

QCoro::Task<bool> runInitial() {
    auto init = initial();
    co_await std::move(init);
    co_return true;
}

// Gives null for an unregistered service instead of looking it up, so callers must test the
// result.
template <class I>
std::shared_ptr<I> registered() {
    vel::ServiceLocator &l = vel::locator();
    return l.isRegistered<I>() ? l.get<I>() : nullptr;
}

QCoro::Task<> initializeNotifications() {
    if (auto notifications = registered<vel::LocalNotificationsService>()) {
        auto init = notifications->initializeForBackground();
        co_await std::move(init);
    }
}

QCoro::Task<> startInBackground();

QCoro::Task<bool> runBackgroundInitialization() {
    // initial() registers the sync service late in its run, so a start still under way takes the
    // other branch and is joined there through initialOnce().
    if (registered<vel::SyncService>()) {
        // The foreground start already ran in this process: only the notifications' own set-up.
        auto init = initializeNotifications();
        co_await std::move(init);
    } else {
        auto started = startInBackground();
        co_await std::move(started);
    }
    // The tile values go through the host's "widgets" channel; the writer names it in the log.
    vel::BackgroundWidgetValueWriter::forPlatform(nullptr);
    co_return true;
}

QCoro::Task<> startInBackground() {
    auto sink = vel::VelObserver::instance()->prepareLogSink();
    co_await std::move(sink);
    auto zones = TimeZoneService::initialize();
    co_await std::move(zones);
    // The composition root registers the notification service, so it starts right after it.
    auto root = initialOnce();
    co_await std::move(root);
    auto notifications = initializeNotifications();
    co_await std::move(notifications);
    if (auto sync = registered<vel::SyncService>()) sync->init();
}

} // namespace

QCoro::Task<> initialOnce() {
    if (!g_initial.isValid() || g_initial.failed()) g_initial = vel::async::SharedTask<bool>::start(runInitial());
    const auto memo = g_initial;
    try {
        auto waiting = memo.result();
        co_await std::move(waiting);
    } catch (...) {
        // Only the memo this caller waited on is emptied. Say A and B wait on run 1 and it fails:
        // A clears the memo and a new call stores run 2; when B resumes, run 2 differs from its
        // copy and stays.
        if (g_initial == memo) g_initial = {};
        throw;
    }
}

QCoro::Task<vel::BackgroundServices> resolveBackgroundServices() {
    if (!g_background.isValid() || g_background.failed())
        g_background = vel::async::SharedTask<bool>::start(runBackgroundInitialization());
    const auto memo = g_background;
    try {
        auto waiting = memo.result();
        co_await std::move(waiting);
    } catch (...) {
        if (g_background == memo) g_background = {};
        throw;
    }
    // Happens on each successful call, not just the first, and is detached so the caller does not
    // wait for the delivery.
    if (auto delivery = registered<vel::DiagnosticDelivery>())
        vel::async::detach(delivery->wakeInBackground(), QStringLiteral("Diagnostic delivery in background"));
    vel::BackgroundServices services;
    // Each pointer below may be null when its service is not registered.
    services.syncService = registered<vel::SyncService>();
    if (auto settings = registered<vel::SettingsService>())
        services.tasklistWidgetUpdater = std::make_shared<vel::TasklistWidgetUpdaterImpl>(settings);
    services.taskCompletionService = registered<vel::BackgroundTaskCompletion>();
    services.taskPropertiesService = registered<vel::BackgroundTaskPostponing>();
    services.userStorage = registered<vel::UserStorage>();
    services.scheduleTaskNotificationManager = registered<vel::ScheduleTaskNotificationManager>();
    co_return services;
}

} // namespace app
