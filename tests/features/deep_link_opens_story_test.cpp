// Links handed to the running program: a later launch gives its link to the first through the
// one-instance socket, the link service turns it into an action, the link holder into a command,
// and the home shell ends on the screen the link names: the add-task sheet for its kind of list,
// a task's window, a board, a project (with its task), the training tab. A link that names
// nothing opens nothing.

#include "features/walker/walker_world.h"

#include "core/locator/service_locator.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "domain/contracts/integrations/deep_link_service.h"
#include "platform/deep_links/single_instance.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/home/home_root_screen.h"
#include "screens/widgets/kit/navigator.h"
#include "support/db_settle.h"
#include "support/wait.h"

#include <QApplication>
#include <QUuid>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace vel::test {
namespace deep_link_opens_story_test {

using walker::WalkerWorld;

const QString kProject = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kTask = QStringLiteral("1E2D3C4B-5A69-4788-9766-554433221100");

// The links of the running program: what a later launch forwards.
class ForwardedLinks final : public DeepLinkSource {
public:
    QCoro::Task<std::optional<QString>> initialLink() override { co_return std::nullopt; }
};

class DeepLinkOpensStory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.signIn());
        world.seedTasks();
        world.seedBoard();
        auto &l = locator();
        vel::test::waitFor(l.get<ProjectsService>()->addProject(QString(), {}, false, false, QStringLiteral("Home"),
                                                                QString(), kProject.toUpper()));
        CreateTaskRequest task;
        task.login = WalkerWorld::login;
        task.uid = kTask;
        task.name = QStringLiteral("Fix the fence");
        task.projectUid = kProject.toUpper();
        ASSERT_TRUE(vel::test::waitFor(l.get<TasksService>()->createTask(task)));
        holder = std::make_unique<DeepLinkBloc>(l.get<TasksService>().get(), l.get<BoardsService>().get(),
                                                world.user.get(), &links);
        world.scope.deepLinks = holder.get();
        auto onRawLink = [](QString) -> QCoro::Task<> { co_return; };
        vel::test::waitFor(links.init(source, onRawLink));
        ASSERT_EQ(primary.claim({}), SingleInstance::Role::Primary);
        QObject::connect(&primary, &SingleInstance::linksReceived, [this](const QStringList &forwarded) {
            for (const QString &link : forwarded)
                if (source->onLink) source->onLink(link);
        });
    }
    void TearDown() override {
        world.closeWindow();
        world.scope.deepLinks = &world.links;
        if (holder) closeAndIdle(*holder);
    }
    HomeRootScreen *openHome(int tab = HomeRootScreen::today) {
        world.openHome(tab);
        return qobject_cast<HomeRootScreen *>(world.window->navigator->top()->widget());
    }
    // A second launch with the link: it hands the link over and ends. It runs on a thread of its
    // own, as another process would, while this one's loop takes the link.
    void launchWith(const QString &link) {
        std::atomic<int> role{-1};
        std::thread second([&] {
            SingleInstance launch(key);
            role = int(launch.claim({QStringLiteral("--flag"), link}, 10000));
        });
        const bool ended = waitUntil([&] { return role.load() >= 0; }, 20000);
        second.join();
        ASSERT_TRUE(ended);
        ASSERT_EQ(role.load(), int(SingleInstance::Role::Secondary));
    }
    static quick_add::AddTaskBottomSheet *sheet() {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<quick_add::AddTaskBottomSheet *>(w); s && s->isVisible()) return s;
        return nullptr;
    }
    static QString routeOf(HomeRootScreen *home, int tab) {
        kit::Route *top = home->tabNavigator(tab)->top();
        return top ? top->name() : QString();
    }

    WalkerWorld world;
    DeepLinkService links;
    std::shared_ptr<ForwardedLinks> source = std::make_shared<ForwardedLinks>();
    std::unique_ptr<DeepLinkBloc> holder;
    const QString key = QStringLiteral("velora-links-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance primary{key};
};

// The three kinds of new task: each link opens the add-task sheet for its list.
TEST_F(DeepLinkOpensStory, ACreateTaskLinkOpensTheAddTaskSheetForItsList) {
    struct Case {
        QString link;
        TaskType list;
        QString project;
    };
    const std::vector<Case> cases = {
            {QStringLiteral("vel://app/create-task/today"), TaskType::today, {}},
            {QStringLiteral("vel://app/create-task"), TaskType::unassembled, {}},
            {QStringLiteral("vel://app/create-task/project/Home/") + kProject, TaskType::project, kProject},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        HomeRootScreen *home = openHome(HomeRootScreen::calendar);
        ASSERT_NE(home, nullptr);
        launchWith(c.link);
        ASSERT_TRUE(waitUntil([] { return sheet() != nullptr; }, 10000)) << "the add-task sheet opens";
        const TaskArgument &argument = sheet()->form()->session().argument();
        EXPECT_EQ(argument.taskType, c.list);
        if (!c.project.isEmpty()) {
            const auto *project = std::get_if<ProjectElement>(&argument.currentValue);
            ASSERT_NE(project, nullptr);
            EXPECT_EQ(project->uid, c.project);
            EXPECT_EQ(project->name, QStringLiteral("Home"));
        }
        world.closeWindow();
        ASSERT_TRUE(waitUntil([] { return quick_add::AddTaskBottomSheet::liveCount() == 0; }, 5000));
    }
}

// A task, a board, a project with and without its task, and the course: each ends on its screen.
TEST_F(DeepLinkOpensStory, AnOpenLinkEndsOnTheTabAndThePageItNames) {
    HomeRootScreen *home = openHome(HomeRootScreen::calendar);
    ASSERT_NE(home, nullptr);

    launchWith(QStringLiteral("vel://app/task/") + kTask);
    ASSERT_TRUE(waitUntil([] { return task_details::OpenTasks::isOpen(kTask); }, 10000)) << "the task's window opens";
    world.closeWindow();

    home = openHome(HomeRootScreen::calendar);
    launchWith(QStringLiteral("vel://app/board/") + WalkerWorld::kBoard.toLower());
    ASSERT_TRUE(waitUntil([&] { return routeOf(home, HomeRootScreen::boards) == boards_ui::kanbanRoute(); }, 10000));
    EXPECT_EQ(home->currentTab(), HomeRootScreen::boards);

    launchWith(QStringLiteral("vel://app/project/") + kProject);
    ASSERT_TRUE(
            waitUntil([&] { return routeOf(home, HomeRootScreen::tasks) == QStringLiteral("/project_tasks"); }, 10000));
    EXPECT_EQ(home->currentTab(), HomeRootScreen::tasks);
    world.closeWindow();

    home = openHome(HomeRootScreen::calendar);
    launchWith(QStringLiteral("vel://app/project/") + kProject + QStringLiteral("/") + kTask.toLower());
    ASSERT_TRUE(waitUntil([] { return task_details::OpenTasks::isOpen(kTask); }, 10000))
            << "the project's task opens too";
    EXPECT_EQ(routeOf(home, HomeRootScreen::tasks), QStringLiteral("/project_tasks"));
    world.closeWindow();

    home = openHome(HomeRootScreen::calendar);
    launchWith(QStringLiteral("vel://app/study/start"));
    ASSERT_TRUE(waitUntil([&] { return home->currentTab() == HomeRootScreen::training; }, 10000));
}

// Links that name nothing leave the window as it was.
TEST_F(DeepLinkOpensStory, ALinkThatNamesNothingOpensNothing) {
    HomeRootScreen *home = openHome(HomeRootScreen::calendar);
    ASSERT_NE(home, nullptr);
    for (const char *link : {"vel://app", "vel://app/tasks/123", "vel://app/x/board", "vel://app/somewhere"})
        launchWith(QString::fromLatin1(link));
    // A link that does name something, handed over last, shows the others were handled first.
    launchWith(QStringLiteral("vel://app/study/start"));
    ASSERT_TRUE(waitUntil([&] { return home->currentTab() == HomeRootScreen::training; }, 10000));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(task_details::OpenTasks::all().isEmpty());
    EXPECT_EQ(routeOf(home, HomeRootScreen::tasks),
              home->tabNavigator(HomeRootScreen::tasks)->history().front()->name());
}

} // namespace deep_link_opens_story_test
} // namespace vel::test
