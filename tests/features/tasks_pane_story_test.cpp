// The Today page and the tasks pane on real files: a signed-in account on the loopback sync
// server with tasks for today, in a project and from a colleague, the real services in the
// locator, and the pages the home shell builds, in a window.

#include "data/sync/sync_service_fixture.h"

#include "core/helpers/private_temp.h"
#include "core/l10n/app_localizations.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "core/locator/service_locator.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "desktop_ui/tasks_pane/tasks_navigation.h"
#include "support/fake_clock.h"
#include "support/fake_sync_service.h"
#include "support/forwarding_projects_service.h"
#include "support/gate.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "screens/support/kit_window.h"
#include "screens/home/app_scope.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "support/db_settle.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/today/today_strip.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/retranslate.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>

namespace vel::test {
namespace tasks_pane_story_test {
namespace {

class NoPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class Counts final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

template <class T>
std::shared_ptr<T> borrowed(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

QString wire(const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

class TasksPaneStory : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        auto &l = locator();
        auto user = borrowed<UserStorage>(identity);
        auto settingsPtr = borrowed<SettingsService>(*settings);
        TasksServiceHooks hooks;
        hooks.currentLogin = [this] { return identity.readUserLogin().value_or(QString()); };
        auto tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
        auto properties = std::make_shared<TaskPropertiesServiceImpl>(db);
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(settingsPtr);
        l.registerSingleton<SyncService>(pagesSync());
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, identity, *settings));
        auto helper =
                std::make_shared<EmployeesHelper>(db, user, [this] { return int(settings->getCanShow().value_or(1)); });
        auto employees = std::make_shared<EmployeesServiceImpl>(helper);
        l.registerSingleton<EmployeesService>(employees);
        l.registerSingleton<ProjectsService>(pagesProjects(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, user))));
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
        l.registerSingleton<TaskNotificationPlanner>(borrowed<TaskNotificationPlanner>(planner));
        l.registerSingleton<AchievmentService>(borrowed<AchievmentService>(counts));
        keep = {tasks, properties};
    }
    void TearDown() override {
        delete page;
        delete panel;
        window.reset();
        for (int i = 0; i < 20; ++i) pump();
        // A list the page asked for goes on after the page, one database read after another, in the
        // services below: a few reads queued behind it let it end before the services go.
        for (int i = 0; i < 5; ++i) vel::test::waitFor(db.read([](sqlite::Connection &) { return 0; }));
        locator().resetForTests();
        keep.clear();
        SyncServiceTest::TearDown();
    }

    // Stores two own projects, Alpha before Beta, and makes the tasks pane over them.
    void openWithAlphaAndBeta(const QString &alpha, const QString &beta) {
        server.edit(kLogin, "prjs",
                    serverRecord<ProjectResponse>(
                            alpha, {{"Name", "Alpha"}, {"EmailCreator", kLogin}, {"Show", "1"}, {"Order", "1"}}));
        server.edit(kLogin, "prjs",
                    serverRecord<ProjectResponse>(
                            beta, {{"Name", "Beta"}, {"EmailCreator", kLogin}, {"Show", "1"}, {"Order", "2"}}));
        ASSERT_EQ(runSync(), std::nullopt);
        window = std::make_unique<KitWindow>();
        auto parts = tasks_pages::makeTasksRoot(window->page);
        ASSERT_TRUE(parts.body && parts.panel);
        page = parts.body;
        panel = parts.panel;
        panel->setParent(window->page);
    }

    // The services the pages find in place of the file's and the loopback server's own.
    virtual std::shared_ptr<SyncService> pagesSync() { return borrowed<SyncService>(*service); }
    virtual std::shared_ptr<ProjectsService> pagesProjects(std::shared_ptr<ProjectsService> file) { return file; }

    static QStringList shown(TaskListScreen *screen) {
        QStringList out;
        if (!screen || screen->showsLoading()) return out;
        auto *model = screen->listView()->listModel();
        for (int i = 0; i < model->size(); ++i)
            if (model->row(i).node) out << model->row(i).node->element().name;
        return out;
    }

    ScopedLanguage english{QStringLiteral("en")};
    NoPlanner planner;
    Counts counts;
    std::vector<std::shared_ptr<void>> keep;
    std::unique_ptr<KitWindow> window;
    QWidget *page = nullptr;
    QWidget *panel = nullptr;
};

TEST_F(TasksPaneStory, GivenTasksTodayInAProjectAndFromAColleagueWhenIOpenTheAppThenEachListShowsExactlyThose) {
    // Given a signed-in account with a task for today, one in a project and one a colleague gave me.
    const QString me = QString::fromStdString(kLogin);
    const QString boss = QStringLiteral("boss@example.com");
    const QDate today = QDate::currentDate();
    const QString noBegin = QStringLiteral("01.01.1900 00:00:00"), noEnd = QStringLiteral("01.01.9000 23:59:59");
    const QString project = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000A1");
    auto task = [&](const char *uid, const char *name, const QString &customer, const QString &begin,
                    const QString &end, const QString &projectUid) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(QString::fromLatin1(uid),
                                               {{"Name", name},
                                                {"Status", "0"},
                                                {"EmailCustomer", customer.toStdString()},
                                                {"EmailPerformer", kLogin},
                                                {"TermBegin", begin.toStdString()},
                                                {"TermEnd", end.toStdString()},
                                                {"TermBeginCustomer", begin.toStdString()},
                                                {"TermEndCustomer", end.toStdString()},
                                                {"UidProject", projectUid.toStdString()},
                                                {"Readed", "1"},
                                                {"PerformerReaded", "1"}}));
    };
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(project, {{"Name", "Company"}, {"EmailCreator", kLogin}, {"Show", "1"}}));
    task("0B8C7D1E-7777-4A2B-9C3D-000000000001", "Call the bank", me, wire(QDateTime(today, QTime(9, 0))),
         wire(QDateTime(today, QTime(10, 0))), QString());
    task("0B8C7D1E-7777-4A2B-9C3D-000000000002", "Draft the budget", me, noBegin, noEnd, project);
    task("0B8C7D1E-7777-4A2B-9C3D-000000000003", "Review the contract", boss, noBegin, noEnd, QString());
    ASSERT_EQ(runSync(), std::nullopt);
    ASSERT_TRUE(tasks_pages::available());

    // When I open the application on the Today page.
    window = std::make_unique<KitWindow>();
    std::shared_ptr<const TaskArgument> opened;
    auto parts = tasks_pages::makeTodayRoot(window->page, [&](std::shared_ptr<const TaskArgument> a) { opened = a; });
    ASSERT_TRUE(parts.body && parts.panel);
    page = parts.body;
    panel = parts.panel;
    panel->setParent(window->page);
    panel->setGeometry(0, 0, 320, 720);
    page->setGeometry(320, 0, 960, 720);
    panel->show();
    page->show();

    // Then Today shows exactly today's task.
    auto *todayList = page->findChild<TaskListScreen *>();
    ASSERT_TRUE(waitUntil([&] { return shown(todayList) == QStringList{"Call the bank"}; }))
            << shown(todayList).join(", ").toStdString();
    EXPECT_TRUE(todayList->header()->title().startsWith(QStringLiteral("Today: ")))
            << todayList->header()->title().toStdString();

    // And the column counts one task in the project and one from the colleague.
    auto *column = panel->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return column->row(QStringLiteral("project_") + project) != nullptr; }))
            << column->rowNames().join(", ").toStdString();
    EXPECT_EQ(column->row(QStringLiteral("project_") + project)->count(), 1);
    EXPECT_EQ(column->row(QStringLiteral("project_") + project)->label(), QStringLiteral("Company"));
    auto *colleague = column->row(QStringLiteral("toMe_") + boss);
    ASSERT_NE(colleague, nullptr) << column->rowNames().join(", ").toStdString();
    EXPECT_EQ(colleague->count(), 1);
    EXPECT_EQ(column->rowNames().mid(0, 2), (QStringList{"section_today", "section_unassembled"}));
    EXPECT_TRUE(column->row(QStringLiteral("section_today"))->isSelected());
    EXPECT_EQ(column->rowNames().last(), QStringLiteral("project_") + project);

    // When I choose the project, its list page shows exactly its task.
    QTest::mouseClick(column->row(QStringLiteral("project_") + project), Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->taskType, TaskType::project);
    QWidget *listPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(opened)}}, window->page);
    ASSERT_NE(listPage, nullptr);
    listPage->setGeometry(0, 0, 1280, 720);
    listPage->show();
    auto *list = listPage->findChild<TaskListScreen *>();
    ASSERT_TRUE(waitUntil([&] { return shown(list) == QStringList{"Draft the budget"}; }))
            << shown(list).join(", ").toStdString();
    EXPECT_EQ(list->header()->title(), QStringLiteral("Company"));

    // And choosing the colleague there shows exactly the task they gave me, in the same page.
    auto *pageColumn = listPage->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return pageColumn->row(QStringLiteral("toMe_") + boss) != nullptr; }));
    QTest::mouseClick(pageColumn->row(QStringLiteral("toMe_") + boss), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(list) == QStringList{"Review the contract"}; }))
            << shown(list).join(", ").toStdString();
    EXPECT_TRUE(pageColumn->row(QStringLiteral("toMe_") + boss)->isSelected());
    delete listPage;
}

// The rows of a list as it shows them: a section's header in brackets, a task by its name with a
// dot per level below the top.
QString rowsOf(TaskListScreen *screen) {
    QStringList out;
    if (!screen || screen->showsLoading()) return {};
    auto *model = screen->listView()->listModel();
    for (int i = 0; i < model->size(); ++i) {
        const TaskListRow &row = model->row(i);
        if (row.kind == TaskListRow::Kind::header)
            out << QStringLiteral("[%1]").arg(row.hideTitle ? QString() : row.title);
        else if (row.node) out << QString(row.level - 1, QLatin1Char('.')) + row.node->element().name;
    }
    return out.join(QStringLiteral(", "));
}

// Sorting the Unread list by name: my task keeps the boss's sub-task and mine under it, in the
// sort's order, and the boss's own task stays in its section, both at once and after the sync
// that sends the new order (which brings the list's tasks back to it).
TEST_F(TasksPaneStory, GivenMyUnreadTaskWithTheBossesSubTaskWhenISortTheListByNameThenTheSubTaskStaysUnderIt) {
    // Given unread tasks: mine with two sub-tasks, one of them the boss's, another of mine, and
    // the boss's own.
    const std::string boss = "boss@example.com";
    const QString trip = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000031");
    const std::string mail = "0B8C7D1E-7777-4A2B-9C3D-000000000034";
    auto task = [&](const char *uid, const char *name, const std::string &customer, const QString &parent,
                    const char *order) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(QString::fromLatin1(uid),
                                               {{"Name", name},
                                                {"Status", "0"},
                                                {"EmailCustomer", customer},
                                                {"EmailPerformer", kLogin},
                                                {"UIDParent", parent.toStdString()},
                                                {"OrderNew", order},
                                                {"Readed", "0"},
                                                {"PerformerReaded", "0"}}));
    };
    task("0B8C7D1E-7777-4A2B-9C3D-000000000030", "Review the contract", boss, QString(), "0.0");
    task(trip.toLatin1().constData(), "Plan the trip", kLogin, QString(), "1.0");
    task("0B8C7D1E-7777-4A2B-9C3D-000000000032", "Pack the bags", kLogin, trip, "2.0");
    task("0B8C7D1E-7777-4A2B-9C3D-000000000033", "Book the hotel", boss, trip, "3.0");
    task(mail.c_str(), "Answer the mail", kLogin, QString(), "4.0");
    ASSERT_EQ(runSync(), std::nullopt);

    // When I open the Unread list.
    window = std::make_unique<KitWindow>();
    QWidget *listPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"),
                         QVariant::fromValue(std::make_shared<const TaskArgument>(TaskType::unread))}},
            window->page);
    ASSERT_NE(listPage, nullptr);
    listPage->setGeometry(0, 0, 1280, 720);
    listPage->show();
    auto *list = listPage->findChild<TaskListScreen *>();
    const QString before = QStringLiteral("[Assigned to me], Review the contract, [My tasks], Plan the trip, "
                                          ".Pack the bags, .Book the hotel, Answer the mail");
    ASSERT_TRUE(waitUntil([&] { return rowsOf(list) == before; })) << rowsOf(list).toStdString();

    // And choose "Sort by name" from its sort button.
    const auto *model = list->listView()->listModel();
    const TaskListStatePtr opened = model->state();
    events.clear();
    QTest::mouseClick(list->filterButton(), Qt::LeftButton);
    QWidget *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = window->findChild<QWidget *>(QStringLiteral("MenuOverlayView"))); }));
    QWidget *byName = nullptr;
    for (QWidget *item : menu->findChildren<QWidget *>(QStringLiteral("DesktopDropdownItem")))
        if (item->accessibleName() == QStringLiteral("Sort by name")) byName = item;
    ASSERT_NE(byName, nullptr);
    QTest::mouseClick(byName, Qt::LeftButton, Qt::NoModifier, byName->rect().center());

    // Then the list shows my tasks by name with their sub-tasks under them, the boss's apart.
    const QString sorted = QStringLiteral("[Assigned to me], Review the contract, [My tasks], Answer the mail, "
                                          "Plan the trip, .Book the hotel, .Pack the bags");
    ASSERT_TRUE(waitUntil([&] { return rowsOf(list) == sorted; })) << rowsOf(list).toStdString();

    // And so it does once the sort's sync has sent the new order and the list has read its tasks
    // again (the sort itself shows the nodes it had, renumbered).
    ASSERT_TRUE(waitUntil(
            [&] {
                return !service->isSyncing() &&
                        server.record(kLogin, "tasks", mail)->value("OrderNew", std::string()) != "4.0";
            },
            20000));
    ASSERT_TRUE(waitUntil([&] { return !eventsOf<DataChangedEvent>().empty(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto *s = asLoaded(model->state());
        return model->state() != opened && s && s->nodesAreNew;
    }));
    EXPECT_EQ(rowsOf(list), sorted);
    delete listPage;
}

// A switch of the interface language with a list open: its section titles and its own title
// follow at once, and follow back, without the list being read again.
TEST_F(TasksPaneStory, AnOpenListsTitlesFollowASwitchOfTheInterfaceLanguage) {
    const std::string boss = "boss@example.com";
    auto task = [&](const char *uid, const char *name, const std::string &customer) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(QString::fromLatin1(uid),
                                               {{"Name", name},
                                                {"Status", "0"},
                                                {"EmailCustomer", customer},
                                                {"EmailPerformer", kLogin},
                                                {"Readed", "0"},
                                                {"PerformerReaded", "0"}}));
    };
    task("0B8C7D1E-7777-4A2B-9C3D-000000000040", "Review the contract", boss);
    task("0B8C7D1E-7777-4A2B-9C3D-000000000041", "Plan the trip", kLogin);
    ASSERT_EQ(runSync(), std::nullopt);

    window = std::make_unique<KitWindow>();
    QWidget *listPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"),
                         QVariant::fromValue(std::make_shared<const TaskArgument>(TaskType::unread))}},
            window->page);
    ASSERT_NE(listPage, nullptr);
    listPage->setGeometry(0, 0, 1280, 720);
    listPage->show();
    auto *list = listPage->findChild<TaskListScreen *>();
    const QString english = QStringLiteral("[Assigned to me], Review the contract, [My tasks], Plan the trip");
    ASSERT_TRUE(waitUntil([&] { return rowsOf(list) == english; })) << rowsOf(list).toStdString();
    auto *header = listPage->findChild<DesktopTaskListHeader *>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), QStringLiteral("Unread"));
    const TaskListStatePtr opened = list->listView()->listModel()->state();
    // And a day's list, whose title is a date written in the interface's language.
    QWidget *dayPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"),
                         QVariant::fromValue(std::make_shared<const TaskArgument>(
                                 TaskType::date, QDateTime(QDate(2024, 3, 5), QTime(0, 0))))}},
            window->page);
    ASSERT_NE(dayPage, nullptr);
    auto *dayHeader = dayPage->findChild<DesktopTaskListHeader *>();
    ASSERT_NE(dayHeader, nullptr);
    EXPECT_TRUE(dayHeader->title().contains(QStringLiteral("March"))) << dayHeader->title().toStdString();
    // A day's list whose title its owner gives (the Today page, with its "Today: " prefix): the
    // owner writes it again; the list leaves it as it was given.
    QWidget *ownedPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"),
                         QVariant::fromValue(std::make_shared<const TaskArgument>(
                                 TaskType::date, QDateTime(QDate(2024, 3, 5), QTime(0, 0))))}},
            window->page);
    ASSERT_NE(ownedPage, nullptr);
    ownedPage->findChild<TaskListScreen *>()->setTitle(QStringLiteral("Today: 5 March, Tue"));
    auto *ownedHeader = ownedPage->findChild<DesktopTaskListHeader *>();
    ASSERT_NE(ownedHeader, nullptr);

    kit::switchInterfaceLanguage(QStringLiteral("ru"));
    EXPECT_EQ(ownedHeader->title(), QStringLiteral("Today: 5 March, Tue"));
    EXPECT_EQ(rowsOf(list), QStringLiteral("[Порученные мне], Review the contract, [Мои задачи], Plan the trip"));
    EXPECT_EQ(header->title(), QStringLiteral("Непрочитанные"));
    EXPECT_TRUE(dayHeader->title().contains(QStringLiteral("марта"))) << dayHeader->title().toStdString();
    EXPECT_EQ(list->listView()->listModel()->state(), opened);

    kit::switchInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(rowsOf(list), english);
    EXPECT_EQ(header->title(), QStringLiteral("Unread"));
    EXPECT_TRUE(dayHeader->title().contains(QStringLiteral("March"))) << dayHeader->title().toStdString();
    delete ownedPage;
    delete dayPage;
    delete listPage;
}

// "Labels and colors" opened from a list page's column and a colleague chosen in that page's
// column: the list page under it shows the colleague's list (rows, title, mark), instead of a new
// page, and nothing of the list it showed before.
TEST_F(TasksPaneStory, AListChosenBesideTheLabelsPageShowsOnTheListPageUnderIt) {
    const QString boss = QStringLiteral("boss@example.com");
    const QString project = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000A2");
    auto task = [&](const char *uid, const char *name, const QString &customer, const QString &projectUid,
                    const char *read) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(QString::fromLatin1(uid),
                                               {{"Name", name},
                                                {"Status", "0"},
                                                {"EmailCustomer", customer.toStdString()},
                                                {"EmailPerformer", kLogin},
                                                {"UidProject", projectUid.toStdString()},
                                                {"Readed", "1"},
                                                {"PerformerReaded", "1"}}));
    };
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(project, {{"Name", "Company"}, {"EmailCreator", kLogin}, {"Show", "1"}}));
    task("0B8C7D1E-7777-4A2B-9C3D-000000000021", "Draft the budget", QString::fromStdString(kLogin), project, "0");
    task("0B8C7D1E-7777-4A2B-9C3D-000000000022", "Review the contract", boss, QString(), "1");
    ASSERT_EQ(runSync(), std::nullopt);
    auto users = borrowed<UserStorage>(identity);
    locator().registerSingleton<TagsService>(
            std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, users)));
    locator().registerSingleton<MarkersService>(
            std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users)));

    window = std::make_unique<KitWindow>();
    auto *stack = new QStackedWidget(window->page);
    stack->setGeometry(0, 0, 1280, 720);
    stack->show();
    auto *nav = new kit::Navigator(stack, stack);
    for (const QString &route : {QStringLiteral("/task_list_screen"), QStringLiteral("/tags_and_colors")})
        nav->addRoute(route, [route](const QVariant &args, QWidget *parent) {
            return tasks_pages::makeRoutePage(route, args, parent);
        });
    nav->pushNamed(QStringLiteral("/task_list_screen"),
                   QVariantMap{{QStringLiteral("taskArgument"),
                                QVariant::fromValue(std::make_shared<const TaskArgument>(TaskType::unread))}});
    QWidget *listPage = nav->top()->widget();
    auto *list = listPage->findChild<TaskListScreen *>();
    ASSERT_TRUE(waitUntil([&] { return !list->showsLoading(); }));
    auto *column = listPage->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return column->row(QStringLiteral("section_tagsAndColors")) != nullptr; }));
    QTest::mouseClick(column->row(QStringLiteral("section_tagsAndColors")), Qt::LeftButton);
    ASSERT_EQ(nav->routeNames(), (QStringList{"/task_list_screen", "/tags_and_colors"}));
    QPointer<QWidget> labelsPage = nav->top()->widget();
    auto *labelsColumn = labelsPage->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return labelsColumn->row(QStringLiteral("toMe_") + boss) != nullptr; }));

    QTest::mouseClick(labelsColumn->row(QStringLiteral("toMe_") + boss), Qt::LeftButton);
    ASSERT_EQ(nav->routeNames(), QStringList{"/task_list_screen"});
    EXPECT_EQ(nav->top()->widget(), listPage);
    EXPECT_TRUE(waitUntil([&] { return !labelsPage || !labelsPage->isVisible(); })) << "the labels page goes";
    ASSERT_TRUE(waitUntil([&] { return shown(list) == QStringList{"Review the contract"}; }))
            << shown(list).join(", ").toStdString();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->listView()->isVisible());
    EXPECT_EQ(list->header()->title(), boss);
    QStringList marked;
    for (const tasks_pane::NavRow *row : column->rows())
        if (row->isSelected()) marked << row->objectName();
    EXPECT_EQ(marked, QStringList{QStringLiteral("toMe_") + boss});
}

// The calendar's dots follow the tasks: a day whose last task is deleted loses its dot, one that
// gets a task from another device (through a sync) gains one.
TEST_F(TasksPaneStory, ADayWhoseLastTaskIsDeletedLosesItsDotInTheCalendar) {
    const QDate today = QDate::currentDate();
    const QString uid = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000011");
    auto give = [&](const QString &taskUid, const char *name, const QDate &day) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(taskUid,
                                               {{"Name", name},
                                                {"Status", "0"},
                                                {"EmailCustomer", kLogin},
                                                {"EmailPerformer", kLogin},
                                                {"TermBegin", wire(QDateTime(day, QTime(9, 0))).toStdString()},
                                                {"TermEnd", wire(QDateTime(day, QTime(10, 0))).toStdString()},
                                                {"Readed", "1"},
                                                {"PerformerReaded", "1"}}));
    };
    give(uid, "Call the bank", today);
    ASSERT_EQ(runSync(), std::nullopt);
    window = std::make_unique<KitWindow>();
    auto parts = tasks_pages::makeTodayRoot(window->page, {});
    ASSERT_TRUE(parts.body && parts.panel);
    page = parts.body;
    panel = parts.panel;
    panel->setParent(window->page);
    panel->setGeometry(0, 0, 320, 720);
    page->setGeometry(320, 0, 960, 720);
    panel->show();
    page->show();
    auto *strip = panel->findChild<TodayStrip *>();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip->markers().contains(today); })) << "today carries a task";
    auto *todayList = page->findChild<TaskListScreen *>();
    ASSERT_TRUE(waitUntil([&] { return shown(todayList) == QStringList{"Call the bank"}; }));

    // The day's only task is chosen (Ctrl+A) and deleted with the selection bar, the delete
    // confirmed.
    DesktopTaskListView *list = todayList->listView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return list->selectionBar()->isVisible() && !list->selectionBar()->reading(); }));
    const QList<QAbstractButton *> actions = list->selectionBar()->actionButtons();
    ASSERT_EQ(actions.size(), 9);
    QAbstractButton *remove = actions[8]; // the bar's last action
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
    QWidget *confirm = nullptr;
    ASSERT_TRUE(
            waitUntil([&] { return (confirm = window->findChild<QWidget *>(QStringLiteral("DeleteDialogRight"))); }));
    QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
    ASSERT_TRUE(waitUntil([&] { return shown(todayList).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !strip->markers().contains(today); })) << "the emptied day keeps no dot";

    // A task for tomorrow made on another device arrives with a sync: tomorrow gets its dot.
    give(QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000012"), "Pay rent", today.addDays(1));
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return strip->markers().contains(today.addDays(1)); }));
}

// A day opened from the calendar or a notification: the Today strip selects it alone (a chosen
// week goes) and the list shows that day.
TEST_F(TasksPaneStory, TodayOpenedAtADateSelectsThatDayAndShowsItsList) {
    ASSERT_EQ(runSync(), std::nullopt);
    NavigationBloc navigation;
    AppScope scope;
    scope.navigation = &navigation;
    AppScope::setCurrent(&scope);
    struct Reset {
        ~Reset() { AppScope::setCurrent(nullptr); }
    } reset;
    window = std::make_unique<KitWindow>();
    auto parts = tasks_pages::makeTodayRoot(window->page, {});
    ASSERT_TRUE(parts.body && parts.panel);
    page = parts.body;
    panel = parts.panel;
    panel->setParent(window->page);
    panel->setGeometry(0, 0, 320, 720);
    page->setGeometry(320, 0, 960, 720);
    panel->show();
    page->show();
    auto *strip = panel->findChild<TodayStrip *>();
    ASSERT_NE(strip, nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->weekRect(1).center());
    auto *todayList = page->findChild<TaskListScreen *>();
    ASSERT_TRUE(waitUntil([&] { return todayList->argument()->taskType == TaskType::week; }));

    const QDate day = QDate::currentDate().addDays(1);
    navigation.add(OpenTodayPage{QDateTime(day, QTime(8, 0))});
    ASSERT_TRUE(waitUntil([&] {
        return todayList->argument()->taskType == TaskType::date && todayList->argument()->date() &&
                todayList->argument()->date()->date() == day;
    }));
    const CalendarDates &dates = strip->dates();
    EXPECT_EQ(dates.selectedDate().date(), day);
    EXPECT_FALSE(dates.selectedWeek);
    EXPECT_FALSE(dates.selectedMonth);
    // The strip listens to the holder: it goes first.
    delete panel;
    panel = nullptr;
    delete page;
    page = nullptr;
    closeAndIdle(navigation);
}

TEST_F(TasksPaneStory, TheTasksTabColumnCarriesTheTodayCalendarAndItsChoiceShowsOnTheTodayPage) {
    ASSERT_EQ(runSync(), std::nullopt);
    window = std::make_unique<KitWindow>();
    // Both tabs' roots under one home.
    auto *home = new QWidget(window->page);
    home->setObjectName(QStringLiteral("HomeRootScreen"));
    home->setGeometry(0, 0, 1280, 720);
    home->show();
    page = home;
    auto todayTab = tasks_pages::makeTodayRoot(home, {});
    auto tasksTab = tasks_pages::makeTasksRoot(home);
    ASSERT_TRUE(todayTab.body && tasksTab.body && tasksTab.panel);
    for (QWidget *w : {todayTab.panel, todayTab.body, tasksTab.panel, tasksTab.body}) {
        w->setParent(home);
        w->setGeometry(w == todayTab.panel || w == tasksTab.panel ? QRect(0, 0, 320, 720) : QRect(320, 0, 960, 720));
    }
    tasksTab.panel->show();
    tasksTab.body->show();
    auto *strip = tasksTab.panel->findChild<TodayStrip *>();
    ASSERT_NE(strip, nullptr) << "the Tasks tab's column has the calendar";
    auto *tasksColumn = tasksTab.panel->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return tasksColumn->row(QStringLiteral("section_today")) != nullptr; }))
            << "and the Today entry";

    // A day chosen there is the Today page's list; Today is no longer marked beside it.
    const QDate day = strip->firstShownDay().addDays(9);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->dayRect(day).center());
    auto *todayList = todayTab.body->findChild<TaskListScreen *>();
    ASSERT_TRUE(
            waitUntil([&] { return todayList->argument()->date() && todayList->argument()->date()->date() == day; }));
    auto *todayColumn = todayTab.panel->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return todayColumn->row(QStringLiteral("section_today")) != nullptr; }));
    EXPECT_EQ(todayColumn->row(QStringLiteral("section_today"))->isSelected(), day == QDate::currentDate());
}

TEST_F(TasksPaneStory, GivenTwoProjectsWhenIDragTheSecondAboveTheFirstThenTheStoreKeepsTheNewOrder) {
    // Given two own projects, Alpha before Beta.
    const QString alpha = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000B1");
    const QString beta = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000B2");
    ASSERT_NO_FATAL_FAILURE(openWithAlphaAndBeta(alpha, beta));
    panel->setGeometry(0, 0, 320, 720);
    page->setGeometry(320, 0, 960, 720);
    panel->show();
    page->show();
    auto *column = panel->findChild<tasks_pane::TasksNavigationColumn *>();
    ASSERT_TRUE(waitUntil([&] { return column->row(QStringLiteral("project_") + beta) != nullptr; }));
    auto order = [&] {
        QStringList names;
        for (tasks_pane::NavRow *r : column->rows())
            if (r->objectName().startsWith(QStringLiteral("project_"))) names << r->label();
        return names;
    };
    EXPECT_EQ(order(), (QStringList{"Alpha", "Beta"}));

    // When I press Beta long and drag it up above Alpha, once the column has placed both rows.
    auto *source = column->row(QStringLiteral("project_") + beta);
    auto *first = column->row(QStringLiteral("project_") + alpha);
    ASSERT_TRUE(waitUntil([&] {
        return first->isVisible() && source->isVisible() && first->height() > 0 &&
                source->mapToGlobal(QPoint(0, 0)).y() >= first->mapToGlobal(QPoint(0, first->height())).y();
    }));
    FakeTimerSource press;
    TimerSource::setInstance(&press);
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, source->rect().center());
    TimerSource::setInstance(nullptr);
    press.advance(500);
    ASSERT_TRUE(column->projectTiles()->dragRunning());
    auto move = [&](QPoint global) {
        QMouseEvent e(QEvent::MouseMove, QPointF(source->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &e);
        QApplication::processEvents();
    };
    // The pointer travels up as a hand does, in small steps from where Beta was to the upper part
    // of Alpha, and is let go there: the row's half under the pointer says where Beta goes,
    // wherever the steps before passed while the column made room.
    const QPoint from = source->mapToGlobal(source->rect().center());
    const QPoint to = first->mapToGlobal(QPoint(first->width() / 2, first->height() / 4));
    for (int step = 1; step <= 8; ++step) move(from + (to - from) * step / 8);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, source->mapFromGlobal(to));

    // Then the column shows Beta first, and so does the store.
    ASSERT_TRUE(waitUntil([&] { return order() == QStringList{"Beta", "Alpha"}; })) << order().join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] {
        auto read = locator().get<ProjectsService>()->loadOwnProjects();
        const auto own = vel::test::waitFor(std::move(read));
        return own.size() == 2 && own[0].uid == beta;
    }));
}

// The column reads its projects itself; a read that answers with the order of before a drop is
// held here until the drop showed and was stored.
class HeldColumnReads final : public ForwardingProjectsService {
public:
    using ForwardingProjectsService::ForwardingProjectsService;
    QCoro::Task<QList<ProjectElement>> loadOwnProjects(std::optional<QSet<QString>> unread) override {
        const bool column = !unread;                            // the projects holder reads the unread marks first
        const bool held = column && std::exchange(hold, false); // the next read the column begins
        if (column) ++columnStarts;
        auto read = in->loadOwnProjects(unread);
        QList<ProjectElement> rows = co_await std::move(read);
        if (held) co_await gate;
        if (column) ++columnReads;
        co_return rows;
    }
    bool hold = false;
    int columnStarts = 0;
    int columnReads = 0;
    Gate gate;
};

// The pages' syncs are not run: no sync's end reads the column again behind the test's back.
class TasksPaneDropStory : public TasksPaneStory {
protected:
    std::shared_ptr<SyncService> pagesSync() override { return quietSync; }
    std::shared_ptr<ProjectsService> pagesProjects(std::shared_ptr<ProjectsService> file) override {
        held = std::make_shared<HeldColumnReads>(std::move(file));
        return held;
    }
    std::shared_ptr<FakeSyncService> quietSync = std::make_shared<FakeSyncService>();
    std::shared_ptr<HeldColumnReads> held;
};

TEST_F(TasksPaneDropStory, GivenTheColumnReadingItsProjectsWhenIDropOneThenTheOldOrderDoesNotComeBack) {
    // Given my projects Alpha and Beta, in that order, in the column.
    const QString alpha = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000E1");
    const QString beta = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000E2");
    ASSERT_NO_FATAL_FAILURE(openWithAlphaAndBeta(alpha, beta));
    panel->show();
    page->show();
    auto *column = panel->findChild<tasks_pane::TasksNavigationColumn *>();
    auto order = [&] {
        QStringList uids;
        for (const ProjectElement &p : column->data().projects) uids << p.uid;
        return uids;
    };
    // (The column's first reads have all answered.)
    ASSERT_TRUE(waitUntil([&] {
        return order() == QStringList{alpha, beta} && held->columnStarts == held->columnReads;
    }));

    // When the column reads its figures again, and I drop Beta above Alpha once that read has
    // found the old order but before it answers.
    held->hold = true;
    const int reads = held->columnReads;
    quietSync->publish(SyncFinishedEvent{});
    ASSERT_TRUE(waitUntil([&] { return held->gate.waiting() == 1; }));
    const auto syncs = quietSync->requests.size();
    Q_EMIT column->projectDropped(beta, QString(), 0);
    ASSERT_TRUE(waitUntil([&] {
        return order() == QStringList{beta, alpha} && quietSync->requests.size() > syncs;
    })) << "the drop shows and is stored";
    held->gate.open();

    // Then the late answer is read again rather than shown, and Beta stays first (a busy machine
    // may let the column begin one more read of its own meanwhile).
    ASSERT_TRUE(waitUntil([&] {
        return held->columnReads >= reads + 2 && order() == QStringList{beta, alpha};
    })) << order().join(", ").toStdString()
        << " after " << held->columnReads - reads << " reads";
}

// What a side panel's navigation column holds at the moment the panel shows.
class ColumnAtShow final : public QObject {
public:
    explicit ColumnAtShow(QWidget *host) { host->installEventFilter(this); }
    bool shown = false, loaded = false, building = true;
    QStringList rows;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The panel is made under the page that keeps its place, and styled before it shows.
        if (event->type() == QEvent::ChildPolished)
            if (auto *child = qobject_cast<QScrollArea *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        if (event->type() == QEvent::Show && !shown)
            if (auto *scroll = qobject_cast<QScrollArea *>(watched))
                if (auto *column = scroll->findChild<tasks_pane::TasksNavigationColumn *>()) {
                    shown = true;
                    loaded = column->data().loaded;
                    building = column->building();
                    rows = column->rowNames();
                }
        return false;
    }
};

TEST_F(TasksPaneStory, MadeInStepsAtStartTheSideColumnShowsWithItsRows) {
    // Given a project of mine, and no figures kept from a last session.
    const QString project = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000D1");
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(project, {{"Name", "Garden"}, {"EmailCreator", kLogin}, {"Show", "1"}}));
    ASSERT_EQ(runSync(), std::nullopt);
    for (const bool today : {true, false}) {
        SCOPED_TRACE(today ? "Today" : "Tasks");
        // When the home makes the page at start, its side panel in turns of its own.
        window = std::make_unique<KitWindow>();
        auto *row = new QHBoxLayout(window->page);
        ColumnAtShow atShow(window->page);
        window->show();
        auto parts = today ? tasks_pages::makeTodayRoot(window->page, {}, true)
                           : tasks_pages::makeTasksRoot(window->page, true);
        ASSERT_TRUE(parts.body && parts.panel);
        page = parts.body;
        row->addWidget(parts.panel);
        row->addWidget(page, 1);
        // Then the panel comes in whole: its column holds the account's rows when it shows.
        ASSERT_TRUE(waitUntil([&] { return atShow.shown; }));
        EXPECT_TRUE(atShow.loaded);
        EXPECT_FALSE(atShow.building);
        EXPECT_TRUE(atShow.rows.contains(QStringLiteral("project_") + project)) << atShow.rows.join(", ").toStdString();
        delete page;
        page = nullptr;
        window.reset();
        for (int i = 0; i < 20; ++i) pump();
    }
}

TEST_F(TasksPaneStory, TheColumnShowsTheFiguresTheLastSessionKnewAtOnceThenTheFreshOnes) {
    // Given a project with one task, seen in a session that keeps its figures.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("figures"));
    tasks_pages::keepFiguresIn(file);
    struct Reset {
        ~Reset() { tasks_pages::keepFiguresIn(QString()); }
    } reset;
    const QString project = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000C1");
    const QString row = QStringLiteral("project_") + project;
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(project, {{"Name", "Garden"}, {"EmailCreator", kLogin}, {"Show", "1"}}));
    auto task = [&](const char *uid, const char *name) {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(QString::fromLatin1(uid),
                                               {{"Name", name},
                                                {"Status", "0"},
                                                {"EmailCustomer", kLogin},
                                                {"EmailPerformer", kLogin},
                                                {"UidProject", project.toStdString()},
                                                {"Readed", "1"},
                                                {"PerformerReaded", "1"}}));
    };
    task("0B8C7D1E-7777-4A2B-9C3D-0000000000C2", "Plant the roses");
    ASSERT_EQ(runSync(), std::nullopt);
    auto open = [&] {
        window = std::make_unique<KitWindow>();
        auto parts = tasks_pages::makeTasksRoot(window->page);
        panel = parts.panel;
        page = parts.body;
        return panel->findChild<tasks_pane::TasksNavigationColumn *>();
    };
    auto close = [&] {
        delete page;
        delete panel;
        page = panel = nullptr;
        window.reset();
        for (int i = 0; i < 20; ++i) pump();
    };
    auto *column = open();
    ASSERT_TRUE(waitUntil([&] { return column->row(row) && column->row(row)->count() == 1; }))
            << column->rowNames().join(", ").toStdString();
    close();
    // The next start of the program: nothing in memory, the file as the last session left it.
    tasks_pages::keepFiguresIn(file);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // When another device added a task meanwhile and I open the app again.
    task("0B8C7D1E-7777-4A2B-9C3D-0000000000C3", "Mow the lawn");
    ASSERT_EQ(runSync(), std::nullopt);
    column = open();

    // Then the column stands whole before any read answers, with the figures of last time.
    ASSERT_NE(column->row(row), nullptr) << column->rowNames().join(", ").toStdString();
    EXPECT_EQ(column->row(row)->count(), 1);
    EXPECT_EQ(column->row(row)->label(), QStringLiteral("Garden"));
    ASSERT_NE(column->row(QStringLiteral("section_unassembled")), nullptr);
    // And the figures read afresh replace them.
    EXPECT_TRUE(waitUntil([&] { return column->row(row) && column->row(row)->count() == 2; }));
    close();

    // Another account signed in here sees none of them.
    tasks_pages::keepFiguresIn(file);
    identity.login = QStringLiteral("someone.else@example.com");
    column = open();
    EXPECT_EQ(column->row(row), nullptr) << column->rowNames().join(", ").toStdString();
    close();
    identity.login = QString::fromStdString(kLogin);

    // When I sign out while the column is open, the figures go with the account's other files,
    // and a read that answers after that keeps nothing.
    tasks_pages::keepFiguresIn(file);
    column = open();
    ASSERT_TRUE(
            waitUntil([&] { return column->row(row) && column->row(row)->count() == 2 && QFileInfo(file).isFile(); }));
    endPrivateTempWriters();
    EXPECT_FALSE(QFileInfo(file).exists());
    task("0B8C7D1E-7777-4A2B-9C3D-0000000000C4", "Water the beds");
    ASSERT_EQ(runSync(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return column->row(row) && column->row(row)->count() == 3; }));
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_FALSE(QFileInfo(file).exists());
    close();
    // The next session's column keeps its figures again.
    column = open();
    EXPECT_TRUE(
            waitUntil([&] { return column->row(row) && column->row(row)->count() == 3 && QFileInfo(file).isFile(); }));
    close();
}

} // namespace
} // namespace tasks_pane_story_test
} // namespace vel::test
