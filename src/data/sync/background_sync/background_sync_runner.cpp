/*
 * Takes one background run from its first log record to its last. run() gets the two operations
 * from the bootstrap, puts every stage through the logger's runStage and folds what they throw
 * into the outcome of the closing record. Bootstrap and sync share a failure path that rethrows,
 * while the widget stage can only lower the outcome.
 */
#include "data/sync/background_sync/background_sync_runner.h"
#include "core/async/abandoned.h"

#include <QElapsedTimer>

namespace vel {

BackgroundSyncRunner::BackgroundSyncRunner(Bootstrap bootstrap, std::shared_ptr<BackgroundSyncRunLogger> logger,
                                           QString traceId)
    : _bootstrap(std::move(bootstrap)), _logger(std::move(logger)), _traceId(std::move(traceId)) {}

QCoro::Task<> BackgroundSyncRunner::run() {
    const auto logger = _logger;
    const QString traceId = _traceId;
    QElapsedTimer watch;
    watch.start();
    auto received = logger->write(QStringLiteral("push_received"), QStringLiteral("received"), traceId);
    co_await std::move(received);

    // co_await is not allowed inside a catch handler, so the failure is kept here and logged after
    // the block.
    std::exception_ptr failure;
    BackgroundSyncOperations operations;
    try {
        // Read from the member after the first write, so the runner must still exist then.
        const Bootstrap bootstrap = _bootstrap;
        std::function<QCoro::Task<BackgroundSyncOperations>()> boot = [bootstrap, traceId] {
            return bootstrap(traceId);
        };
        auto booting = logger->runStage<BackgroundSyncOperations>(boot, QStringLiteral("bootstrap"), traceId);
        operations = co_await std::move(booting);
        auto syncing = logger->runStage(operations.sync, QStringLiteral("sync"), traceId);
        co_await std::move(syncing);
    } catch (const async::Abandoned &) {
        // An abandoned run leaves at once, without a closing record.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto completed = logger->write(QStringLiteral("background_run_completed"), QStringLiteral("failed"), traceId,
                                       watch.nsecsElapsed() / 1000);
        co_await std::move(completed);
        std::rethrow_exception(failure);
    }

    QString outcome = QStringLiteral("success");
    try {
        auto updating = logger->runStage(operations.updateWidget, QStringLiteral("widget_update"), traceId);
        co_await std::move(updating);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        // The exception ends here; runStage has already passed it to endStage.
        outcome = QStringLiteral("partial_success");
    }
    auto completed =
            logger->write(QStringLiteral("background_run_completed"), outcome, traceId, watch.nsecsElapsed() / 1000);
    co_await std::move(completed);
}

} // namespace vel
