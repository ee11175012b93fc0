// New tasks reaching the home shell, as a user makes them: the feedback milestone and a task
// asked for by an application shortcut. The home shell on the real add-task holder, task and
// settings services, a real database file and preferences, and the quick-add row.
#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "screens/calendar/calendar_page.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/stream/event_buses.h"
#include "screens/feedback/feedback_bottom_sheet.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/home/outside_task.h"
#include "domain/contracts/integrations/entry_channels.h"
#include "support/fake_clock.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include "support/db_settle.h"

namespace vel::test {
namespace {

using quick_add::DesktopQuickAddTask;

// Stands in for the notification planner. Each method is a coroutine that finishes at once, so
// code awaiting it goes on and nothing is scheduled.
class QuietPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
// Drops the achievement points, which no story here checks.
class NoAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

// Joins a home shell and a quick-add row in two windows through one AddTaskBloc. SetUp builds the
// services and the scope; each test then calls openHome with its starting count. The database,
// settings, preferences and sync service come from the base fixture, so what is built on them here
// must be gone before the base TearDown.
class HomeTaskEntryStory : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        tasks = std::make_unique<TasksServiceImpl>(db, *settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(db);
        feedback = std::make_unique<FeedbackServiceImpl>(prefs);
        bloc = std::make_unique<AddTaskBloc>(
                AddTaskBlocServices{achievements, *settings, *service, planner, *properties, *tasks, identity});
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        scope.feedback = feedback.get();
        scope.addTask = bloc.get();
        scope.settings = settings.get();
        // Uses the fixture's clock, so "tomorrow" in an outside task is counted from 10 March 2026
        // and not from the day of the run.
        scope.createTask = [this](const OutsideTask &t) { storeOutsideTask(*bloc, identity, t, clock.now()); };
        AppScope::setCurrent(&scope);
        // Counts the created-task events on the shared bus, so a test can tell that a task was
        // announced and not only stored.
        created =
                TasksEventBus::instance().listenTo<TaskCreatedEvent>([this](const TaskCreatedEvent &) { ++announced; });
    }
    void TearDown() override {
        // The bus is a singleton and its handler captures this fixture, so the subscription ends
        // first.
        created.cancel();
        // Dialogs a test left open go before the windows, the scope and the bloc behind them.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w)) delete w;
        // The row is a child of rowWindow's page. Deleted first, it leaves its parent; after
        // rowWindow.reset() this pointer would dangle and the row would be deleted twice. It is
        // null, and the delete does nothing, when openHome never ran.
        delete row;
        rowWindow.reset();
        window.reset();
        kit::OverlaySnackbarManager::removeAll();
        // Only after the widgets are gone, since they may still look up the current scope.
        AppScope::setCurrent(nullptr);
        // The bloc finishes its pending work while the services and the database it uses still
        // exist; only then is it destroyed.
        vel::test::closeAndIdle(*bloc);
        bloc.reset();
        SyncServiceTest::TearDown();
    }
    // Given a new user who has created this many tasks, with the home shell open.
    void openHome(qint64 created) {
        // Both preferences are written before the shell is built, so it starts with them. The
        // count goes in directly under the service's own key, which spares creating that many
        // tasks. The parameter created hides the bus subscription of the same name.
        vel::test::waitFor(feedback->setEligibleNewUser(true));
        vel::test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, created));
        window = std::make_unique<KitWindow>();
        rowWindow = std::make_unique<KitWindow>(); // the quick-add row of a task list
        window->navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [this](QWidget *parent) {
            home = new HomeRootScreen(scope, false, parent);
            return home;
        }));
        // The row shares the bloc with the home shell but sits in another window, so the home
        // learns of a new task only through the bloc and the event bus.
        row = new DesktopQuickAddTask(QuickAddServices{*bloc, *settings, identity, nullptr},
                                      TaskArgument(TaskType::today), rowWindow->page);
        row->setGeometry(0, 0, 900, 200);
        row->show();
        pump(10);
        // The route's builder sets home, so this shows that the page was really built.
        ASSERT_NE(home, nullptr);
    }
    // Types the name and presses Return as a user would, then waits for the submission to end.
    // openHome must have run, as row is null before it.
    void addTask(const QString &name) {
        // Keyboard focus needs an active window, and the home's window may be the active one.
        rowWindow->activateWindow();
        row->nameField()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(row->nameField(), name);
        pump(5);
        QTest::keyClick(row->nameField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !row->session().isSubmitting(); }, 10000));
        // The announcement and the counting follow the storing, so the event loop gets some turns
        // before the caller checks them.
        for (int i = 0; i < 30; ++i) pump();
        ASSERT_TRUE(std::holds_alternative<SuccessAddTaskState>(bloc->state())) << "stored";
    }
    // Returns the sheet on screen, or null when there is none. Hidden windows are skipped, so a
    // sheet that was closed but not yet deleted does not count.
    static feedback::FeedbackBottomSheet *openSheet() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto *s = w->findChild<feedback::FeedbackBottomSheet *>()) return s;
        return nullptr;
    }

    ScopedLanguage english{QStringLiteral("en")};
    QuietPlanner planner;
    NoAchievements achievements;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<FeedbackServiceImpl> feedback;
    std::unique_ptr<AddTaskBloc> bloc;
    NavigationBloc navigation;
    NotificationBloc notifications;
    // Has no services behind it; it is here to fill the scope's deepLinks, and no story sends a
    // link.
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    AppScope scope;
    std::unique_ptr<KitWindow> window, rowWindow;
    // Neither pointer owns its widget: home goes with its window, and TearDown deletes row.
    HomeRootScreen *home = nullptr;
    DesktopQuickAddTask *row = nullptr;
    int announced = 0;
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 30))};
    BusSubscription created;
};

TEST_F(HomeTaskEntryStory, GivenANewUserWithNineteenTasksWhenIAddTheTwentiethThenTheFeedbackSheetOpens) {
    // From 18 the first task makes 19, one short of the milestone, and the second makes 20, so
    // both sides of the limit are tested.
    openHome(18);
    // When I add my nineteenth task, the app hears of it, and nothing asks me yet.
    addTask(QStringLiteral("Buy milk"));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 19);
    // That something does not happen cannot be waited for; the turns of the loop at the end of
    // addTask give a sheet the time to appear.
    EXPECT_EQ(openSheet(), nullptr);
    // When I add the twentieth, the feedback sheet opens.
    addTask(QStringLiteral("Call the bank"));
    EXPECT_EQ(announced, 2);
    ASSERT_TRUE(waitUntil([&] { return openSheet() != nullptr; }, 5000));
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 20);
}

TEST_F(HomeTaskEntryStory, GivenSmartInputWhenAShortcutAsksForATaskWithADateThenItIsStoredForThatMoment) {
    // Replaces the clock of the whole process, so it has to be put back before the test ends.
    Clock::setInstance(&clock);
    vel::test::waitFor(settings->updateParameter(SettingsArgument::smartInput, qint64(1), false));
    vel::test::waitFor(settings->updateParameter(SettingsArgument::createWidgetType, qint64(1), false));
    openHome(0);
    // When a shortcut asks for a task with a date phrase.
    ShortcutsService::instance().taskDataStream().add({QStringLiteral("Buy milk tomorrow at 10:00"), "unassembled"});
    const bool stored = waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }, 10000);
    // The result is kept and checked only after the clock is restored: a failed ASSERT returns at
    // once and would leave the global pointer on a clock that dies with the fixture.
    Clock::setInstance(nullptr);
    ASSERT_TRUE(stored);
    // Then it is stored as my own task for tomorrow at 10:00, named without the phrase.
    const TaskElement &task = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(task.name.trimmed(), QStringLiteral("Buy milk"));
    // The time as written, 10:00, is stored as UTC. QDateTime compares moments, so a value
    // converted from local time would fail on a machine in another zone.
    EXPECT_EQ(task.termBegin, QDateTime(QDate(2026, 3, 11), QTime(10, 0), Qt::UTC));
    // The phrase names a moment without a length, so the task ends when it begins.
    EXPECT_EQ(task.termEnd, task.termBegin);
    EXPECT_EQ(task.customerEmail, QString::fromStdString(kLogin));
    // Reads the name back from the database, while the checks above look at the bloc's state.
    EXPECT_EQ(taskValue(task.uid, "name").textOr(), QStringLiteral("Buy milk"));
    EXPECT_TRUE(waitUntil([&] { return announced == 1; }, 5000)) << "the home announced it";
    EXPECT_TRUE(waitUntil([&] { return prefs->getInt(FeedbackServiceImpl::countKey) == 1; }, 5000))
            << "and counted it towards the feedback milestone";
}

// The calendar has the invitation in its own place, between its header and its views: on the
// Calendar tab the home's own banner stays out of sight, and it is back on the other tabs.
class HomeCalendarFeedbackStory : public HomeTaskEntryStory {
protected:
    void SetUp() override {
        HomeTaskEntryStory::SetUp();
        auto &l = locator();
        // Makes a shared_ptr whose deleter does nothing: the locator can hold the fixture's
        // objects without owning them. They must therefore outlive their registration.
        auto lent = [](auto &t) { return std::shared_ptr<std::remove_reference_t<decltype(t)>>(&t, [](auto *) {}); };
        // The cast to the interface sets the type of the pointer that lent makes, and the locator
        // registers under that interface.
        l.registerSingleton<UserStorage>(lent(static_cast<UserStorage &>(identity)));
        l.registerSingleton<SettingsService>(lent(static_cast<SettingsService &>(*settings)));
        l.registerSingleton<TasksService>(lent(static_cast<TasksService &>(*tasks)));
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
    }
    void TearDown() override {
        // The calendar page goes first, and the loop then runs while the services are still
        // registered, for work that is left over. After that the locator is emptied, before the
        // base TearDown destroys the objects lent to it. The second window.reset() there finds
        // nothing to do.
        window.reset();
        for (int i = 0; i < 30; ++i) pump();
        locator().resetForTests();
        HomeTaskEntryStory::TearDown();
    }
};

TEST_F(HomeCalendarFeedbackStory, OnTheCalendarTabTheInvitationStandsUnderTheCalendarsHeaderAlone) {
    // The count already stands at twenty, so the banner is due from the start and no task has to
    // be added.
    openHome(20);
    ASSERT_TRUE(home->feedbackBanner()->isVisibleTo(home)) << "due: twenty tasks made";
    home->onTabTapped(2);
    calendar::CalendarPage *page = nullptr;
    // The page can exist before it is shown, so the wait asks for both.
    ASSERT_TRUE(waitUntil([&] { return (page = home->findChild<calendar::CalendarPage *>()) && page->isVisible(); },
                          5000));
    for (int i = 0; i < 20; ++i) pump();
    ASSERT_NE(page->feedbackBanner(), nullptr);
    EXPECT_TRUE(page->feedbackBanner()->isVisible());
    EXPECT_FALSE(home->feedbackBanner()->isVisible()) << "one invitation, in the calendar's place";
    // The banner's top edge in page coordinates must not lie above the header's bottom: with a
    // header 60 pixels high, y must be 60 or more.
    EXPECT_GE(page->feedbackBanner()->mapTo(page, QPoint()).y(), page->title()->parentWidget()->height());
    home->onTabTapped(1);
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_TRUE(home->feedbackBanner()->isVisible()) << "the other tabs keep the home's banner";
    // Closed on the calendar, it is gone from every tab.
    home->onTabTapped(2);
    for (int i = 0; i < 20; ++i) pump();
    QTest::mouseClick(page->feedbackBanner()->closeButton(), Qt::LeftButton);
    // The close takes effect through the event loop, so the test waits for it before it changes
    // tabs.
    ASSERT_TRUE(waitUntil([&] { return !page->feedbackBanner()->isVisible(); }, 5000));
    home->onTabTapped(1);
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_FALSE(home->feedbackBanner()->isVisible());
}

} // namespace
} // namespace vel::test
