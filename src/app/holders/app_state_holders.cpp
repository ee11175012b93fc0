/*
 * Creates the holders shared by the whole interface and lends them to the screens as raw pointers
 * in the root shell's AppScope, while one shared Holders struct owns them. Services come from the
 * locator, and a missing one shows up as a null pointer or an absent holder, not as an error here.
 * Factories placed in the scope build the holders that belong to a single page. The dispose step
 * registered at the end keeps the struct alive; when it runs, it clears the scope first and then
 * closes the holders one after another in a detached coroutine.
 */
#include "app/holders/app_state_holders.h"

#include "app/root/my_app.h"
#include "app/shell/root_shell.h"
#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/integration_services/integration_services.h"
#include "data/services/main_tasks_service/main_tasks_service.h"
#include "screens/boards/boards_services.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/bloc/integrations/integration_blocs.h"
#include "domain/bloc/main/main_bloc.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/cubit/tiles/tasklist_widget_cubit.h"
#include "platform/web_links/web_link_launcher.h"

#include <QCoreApplication>
#include <QPixmapCache>
#include <QSet>
#include <QUrl>
#include <memory>

namespace app {

namespace {

// Null stands for "not registered". The raw pointer shares no ownership, so it is good only while
// the locator or another owner keeps the service.
template <class T>
T *lookup() {
    vel::ServiceLocator &l = vel::locator();
    return l.isRegistered<T>() ? l.get<T>().get() : nullptr;
}

// The desktop build reports its analytics events to the log only, each once per run.
class LoggedAnalytics final : public vel::MainAnalytics {
public:
    // Names are compared exactly, and the set lives as long as this object: the second report of a
    // name returns before the log line.
    void reportOnce(const QString &eventName) override {
        if (_reported.contains(eventName)) return;
        _reported.insert(eventName);
        vel::logger().info(QStringLiteral("Analytics event: ") + eventName);
    }

private:
    QSet<QString> _reported;
};

// A configuration value that has no place in the configuration file yet.
QString configured(const char *env) { return QString::fromUtf8(qgetenv(env)).trimmed(); }

// Links from the integrations open in the browser only when they are web links; the page is told
// when one could not be opened.
void openWebLink(const QString &url, std::function<void()> notOpened) {
    static vel::WebLinkLauncher *launcher = new vel::WebLinkLauncher(QCoreApplication::instance());
    // The callback is moved into the launcher's answer, which may come after this function has
    // returned; an empty one is allowed.
    launcher->open(url, [notOpened = std::move(notOpened)](bool opened) {
        if (!opened && notOpened) notOpened();
    });
}

// Members are destroyed from the last to the first, so analytics, to which main holds a plain
// pointer, must stay declared before it. The struct is created once on the heap and not moved,
// which keeps the addresses lent to the scope valid.
struct Holders {
    LoggedAnalytics analytics;
    // The account settings' own account-API and upload client.
    std::unique_ptr<vel::UserService> accountClient;
    std::unique_ptr<vel::MainBloc> main;
    std::unique_ptr<vel::SnapBarRedirectBloc> snapBarRedirect;
    std::unique_ptr<vel::DebugBloc> debug;
    // The projects holder's own account-API client (owner changes).
    std::shared_ptr<vel::UserService> projectsClient;
    std::shared_ptr<vel::ProjectsBloc> projects;
    std::shared_ptr<vel::TagsBloc> tags;
    std::shared_ptr<vel::MarkersBloc> markers;
    std::unique_ptr<vel::ShowcasesBloc> showcases;
};

// Takes the holder by reference, so the pointer it refers to must outlive the coroutine; closeAll
// guarantees that by owning the struct. An empty pointer finishes at once.
template <class Holder>
QCoro::Task<> closeHolder(Holder &holder) {
    if (!holder) co_return;
    auto closing = holder->close();
    co_await std::move(closing);
}

// The shared pointer is taken by value on purpose: the coroutine's frame then keeps every holder
// alive until the last close has ended. The closes run strictly in turn. The first three are used
// without a null check because wireAppStateHolders creates them unconditionally; projects, tags
// and markers may be absent and need closeHolder.
QCoro::Task<> closeAll(std::shared_ptr<Holders> h) {
    auto main = h->main->close();
    co_await std::move(main);
    auto redirect = h->snapBarRedirect->close();
    co_await std::move(redirect);
    auto debug = h->debug->close();
    co_await std::move(debug);
    auto projects = closeHolder(h->projects);
    co_await std::move(projects);
    auto tags = closeHolder(h->tags);
    co_await std::move(tags);
    auto markers = closeHolder(h->markers);
    co_await std::move(markers);
    auto showcases = closeHolder(h->showcases);
    co_await std::move(showcases);
}

// Like lookup, but the caller gets a share in the service, which the organisation holders are
// built with.
template <class T>
std::shared_ptr<T> registeredShared() {
    vel::ServiceLocator &l = vel::locator();
    return l.isRegistered<T>() ? l.get<T>() : nullptr;
}

// The projects, tags and colour markers of the user, for every screen; none without their
// services (a shell under test).
void makeOrganisationHolders(Holders &h) {
    auto sync = registeredShared<vel::SyncService>();
    auto tasks = registeredShared<vel::TasksService>();
    auto users = registeredShared<vel::UserStorage>();
    // All three are needed by each holder below. Without the user storage, for instance, no tags
    // holder is made even when a TagsService is registered.
    if (!sync || !tasks || !users) return;
    // From here each holder depends on its own service alone: with a TagsService but no
    // ProjectsService, tags is made and projects stays null.
    if (auto projects = registeredShared<vel::ProjectsService>()) {
        h.projectsClient = std::make_shared<vel::UserServiceImpl>(std::make_shared<vel::FastAnswerDecoder>());
        h.projects = std::make_shared<vel::ProjectsBloc>(projects, sync, tasks, users, vel::ProjectBlocType::normal,
                                                         h.projectsClient);
    }
    if (auto tags = registeredShared<vel::TagsService>())
        h.tags = std::make_shared<vel::TagsBloc>(tags, sync, tasks, users);
    if (auto markers = registeredShared<vel::MarkersService>())
        h.markers = std::make_shared<vel::MarkersBloc>(markers, sync, tasks, users);
    // The editors, pickers and search read these same holders.
    vel::ServiceLocator &l = vel::locator();
    // A holder registered earlier stays in the locator; the new one is then reached through the
    // scope only.
    if (h.projects && !l.isRegistered<vel::ProjectsBloc>()) l.registerSingleton<vel::ProjectsBloc>(h.projects);
    if (h.tags && !l.isRegistered<vel::TagsBloc>()) l.registerSingleton<vel::TagsBloc>(h.tags);
    if (h.markers && !l.isRegistered<vel::MarkersBloc>()) l.registerSingleton<vel::MarkersBloc>(h.markers);
}

} // namespace

// The holders are made even when the view has no root shell; only the scope is skipped then, and
// the dispose step still closes them.
void wireAppStateHolders(MyApp &root) {
    auto h = std::make_shared<Holders>();
    vel::UserStorage *users = lookup<vel::UserStorage>();
    vel::SyncService *sync = lookup<vel::SyncService>();
    // The looked-up services go in as they are, so any of them can be null here.
    h->main = std::make_unique<vel::MainBloc>(&h->analytics, lookup<vel::EmployeesService>(),
                                              lookup<vel::MainTasksService>(), sync, users,
                                              vel::SqfliteService::defaultDirectory());
    h->snapBarRedirect = std::make_unique<vel::SnapBarRedirectBloc>();
    h->accountClient = std::make_unique<vel::UserServiceImpl>(std::make_shared<vel::FastAnswerDecoder>());
    h->debug = std::make_unique<vel::DebugBloc>();
    makeOrganisationHolders(*h);
    h->showcases = std::make_unique<vel::ShowcasesBloc>();
    // The home-screen tile state follows task changes from the start.
    (void)lookup<vel::TasklistWidgetCubit>();

    RootShell *shell = RootShell::of(root);
    if (shell) {
        vel::AppScope &scope = shell->scope();
        // The scope borrows these pointers. Those of projects, tags and markers are null when
        // their services were absent, so readers must check them.
        scope.main = h->main.get();
        scope.analytics = &h->analytics;
        scope.snapBarRedirect = h->snapBarRedirect.get();
        scope.debug = h->debug.get();
        scope.projects = h->projects.get();
        scope.tags = h->tags.get();
        scope.markers = h->markers.get();
        scope.showcases = h->showcases.get();
        // The sync service and the user storage are fixed at wiring time, whereas the integration
        // service and the environment variable are read on each call. An unset variable gives an
        // empty link.
        scope.makeTelegramIntegration = [sync, users]() -> std::unique_ptr<vel::TelegramIntegrationBloc> {
            return std::make_unique<vel::TelegramIntegrationBloc>(sync, lookup<vel::TelegramIntegrationService>(),
                                                                  users, configured("VELORA_TELEGRAM_BOT_LINK"),
                                                                  openWebLink);
        };
        // One account client serves both the boards and the profile; h remains its owner.
        vel::UserService *accountClient = h->accountClient.get();
        vel::boards_ui::environment().userService = accountClient;
        vel::boards_ui::environment().databasesFolder = [] { return vel::SqfliteService::defaultDirectory(); };
        scope.makeAccountSettings = [sync, users, accountClient]() -> std::unique_ptr<vel::AccountSettingsBloc> {
            vel::AccountSettingsBloc::Dependencies d;
            d.employees = lookup<vel::EmployeesService>();
            // Callers must expect null: without the user storage or the employees service there is
            // no profile holder. A missing sync service does not stop it and is passed on as null.
            if (!users || !d.employees) return nullptr;
            d.sync = sync;
            d.userService = accountClient;
            d.userStorage = users;
            d.databasesFolder = vel::SqfliteService::defaultDirectory();
            // The path itself is the cache key, so only a pixmap stored under exactly this string
            // is dropped.
            d.evictImage = [](const QString &path) { QPixmapCache::remove(path); };
            return std::make_unique<vel::AccountSettingsBloc>(std::move(d));
        };
        scope.makeMaxIntegration = [sync, users]() -> std::unique_ptr<vel::MaxIntegrationBloc> {
            return std::make_unique<vel::MaxIntegrationBloc>(lookup<vel::MaxIntegrationService>(), sync, users,
                                                             configured("VELORA_MAX_WEB_ORIGIN"),
                                                             configured("VELORA_MAX_BOT_PATH"), openWebLink);
        };
    }
    QPointer<MyApp> rootPtr(&root);
    // The captured h is what keeps the holders alive once this function returns. The root is held
    // weakly, so a step that runs after the view has gone skips the scope and still closes the
    // holders.
    root.addDisposeStep(QStringLiteral("AppStateHolders"), [h, rootPtr] {
        if (rootPtr)
            if (RootShell *s = RootShell::of(*rootPtr)) {
                vel::AppScope &scope = s->scope();
                // Cleared before any close begins, so that no screen picks up a holder from the
                // scope while it is closing.
                scope.main = nullptr;
                scope.analytics = nullptr;
                scope.snapBarRedirect = nullptr;
                scope.debug = nullptr;
                scope.projects = nullptr;
                scope.tags = nullptr;
                scope.markers = nullptr;
                scope.showcases = nullptr;
            }
        // closeAll gets its own share of h, so the holders survive even if this step is destroyed
        // before the closes have ended.
        auto closing = closeAll(h);
        vel::async::detach(std::move(closing), QStringLiteral("Closing the app-wide holders"));
    });
}

} // namespace app
