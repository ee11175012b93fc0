/*
 * Builds the screen that belongs to an integration route name. Dependencies come from the AppScope
 * in the settings environment, and for the settings and sync services the service locator is the
 * fallback. Several screens are still built when a dependency is absent and then receive a null
 * pointer in its place. The project picker is a coroutine handed to the widgets screen, which gets
 * the choice back as a QVariant.
 */
#include "screens/integrations/integrations_screens.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/bloc/integrations/integration_blocs.h"
#include "domain/cubit/integrations/integrations_basic_cubit.h"
#include "screens/ai_assistant/ai_assistant_screens.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_launch_url.h"

#include <QPointer>

namespace vel::integrations {

namespace integration_routes_local {

// Returns a plain pointer, null when the type is not registered. The caller does not own the
// object and relies on the locator to keep it alive.
template <class T>
T *fromLocator() {
    ServiceLocator &l = locator();
    return l.isRegistered<T>() ? l.get<T>().get() : nullptr;
}

// The app's project picker: the projects of the task pickers; a choice without a project is none.
QCoro::Task<QVariant> pickProjectFromApp(QWidget *context) {
    auto *sources = fromLocator<pickers::TaskPropertySources>();
    if (!sources || !sources->projects) co_return QVariant();
    // Loading the projects suspends the coroutine, and the widget may be destroyed meanwhile. The
    // QPointer shows this after the wait, and no picker is opened over a widget that has gone.
    QPointer<QWidget> ctx(context);
    auto load = sources->projects();
    const QMap<int, QList<ProjectElement>> groups = co_await std::move(load);
    if (!ctx) co_return QVariant();
    auto pick = pickers::showDesktopProjectPickerDialog(ctx, groups, QString(), pickers::Side::bottom);
    const auto chosen = co_await std::move(pick);
    // Three cases end as the same invalid QVariant: no choice at all, a choice that holds no
    // project, and a project with an empty uid.
    if (!chosen || !*chosen || (*chosen)->uid.isEmpty()) co_return QVariant();
    co_return QVariantMap{{QStringLiteral("uid"), (*chosen)->uid}, {QStringLiteral("name"), (*chosen)->name}};
}

} // namespace integration_routes_local
using namespace integration_routes_local;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each name here has a branch in buildIntegrationRoute; a new name needs both.
const QStringList &integrationRouteNames() {
    namespace r = integration_routes;
    static const QStringList names = {r::aiAssistant, r::integrations, r::telegram, r::max,
                                      r::taskByEmail, r::emailReport,  r::social,   r::widgets};
    return names;
}

// The result is null for an unknown name, and also for the widgets page when no settings service
// is found, so the caller has to check it. Otherwise it is a new widget created with `parent`.
QWidget *buildIntegrationRoute(const QString &name, bool isSection, const settings::SettingsEnvironment &env,
                               QWidget *parent) {
    namespace r = integration_routes;
    AppScope *scope = env.scope;
    // The scope's opener is looked up at each call rather than copied, so one that is set later
    // still takes effect; without a scope or an opener the link is ignored.
    auto openUrl = [scope](const QString &url) {
        if (scope && scope->openUrl) scope->openUrl(url);
    };
    if (name == r::aiAssistant) {
        ai_assistant::AiAssistantDeps deps = ai_assistant::appAiAssistantDeps();
        // An opener already present in the assistant's dependencies takes precedence over the
        // scope's.
        if (!deps.openUrl) deps.openUrl = openUrl;
        return new ai_assistant::AIAssistantScreen(deps, isSection, parent);
    }
    if (name == r::integrations) return new ImportAndIntegrationsScreen(isSection, parent);
    if (name == r::telegram)
        return new TelegramBotScreen(
                scope && scope->makeTelegramIntegration ? scope->makeTelegramIntegration() : nullptr, parent);
    if (name == r::max)
        return new MaxBotScreen(scope && scope->makeMaxIntegration ? scope->makeMaxIntegration() : nullptr, parent);
    if (name == r::taskByEmail || name == r::emailReport) {
        // The scope's own service wins and the locator is asked only when the scope has none;
        // either pointer may still be null afterwards.
        SettingsService *settings = scope && scope->settings ? scope->settings : fromLocator<SettingsService>();
        SyncService *sync = scope && scope->sync ? scope->sync : fromLocator<SyncService>();
        // Both e-mail pages share one screen class, and this flag picks the setting that the cubit
        // works on as well as the screen's kind.
        const bool byEmail = name == r::taskByEmail;
        std::unique_ptr<IntegrationsBasicCubit> cubit;
        // The cubit needs a real settings object because the pointer is dereferenced, so without
        // one the screen gets a null cubit. The sync service is passed as a pointer and may be
        // null.
        if (settings)
            cubit = std::make_unique<IntegrationsBasicCubit>(
                    byEmail ? SettingsArgument::enableMailNotify : SettingsArgument::enableReport, *settings, sync);
        // An address no mail program takes says so over the screen.
        auto screen = std::make_shared<QPointer<QWidget>>();
        // The screen takes this callback in its constructor, before its own address is known, so
        // the callback reads a shared pointer that is filled in right after. Once the screen is
        // destroyed the pointer is null and the link does nothing.
        std::function<void(const QString &)> mailto = [screen](const QString &link) {
            if (*screen) kit::baseLaunchMailto(*screen, link);
        };
        // The maker's task-intake address is configuration.
        const QString intake = qEnvironmentVariable("VELORA_TASK_INTAKE_EMAIL", QStringLiteral("task@velora.app"));
        auto *shown = new EmailSwitchScreen(byEmail ? EmailSwitchScreen::Kind::taskByEmail
                                                    : EmailSwitchScreen::Kind::emailReport,
                                            std::move(cubit), intake, mailto, parent);
        *screen = shown;
        return shown;
    }
    if (name == r::social) return new SubscribeSocialScreen(isSection, openUrl, parent);
    if (name == r::widgets) {
        SettingsService *settings = scope && scope->settings ? scope->settings : fromLocator<SettingsService>();
        // The widgets screen takes the settings by reference, so it cannot be built without them.
        if (!settings) return nullptr;
        return new WidgetsSettingsScreen(isSection, *settings, pickProjectFromApp, parent);
    }
    return nullptr;
}

} // namespace vel::integrations
