// Pictures of the program's window after sign-in, from a fixed account on the loopback sync
// server: the home shell with the sidebar and the Today tab, in English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/window_home_<lang>.png.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/theme_manager.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/support/kit_window.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/tasks/tasks_pages.h"
#include "support/render.h"

namespace vel::test {
namespace window_pictures_test {
namespace {

// Its coroutines return at once, so services that look up a TaskNotificationPlanner find one, and
// no notification is ever planned or cancelled by it.
class NoPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class NoCounts final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

// Wraps an object owned elsewhere in a shared pointer whose deleter does nothing, so that fixture
// members can be registered in the locator. The pointer doesn't keep the object alive: it must
// outlive every copy, which is why TearDown empties the locator before the base fixture is torn
// down.
template <class T>
std::shared_ptr<T> borrowed(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// Writes a time as text for the server records: 9 in the morning of 5 March 2024 becomes
// "05.03.2024 09:00:00", the same shape as the two undated limits in account().
QString wire(const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// A signed-in account whose services are the real ones over the synchronised database.
class Screens : public SyncServiceTest {
protected:
    // The base fixture goes first, because settings and service are dereferenced below.
    void SetUp() override {
        SyncServiceTest::SetUp();
        auto &l = locator();
        auto user = borrowed<UserStorage>(identity);
        TasksServiceHooks hooks;
        // The login is read at each call of the hook, not once here; with no stored login it is an
        // empty string.
        hooks.currentLogin = [this] { return identity.readUserLogin().value_or(QString()); };
        auto tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
        auto properties = std::make_shared<TaskPropertiesServiceImpl>(db);
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(borrowed<SettingsService>(*settings));
        l.registerSingleton<SyncService>(borrowed<SyncService>(*service));
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, identity, *settings));
        auto helper =
                std::make_shared<EmployeesHelper>(db, user, [this] { return int(settings->getCanShow().value_or(1)); });
        auto employees = std::make_shared<EmployeesServiceImpl>(helper);
        l.registerSingleton<EmployeesService>(employees);
        l.registerSingleton<ProjectsService>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, user)));
        // The prompt factory hands back a null pointer, so this fixture supplies no subtask date
        // prompt.
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
        l.registerSingleton<TaskNotificationPlanner>(borrowed<TaskNotificationPlanner>(planner));
        l.registerSingleton<AchievmentService>(borrowed<AchievmentService>(counts));
        // The task changes got these two by dereferencing, not as shared pointers. The locator
        // holds tasks, but properties is registered nowhere, so without this list it would be
        // destroyed when SetUp returns.
        keep = {tasks, properties};
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        scope.settings = settings.get();
        AppScope::setCurrent(&scope);
    }
    // Undoes SetUp from the outside in: the current scope, then the locator, then the kept
    // services, and last the base fixture whose members they use.
    void TearDown() override {
        AppScope::setCurrent(nullptr);
        // These turns come before the reset so that work still pending finds its services
        // registered.
        for (int i = 0; i < 20; ++i) pump();
        locator().resetForTests();
        keep.clear();
        SyncServiceTest::TearDown();
    }

    // The account's tasks and project, named in the language of the picture.
    void account(bool russian) {
        // The dated tasks are placed on the day of the run, so they belong to the Today tab
        // whenever the test runs.
        const QDate today = QDate::currentDate();
        const QString me = QString::fromStdString(kLogin);
        // The limits given to a task without a date, in place of empty texts.
        const QString noBegin = QStringLiteral("01.01.1900 00:00:00"), noEnd = QStringLiteral("01.01.9000 23:59:59");
        const QString project = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000A1");
        auto name = [russian](const char *en, const char *ru) { return std::string(russian ? ru : en); };
        server.edit(kLogin, "prjs",
                    serverRecord<ProjectResponse>(
                            project, {{"Name", name("Company", "Компания")}, {"EmailCreator", kLogin}, {"Show", "1"}}));
        // A negative hour makes an undated task; otherwise the task lasts one hour, so 9 gives
        // 09:00 to 10:00 today. The hour may be at most 22, since hour + 1 must still be a valid
        // QTime. Customer and performer are the same login and get the same term.
        auto task = [&](const char *uid, const std::string &title, int hour, const QString &projectUid) {
            const bool dated = hour >= 0;
            const QString begin = dated ? wire(QDateTime(today, QTime(hour, 0))) : noBegin;
            const QString end = dated ? wire(QDateTime(today, QTime(hour + 1, 0))) : noEnd;
            server.edit(kLogin, "tasks",
                        serverRecord<TaskResponse>(QString::fromLatin1(uid),
                                                   {{"Name", title},
                                                    {"Status", "0"},
                                                    {"EmailCustomer", me.toStdString()},
                                                    {"EmailPerformer", kLogin},
                                                    {"TermBegin", begin.toStdString()},
                                                    {"TermEnd", end.toStdString()},
                                                    {"TermBeginCustomer", begin.toStdString()},
                                                    {"TermEndCustomer", end.toStdString()},
                                                    {"UidProject", projectUid.toStdString()},
                                                    {"Readed", "1"},
                                                    {"PerformerReaded", "1"}}));
        };
        // The uids are the same in both languages, so the second call edits the same records under
        // other names. An empty project uid leaves the task outside the project.
        task("0B8C7D1E-7777-4A2B-9C3D-000000000001", name("Call the bank", "Позвонить в банк"), 9, QString());
        task("0B8C7D1E-7777-4A2B-9C3D-000000000002",
             name("Prepare the quarterly report", "Подготовить квартальный отчёт"), 11, project);
        task("0B8C7D1E-7777-4A2B-9C3D-000000000003", name("Book the meeting room", "Забронировать переговорную"), 15,
             QString());
        task("0B8C7D1E-7777-4A2B-9C3D-000000000004", name("Draft the budget", "Составить бюджет"), -1, project);
    }

    NoPlanner planner;
    NoCounts counts;
    // Pointers to void can hold services of different types; each is still destroyed as the type
    // it was made with.
    std::vector<std::shared_ptr<void>> keep;
    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    AppScope scope;
};

TEST_F(Screens, WindowAfterSignIn) {
    // A fixed answer keeps the pictures independent of the machine's own dark mode.
    ThemeManager::instance().setSystemDarkProvider([] { return false; });
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
        ScopedLanguage scoped(lang);
        account(lang == QStringLiteral("ru"));
        ASSERT_EQ(runSync(), std::nullopt);
        ASSERT_TRUE(tasks_pages::available());
        // Declared after the language, so it is destroyed before the language is put back.
        KitWindow window;
        HomeRootScreen *home = nullptr;
        // The route's builder sets home when the page is built; the check after the pump shows
        // that this has happened.
        window.navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [&](QWidget *parent) {
            home = new HomeRootScreen(scope, false, parent);
            return home;
        }));
        pump(10);
        ASSERT_NE(home, nullptr);
        QWidget *today = home->findChild<QWidget *>(QStringLiteral("TodayRoot"));
        ASSERT_NE(today, nullptr);
        auto *list = today->findChild<TaskListScreen *>();
        ASSERT_NE(list, nullptr);
        // The end of loading alone would accept an empty list; three is the number of tasks dated
        // today, the fourth having no date.
        ASSERT_TRUE(waitUntil([&] { return !list->showsLoading() && list->listView()->listModel()->size() >= 3; }));
        // The navigation column fills in as its counts arrive.
        pump(400);
        // Rows the column replaced go at the next turn of the real event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(5);
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would show wherever the window paints
        // nothing.
        image.fill(Qt::transparent);
        window.render(&image);
        const QString path = kitScreensDir() + QStringLiteral("/window_home_%1.png").arg(lang);
        // An expectation, not an assertion: if the English picture can't be saved, the Russian one
        // is still made.
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace
} // namespace window_pictures_test
} // namespace vel::test
