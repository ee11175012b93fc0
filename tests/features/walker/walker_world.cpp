/*
 * Builds a running program for the walks that stays inside the test: a loopback server, a database
 * and preferences in a folder of its own, real services over them, and a few stubs. The
 * constructor wires these from the storage up and publishes them through the locator and AppScope,
 * where the pages look for them. A test signs in if it needs a session, seeds, and then resets the
 * data and opens a new window for each fresh state. What a click causes outside the window ends in
 * shared counters and lists, which the probes turn into text.
 */
#include "features/walker/walker_world.h"

#include "data/services/training_service/training_service_impl.h"
#include "platform/preferences/preferences_store.h"
#include "data/services/employees_service/employees_service.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/services/user_service/user_service_impl.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"

#include "core/config/app_config.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/utils/constants/constants.h"
#include "platform/secrets/memory_secret_store.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/favorite_service/favorite_service_impl.h"
#include "data/services/kanban_service/kanban_helper.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "screens/widgets/kit/turns.h"
#include "screens/boards/boards_services.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tasks/task_db_fixture.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/task_property_edits_writer.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "domain/bloc/task_properties/task_property_edits.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "core/utils/clock/clock.h"
#include "data/services/integration_services/integration_services_impl.h"
#include "data/services/statistic_service/statistic_service_impl.h"
#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"
#include "screens/home/home_root_screen.h"
#include "screens/home/start_routes.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/wait.h"
#include "support/db_settle.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vel::test::walker {

namespace {

// Ends at once and writes nothing, so no demo rows mix with the seeded ones.
class WalkerNoDemoData final : public DemoDataService {
public:
    QCoro::Task<> createDemoData(QString) override { co_return; }
};
// These coroutines end without suspending: an edit that asks for notifications goes straight on,
// and nothing is scheduled on the machine that runs the test.
class WalkerQuietPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
// Drops what it is given, so clicks that would score leave no count behind that differs from one
// fresh state to the next.
class WalkerNoAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

template <class T>
std::shared_ptr<T> walkerBorrowed(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

} // namespace

// The order follows the pointers: storage first, then the services that read it, then the blocs
// over the services, and the scope at the end. The server, the database, the folder and the sync
// service are members and exist before this body runs.
WalkerWorld::WalkerWorld() {
    // Points sync and the web API at the loopback server. This comes before the services are
    // built, so that none of them can pick up another address.
    AppConfig config;
    config.syncUrl = server.syncUrl();
    config.syncHost = QStringLiteral("127.0.0.1");
    config.webApiOrigin = server.origin();
    AppConfig::setCurrent(config);
    setLegalSiteHosts(QStringLiteral("site.example.ru"), QStringLiteral("site.example.com"));
    // A fixed language, so that labels in the reports do not depend on the machine's locale.
    setCurrentLanguage(QStringLiteral("en"));
    // The legacy folder lies inside the test's folder too, and is set before initDatabase, so that
    // opening the database does not come across the files of a real installation.
    db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
    vel::test::waitFor(db.initDatabase(env.path(QStringLiteral("db"))));
    prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    // The secrets stay in memory and not in the system's store, so a walk leaves none on the
    // machine.
    user = std::make_shared<UserStorageImpl>(prefs, std::make_shared<MemorySecretStore>());
    settings = std::make_shared<SettingsServiceImpl>(prefs);
    feedback = std::make_unique<FeedbackServiceImpl>(prefs);
    AuthServiceImpl::Dependencies a;
    a.userStorage = user.get();
    auth = std::make_unique<AuthServiceImpl>(std::move(a));
    connectivity = std::make_unique<ConnectivityService>(network);
    demo = std::make_unique<WalkerNoDemoData>();
    // The bloc is given bare pointers and owns none of these objects, so the members behind them
    // must live until the destructor has closed it.
    AuthBloc::Dependencies d;
    d.authService = auth.get();
    d.userStorage = user.get();
    d.database = &db;
    d.settings = settings.get();
    d.connectivity = connectivity.get();
    d.syncService = sync.get();
    d.demoData = demo.get();
    d.preferences = prefs.get();
    d.languageName = [] { return QStringLiteral("en"); };
    bloc = std::make_unique<AuthBloc>(std::move(d));

    // The services the Today and Tasks pages and task creation find in the locator.
    auto &l = locator();
    auto planner = std::make_shared<WalkerQuietPlanner>();
    auto counts = std::make_shared<WalkerNoAchievements>();
    TasksServiceHooks hooks;
    // Reads the login at each call instead of storing it now. Nobody is signed in yet, so a value
    // taken here would stay empty for good.
    hooks.currentLogin = [u = user.get()] { return u->readUserLogin().value_or(QString()); };
    auto tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
    auto properties = std::make_shared<TaskPropertiesServiceImpl>(db);
    // The locator finds a service by the type it was registered under, so the cast to the
    // interface decides what the pages can ask for.
    l.registerSingleton<UserStorage>(std::static_pointer_cast<UserStorage>(user));
    l.registerSingleton<SettingsService>(std::static_pointer_cast<SettingsService>(settings));
    l.registerSingleton<SyncService>(std::static_pointer_cast<SyncService>(sync));
    // The statistics of the signed-in user's tasks, and the AI report on the loopback server.
    l.registerSingleton<StatisticService>(std::make_shared<StatisticServiceImpl>(
            db, user,
            [s = settings.get()] {
                // The setting is a variant. Only a text is passed on; a value of another kind
                // becomes an empty string, where std::get alone would throw.
                const SettingValue v = s->getParameter(SettingsArgument::calWorkTime);
                return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
            },
            [] { return Clock::instance().now().date(); }));
    l.registerSingleton<AiAssistantService>(std::make_shared<AiAssistantServiceImpl>(server.origin(), server.origin()));
    l.registerSingleton<AiReportsCubit>(std::make_shared<AiReportsCubit>(*user, sync.get()));
    l.registerSingleton<TasksService>(tasks);
    l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, *user, *settings));
    // The setting is read at each call, and 1 stands in as long as none is stored.
    auto helper = std::make_shared<EmployeesHelper>(db, std::static_pointer_cast<UserStorage>(user),
                                                    [s = settings.get()] { return int(s->getCanShow().value_or(1)); });
    auto employees = std::make_shared<EmployeesServiceImpl>(helper);
    l.registerSingleton<EmployeesService>(employees);
    auto users = std::static_pointer_cast<UserStorage>(user);
    auto projects = std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, users));
    l.registerSingleton<ProjectsService>(projects);
    auto tags = std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, users));
    l.registerSingleton<TagsService>(tags);
    auto markers = std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users));
    l.registerSingleton<MarkersService>(markers);
    // The search dialog.
    l.registerSingleton<SearchService>(std::make_shared<SearchServiceImpl>(db));
    l.registerSingleton<TaskPropertiesService>(properties);
    // What the pickers of the rows and the quick-add chips offer, and where a row's edits go.
    auto sources = std::make_shared<pickers::TaskPropertySources>();
    // The captures are used only before the first co_await. They belong to the closure and not to
    // the coroutine's frame, while the task in read is a local and stays with the frame. A QCoro
    // task starts running as soon as it is called, so the closure is still there for that first
    // part. The readers of markers, tags and members below keep to the same pattern.
    sources->readTask = [tasks, u = user.get()](QString uid) -> QCoro::Task<std::optional<TaskElement>> {
        auto read = tasks->getTaskByUid(uid, u->readUserLogin().value_or(QString()));
        co_return co_await std::move(read);
    };
    sources->markers = [markers]() -> QCoro::Task<QList<MarkerElement>> {
        auto read = markers->getMarkersForPicker();
        // The service may answer with no list at all; the picker then gets an empty one, so it
        // need not tell the two cases apart.
        const std::optional<QList<MarkerElement>> all = co_await std::move(read);
        co_return all.value_or(QList<MarkerElement>{});
    };
    // The service goes into the coroutine's frame: it is used again after the first wait, when
    // the closure that started the read may already be gone.
    sources->projects = [projects]() { return pickers::pickerProjectGroups(projects); };
    sources->tags = [tags]() -> QCoro::Task<QList<TagElement>> {
        auto read = tags->getTags();
        co_return co_await std::move(read);
    };
    sources->members = [employees]() -> QCoro::Task<QList<Persons>> {
        auto read = employees->getOrganizationMembers();
        co_return co_await std::move(read);
    };
    l.registerSingleton<pickers::TaskPropertySources>(sources);
    auto edits = std::make_shared<TaskPropertyEdits>(properties, settings, users, sync);
    l.registerSingleton<pickers::TaskPropertyWriter>(std::make_shared<pickers::TaskPropertyEditsWriter>(edits));
    // Gets the services as plain objects and not as shared pointers, so it must not outlive them.
    // The closure at the end hands out a null prompt.
    l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
            *tasks, *properties, *settings, *user, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
    l.registerSingleton<TaskNotificationPlanner>(planner);
    l.registerSingleton<AchievmentService>(counts);
    // The Boards tab and the kanban screen.
    auto boards = std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, db), db);
    l.registerSingleton<BoardsService>(boards);
    l.registerSingleton<KanbanService>(
            std::make_shared<KanbanServiceImpl>(db, std::make_shared<KanbanHelper>(db), users));
    l.registerSingleton<CardPropertiesService>(std::make_shared<CardPropertiesServiceImpl>(db));
    l.registerSingleton<FavoriteService>(std::make_shared<FavoriteServiceImpl>(
            db, *boards, *projects, [u = user.get()] { return u->readUserLogin().value_or(QString()); }));
    // This is a global that outlives the world, and the closure holds this. The destructor
    // therefore puts an empty function back.
    boards_ui::environment().databasesFolder = [this] { return env.path(QStringLiteral("db")); };
    drafts = std::make_shared<AddTaskStorageImpl>(prefs);
    l.registerSingleton<AddTaskStorage>(std::static_pointer_cast<AddTaskStorage>(drafts));
    // The bloc gets the objects themselves, among them the local planner and counts. Something
    // else has to keep those alive, which the locator and the list below do.
    addTask = std::make_shared<AddTaskBloc>(
            AddTaskBlocServices{*counts, *settings, *sync, *planner, *properties, *tasks, *user});
    l.registerSingleton<AddTaskBloc>(addTask);
    // The Training tab's courses: their progress and their batch writes.
    l.registerSingleton<PreferencesStore>(std::static_pointer_cast<PreferencesStore>(prefs));
    l.registerSingleton<TrainingService>(std::make_shared<TrainingServiceImpl>(db));
    // Shares ownership of services that others reach by bare pointer or reference. The destructor
    // empties the locator while the blocs are still members of this world; thanks to this list
    // that does not destroy the services under them.
    _keep = {planner, counts, tasks, properties, helper, employees, projects, tags, markers, sources, edits};
    // The app-wide holders of the user's projects, tags and colours, and the hints' tour.
    projectsHolder = std::make_unique<ProjectsBloc>(projects, sync, tasks, users);
    tagsHolder = std::make_unique<TagsBloc>(tags, sync, tasks, users);
    markersHolder = std::make_unique<MarkersBloc>(markers, sync, tasks, users);
    showcases = std::make_unique<ShowcasesBloc>();

    // The scope holds bare pointers to members, so it is valid only as long as this world is.
    scope.auth = bloc.get();
    scope.navigation = &navigation;
    scope.notifications = &notifications;
    scope.deepLinks = &links;
    scope.noInternet = &noInternet;
    scope.snapBarRedirect = &redirect;
    scope.sync = sync.get();
    scope.feedback = feedback.get();
    scope.settings = settings.get();
    scope.drafts = drafts.get();
    scope.connectivity = connectivity.get();
    scope.addTask = addTask.get();
    scope.user = user.get();
    scope.projects = projectsHolder.get();
    scope.tags = tagsHolder.get();
    scope.markers = markersHolder.get();
    scope.showcases = showcases.get();
    // Links are recorded and not opened, so a click in a walk starts no browser or mail program.
    // The list grows with each one, also when the same link is clicked twice, and that is what the
    // probe sees.
    scope.openUrl = [this](const QString &url) { openedUrls << url; };
    scope.openMailto = [this](const QString &mailto) { openedUrls << mailto; };
    // The profile holder of the home shell, on the account API of the loopback server.
    auto accountApi = std::make_shared<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
    _keep.push_back(accountApi);
    // Makes a new holder on each call, which the caller owns. The account API is captured by value
    // because the struct takes only its bare pointer. The employees service is looked up at call
    // time and kept alive by the locator.
    scope.makeAccountSettings = [this, accountApi]() -> std::unique_ptr<AccountSettingsBloc> {
        AccountSettingsBloc::Dependencies d;
        d.employees = locator().get<EmployeesService>().get();
        d.sync = sync.get();
        d.userService = accountApi.get();
        d.userStorage = user.get();
        d.databasesFolder = env.path(QStringLiteral("db"));
        return std::make_unique<AccountSettingsBloc>(std::move(d));
    };
    // Published once the scope is filled and before there is a window whose pages could read it.
    AppScope::setCurrent(&scope);
    // Every state an app-wide holder emits is an effect.
    _subs.push_back(bloc->listen([this](const AuthState &) { ++emitted; }));
    // The counter only goes up, so a holder that emits two states and ends where it began still
    // shows a difference, for example from 4 to 6.
    _subs.push_back(navigation.listen([this](const NavigationState &) { ++emitted; }));
    _subs.push_back(links.listen([this](const DeepLinkState &) { ++emitted; }));
    _subs.push_back(notifications.listen([this](const NotificationState &) { ++emitted; }));
    _subs.push_back(noInternet.listen([this](const NoInternetState &) { ++emitted; }));
}

// The window goes first because its widgets use the scope and the services. The subscriptions are
// cancelled next, so that states emitted while the blocs close no longer reach the counter. The
// scope pointer is cleared before its holders are closed, and the locator is emptied after them,
// since their last work may still need its services.
WalkerWorld::~WalkerWorld() {
    closeWindow();
    for (auto &s : _subs) s.cancel();
    AppScope::setCurrent(nullptr);
    vel::test::closeAndIdle(*addTask);
    vel::test::closeAndIdle(*projectsHolder);
    vel::test::closeAndIdle(*tagsHolder);
    vel::test::closeAndIdle(*markersHolder);
    vel::test::closeAndIdle(*showcases);
    vel::test::waitFor(redirect.close());
    if (bloc) vel::test::closeAndIdle(*bloc);
    // Lets work that the closing left in the event loop run while the locator still has its
    // services.
    pump(20);
    locator().resetForTests();
    boards_ui::environment().databasesFolder = {};
}

// The account has to exist on the server before the event asks for it. Adding the event only hands
// it over, and the outcome is read from the bloc's state. The wait looks for the success state
// alone, so a refused login and one that takes too long both give false, after 120000 ms or two
// minutes.
bool WalkerWorld::signIn() {
    server.addAccount(login.toStdString(), password.toStdString(), "Walker");
    bloc->add(VerifyUserEvent{login, password, false});
    // The first download of the account: a generous bound for a sanitizer build on a busy machine.
    return waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(bloc->state()); }, 120000);
}

// To be called once, after signIn, because it reads the stored login. The colleague's rows are
// plain inserts, unlike the rows that a reset deletes and writes again.
void WalkerWorld::seedTasks() {
    const QString me = user->readUserLogin().value_or(login);
    sqlite::Connection &d = db.database();
    auto &l = locator();
    // The uid is given and not generated, because resetTasks, the project's route in the tests and
    // an exemption refer to WALK-P1 by name.
    vel::test::waitFor(l.get<ProjectsService>()->addProject(QString(), {}, false, false, QStringLiteral("Garden"),
                                                            QString(), QStringLiteral("WALK-P1")));
    vel::test::waitFor(l.get<TagsService>()->addTag(QStringLiteral("#ff8800"), QStringLiteral("urgent")));
    vel::test::waitFor(l.get<MarkersService>()->addOrUpdateMarker(
            QStringLiteral("Red"), me, false, std::nullopt, QStringLiteral("#ffffff"), QStringLiteral("#ff0000")));
    d.execute(QStringLiteral("INSERT INTO Employees (email, name) VALUES ('colleague@example.com', 'Colleague')"));
    d.execute(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('WALK-U2', 'colleague@example.com', "
                             "'Colleague')"));
    // Adds the task and, being the first reset, records the preferences. What the sign-in and the
    // seeding stored there is part of the record and so survives later resets.
    resetTasks();
}

void WalkerWorld::seedBoard() {
    // The flag makes resetTasks call this again for each fresh state. That is why the table is
    // emptied before the insert: a board that a click renamed, deleted or added is undone in one
    // go.
    boardSeeded = true;
    sqlite::Connection &d = db.database();
    d.execute(QStringLiteral("DELETE FROM Boards"));
    Board b;
    b.uid = kBoard;
    b.name = QStringLiteral("Launch");
    // The signed-in user is the creator and the colleague stands in writes, which makes this a
    // board of one's own shared with somebody.
    b.creatorEmail = user->readUserLogin().value_or(login);
    b.writes = QStringLiteral("colleague@example.com");
    b.color = QStringLiteral("#4CAF50");
    b.usn = 1;
    const DbRow row = b.toMap();
    d.execute(sql::insertSql(Board::tableName, row), sql::rowParams(row));
}

// Brings the stored data back in three parts: the board if one was seeded, the preferences, then
// the tasks. It writes to the database itself and so moves the probe that counts changes. It
// belongs before the window is opened, not between a click and the look for its effect.
void WalkerWorld::resetTasks() {
    if (boardSeeded) seedBoard();
    // What a click stored in the preferences goes too (a course's step): the first reset keeps
    // them as seeded.
    if (!seededPrefs) {
        // Engages the optional even if there are no keys yet, so the record is made just once and
        // an empty one is valid too.
        seededPrefs.emplace();
        for (const QString &k : prefs->keys())
            if (auto v = prefs->value(k)) seededPrefs->emplace(k, *v);
    } else {
        // Two passes: keys that are not in the record go, then the recorded ones get their old
        // value. A key that a click removed is caught by the second pass, as value() then gives an
        // empty optional, which differs from the recorded value. Unchanged values are not written
        // again.
        for (const QString &k : prefs->keys())
            if (!seededPrefs->count(k)) vel::test::waitFor(prefs->remove(k));
        for (const auto &[k, v] : *seededPrefs)
            if (prefs->value(k) != v) vel::test::waitFor(prefs->setValue(k, v));
    }
    // Without the seeded project the count is 0 and the tasks are left alone, since the task below
    // points at that project. The board and the preferences have been restored by then.
    if (!db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM Projects WHERE uid = 'WALK-P1'")).intOr(0)) return;
    sqlite::Connection &d = db.database();
    // Whatever a click made or changed goes: the one task of today, as it was seeded.
    d.execute(QStringLiteral("DELETE FROM Tasks"));
    const QString me = user->readUserLogin().value_or(login);
    // Made from the current date at each reset: on 1 December 2026 the two texts are 01.12.2026
    // 00:00:00 and 01.12.2026 23:59:59, so the task spans the whole day. They are named variables
    // because the row is given pointers into their bytes, which have to stay valid until taskOf
    // has read it.
    const QByteArray begin = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy 00:00:00")).toLatin1();
    const QByteArray end = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy 23:59:59")).toLatin1();
    // The user is both customer and performer, so the task is neither given to nor received from
    // someone else.
    TaskRow row{.uid = "WALK-TASK-1", .name = "Water the plants", .customer = me, .performer = me};
    row.begin = row.customerBegin = begin.constData();
    row.end = row.customerEnd = end.constData();
    row.project = "WALK-P1";
    row.order = 1;
    const DbRow task = taskOf(row).toMap();
    d.execute(sql::insertSql(QStringLiteral("Tasks"), task), sql::rowParams(task));
}

QWidget *WalkerWorld::openStart(const QString &route, const QVariant &arguments) {
    closeWindow();
    window = std::make_unique<KitWindow>();
    // The stack a user has on that page: onboarding, then the e-mail page, then the page.
    replaceWholeStack(window->navigator, makeStartRoute(routes::onboarding));
    // Onboarding is one page deep, the e-mail page two, and the others three, so a back button has
    // a page to return to. The inner test keeps the e-mail page from being pushed twice when it is
    // the one asked for.
    if (route != routes::onboarding) {
        if (route != routes::email) window->navigator->push(makeStartRoute(routes::email));
        window->navigator->push(makeStartRoute(route, arguments));
    }
    pump(10);
    return window.get();
}

// Opens the home screen in a new window, closing an earlier one first. It does not restore stored
// data, so a caller that wants a fresh state runs resetTasks before it.
QWidget *WalkerWorld::openHome(int tab) {
    closeWindow();
    window = std::make_unique<KitWindow>();
    replaceWholeStack(window->navigator, makeStartRoute(routes::home, false));
    pump(10);
    // The home builds its pages a step per turn: the walk starts from the whole window, so that
    // what it finds does not depend on how far the steps got.
    kit::runPendingTurns();
    pump(10);
    // Null if the top page is not the home screen; then no tab is tapped and the window is
    // returned as it is. Today is not tapped either, and the home stays as it opened.
    auto *home = qobject_cast<HomeRootScreen *>(window->navigator->top()->widget());
    if (home && tab != HomeRootScreen::today) home->onTabTapped(tab);
    return window.get();
}

void WalkerWorld::closeWindow() {
    // Without a window there is nothing to do, so openStart, openHome and the destructor can call
    // this whether or not the walk has closed its own.
    if (!window) return;
    // Menus are hidden while the window they lie over still exists; the snack bars are removed
    // after it is gone.
    kit::GlassMenuOverlayRegistry::hideAll();
    window.reset();
    kit::OverlaySnackbarManager::removeAll();
    // Dialogs and popups that a click opened as windows of their own need not go with the main
    // one. Left open, they would still be on the screen in the next fresh state.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow()) w->close();
    pump(30);
    // Layers popped on the way out (a card window's barrier) go now, while the services their
    // holders use are still there; a plain turn of the loop does not deliver deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Another short run of the loop for what the deletions above may have posted.
    pump(5);
}

// A probe gives a part of the state outside the window as text, and a text that differs after a
// click is an effect. The count of database changes also moves when a row is written with the
// values it already had, while copying the same text to the clipboard twice shows nothing. The
// closures hold this, so the world has to outlive the walker; the tests declare it first for that
// reason.
std::vector<Probe> WalkerWorld::probes() {
    return {
            {QStringLiteral("url opener"), [this] { return openedUrls.join(QLatin1Char(' ')); }},
            {QStringLiteral("clipboard"), [] { return QGuiApplication::clipboard()->text(); }},
            {QStringLiteral("sync requests"), [this] { return QString::number(sync->requests.size()); }},
            {QStringLiteral("database changes"), [this] { return QString::number(db.database().totalChanges()); }},
            {QStringLiteral("app-wide holders"), [this] { return QString::number(emitted); }},
    };
}

} // namespace vel::test::walker
