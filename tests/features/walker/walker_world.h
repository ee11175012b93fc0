#pragma once

// The program as the walker drives it: the real authentication holder and account API against
// the loopback sync server, a real database file and preferences, the task services of the
// Today and Tasks pages in the locator, and the start pages and home shell built by their own
// routes in a window laid out like the root view. Every screen is opened afresh in a new window.
//
// The probes a walk watches besides the widget tree: the links handed to the URL opener, the
// clipboard, the sync requests, the database's change count and the state of the app-wide
// holders.

#include <map>
#include <optional>
#include "features/walker/ui_walker.h"

#include "core/http_client/connectivity_service.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/demo_data_service/demo_data_service.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/storages/add_task_storage/add_task_storage_impl.h"
#include "data/storages/user_storage/user_storage_impl.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/bloc/main/main_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/home/app_scope.h"
#include "state/subscription.h"
#include "screens/support/kit_window.h"
#include "support/fake_connectivity_source.h"
#include "support/fake_sync_server.h"
#include "support/fake_sync_service.h"
#include "support/temp_env.h"

#include <memory>

namespace vel {
class ProjectsBloc;
class TagsBloc;
class MarkersBloc;
class ShowcasesBloc;
} // namespace vel

namespace vel::test::walker {

class WalkerWorld {
public:
    WalkerWorld();
    ~WalkerWorld();

    // Signs the seeded account in through the account API (as the sign-in page does).
    bool signIn();
    // A project, a tag, a colour, a colleague and a task of today in that project (after signIn).
    void seedTasks();
    // Puts the preferences back as the first reset found them and, once seeded, the seeded task
    // as it was, dropping every other task (a fresh state for a click).
    void resetTasks();
    // A board of mine shared with the colleague ("Launch", kBoard), put back by every reset.
    void seedBoard();
    static inline const QString kBoard = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-000000000B01");
    bool boardSeeded = false;
    // The preferences as the walk's account had them when it was seeded (course progress, drafts).
    std::optional<std::map<QString, PrefValue>> seededPrefs;
    // A fresh window showing a start route, or the home shell on one of its tabs.
    QWidget *openStart(const QString &route, const QVariant &arguments = {});
    QWidget *openHome(int tab);
    void closeWindow();

    std::vector<Probe> probes();

    static inline const QString login = QStringLiteral("walker@example.com");
    static inline const QString password = QStringLiteral("walker-pass");

    QStringList openedUrls;
    TempEnv env;
    FakeSyncServer server;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::shared_ptr<UserStorageImpl> user;
    std::shared_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<FeedbackServiceImpl> feedback;
    std::unique_ptr<AuthServiceImpl> auth;
    std::shared_ptr<FakeConnectivitySource> network = std::make_shared<FakeConnectivitySource>();
    std::unique_ptr<ConnectivityService> connectivity;
    std::shared_ptr<FakeSyncService> sync = std::make_shared<FakeSyncService>();
    std::unique_ptr<DemoDataService> demo;
    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    NoInternetCubit noInternet;
    SnapBarRedirectBloc redirect;
    std::unique_ptr<AuthBloc> bloc;
    std::shared_ptr<AddTaskStorageImpl> drafts;
    std::shared_ptr<AddTaskBloc> addTask;
    std::unique_ptr<ProjectsBloc> projectsHolder;
    std::unique_ptr<TagsBloc> tagsHolder;
    std::unique_ptr<MarkersBloc> markersHolder;
    std::unique_ptr<ShowcasesBloc> showcases;
    AppScope scope;
    std::unique_ptr<KitWindow> window;

    int emitted = 0;

private:
    std::vector<std::shared_ptr<void>> _keep;
    std::vector<state::Subscription> _subs;
};

} // namespace vel::test::walker
