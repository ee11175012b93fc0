/*
 * Runs the start-up steps one after another against a single stopwatch and marks the time after
 * each stage. A missing step is skipped but its stage is still marked, so the report has the same
 * entries every time. The root view comes last, after the total is taken, so its own time is not
 * counted.
 */
#include "app/startup/startup_sequence.h"

#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

namespace app {

namespace {
class Stopwatch {
public:
    Stopwatch() : _start(vel::Clock::instance().currentMSecsSinceEpoch()) {}
    qint64 elapsed() const { return vel::Clock::instance().currentMSecsSinceEpoch() - _start; }

private:
    qint64 _start;
};

void markStep(StartupMarks &marks, const Stopwatch &watch, const QString &name, const QString &text) {
    // Read once, so the mark and the log line show the same figure.
    const qint64 ms = watch.elapsed();
    marks.mark(name, ms);
    vel::logger().debug(text + QString::number(ms) + QStringLiteral("ms"));
}
} // namespace

// Taken by value: the coroutine keeps the functions alive across its waits.
QCoro::Task<StartupMarks> runStartup(StartupSteps steps) {
    Stopwatch watch;
    StartupMarks marks;
    const QString engine = QString::fromLatin1(kEngineBindingStep);
    markStep(marks, watch, engine, engine + QStringLiteral(" initialized: "));

    if (steps.initEntryChannels) co_await steps.initEntryChannels();
    if (steps.prepareLogSink) co_await steps.prepareLogSink();
    markStep(marks, watch, QStringLiteral("LogSink"), QStringLiteral("LogSink prepared: "));

    if (steps.installBlocObserver) steps.installBlocObserver();
    const QString observer = QString::fromLatin1(kObserverStep);
    markStep(marks, watch, observer, observer + QStringLiteral(" configured: "));

    // No step runs for this mark.
    markStep(marks, watch, QStringLiteral("Orientation"), QStringLiteral("Orientation set: "));

    if (steps.initDateFormatting) co_await steps.initDateFormatting();
    markStep(marks, watch, QStringLiteral("DateFormatting"), QStringLiteral("Date formatting initialized: "));

    if (steps.initialDependencies) co_await steps.initialDependencies();
    markStep(marks, watch, QStringLiteral("Dependencies"), QStringLiteral("Dependencies initialized: "));

    if (steps.initDeepLinks) co_await steps.initDeepLinks();
    if (steps.initTimeZones) co_await steps.initTimeZones();
    // Covers the deep links too, which have no mark of their own.
    markStep(marks, watch, QStringLiteral("TimeZones"), QStringLiteral("TimeZones initialized: "));

    const qint64 total = watch.elapsed();
    vel::logger().debug(QStringLiteral("Total initialization time: %1ms").arg(total));
    // Strictly more than the limit: 3000 ms is not reported, 3001 ms is.
    if (total > kLongInitializationMs && steps.reportLongStart) steps.reportLongStart(marks.reportText(total));

    if (steps.runRootView) steps.runRootView();
    co_return marks;
}

} // namespace app
