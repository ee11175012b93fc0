// A user's story against the loopback server: with the Today list, a task's window (after a
// visit to its discussion and back), the discussion's header and a project's page opened by a
// link all open, a sync brings a task a colleague gives me, a checklist ticked on my other
// computer, a task renamed there and a project renamed there. Each open view shows what the sync
// stored at once, without being opened again, and the checklist goes on taking ticks and points.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/services/checklist/checklist_codec.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/discussion/task_discussion.h"
#include "screens/home/app_scope.h"
#include "screens/support/kit_window.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "support/db_settle.h"

#include <QLabel>
#include <QScrollArea>

namespace vel::test {
namespace sync_reaches_open_views_story_test {

class SilentReminders final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class NoAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};
template <class T>
std::shared_ptr<T> notOwned(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

const QString kMine = QStringLiteral("0B8C7D1E-9204-4A2B-9C3D-000000000001");
const QString kGiven = QStringLiteral("0B8C7D1E-9204-4A2B-9C3D-000000000002");
const QString kGivenFile = QStringLiteral("0B8C7D1E-9204-4A2B-9C3D-0000000000F1");
const QString kProject = QStringLiteral("0B8C7D1E-9204-4A2B-9C3D-0000000000B1");
const std::string kKate = "kate@example.com";

class SyncReachesOpenViews : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        auto &l = locator();
        l.resetForTests();
        auto user = notOwned<UserStorage>(identity);
        TasksServiceHooks hooks;
        hooks.currentLogin = [this] { return identity.readUserLogin().value_or(QString()); };
        tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
        properties = std::make_shared<TaskPropertiesServiceImpl>(db);
        l.registerSingleton<AchievmentService>(notOwned<AchievmentService>(awards));
        l.registerSingleton<SyncService>(notOwned<SyncService>(*service));
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<TaskPropertiesService>(properties);
        l.registerSingleton<TaskNotificationPlanner>(notOwned<TaskNotificationPlanner>(reminders));
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(notOwned<SettingsService>(*settings));
        l.registerSingleton<PreferencesStore>(prefs);
        l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, identity, *settings));
        auto helper =
                std::make_shared<EmployeesHelper>(db, user, [this] { return int(settings->getCanShow().value_or(1)); });
        auto employees = std::make_shared<EmployeesServiceImpl>(helper);
        l.registerSingleton<EmployeesService>(employees);
        projects = std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, user));
        l.registerSingleton<ProjectsService>(projects);
        l.registerSingleton<TagsService>(std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, user)));
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
        rows = std::make_shared<DatabaseTaskAttachmentRows>(db);
        upload = std::make_shared<UploadBloc>(
                UploadBlocServices{*service, *properties, *rows, identity, env.path(QStringLiteral("files"))});
        l.registerSingleton<UploadBloc>(upload);
        auto history = std::make_shared<ChatHistoryServiceImpl>(db);
        l.registerSingleton<ChatHistoryService>(history);
        l.registerSingleton<TaskDiscussionPreviewService>(
                std::make_shared<TaskDiscussionPreviewServiceImpl>(db, *history));
        l.registerSingleton<pickers::TaskPropertySources>(std::make_shared<pickers::TaskPropertySources>());
        // The app-wide holder of the projects, which the project pages read their names from.
        projectsHolder = std::make_unique<ProjectsBloc>(projects, notOwned<SyncService>(*service), tasks, user);
        projectsHolder->add(LoadProjectsEvent{});
        scope.projects = projectsHolder.get();
        scope.sync = service.get();
        scope.settings = settings.get();
        scope.user = &identity;
        AppScope::setCurrent(&scope);
    }
    void TearDown() override {
        for (auto *w : window->findChildren<task_details::TaskDetailsWindow *>()) w->closeWindow();
        pump(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([] { return TaskPropertiesBloc::instances() == 0; }, 10000);
        delete page;
        window.reset();
        for (int i = 0; i < 20; ++i) pump();
        AppScope::setCurrent(nullptr);
        if (projectsHolder) closeAndIdle(*projectsHolder);
        if (upload) closeAndIdle(*upload);
        locator().resetForTests();
        SyncStoryTest::TearDown();
    }

    static FakeSyncServer::Json todaysTask(const QString &uid, const std::string &name, const std::string &customer,
                                           const std::string &performer, const std::string &checklist = "") {
        const std::string day = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
        return serverRecord<TaskResponse>(uid, {{"Name", name},
                                                {"EmailCreator", customer},
                                                {"EmailCustomer", customer},
                                                {"EmailPerformer", performer},
                                                {"TermBegin", day + " 00:00:00"},
                                                {"TermEnd", day + " 23:59:59"},
                                                {"CheckList", checklist},
                                                {"Categories", ""},
                                                {"NotifyDetails", ""}});
    }
    static QString points(bool firstTicked) {
        QList<ChecklistItem> list;
        for (const char *text : {"Call the plumber", "Buy the pipe"}) {
            ChecklistItem i;
            i.text = QString::fromLatin1(text);
            list << i;
        }
        list[0].isChecked = firstTicked;
        return ChecklistCodec::encode(list);
    }
    // Another sync of mine, once whatever the views asked for is over.
    void syncNow() {
        ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
        ASSERT_EQ(runSync(), std::nullopt);
    }
    // The window of the task, once all its parts are built.
    task_details::TaskDetailsWindow *shown(const QString &uid) {
        for (auto *w : window->findChildren<task_details::TaskDetailsWindow *>())
            if (kit::Route::of(w) && kit::Route::of(w)->isActive() && !w->isBuilding() && w->holder().task() &&
                w->holder().task()->uid == uid)
                return w;
        return nullptr;
    }
    TaskChecklistSection *checklistOf(task_details::TaskDetailsWindow *w) {
        auto *slot = dynamic_cast<task_details::ChecklistSlot *>(w->checklistSlot());
        return slot ? slot->section() : nullptr;
    }
    static QString headerName(discussion::ChatSheet *sheet) {
        auto *label = sheet->header()->findChild<QLabel *>(QStringLiteral("ChatHeaderName"));
        return label ? label->text() : QString();
    }

    ScopedLanguage en{QStringLiteral("en")};
    NoAchievements awards;
    SilentReminders reminders;
    std::shared_ptr<TasksServiceImpl> tasks;
    std::shared_ptr<TaskPropertiesServiceImpl> properties;
    std::shared_ptr<ProjectsServiceImpl> projects;
    std::shared_ptr<DatabaseTaskAttachmentRows> rows;
    std::shared_ptr<UploadBloc> upload;
    std::unique_ptr<ProjectsBloc> projectsHolder;
    AppScope scope;
    std::unique_ptr<KitWindow> window = std::make_unique<KitWindow>();
    QWidget *page = nullptr;
};

TEST_F(SyncReachesOpenViews, TheTodayListATaskWindowItsDiscussionAndALinkedProjectShowWhatTheSyncStored) {
    // Given my task of today with a checklist of two points, and my project "Home", synchronised.
    server.edit(kLogin, "tasks", todaysTask(kMine, "Fix the tap", kLogin, kLogin, points(false).toStdString()));
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(kProject, {{"Name", "Home"}, {"EmailCreator", kLogin}, {"Emails", ""}}));
    server.addAccount(kKate, "kate-pass", "Kate");
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);

    // The Today page is open,
    page = new QWidget(window->page);
    page->setGeometry(0, 0, 1280, 720);
    page->show();
    auto today = tasks_pages::makeTodayRoot(page, {});
    ASSERT_TRUE(today.body);
    today.body->setParent(page);
    if (today.panel) {
        today.panel->setParent(page);
        today.panel->hide();
    }
    today.body->setGeometry(0, 0, 1280, 720);
    today.body->show();
    auto *list = today.body->findChild<TaskListScreen *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !list->listView()->rowRectOf(kMine).isEmpty(); })) << "my task is listed";

    // and so is the project's page, opened by a link that names only its uid,
    QWidget *projectPage = tasks_pages::makeRoutePage(QStringLiteral("/project_tasks"),
                                                      QVariantMap{{QStringLiteral("project"), kProject}}, page);
    ASSERT_NE(projectPage, nullptr);
    projectPage->hide();
    auto *projectList = projectPage->findChild<TaskListScreen *>();
    ASSERT_NE(projectList, nullptr);
    EXPECT_TRUE(waitUntil([&] { return projectList->header()->title() == QStringLiteral("Home"); }))
            << "the linked project's page is titled with its name: " << projectList->header()->title().toStdString();

    // and my task's window, whose discussion I opened and closed again, and then opened once more.
    auto open = task_details::openTaskByUid(window->page, kMine);
    task_details::TaskDetailsWindow *w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = shown(kMine)) != nullptr; }));
    ASSERT_NE(w->discussion(), nullptr);
    w->discussion()->open(false);
    ASSERT_TRUE(waitUntil([&] { return w->discussion()->isOpen(); }));
    ASSERT_TRUE(w->closeDiscussion());
    ASSERT_TRUE(waitUntil([&] { return !w->discussion()->isOpen(); }));
    TaskChecklistSection *checklist = checklistOf(w);
    ASSERT_NE(checklist, nullptr);
    ASSERT_EQ(checklist->editor().state().checklist.size(), 2);

    // When Kate gives me a task of today with a file, my other computer ticks the first point and
    // renames my task, and renames the project, and a sync brings it all here,
    server.edit(kKate, "tasks", todaysTask(kGiven, "Sign the lease", kKate, kLogin));
    server.edit(kKate, "task_files",
                serverRecord<TaskFileResponse>(kGivenFile, {{"TaskUID", kGiven.toStdString()},
                                                           {"FileUID", kGivenFile.toStdString()},
                                                           {"EmailCreator", kKate},
                                                           {"FileName", "lease.pdf"},
                                                           {"FileSize", "12"}}));
    server.edit(kLogin, "tasks",
                FakeSyncServer::Json{{"UID", kMine.toStdString()}, {"CheckList", points(true).toStdString()}});
    syncNow();
    // (the window's checklist follows the sync)
    ASSERT_TRUE(waitUntil([&] {
        const auto &items = checklist->editor().state().checklist;
        return items.size() == 2 && items[0].isChecked && !items[1].isChecked;
    })) << "the window's checklist shows the point ticked on the other computer";

    w->discussion()->open(false);
    ASSERT_TRUE(waitUntil([&] { return w->discussion()->isOpen() && w->discussion()->panel(); }));
    discussion::ChatSheet *sheet = w->discussion()->panel();
    ASSERT_EQ(headerName(sheet), QStringLiteral("Fix the tap"));
    server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", kMine.toStdString()}, {"Name", "Fix the kitchen tap"}});
    server.edit(kLogin, "prjs", FakeSyncServer::Json{{"UID", kProject.toStdString()}, {"Name", "Home and garden"}});
    syncNow();

    // then the Today list shows the given task,
    EXPECT_TRUE(waitUntil([&] { return !list->listView()->rowRectOf(kGiven).isEmpty(); }))
            << "the task Kate gave me is in the open Today list";
    // the open discussion's header the new name,
    EXPECT_TRUE(waitUntil([&] { return headerName(sheet) == QStringLiteral("Fix the kitchen tap"); }))
            << headerName(sheet).toStdString();
    // and the project's page the project's new name.
    EXPECT_TRUE(waitUntil([&] { return projectList->header()->title() == QStringLiteral("Home and garden"); }))
            << projectList->header()->title().toStdString();

    // And back from the discussion, the checklist still takes a tick and a new point.
    ASSERT_TRUE(w->closeDiscussion());
    ASSERT_TRUE(waitUntil([&] { return !w->discussion()->isOpen(); }));
    checklist = checklistOf(w);
    ASSERT_NE(checklist, nullptr);
    checklist->editor().toggleItemChecked(1);
    checklist->editor().requestAddNewItem();
    EXPECT_TRUE(waitUntil([&] {
        const auto &items = checklist->editor().state().checklist;
        return items.size() == 3 && items[1].isChecked;
    })) << "the tick and the new point take effect";
    checklist->saveNow();
    EXPECT_TRUE(waitUntil([&] {
        const auto stored = ChecklistCodec::decode(
                db.database().scalar(QStringLiteral("SELECT checkList FROM Tasks WHERE uid = ?"), {kMine}).textOr(),
                QString());
        return stored.size() >= 2 && stored[0].isChecked && stored[1].isChecked;
    })) << "the ticks are stored";
}

// A list on a page out of sight (another tab's) reads nothing while syncs come, and shows what
// they stored as soon as it shows again.
TEST_F(SyncReachesOpenViews, AListOutOfSightShowsWhatTheSyncStoredOnceItShowsAgain) {
    // Given my task of today, synchronised, and a list of today's tasks on a page of its own,
    server.edit(kLogin, "tasks", todaysTask(kMine, "Fix the tap", kLogin, kLogin));
    server.addAccount(kKate, "kate-pass", "Kate");
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    page = new QWidget(window->page);
    page->setGeometry(0, 0, 1280, 720);
    page->show();
    QWidget *listPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"),
                         QVariant::fromValue(std::make_shared<const TaskArgument>(TaskType::today))}},
            page);
    ASSERT_NE(listPage, nullptr);
    listPage->setGeometry(0, 0, 1280, 720);
    listPage->show();
    auto *list = listPage->findChild<TaskListScreen *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->listView()->listModel()->rowOf(kMine) >= 0; })) << "my task is listed";

    // when the page goes out of sight and Kate gives me a task of today, which a sync brings,
    listPage->hide();
    server.edit(kKate, "tasks", todaysTask(kGiven, "Sign the lease", kKate, kLogin));
    syncNow();
    pump(50);
    EXPECT_LT(list->listView()->listModel()->rowOf(kGiven), 0) << "a list out of sight reads nothing";

    // then, shown again, the list shows it.
    listPage->show();
    EXPECT_TRUE(waitUntil([&] { return list->listView()->listModel()->rowOf(kGiven) >= 0; }))
            << "the task Kate gave me is in the list shown again";
    EXPECT_GE(list->listView()->listModel()->rowOf(kMine), 0);
}

TEST_F(SyncReachesOpenViews, ARowTakesItsClipWhenItsTaskGetsItsFirstFileOnAnotherComputer) {
    // Given my task of today without files, listed in the open Today list,
    server.edit(kLogin, "tasks", todaysTask(kMine, "Send the report", kLogin, kLogin));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    page = new QWidget(window->page);
    page->setGeometry(0, 0, 1280, 720);
    page->show();
    auto today = tasks_pages::makeTodayRoot(page, {});
    ASSERT_TRUE(today.body);
    today.body->setParent(page);
    if (today.panel) today.panel->hide();
    today.body->setGeometry(0, 0, 1280, 720);
    today.body->show();
    auto *list = today.body->findChild<TaskListScreen *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !list->listView()->rowRectOf(kMine).isEmpty(); }));
    const auto filesShown = [&] {
        const int row = list->listView()->listModel()->rowOf(kMine);
        return row < 0 ? -1 : int(list->listView()->listModel()->row(row).node->element().countFiles);
    };
    ASSERT_EQ(filesShown(), 0);

    // when my other computer attaches a file to it (the task itself is unchanged) and a sync
    // brings the file here,
    server.edit(kLogin, "task_files",
                serverRecord<TaskFileResponse>(kGivenFile, {{"TaskUID", kMine.toStdString()},
                                                           {"FileUID", kGivenFile.toStdString()},
                                                           {"EmailCreator", kLogin},
                                                           {"FileName", "report.pdf"},
                                                           {"FileSize", "12"}}));
    syncNow();

    // then the open row counts the file and draws its clip.
    EXPECT_TRUE(waitUntil([&] { return filesShown() == 1; })) << "files shown: " << filesShown();
}

TEST_F(SyncReachesOpenViews, ARowLosesItsClipAndItsMessageWhenTheyAreDeletedOnAnotherComputer) {
    // Given my task of today with a file and a message, listed in the open Today list,
    const QString message = QStringLiteral("0B8C7D1E-9204-4A2B-9C3D-0000000000C1");
    server.edit(kLogin, "tasks", todaysTask(kMine, "Send the report", kLogin, kLogin));
    server.edit(kLogin, "task_files",
                serverRecord<TaskFileResponse>(kGivenFile, {{"TaskUID", kMine.toStdString()},
                                                           {"FileUID", kGivenFile.toStdString()},
                                                           {"EmailCreator", kLogin},
                                                           {"FileName", "report.pdf"},
                                                           {"FileSize", "12"}}));
    server.edit(kLogin, "task_msgs",
                serverRecord<TaskMessageResponse>(message, {{"TaskUID", kMine.toStdString()},
                                                            {"EmailCreator", kLogin},
                                                            {"Message", "Draft attached"}}));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    page = new QWidget(window->page);
    page->setGeometry(0, 0, 1280, 720);
    page->show();
    auto today = tasks_pages::makeTodayRoot(page, {});
    ASSERT_TRUE(today.body);
    today.body->setParent(page);
    if (today.panel) today.panel->hide();
    today.body->setGeometry(0, 0, 1280, 720);
    today.body->show();
    auto *list = today.body->findChild<TaskListScreen *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !list->listView()->rowRectOf(kMine).isEmpty(); }));
    const auto shown = [&] {
        const int row = list->listView()->listModel()->rowOf(kMine);
        if (row < 0) return std::pair{-1, -1};
        const TaskElement &t = list->listView()->listModel()->row(row).node->element();
        return std::pair{int(t.countFiles), int(t.countMessages)};
    };
    ASSERT_EQ(shown(), std::pair(1, 1));

    // when my other computer deletes the file and the message (the task itself is unchanged) and
    // a sync brings the deletions here,
    server.remove(kLogin, "task_files", kGivenFile.toStdString());
    server.remove(kLogin, "task_msgs", message.toStdString());
    syncNow();

    // then the open row loses its clip and its message mark at once.
    EXPECT_TRUE(waitUntil([&] { return shown() == std::pair(0, 0); }))
            << "files, messages shown: " << shown().first << ", " << shown().second;
}

TEST_F(SyncReachesOpenViews, AnOpenTaskWindowsDiscussionPreviewShowsAMessageWrittenOnAnotherComputer) {
    // Given my task without messages, open in its window,
    server.edit(kLogin, "tasks", todaysTask(kMine, "Buy milk", kLogin, kLogin));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    auto open = task_details::openTaskByUid(window->page, kMine);
    task_details::TaskDetailsWindow *w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = shown(kMine)) != nullptr; }));
    ASSERT_NE(w->discussion(), nullptr);
    discussion::TaskDiscussionPreview *preview = w->discussion()->preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_FALSE(preview->shown().has_value());

    // when my other computer writes in its discussion and a sync brings the message here,
    const QString message = QStringLiteral("0B8C7D1E-9204-4A2B-9C3D-0000000000C2");
    server.edit(kLogin, "task_msgs",
                serverRecord<TaskMessageResponse>(message, {{"TaskUID", kMine.toStdString()},
                                                            {"EmailCreator", kLogin},
                                                            {"Message", "On my way"}}));
    syncNow();

    // then the window's preview shows it, and loses it again when it is deleted there.
    EXPECT_TRUE(waitUntil([&] {
        return preview->shown().has_value() && w->discussion()->previewScroll()->isVisibleTo(w);
    })) << preview->previewText().toStdString();
    server.remove(kLogin, "task_msgs", message.toStdString());
    syncNow();
    EXPECT_TRUE(waitUntil([&] { return !preview->shown().has_value(); })) << preview->previewText().toStdString();
}

TEST_F(SyncReachesOpenViews, APersonsListTakesTheirNameWhenASyncBringsItFromTheMembersList) {
    // Given a task I gave Kate before she was a member, so that she is known by her e-mail,
    server.addAccount(kKate, "kate-pass", "Kate");
    server.edit(kLogin, "tasks", todaysTask(kGiven, "Draw the plan", kLogin, kKate));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    // and the list of the tasks I gave her open, titled with her e-mail,
    const QString email = QString::fromStdString(kKate);
    page = new QWidget(window->page);
    page->setGeometry(0, 0, 1280, 720);
    page->show();
    auto argument = std::make_shared<const TaskArgument>(TaskType::byMe, TaskListPerson{email, email, email});
    QWidget *personPage = tasks_pages::makeRoutePage(
            QStringLiteral("/task_list_screen"),
            QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(argument)}}, page);
    ASSERT_NE(personPage, nullptr);
    personPage->setGeometry(0, 0, 1280, 720);
    personPage->show();
    auto *list = personPage->findChild<TaskListScreen *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !list->listView()->rowRectOf(kGiven).isEmpty(); }));
    ASSERT_EQ(list->header()->title(), email);
    const auto performerShown = [&] {
        const int row = list->listView()->listModel()->rowOf(kGiven);
        return row < 0 ? QStringLiteral("(no row)")
                       : list->listView()->listModel()->row(row).node->element().performerName;
    };
    ASSERT_NE(performerShown(), QStringLiteral("Kate"));

    // when my other computer invites her as "Kate" and a sync brings the members list here,
    server.addEmployee(kLogin, FakeSyncServer::Json{{"name", "Kate"},
                                                    {"email", kKate},
                                                    {"invite", "1"},
                                                    {"admin", "0"},
                                                    {"phone", ""},
                                                    {"uid_global", server.userUid(kKate)}});
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);

    // then the open list is titled with her name, and its row names her so.
    EXPECT_TRUE(waitUntil([&] { return list->header()->title() == QStringLiteral("Kate"); }))
            << list->header()->title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return performerShown() == QStringLiteral("Kate"); }))
            << performerShown().toStdString();
}

} // namespace sync_reaches_open_views_story_test
} // namespace vel::test
