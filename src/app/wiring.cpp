#include "app/wiring.h"

#include "app/di/injection.h"
#include "app/root/my_app.h"
#include "core/http_client/connectivity_service.h"
#include "core/locator/service_locator.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"

#include <QPointer>

namespace app {

StartupSteps defaultStartupSteps() {
    StartupSteps steps;
    steps.prepareLogSink = []() -> QCoro::Task<> { co_await vel::VelObserver::instance()->prepareLogSink(); };
    steps.initialDependencies = [] { return initial(); };
    steps.reportLongStart = [](const QString &text) {
        // Not awaited: the report goes on its own while the start-up moves on.
        vel::InspectorService::logError(vel::ErrorInspector(text, QStringLiteral("LONG_INITIALIZATION"), QString()));
    };
    return steps;
}

namespace {
// The delivery hears connectivity changes as lists of kind names.
std::shared_ptr<vel::DiagnosticConnectivity> diagnosticConnectivity() {
    if (!vel::locator().isRegistered<vel::ConnectivityService>()) return nullptr;
    auto adapter = std::make_shared<vel::DiagnosticConnectivity>();
    QObject::connect(vel::locator().get<vel::ConnectivityService>().get(), &vel::ConnectivityService::connectivityChanged,
                     adapter.get(), [raw = adapter.get()](const QList<vel::ConnectionKind> &kinds) {
                         QStringList names;
                         for (auto k : kinds) names << vel::connectionKindName(k);
                         Q_EMIT raw->changed(names);
                     });
    return adapter;
}

void applyTheme(MyApp &root) {
    const auto &manager = vel::ThemeManager::instance();
    root.setPalette(vel::toQPalette(manager.theme()));
    root.setStyleSheet(vel::styleSheet(manager.theme(), manager.typography()));
}
} // namespace

void wireRootView(MyApp &root) {
    applyTheme(root);
    QPointer<MyApp> guard(&root);
    const int themeListener = vel::ThemeManager::instance().addListener([guard] {
        if (guard) applyTheme(*guard);
    });
    vel::ServiceLocator &l = vel::locator();
    if (l.isRegistered<vel::DiagnosticDelivery>()) {
        l.get<vel::DiagnosticDelivery>()->start(diagnosticConnectivity());
        root.addDisposeStep(QStringLiteral("DiagnosticDelivery"), [] {
            vel::locator().get<vel::DiagnosticDelivery>()->stop(); // finishes on its own
        });
    }
    root.addDisposeStep(QStringLiteral("ThemeManager"),
                        [themeListener] { vel::ThemeManager::instance().removeListener(themeListener); });
    // Closing the log sink is the last thing before the tasks bus goes.
    root.addDisposeStep(QStringLiteral("LogSink"), [] { vel::VelObserver::instance()->disposeLogSinkNow(); });
}

} // namespace app
