/*
 * Supplies a background sync runner with two operations, the sync and the tile refresh, built from
 * the shared background services once the runner asks for them.
 */
#include "app/background_sync.h"

#include "app/background_services_bootstrap.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater.h"
#include "data/sync/background_sync/background_sync_runner.h"

namespace app {

QCoro::Task<> runBackgroundSync() {
    using namespace vel;
    auto logger = std::make_shared<BackgroundSyncRunLogger>();
    BackgroundSyncRunner runner(
            [](QString traceId) -> QCoro::Task<BackgroundSyncOperations> {
                // A failure to bring up the services leaves this coroutine as an exception, before
                // any operation exists.
                auto resolving = resolveBackgroundServices();
                const BackgroundServices services = co_await std::move(resolving);
                BackgroundSyncOperations operations;
                // The operations outlive this coroutine's local services, so each closure holds
                // its own shared pointer, and the sync also a copy of the trace id.
                const auto sync = services.syncService;
                operations.sync = [sync, traceId]() -> QCoro::Task<> {
                    SyncRequest request;
                    request.diagnosticTraceId = traceId;
                    auto syncing = sync->sync(request);
                    co_await std::move(syncing);
                };
                const auto tile = services.tasklistWidgetUpdater;
                operations.updateWidget = [tile]() -> QCoro::Task<> {
                    auto updating = tile->updateWidget([] { return true; });
                    co_await std::move(updating);
                };
                co_return operations;
            },
            logger);
    // The runner is a local of this coroutine; waiting here keeps it alive until its run has
    // ended.
    auto running = runner.run();
    co_await std::move(running);
}

} // namespace app
