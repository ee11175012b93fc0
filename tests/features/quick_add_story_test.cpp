// Stories of the quick-add row on real files: a signed-in account on the loopback sync server,
// the real task, settings and sync services, the add-task holder and the row in a window.
#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/storages/add_task_storage/add_task_storage_impl.h"
#include "desktop_ui/quick_add/creation_settings_view.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/quick_add/quick_add_chip.h"
#include "screens/support/kit_window.h"
#include "sqlite/sqlite_error.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace vel::test {
namespace {

using quick_add::DesktopQuickAddTask;

class NoPlanner final : public TaskNotificationPlanner {
public:
    int scheduled = 0;
    QCoro::Task<> scheduleTaskNotifications() override {
        ++scheduled;
        co_return;
    }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class Counts final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

class QuickAddStory : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        tasks = std::make_unique<TasksServiceImpl>(db, *settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(db);
        drafts = std::make_unique<AddTaskStorageImpl>(prefs);
        bloc = std::make_unique<AddTaskBloc>(
                AddTaskBlocServices{counts, *settings, *service, planner, *properties, *tasks, identity});
        window = std::make_unique<KitWindow>();
        row = new DesktopQuickAddTask(QuickAddServices{*bloc, *settings, identity, drafts.get()},
                                      TaskArgument(TaskType::today), window->page);
        row->setGeometry(0, 0, 900, 200);
        row->show();
        pump(5);
    }
    void TearDown() override {
        delete row;
        window.reset();
        vel::test::waitFor(bloc->close());
        bloc.reset();
        sqlite::FaultInjection::clear();
        SyncServiceTest::TearDown();
    }
    void typeIntoRow(const QString &text) {
        row->nameField()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(row->nameField(), text);
        pump(5);
    }
    void pressEnter() {
        QTest::keyClick(row->nameField(), Qt::Key_Return);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 30; ++i) pump();
    }
    QList<TaskElement> todayList() {
        LoadTasksRequest r;
        r.argument = TaskArgument(TaskType::today);
        r.login = QString::fromStdString(kLogin);
        return vel::test::waitFor(tasks->loadTasks(r)).flat;
    }

    ScopedLanguage english{QStringLiteral("en")};
    NoPlanner planner;
    Counts counts;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<AddTaskStorageImpl> drafts;
    std::unique_ptr<AddTaskBloc> bloc;
    std::unique_ptr<KitWindow> window;
    DesktopQuickAddTask *row = nullptr;
};

TEST_F(QuickAddStory,
       GivenASignedInAccountWhenITypeATaskWithADateIntoTodaysRowAndPressEnterThenItIsInTodayAndOnTheServer) {
    // Given a signed-in account, synchronised with the server.
    ASSERT_EQ(runSync(), std::nullopt);

    // When I type a task with a date into Today's quick-add row and press Enter.
    typeIntoRow(QStringLiteral("Pay the rent today at 18:00"));
    EXPECT_TRUE(row->isExpanded());
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }));

    // Then the task is stored for today at 18:00 under its name without the phrase.
    const auto &created = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(created.name, QStringLiteral("Pay the rent"));
    EXPECT_EQ(created.termBegin.time(), QTime(18, 0));
    EXPECT_EQ(taskValue(created.uid, "name").textOr(), QStringLiteral("Pay the rent"));
    QStringList today;
    for (const TaskElement &t : todayList()) today << t.name;
    EXPECT_TRUE(today.contains(QStringLiteral("Pay the rent"))) << today.join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return !row->session().isSubmitting(); }));
    EXPECT_TRUE(row->nameField()->toPlainText().isEmpty()) << "the row is ready for the next task";

    // And after the next sync it is on the server.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    ASSERT_EQ(runSync(), std::nullopt);
    const auto onServer = server.record(kLogin, "tasks", created.uid.toStdString());
    ASSERT_TRUE(onServer.has_value());
    EXPECT_EQ((*onServer)["Name"], "Pay the rent");
}

TEST_F(QuickAddStory, GivenTheStoreFailsWhenIPressEnterThenTheRowKeepsMyTextAndSaysSo) {
    typeIntoRow(QStringLiteral("Call mom tomorrow at 10:00"));
    {
        sqlite::ScopedFault fault(1, true);
        pressEnter();
        ASSERT_TRUE(waitUntil([&] { return !row->session().isSubmitting(); }));
    }
    settle();
    EXPECT_EQ(SmartDateInput::visibleText(row->nameField()->toPlainText()),
              QStringLiteral("Call mom tomorrow at 10:00"));
    EXPECT_TRUE(row->isExpanded());
    EXPECT_FALSE(std::holds_alternative<SuccessAddTaskState>(bloc->state()));
    bool told = false;
    for (QLabel *l : window->findChildren<QLabel *>())
        told |= l->isVisible() && l->text().contains(QStringLiteral("Unknown error, please try again later"));
    EXPECT_TRUE(told) << "the failure is shown, never \"added\"";
    // Enter again once the store works: one task, named without the phrase, tomorrow 10:00.
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }));
    const auto &created = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(created.name, QStringLiteral("Call mom"));
    EXPECT_EQ(created.termBegin.time(), QTime(10, 0));
    EXPECT_EQ(created.termBegin.date(), toWallClock(Clock::instance().now()).date().addDays(1));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE name = 'Call mom'")), 1);
}

TEST_F(QuickAddStory, EscapeAsksBeforeADraftWithInputIsDiscarded) {
    int asked = 0;
    bool answer = false;
    row->confirmDiscard = [&](QWidget *) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    };
    typeIntoRow(QStringLiteral("   "));
    EXPECT_FALSE(row->sendButton()->isEnabled()) << "blanks cannot be sent";
    QTest::keyClick(row->nameField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(asked, 1) << "but they count as input";
    EXPECT_TRUE(row->isExpanded());
    answer = true;
    QTest::keyClick(row->nameField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(row->isExpanded());
    EXPECT_TRUE(row->nameField()->toPlainText().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 0);
}

TEST_F(QuickAddStory, ChipsFollowTheListAndTheSettings) {
    typeIntoRow(QStringLiteral("x"));
    auto *date = row->chip(TaskCreationProperty::date);
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->isVisible());
    EXPECT_FALSE(date->shownText().isEmpty()) << "Today's list gives the date";
    EXPECT_FALSE(row->chip(TaskCreationProperty::repeat) == nullptr);
    row->setSettings(TaskCreationSettings().moveProperty(TaskCreationProperty::tags, false));
    pump(5);
    EXPECT_FALSE(row->chip(TaskCreationProperty::tags)->isVisible()) << "a menu-only property without value";
    EXPECT_TRUE(row->menuProperties().contains(TaskCreationProperty::tags));
}

TEST_F(QuickAddStory, CreationSettingsSaveOnCloseAndCanAlwaysBeClosed) {
    // A stored value of another schema version makes the store refuse every save.
    vel::test::waitFor(
            prefs->setString(QStringLiteral("taskCreationSettings"), QStringLiteral("{\"schemaVersion\":2}")));
    std::optional<std::optional<TaskCreationSettings>> answer;
    auto run = [&]() -> QCoro::Task<> {
        auto dialog = quick_add::showTaskCreationSettingsDialog(window->page, TaskCreationSettings(), *settings);
        answer = co_await std::move(dialog);
    };
    auto running = run();
    settle();
    auto *view = window->findChild<quick_add::TaskCreationSettingsView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->closeWithoutSavingButton()->isHidden());
    view->doneButton()->click();
    settle();
    ASSERT_FALSE(answer.has_value()) << "a failed save keeps the dialog open";
    EXPECT_TRUE(view->saveFailed());
    EXPECT_FALSE(view->errorLabel()->isHidden());
    ASSERT_FALSE(view->closeWithoutSavingButton()->isHidden());
    view->closeWithoutSavingButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "closed, nothing saved";

    // With a store that works, Done saves and answers the new settings.
    vel::test::waitFor(prefs->setString(QStringLiteral("taskCreationSettings"), QStringLiteral("")));
    answer.reset();
    auto again = run();
    settle();
    view = window->findChild<quick_add::TaskCreationSettingsView *>();
    ASSERT_NE(view, nullptr);
    view->setSettings(view->settings().moveProperty(TaskCreationProperty::file, false));
    view->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->otherProperties().contains(TaskCreationProperty::file));
    EXPECT_EQ(settings->get<TaskCreationSettings>(SettingsArgument::taskCreationSettings), **answer);
}

TEST_F(QuickAddStory, GivenIPasteAMegabyteIntoTheNameThenTheRowShowsItsEndsAndTheTaskKeepsItWhole) {
    // One unbreakable line of a megabyte, then a date phrase.
    const QString pasted = QStringLiteral("x").repeated(1'000'000);
    QApplication::clipboard()->setText(pasted + QStringLiteral(" tomorrow at 10"));
    row->nameField()->setFocus(Qt::OtherFocusReason);
    pump(5);
    QTest::keyClick(row->nameField(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_LT(row->nameField()->document()->characterCount(), 2100) << "only the two ends are laid out";
    EXPECT_TRUE(row->nameField()->toPlainText().contains(QChar(0x2026)));
    EXPECT_TRUE(waitUntil([&] { return row->session().smart().activePhrase() == QStringLiteral("tomorrow at 10"); }))
            << "the phrase at the end is recognised";
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }));
    const auto &created = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(created.name, pasted) << "the stored name stays whole";
    EXPECT_EQ(created.termBegin.time(), QTime(10, 0));
    EXPECT_EQ(created.termBegin.date(), toWallClock(Clock::instance().now()).date().addDays(1));
    EXPECT_EQ(taskValue(created.uid, "name").textOr().size(), pasted.size());
}

} // namespace
} // namespace vel::test
