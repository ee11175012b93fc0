#include "app/wiring.h"
#include "app/shell/root_shell.h"
#include "app/holders/app_state_holders.h"
#include "app/holders/settings_wiring.h"

#include "app/background_services_bootstrap.h"
#include "app/di/injection.h"
#include "app/root/my_app.h"
#include "core/http_client/connectivity_service.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "core/helpers/private_temp.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/kit/control_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/widgets/kit/turns.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "core/async/async.h"
#include "data/services/local_notifications_service/local_notifications_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

namespace app {

StartupSteps defaultStartupSteps() {
    StartupSteps steps;
    steps.prepareLogSink = []() -> QCoro::Task<> { co_await vel::VelObserver::instance()->prepareLogSink(); };
    steps.initialDependencies = [] { return initialOnce(); };
    steps.reportLongStart = [](const QString &text) {
        // Not awaited: the report goes on its own while the start-up moves on.
        vel::InspectorService::logError(vel::ErrorInspector(text, QStringLiteral("LONG_INITIALIZATION"), QString()));
    };
    return steps;
}

namespace {
// The interface language: the stored choice when it is one of ours, else the system's, else English.
QString startLanguage() {
    QString code;
    if (vel::locator().isRegistered<vel::SettingsService>()) {
        const auto v = vel::locator().get<vel::SettingsService>()->getParameter(vel::SettingsArgument::language);
        if (auto p = std::get_if<QString>(&v)) code = p->trimmed().toLower();
    }
    const QStringList &supported = vel::AppLocalizations::supportedLanguages();
    if (!supported.contains(code)) code = QLocale::system().name().section(QLatin1Char('_'), 0, 0).toLower();
    return supported.contains(code) ? code : QStringLiteral("en");
}

// The theme manager reads and stores its two choices through the settings service.
void connectThemeToSettings() {
    if (!vel::locator().isRegistered<vel::SettingsService>()) return;
    auto store = std::make_shared<vel::FunctionThemeSettingsStore>();
    store->readThemeId = []() -> std::optional<int> {
        const auto v = vel::locator().get<vel::SettingsService>()->getParameter(vel::SettingsArgument::themeMode);
        if (auto p = std::get_if<qint64>(&v)) return int(*p);
        return std::nullopt;
    };
    store->readTextSizeId = []() -> QVariant {
        const auto v = vel::locator().get<vel::SettingsService>()->getParameter(vel::SettingsArgument::textSize);
        if (auto p = std::get_if<qint64>(&v)) return QVariant(int(*p));
        return {};
    };
    store->writeThemeId = [](int id) -> QCoro::Task<void> {
        co_await vel::locator().get<vel::SettingsService>()->updateParameter(vel::SettingsArgument::themeMode,
                                                                             qint64(id));
    };
    store->writeTextSizeId = [](int id) -> QCoro::Task<void> {
        co_await vel::locator().get<vel::SettingsService>()->updateParameter(vel::SettingsArgument::textSize,
                                                                             qint64(id));
    };
    vel::ThemeManager::instance().setSettingsStore(store);
}

} // namespace

void wireRootView(MyApp &root) {
    vel::setCurrentLanguage(startLanguage());
    vel::kit::installToolkitTranslations(vel::currentLanguage());
    connectThemeToSettings();
    vel::kit::installControlStyle();
    // The window takes the look now and after every change of the theme or the text size, and
    // every open or cached screen follows it.
    vel::kit::followLook(root);
    vel::ServiceLocator &l = vel::locator();
    if (l.isRegistered<vel::DiagnosticDelivery>()) {
        // Resumed means active; every other application state pauses the delivery.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &root, [](Qt::ApplicationState state) {
            vel::locator().get<vel::DiagnosticDelivery>()->setActive(state == Qt::ApplicationActive);
        });
        root.addDisposeStep(QStringLiteral("DiagnosticDelivery"), [] {
            vel::locator().get<vel::DiagnosticDelivery>()->stop(); // finishes on its own
        });
    }
    // The sync service's event stream exists before any holder or prompt listens to it.
    if (l.isRegistered<vel::SyncService>()) l.get<vel::SyncService>()->init();
    // The notifications' set-up runs on its own; the window does not wait for it.
    if (l.isRegistered<vel::LocalNotificationsService>())
        vel::async::detach(l.get<vel::LocalNotificationsService>()->initialization(),
                           QStringLiteral("Local notifications initialization"));
    // The side column's last figures live with the account's private files (gone with the account)
    // and show at once at the next start.
    if (const QString folder = vel::privateTempFolder(); !folder.isEmpty())
        vel::tasks_pages::keepFiguresIn(folder + QStringLiteral("/side_column_figures"));
    // The app-wide state holders, the start path and the home shell.
    wireRootShell(root);
    if (l.isRegistered<vel::DiagnosticDelivery>()) {
        // The delivery starts with the root view; its first drain opens the outbox, so in a turn
        // of its own after the home's first page.
        vel::kit::inTurnOfItsOwn(&root, [] {
            vel::ServiceLocator &l = vel::locator();
            auto *connectivity =
                    l.isRegistered<vel::ConnectivityService>() ? l.get<vel::ConnectivityService>().get() : nullptr;
            l.get<vel::DiagnosticDelivery>()->start(vel::diagnosticConnectivityFrom(connectivity));
        });
    }
    // The main page, snack-bar redirect and debug holders, and the integration pages' factories.
    wireAppStateHolders(root);
    // The settings dialog's language holder, file dialogs, clipboard and support e-mail.
    wireSettingsScope(root);
    // Going away, after the prompts and the change-signal listener: the sync service, then the
    // log sink, the last thing before the tasks bus goes.
    if (l.isRegistered<vel::SyncService>())
        root.addDisposeStep(QStringLiteral("SyncService"), [] { vel::locator().get<vel::SyncService>()->dispose(); });
    root.addDisposeStep(QStringLiteral("LogSink"), [] { vel::VelObserver::instance()->disposeLogSinkNow(); });
}

} // namespace app
