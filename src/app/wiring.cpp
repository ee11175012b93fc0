#include "app/wiring.h"

#include "app/root/my_app.h"
#include "core/utils/logger/logger.h"

namespace app {

StartupSteps defaultStartupSteps() {
    StartupSteps steps;
    steps.reportLongStart = [](const QString &text) {
        vel::logger().error(text, QStringLiteral("LONG_INITIALIZATION"));
    };
    return steps;
}

void wireRootView(MyApp &root) {
    Q_UNUSED(root);
}

} // namespace app
