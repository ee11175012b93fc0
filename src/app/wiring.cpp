#include "app/wiring.h"

#include "app/di/injection.h"
#include "app/root/my_app.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"

namespace app {

StartupSteps defaultStartupSteps() {
    StartupSteps steps;
    steps.prepareLogSink = []() -> QCoro::Task<> { co_await vel::VelObserver::instance()->prepareLogSink(); };
    steps.initialDependencies = [] { return initial(); };
    steps.reportLongStart = [](const QString &text) {
        vel::logger().error(text, QStringLiteral("LONG_INITIALIZATION"));
    };
    return steps;
}

void wireRootView(MyApp &root) {
    // Closing the log sink is the last thing before the tasks bus goes.
    root.addDisposeStep(QStringLiteral("LogSink"), [] { vel::VelObserver::instance()->disposeLogSinkNow(); });
}

} // namespace app
