#pragma once

// One synchronisation without the user interface, for a change signal that arrived while the
// program was in the background: the services are brought up, a sync runs, the task-list tile
// is refreshed, and every stage is written to the run log under the run's trace id (which the
// sync's diagnostic report carries too).

#include "data/sync/background_sync/background_sync_run_logger.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace vel {

// What the bootstrap hands the runner.
struct BackgroundSyncOperations {
    std::function<QCoro::Task<>()> sync;         // the sync service's sync with the trace id
    std::function<QCoro::Task<>()> updateWidget; // the task-list tile's refresh
};

class BackgroundSyncRunner {
public:
    using Bootstrap = std::function<QCoro::Task<BackgroundSyncOperations>(QString traceId)>;

    BackgroundSyncRunner(Bootstrap bootstrap, std::shared_ptr<BackgroundSyncRunLogger> logger,
                         QString traceId = BackgroundSyncRunLogger::createTraceId());

    const QString &traceId() const { return _traceId; }
    // Bootstrap, sync and tile update in order; fails only when the bootstrap or the sync failed
    // (a failed tile update makes the run a partial success).
    QCoro::Task<> run();

private:
    Bootstrap _bootstrap;
    std::shared_ptr<BackgroundSyncRunLogger> _logger;
    QString _traceId;
};

} // namespace vel
