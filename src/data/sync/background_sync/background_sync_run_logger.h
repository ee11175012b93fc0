#include "core/async/abandoned.h"
#pragma once

// The run log of background syncs: one JSON object per line, appended and flushed at once to a
// file per local day ("2025_3_5.jsonl") in the folder "background_sync_logs" of the diagnostics
// log root. Today's file and those of the two days before are kept; older dated files go at the
// first record of a day. Writing never fails the run: a problem is one line on the debug console.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vel {

class Clock;

class BackgroundSyncRunLogger {
public:
    using DirectoryProvider = std::function<QCoro::Task<QString>()>;

    // Without a provider the folder is "<log root>/background_sync_logs"; without a clock the
    // process clock.
    explicit BackgroundSyncRunLogger(DirectoryProvider directory = {}, const Clock *clock = nullptr,
                                     QString platform = QStringLiteral("windows"));

    // Appends one record; never fails.
    QCoro::Task<> write(QString event, QString status, QString traceId, std::optional<qint64> durationUs = std::nullopt,
                        std::exception_ptr error = nullptr, std::optional<QString> stackTrace = std::nullopt);

    // Runs one stage between its "_started" record and its "_completed" or "_failed" one; the
    // stage's failure is passed on.
    template <class T>
    QCoro::Task<T> runStage(std::function<QCoro::Task<T>()> operation, QString stage, QString traceId);
    QCoro::Task<> runStage(std::function<QCoro::Task<>()> operation, QString stage, QString traceId);

    // "bg-" + microseconds since the epoch + "-" + a random number from a secure generator in hex.
    static QString createTraceId();
    // E-mail addresses, bearer credentials and key=value secrets masked; cut to limit characters
    // with "…" appended.
    static QString sanitize(const QString &text, int limit);

private:
    QCoro::Task<> startStage(const QString &stage, const QString &traceId);
    QCoro::Task<> endStage(const QString &stage, const QString &traceId, qint64 durationUs, std::exception_ptr error);
    QCoro::Task<std::optional<QString>> prepareDirectory(const QString &fileName);
    void deleteExpiredFiles(const QString &directory, const QDateTime &now);

    DirectoryProvider _directoryProvider;
    const Clock *_clock;
    QString _platform;
    std::optional<QString> _directory;
    QString _lastPrunedFile;
};

template <class T>
QCoro::Task<T> BackgroundSyncRunLogger::runStage(std::function<QCoro::Task<T>()> operation, QString stage,
                                                 QString traceId) {
    QElapsedTimer watch;
    watch.start();
    auto started = startStage(stage, traceId);
    co_await std::move(started);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        auto running = operation();
        result.emplace(co_await std::move(running));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    auto ended = endStage(stage, traceId, watch.nsecsElapsed() / 1000, failure);
    co_await std::move(ended);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace vel
