#include "app/di/injection.h"

#include "app/holders/qt_file_dialogs.h"
#include "app/holders/settings_wiring.h"

#include <QCoreApplication>
#include <QPixmapCache>

#include "core/async/async.h"
#include "core/http_client/dio_client.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/sync/request_builder/request_builder.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"
#include "data/sync/sync_helper/sync_helper.h"
#include "data/sync/sync_service/sync_service_impl.h"

#include "core/errors/errors.h"
#include "core/errors/error_text.h"
#include "core/locator/service_locator.h"
#include "core/http_client/connectivity_service.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/diagnostics/error_inspector.h"
#include "platform/connectivity/qt_connectivity_source.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/helpers/task_visibility.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/demo_data_service/demo_data_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/training_service/training_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/statistic_service/statistic_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater_impl.h"
#include "data/services/user_notification_service/user_notification_service_impl.h"
#include "data/services/achievment_service/achievment_service_impl.h"
#include "data/services/date_time_service/date_time_service_impl.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "data/services/orientation_service/orientation_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/storages/add_task_storage/add_task_storage_impl.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage_impl.h"
#include "data/storages/rate_us_storage/rate_us_storage_impl.h"
#include "data/storages/return_welcome_storage/return_welcome_storage_impl.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "domain/stream/event_buses.h"
#include "platform/audio/flac_recorder.h"
#include "app/di/video_thumbnails.h"
#include "data/storages/user_storage/user_storage_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "platform/secrets/secret_store.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "domain/services/task_completion/task_completion_service_impl.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"

// Reminders and desktop notifications.
#include "app/background_services_bootstrap.h"
#include "app/startup/time_zone_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/local_notifications_service/local_notifications_service_impl.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager_impl.h"
#include "data/services/sync_service/sync_service.h"
#include "platform/notifications/freedesktop_presenter.h"

// The task lists' change operations.
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "domain/services/change_task_dates/change_task_dates.h"
// What notifications do, and the reminder planner's hooks.
#include "data/services/schedule_task_notification_manager/tasks_service_notification_queries.h"
#include "domain/bloc/notification/notification_bloc_sink.h"
#include "screens/home/app_scope.h"
#include "domain/services/background_task_actions/background_task_actions.h"
// The inline property editor's writes.
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/pickers/task_property_edits_writer.h"
#include "desktop_ui/search/desktop_search_dialog.h"
#include "core/utils/clock/clock.h"
#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "domain/cubit/tiles/tasklist_widget_cubit.h"
#include "desktop_ui/task_details/subtask_date_dialog.h"
#include "domain/bloc/task_properties/task_property_edits.h"

#include <QCoreApplication>
#include <sqlite3.h>

#include "platform/appearance/reduced_motion_portal.h"
#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/motion.h"
#include "data/services/favorite_service/favorite_service_impl.h"

// Change signals, presence and background syncs around the sync service.
#include "core/config/app_config.h"
#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"
#include "data/sync/presence/inspector_socket_service_impl.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/kanban/task_to_card_cubit.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "data/services/markers_service/markers_service.h"
#include "app/di/user_info_readers.h"
#include "data/services/in_app_events_service/in_app_events_service_impl.h"
#include "data/services/tags_service/tags_service.h"
#include "data/services/employees_service/employees_service.h"

// The messenger integrations.
#include "data/services/integration_services/integration_services_impl.h"

// The tasks pane's project menus.
#include "data/services/project_switches_service/project_switches_service_impl.h"

namespace app {

namespace {
std::shared_ptr<vel::PreferencesStore> g_prefs;

// The sync engine's parts, owned together by the registered sync service.
struct SyncEngine {
    std::shared_ptr<vel::UserStorage> userStorage;
    std::shared_ptr<vel::SettingsService> settings;
    std::unique_ptr<vel::UserServiceImpl> users;
    std::unique_ptr<vel::AuthServiceImpl> auth;
    std::unique_ptr<vel::RequestBuilder> builder;
    std::unique_ptr<vel::SyncDatabaseHelper> applier;
    std::unique_ptr<vel::SyncHelper> helper;
    std::unique_ptr<vel::SyncServiceImpl> service;
};

// The binding works on this platform: an in-memory database opens and closes.
void probeSqlite() {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open(":memory:", &db);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw vel::DatabaseError(QStringLiteral("SQLite is not usable on this system"));
}

// The window a view registers for the sub-task date question; none while no view has one.
std::shared_ptr<vel::SubtaskDatePrompt> registeredSubtaskDatePrompt() {
    using vel::locator;
    return locator().isRegistered<vel::SubtaskDatePrompt>() ? locator().get<vel::SubtaskDatePrompt>() : nullptr;
}
} // namespace

std::shared_ptr<vel::PreferencesStore> prefs() { return g_prefs; }

void registerHostServices(engine::BinaryMessenger *messenger) {
    using namespace vel;
    ServiceLocator &l = locator();
    if (l.isRegistered<SoundRecordService>()) return;
    l.registerLazySingleton<SoundRecordService>(
            [messenger] { return std::make_shared<SoundRecordService>(messenger, std::make_shared<FlacRecorder>()); });
    // The help page's support e-mail goes through the host's channel.
    app::setSupportMailMessenger(messenger);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { app::setSupportMailMessenger(nullptr); });
    // The host's power channel tells the change-signal listener of a wake from sleep.
    if (DesktopSyncSignalService *listener = desktopSyncSignals()) {
        listener->setMessenger(messenger);
        // The messenger belongs to the host and ends with its main(), before this library's
        // services: the listener lets go of it when the event loop ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            if (DesktopSyncSignalService *l = desktopSyncSignals()) l->setMessenger(nullptr);
        });
    }
}

QCoro::Task<> initial() {
    using namespace vel;
    probeSqlite();

    if (g_prefs) throw StateError(QStringLiteral("prefs has already been initialized"));
    // Read on a worker: a long session leaves tens of thousands of expanded tasks in the file.
    auto opening = JsonPreferencesStore::open();
    g_prefs = co_await std::move(opening);

    const QString supportDir = SqfliteService::defaultDirectory();
    SqfliteService &db = SqfliteService::instance();
    // The whole file's page check (long on a large file) does not hold the loop.
    db.setCheckOffLoop(true);
    // The file is opened in a turn of its own, not in the one that set up the log and read the
    // preferences.
    co_await async::yieldToLoop();
    co_await db.initDatabase(supportDir);
    const qint64 version = co_await db.getVersion();
    logger().info(QStringLiteral("database_version: %1").arg(version));
    logger().info(QStringLiteral("database_path: %1/local_database.db").arg(supportDir));

    std::shared_ptr<SecretStore> secrets = co_await openSecretStore(UserStorageKeys::protectedKeys(), supportDir);
    auto userStorage = std::make_shared<UserStorageImpl>(g_prefs, secrets);
    const std::optional<QString> login = userStorage->readUserLogin();
    // Error reports name the signed-in account as the identity store holds it.
    DiagnosticPlatform platform = DiagnosticPlatform::current();
    platform.signedInLogin = [userStorage] { return userStorage->readUserLogin(); };
    DiagnosticPlatform::setCurrent(platform);
    // The account rules (owner, administrator, registration date) read the stored records.
    installUserInfoReaders(userStorage);

    auto bound = db.bindSyncSession(login, true);
    co_await std::move(bound);
    auto capture = db.read([login](sqlite::Connection &c) { return TaskSyncSession::captureSync(c, login); });
    const std::optional<TaskSyncSession> session = co_await std::move(capture);
    if (login && session) {
        const QString who = *login;
        const TaskSyncSession captured = *session;
        // The start-up's pass over every task runs off the main loop.
        auto visibility = db.queue().addOffLoop(
                [who, captured](sqlite::Connection &c) { return updateTaskVisibilitySync(c, who, captured); });
        co_await std::move(visibility);
    }

    // The services that exist so far, registered by interface type.
    ServiceLocator &l = locator();
    l.registerSingleton<PreferencesStore>(g_prefs);
    l.registerSingleton<SecretStore>(secrets);
    l.registerSingleton<UserStorage>(userStorage);
    SettingsServiceHooks hooks;
    hooks.fireTasksEvent = [](SettingsBusEvent e) {
        auto &bus = TasksEventBus::instance();
        switch (e) {
        case SettingsBusEvent::subtaskDateModeChanged: bus.fire<SubtaskDateModeChangedEvent>(); break;
        case SettingsBusEvent::voicePlaybackSpeedChanged: bus.fire<VoicePlaybackSpeedChangedEvent>(); break;
        case SettingsBusEvent::overdueInTodayUpdated: bus.fire<OverdueInTodayUpdatedEvent>(); break;
        }
    };
    // A settings change that wants a sync asks the sync service, once it is registered.
    hooks.requestSync = [] {
        if (!locator().isRegistered<SyncService>()) return;
        auto request = locator().get<SyncService>()->sync(SyncRequest{});
        async::detach(std::move(request), QStringLiteral("Settings sync request"));
    };
    auto settings = std::make_shared<SettingsServiceImpl>(g_prefs, hooks);

    {
        // The rate-us prompt's first date is set once, a week after the first start.
        auto rateUs = std::make_shared<RateUsStorageImpl>(g_prefs);
        l.registerSingleton<RateUsStorage>(rateUs);
        try {
            auto setUp = rateUs->setup();
            co_await std::move(setUp);
        } catch (const std::exception &e) {
            // Only the prompt's timing depends on it; the start goes on.
            logger().warning(QStringLiteral("The rate-us date could not be stored: ") + errorText(e));
        }
    }
    l.registerSingleton<AchievmentService>(std::make_shared<AchievmentServiceImpl>(settings));
    l.registerSingleton<ConnectivityService>(
            std::make_shared<ConnectivityService>(std::make_shared<QtConnectivitySource>()));
    l.registerLazySingleton<DiagnosticDelivery>([] { return std::make_shared<DiagnosticDelivery>(); });
    l.registerSingleton<OrientationService>(std::make_shared<OrientationServiceImpl>());
    l.registerSingleton<ProfilePhonePromptStorage>(std::make_shared<ProfilePhonePromptStorageImpl>(g_prefs));
    l.registerSingleton<ReturnWelcomeStorage>(std::make_shared<ReturnWelcomeStorageImpl>(g_prefs));
    l.registerSingleton<SettingsService>(settings);
    // One read of every synchronised setting before the sync service exists: a value that repairs
    // itself on a read (the working hours) is stored now, with its version, and asks for no sync.
    try {
        settings->getSyncSettings();
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Settings could not be read at start: ") + errorText(e));
    }
    // The in-app events set-up runs once per installation; the service is there only after it.
    {
        auto inAppEvents = std::make_shared<InAppEventsServiceImpl>(g_prefs);
        auto setUp = inAppEvents->initialize();
        co_await std::move(setUp);
        l.registerSingleton<InAppEventsService>(inAppEvents);
    }
    l.registerSingleton<AddTaskStorage>(std::make_shared<AddTaskStorageImpl>(g_prefs));
    l.registerSingleton<FeedbackService>(std::make_shared<FeedbackServiceImpl>(g_prefs));
    // The task data services over the shared database.
    TasksServiceHooks taskHooks;
    taskHooks.allTasksReordered = [] { TasksEventBus::instance().fire<ReorderAllTasksUpdatedEvent>(); };
    taskHooks.currentLogin = [userStorage] { return userStorage->readUserLogin().value_or(QString()); };
    l.registerSingleton<TasksService>(std::make_shared<TasksServiceImpl>(db, *settings, taskHooks));
    TasksServiceImpl::carryCountsAtClose(db);
    l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, *userStorage, *settings));
    l.registerSingleton<SearchService>(std::make_shared<SearchServiceImpl>(db));
    // Task changes: the open task's properties and completion from a notification.
    l.registerSingleton<TaskPropertiesService>(std::make_shared<TaskPropertiesServiceImpl>(db));
    l.registerSingleton<TaskCompletionService>(
            std::make_shared<TaskCompletionServiceImpl>(*l.get<TasksService>(), *userStorage, *settings));
    auto chatHistory = std::make_shared<ChatHistoryServiceImpl>(db);
    l.registerSingleton<ChatHistoryService>(chatHistory);
    l.registerSingleton<TaskDiscussionPreviewService>(
            std::make_shared<TaskDiscussionPreviewServiceImpl>(db, *chatHistory));
    // The boards and organisation services.
    {
        auto employeesHelper = std::make_shared<EmployeesHelper>(
                db, userStorage, [settings] { return int(settings->getCanShow().value_or(1)); });
        auto employees = std::make_shared<EmployeesServiceImpl>(employeesHelper);
        l.registerSingleton<EmployeesService>(employees);
        auto boards =
                std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(userStorage, db), db, employees);
        // A replaced cover keeps its file name: its cached picture goes, so the new one is shown.
        boards->setImageEvictor([](const QString &path) { QPixmapCache::remove(path); });
        l.registerSingleton<BoardsService>(boards);
        l.registerSingleton<KanbanService>(
                std::make_shared<KanbanServiceImpl>(db, std::make_shared<KanbanHelper>(db), userStorage));
        l.registerSingleton<TrainingService>(std::make_shared<TrainingServiceImpl>(db));
        l.registerSingleton<ProjectsService>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, userStorage)));
        l.registerSingleton<TagsService>(
                std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, userStorage)));
        l.registerSingleton<MarkersService>(
                std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, userStorage)));
        l.registerSingleton<StatisticService>(std::make_shared<StatisticServiceImpl>(
                db, userStorage,
                [settings] {
                    const SettingValue v = settings->getParameter(SettingsArgument::calWorkTime);
                    const QString *text = std::get_if<QString>(&v);
                    return text ? *text : QString();
                },
                [] { return Clock::instance().now().date(); }));
        l.registerSingleton<DemoDataService>(std::make_shared<DemoDataServiceImpl>(db));
        l.registerSingleton<CardPropertiesService>(std::make_shared<CardPropertiesServiceImpl>(db));
        l.registerSingleton<TasklistWidgetUpdater>(std::make_shared<TasklistWidgetUpdaterImpl>(settings));
        // No push service hands out tokens on this platform: registrations report that and send nothing.
        l.registerLazySingleton<UserNotificationService>(
                [] { return std::make_shared<UserNotificationServiceImpl>(); });
    }
    // The views' clock starts ticking when it is first looked up.
    l.registerLazySingleton<DateTimeService>([] {
        std::shared_ptr<DateTimeService> service(&DateTimeServiceImpl::instance(), [](DateTimeService *) {});
        service->initialize();
        return service;
    });

    // Motion follows the desktop's reduced-motion preference from the settings portal, read
    // without waiting; without a portal the views animate.
    static ReducedMotionPortal *motion = new ReducedMotionPortal(QDBusConnection::sessionBus());
    kit::setReducedMotionProvider([] { return motion->reduced(); });

    // The "system" look follows the desktop's light or dark preference from the same portal, and
    // the window takes the other look as soon as the desktop switches. Where the desktop states
    // no preference, the palette the platform started the program with decides.
    static ColorSchemePortal *scheme = new ColorSchemePortal(QDBusConnection::sessionBus());
    ThemeManager &themes = ThemeManager::instance();
    themes.setSystemDarkProvider(
            [startedDark = themes.systemIsDark()] { return scheme->prefersDark().value_or(startedDark); });
    QObject::connect(scheme, &ColorSchemePortal::changed, scheme, [] {
        if (ThemeManager::instance().setting() == ThemeModeSetting::system) ThemeManager::instance().notifyListeners();
    });

    // A discussion's video previews come from the first picture the media player decodes.
    VideoThumbnailLoader::shared().setSource(makeClipThumbnailSource());

    // Reminders and desktop notifications: the scheduling layer in front of the desktop's
    // notification server, rechecked after a wake from sleep or a clock change.
    auto notificationLayer = std::make_shared<NotificationSchedule>(std::make_shared<FreedesktopPresenter>());
    notificationLayer->watchWakeAndClock();
    LocalNotificationsHooks notificationHooks;
    notificationHooks.resolveBackgroundServices = [] { return resolveBackgroundServices(); };
    notificationHooks.taskPostponed = [](const QString &uid) {
        TasksEventBus::instance().fire<TaskListUpdatedEvent>();
        TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(QStringList{uid}, QStringList{});
    };
    notificationHooks.initializeTimeZones = [] { return TimeZoneService::initialize(); };
    // Taps on notifications open through the notification state holder of the open window.
    notificationHooks.notificationBloc = []() -> std::shared_ptr<NotificationOpenSink> {
        AppScope *scope = AppScope::current();
        if (!scope || !scope->notifications) return nullptr;
        return std::make_shared<NotificationBlocSink>(scope->notifications);
    };
    // A notification server that appears later in the session: the reminders and the daily
    // notifications are planned again, now that they can be shown.
    notificationHooks.serverAppeared = [] {
        if (!locator().isRegistered<ScheduleTaskNotificationManager>()) return;
        const auto manager = locator().get<ScheduleTaskNotificationManager>();
        auto plan = [](std::shared_ptr<ScheduleTaskNotificationManager> m) -> QCoro::Task<> {
            auto tasks = m->scheduleTaskNotifications();
            co_await std::move(tasks);
            auto daily = m->scheduleDailyNotifications();
            co_await std::move(daily);
        };
        async::detach(plan(manager), QStringLiteral("Notifications after the server appeared"));
    };
    auto localNotifications = std::make_shared<LocalNotificationsServiceImpl>(notificationLayer, notificationHooks);
    l.registerSingleton<LocalNotificationsService>(localNotifications);
    // The task service answers the reminder questions once it registers them; until then the
    // planner finds no candidates.
    l.registerSingleton<reminder_queries::TaskNotificationQueries>(
            std::make_shared<TasksServiceNotificationQueries>(l.get<TasksService>()));
    std::shared_ptr<reminder_queries::TaskNotificationQueries> reminderQueries =
            l.isRegistered<reminder_queries::TaskNotificationQueries>()
            ? l.get<reminder_queries::TaskNotificationQueries>()
            : std::make_shared<reminder_queries::UnavailableTaskNotificationQueries>();
    auto cardReminders = [](QDateTime from, QString login) -> QCoro::Task<QList<TaskNotificationObject>> {
        if (!locator().isRegistered<CardPropertiesService>()) co_return QList<TaskNotificationObject>{};
        auto cards = locator().get<CardPropertiesService>()->getFirst64CardNotificationObjects(from, login);
        co_return co_await std::move(cards);
    };
    l.registerSingleton<ScheduleTaskNotificationManager>(std::make_shared<ScheduleTaskNotificationManagerImpl>(
            reminderQueries, cardReminders, userStorage, settings, localNotifications,
            []() -> std::shared_ptr<SyncService> {
                return locator().isRegistered<SyncService>() ? locator().get<SyncService>() : nullptr;
            }));

    // The sync engine behind the one sync service every part of the application asks.
    {
        auto engine = std::make_shared<SyncEngine>();
        engine->userStorage = userStorage;
        engine->settings = settings;
        engine->users = std::make_unique<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
        AuthServiceImpl::Dependencies authDeps;
        authDeps.userStorage = userStorage.get();
        engine->auth = std::make_unique<AuthServiceImpl>(std::move(authDeps));
        engine->builder = std::make_unique<RequestBuilder>(db);
        engine->applier = std::make_unique<SyncDatabaseHelper>(db);
        SyncHelperDeps helperDeps;
        helperDeps.userStorage = userStorage.get();
        helperDeps.settings = settings.get();
        helperDeps.database = &db;
        helperDeps.userService = engine->users.get();
        helperDeps.auth = engine->auth.get();
        helperDeps.applier = engine->applier.get();
        helperDeps.builder = engine->builder.get();
        helperDeps.filesFolder = supportDir;
        // The organisation's e-mail from each VerifyUser answer, for the presence socket.
        helperDeps.organizationEmail = [](const QString &email) {
            auto store = g_prefs->setValue(QStringLiteral("organizationEmail.key"), PrefValue(email));
            async::detach(std::move(store), QStringLiteral("Storing the organisation e-mail"));
        };
        engine->helper = std::make_unique<SyncHelper>(std::move(helperDeps));
        SyncServiceDeps syncDeps;
        syncDeps.userStorage = userStorage.get();
        syncDeps.auth = engine->auth.get();
        syncDeps.settings = settings.get();
        syncDeps.helper = engine->helper.get();
        syncDeps.applier = engine->applier.get();
        syncDeps.userService = engine->users.get();
        syncDeps.database = &db;
        syncDeps.filesFolder = supportDir;
        syncDeps.reloadPreferences = [] { return g_prefs->reload(); };
        // After a session that changed tasks the reminders are planned again.
        syncDeps.scheduleTaskNotifications = []() -> QCoro::Task<> {
            auto manager = locator().get<ScheduleTaskNotificationManager>();
            auto plan = manager->scheduleTaskNotifications();
            co_await std::move(plan);
        };
        syncDeps.scheduleDailyNotifications = []() -> QCoro::Task<> {
            auto manager = locator().get<ScheduleTaskNotificationManager>();
            auto plan = manager->scheduleDailyNotifications();
            co_await std::move(plan);
        };
        // This platform has no push service, so a renewed session has no token to register.
        syncDeps.registerPlatformToken = [](QString, QString, std::shared_ptr<DiagnosticReport>,
                                            std::shared_ptr<SyncTimingLogger>) -> QCoro::Task<> {
            static bool told = false;
            if (!std::exchange(told, true))
                logger().info(QStringLiteral("[PUSH] no push service on this platform; no token is registered"));
            co_return;
        };
        // A newly opened sync session moves the change-signal listener to it.
        syncDeps.onSessionRenewed = [] {
            if (DesktopSyncSignalService *listener = desktopSyncSignals()) listener->refreshSession();
        };
        engine->service = std::make_unique<SyncServiceImpl>(std::move(syncDeps));
        l.registerSingleton<SyncService>(std::shared_ptr<SyncService>(engine, engine->service.get()));
        // The account API behind sign-in, sign-up and the end of an account.
        l.registerSingleton<AuthService>(std::shared_ptr<AuthService>(engine, engine->auth.get()));
    }
    // The favourite boards and projects of the overview tiles and the boards and projects pages.
    l.registerSingleton<FavoriteService>(std::make_shared<FavoriteServiceImpl>(
            db, *l.get<BoardsService>(), *l.get<ProjectsService>(),
            [userStorage] { return userStorage->readUserLogin().value_or(QString()); }));

    // The change-signal listener on the push server's hub and the presence socket. The presence
    // host is a configuration value and is reached over TLS only (or on this computer).
    {
        const AppConfig &config = AppConfig::current();
        const std::shared_ptr<SyncService> sync = l.get<SyncService>();
        DesktopSyncSignalDeps signalDeps;
        signalDeps.pushOrigin = config.pushOrigin();
        signalDeps.userStorage = userStorage.get();
        signalDeps.syncService = sync.get();
        signalDeps.connectivity = l.get<ConnectivityService>().get();
        l.registerSingleton<DesktopSyncSignalService>(std::make_shared<DesktopSyncSignalService>(signalDeps));
        InspectorSocketDeps presenceDeps;
        presenceDeps.userStorage = userStorage.get();
        presenceDeps.organizationEmail = []() -> std::optional<QString> {
            const auto stored = g_prefs->value(QStringLiteral("organizationEmail.key"));
            return stored ? stored->asText() : std::nullopt;
        };
        if (const auto presence = config.presenceEndpoint()) presenceDeps.endpoint = *presence;
        l.registerSingleton<InspectorSocketService>(std::make_shared<InspectorSocketServiceImpl>(presenceDeps));
    }

    // The task lists write through the task services and reschedule through the reminder
    // planner. Sub-task dates are asked about in the main window (the dialog of the task details).
    l.registerSingleton<SubtaskDatePrompt>(std::make_shared<task_details::DesktopSubtaskDatePrompt>(
            &task_details::DesktopSubtaskDatePrompt::mainWindow));
    {
        auto tasks = l.get<TasksService>();
        auto properties = l.get<TaskPropertiesService>();
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, *userStorage, registeredSubtaskDatePrompt));
        l.registerSingleton<TaskNotificationPlanner>(
                std::make_shared<ScheduledTaskNotificationPlanner>(l.get<ScheduleTaskNotificationManager>()));
    }

    // What the buttons of a notification do: complete or postpone through the task services.
    {
        l.registerSingleton<BackgroundTaskCompletion>(
                std::make_shared<CompletionServiceBackgroundCompletion>(l.get<TaskCompletionService>()));
        l.registerSingleton<BackgroundTaskPostponing>(
                std::make_shared<PropertiesServiceBackgroundPostponing>(l.get<TaskPropertiesService>()));
    }

    // A task row's inline property editor writes through the task properties service.
    {
        auto edits = std::make_shared<TaskPropertyEdits>(l.get<TaskPropertiesService>(), settings, userStorage,
                                                         l.get<SyncService>(), registeredSubtaskDatePrompt);
        l.registerSingleton<TaskPropertyEdits>(edits);
        l.registerSingleton<pickers::TaskPropertyWriter>(std::make_shared<pickers::TaskPropertyEditsWriter>(edits));
    }

    // Quick add: the holders that store a new task and its files, and what the property pickers
    // offer (read when a picker opens).
    {
        auto rows = std::make_shared<DatabaseTaskAttachmentRows>(db);
        l.registerSingleton<TaskAttachmentRows>(rows);
        if (!FileDialogs::current()) FileDialogs::setCurrent(std::make_shared<QtFileDialogs>());
        l.registerSingleton<AddTaskBloc>(std::make_shared<AddTaskBloc>(AddTaskBlocServices{
                .achievements = *l.get<AchievmentService>(),
                .settings = *settings,
                .sync = *l.get<SyncService>(),
                .planner = *l.get<TaskNotificationPlanner>(),
                .taskProperties = *l.get<TaskPropertiesService>(),
                .tasks = *l.get<TasksService>(),
                .user = *userStorage,
                .attachments = rows.get(),
        }));
        l.registerSingleton<UploadBloc>(std::make_shared<UploadBloc>(UploadBlocServices{
                .sync = *l.get<SyncService>(),
                .taskProperties = *l.get<TaskPropertiesService>(),
                .rows = *rows,
                .user = *userStorage,
                .filesRoot = supportDir,
                .cardProperties = l.get<CardPropertiesService>().get(),
        }));
        auto sources = std::make_shared<pickers::TaskPropertySources>();
        TasksService *tasks = l.get<TasksService>().get();
        MarkersService *markers = l.get<MarkersService>().get();
        TagsService *tags = l.get<TagsService>().get();
        EmployeesService *employees = l.get<EmployeesService>().get();
        UserStorage *user = userStorage.get();
        sources->readTask = [tasks, user](QString uid) -> QCoro::Task<std::optional<TaskElement>> {
            auto read = tasks->getTaskByUid(uid, user->readUserLogin().value_or(QString()));
            co_return co_await std::move(read);
        };
        sources->markers = [markers]() -> QCoro::Task<QList<MarkerElement>> {
            auto read = markers->getMarkersForPicker();
            const std::optional<QList<MarkerElement>> all = co_await std::move(read);
            co_return all.value_or(QList<MarkerElement>{});
        };
        // 1: the user's own projects, 2: those shared with the user.
        // The service goes into the coroutine's frame: it is used again after the first wait, when
        // the closure that started the read may already be gone.
        sources->projects = [owner = l.get<ProjectsService>()]() { return pickers::pickerProjectGroups(owner); };
        sources->tags = [tags]() -> QCoro::Task<QList<TagElement>> {
            auto read = tags->getTags();
            co_return co_await std::move(read);
        };
        sources->members = [employees]() -> QCoro::Task<QList<Persons>> {
            auto read = employees->getOrganizationMembers();
            co_return co_await std::move(read);
        };
        l.registerSingleton<pickers::TaskPropertySources>(sources);
    }

    // The overview's task counts (one holder for the run), the pickers' "Add project", "Add tag"
    // and "Add color", and where the search finds the card covers.
    l.registerLazySingleton<OverviewCounterCubit>([] {
        auto &loc = locator();
        return std::make_shared<OverviewCounterCubit>(loc.get<TasksService>(), loc.get<SyncService>());
    });
    // "Copy to board" of the task window: one holder for the run copies a task onto a board.
    l.registerLazySingleton<TaskToCardCubit>([] {
        auto &loc = locator();
        return std::make_shared<TaskToCardCubit>(
                TaskToCardServices{*loc.get<CardPropertiesService>(), *loc.get<KanbanService>(),
                                   *loc.get<SyncService>(), *loc.get<UserStorage>(), *loc.get<TaskPropertiesService>(),
                                   *loc.get<TasksService>(), SqfliteService::defaultDirectory()});
    });
    // Which inner screen (search, tags and colours, a board) each home tab shows.
    l.registerLazySingleton<OverviewTabBarCubit>([] { return std::make_shared<OverviewTabBarCubit>(); });
    editors::installPickerEditors();
    search_ui::databasesFolderSource() = [] { return SqfliteService::instance().databasePath(); };

    // The messenger integrations on the diagnostics and integrations server.
    {
        l.registerLazySingleton<TelegramIntegrationService>(
                [] { return std::make_shared<TelegramIntegrationServiceImpl>(); });
        l.registerLazySingleton<MaxIntegrationService>([] { return std::make_shared<MaxIntegrationServiceImpl>(); });
        l.registerLazySingleton<TrunscribeMessageService>(
                [] { return std::make_shared<TrunscribeMessageServiceImpl>(); });
        // The AI work report and the app-wide store of generated reports and consents.
        l.registerLazySingleton<AiAssistantService>([] { return std::make_shared<AiAssistantServiceImpl>(); });
        l.registerLazySingleton<AiReportsCubit>([]() -> std::shared_ptr<AiReportsCubit> {
            auto &loc = locator();
            if (!loc.isRegistered<UserStorage>()) return nullptr;
            SyncService *sync = loc.isRegistered<SyncService>() ? loc.get<SyncService>().get() : nullptr;
            return std::make_shared<AiReportsCubit>(*loc.get<UserStorage>(), sync);
        });
        // The home-screen tile state, for the whole run (the tile itself draws nothing here).
        l.registerLazySingleton<TasklistWidgetCubit>([]() -> std::shared_ptr<TasklistWidgetCubit> {
            auto &loc = locator();
            if (!loc.isRegistered<SettingsService>() || !loc.isRegistered<TasklistWidgetUpdater>()) return nullptr;
            SyncService *sync = loc.isRegistered<SyncService>() ? loc.get<SyncService>().get() : nullptr;
            UserStorage *users = loc.isRegistered<UserStorage>() ? loc.get<UserStorage>().get() : nullptr;
            return std::make_shared<TasklistWidgetCubit>(*loc.get<SettingsService>(), sync,
                                                         *loc.get<TasklistWidgetUpdater>(), users);
        });
    }

    // A member's own switches of a shared project (the tasks pane's project menus).
    l.registerSingleton<ProjectSwitchesService>(std::make_shared<ProjectSwitchesServiceImpl>(db));
}

} // namespace app
