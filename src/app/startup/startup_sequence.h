#pragma once

#include "app/startup/startup_marks.h"

#include <QCoroTask>
#include <functional>

namespace app {

// The steps the start-up runs, in order. Each is awaited before the next begins; a step that
// throws ends the start-up there (the root view is not run). Empty steps are skipped.
struct StartupSteps {
    std::function<QCoro::Task<>()> initEntryChannels; // share, shortcuts, tile completion
    std::function<QCoro::Task<>()> prepareLogSink;    // daily log files
    std::function<void()> installBlocObserver;        // state-holder life into the log
    std::function<QCoro::Task<>()> initDateFormatting;
    std::function<QCoro::Task<>()> initialDependencies; // composition root
    std::function<QCoro::Task<>()> initDeepLinks;       // catches its own errors
    std::function<QCoro::Task<>()> initTimeZones;       // catches its own errors
    // Gets the report text of a start-up slower than kLongInitializationMs; not awaited.
    std::function<void(const QString &reportText)> reportLongStart;
    std::function<void()> runRootView;
};

// Names of the marks that are type names of the engine pieces they time.
inline constexpr const char *kEngineBindingStep = "EngineBinding";
inline constexpr const char *kObserverStep = "BlocObserver";

// Runs the steps on one stopwatch (the process clock), logging each mark; returns the marks.
QCoro::Task<StartupMarks> runStartup(StartupSteps steps);

} // namespace app
