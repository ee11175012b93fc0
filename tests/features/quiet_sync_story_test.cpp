// A user's story against the loopback server: syncs that bring nothing new cost the database
// nothing (no reminders rescheduled, no overview counts, no projects walk), while a sync that
// changes a task refreshes all three.

#include "data/sync/sync_service_fixture.h"

#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/local_notifications_service/local_notifications_service_impl.h"
#include "data/services/notifications/notifications_fixture.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager_impl.h"
#include "data/services/schedule_task_notification_manager/tasks_service_notification_queries.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "state/bloc_observer.h"
#include "support/fake_clock.h"

namespace quiet_sync_story_test {

using namespace vel;
using namespace vel::test;

template <class T>
std::shared_ptr<T> borrowed(T *p) {
    return std::shared_ptr<T>(p, [](T *) {});
}

// The planner's questions answered by the real task service, counted.
class CountedQueries final : public reminder_queries::TaskNotificationQueries {
public:
    explicit CountedQueries(std::shared_ptr<TasksService> tasks) : _real(std::move(tasks)) {}
    QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime from,
                                                                                 QString login) override {
        ++termQueries;
        auto q = _real.getFirst64TaskNotificationObjects(from, login);
        co_return co_await std::move(q);
    }
    QCoro::Task<QList<TaskNotificationObject>> getFirst20UrgentlyNotificationObjects(QDateTime now, QString login,
                                                                                     bool isAlarm) override {
        auto q = _real.getFirst20UrgentlyNotificationObjects(now, login, isAlarm);
        co_return co_await std::move(q);
    }
    QCoro::Task<std::optional<reminder_queries::NotificationOnTodayTasksObject>>
    getTasksForToday(QDateTime dayStart) override {
        ++dayQueries;
        auto q = _real.getTasksForToday(dayStart);
        co_return co_await std::move(q);
    }
    QCoro::Task<std::optional<reminder_queries::NotificationOnTodayEndTasksObject>>
    getTasksOnEndDay(QDateTime dayStart) override {
        auto q = _real.getTasksOnEndDay(dayStart);
        co_return co_await std::move(q);
    }
    QCoro::Task<qint64> getOverdueAssignedToMeCount() override {
        auto q = _real.getOverdueAssignedToMeCount();
        co_return co_await std::move(q);
    }
    int termQueries = 0;
    int dayQueries = 0;

private:
    TasksServiceNotificationQueries _real;
};

// Counts the projects loads (each walks the unread projects) of every projects holder.
class LoadCounter final : public state::BlocObserver {
public:
    LoadCounter() : _previous(state::BlocObserver::current()) { state::BlocObserver::setCurrent(this); }
    ~LoadCounter() override { state::BlocObserver::setCurrent(_previous); }
    void onEvent(const state::StateHolderBase &, const state::Described &event) override {
        if (event.typeName.contains(QStringLiteral("LoadProjectsEvent"))) ++loads;
    }
    int loads = 0;

private:
    state::BlocObserver *_previous;
};

// The clock held still (the HTTP client's timers stay real), so that the planner's hour cannot
// turn between the syncs.
class QuietSync : public SyncStoryTest {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        SyncStoryTest::SetUp();
    }
    void TearDown() override {
        SyncStoryTest::TearDown();
        Clock::setInstance(nullptr);
    }
    FakeClock clock{QDateTime(QDate::currentDate(), QTime(10, 0), Qt::LocalTime)};
};

TEST_F(QuietSync, ASyncThatBringsNothingRecountsNothingAndOneThatChangesATaskRefreshesAll) {
    // Given a synchronised account with one task in a project.
    const QString task = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000001");
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(task, {{"Name", "Pack"}, {"Status", "0"}}));
    ASSERT_EQ(runSync(), std::nullopt);

    auto sync = borrowed<SyncService>(service.get());
    auto users = borrowed<UserStorage>(&identity);
    auto settingsPtr = borrowed<SettingsService>(settings.get());
    auto tasks = std::make_shared<TasksServiceImpl>(db, *settings);
    auto employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, users));
    auto projects = std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, users));
    auto queries = std::make_shared<CountedQueries>(tasks);
    auto presenter = std::make_shared<RecordingPresenter>();
    LocalNotificationsHooks hooks;
    hooks.platformLanguage = [] { return QStringLiteral("en"); };
    auto notifications = std::make_shared<LocalNotificationsServiceImpl>(
            std::make_shared<NotificationSchedule>(presenter, env.path(QStringLiteral("schedule.json"))), hooks);
    waitFor(notifications->initializeForBackground());
    auto planner = std::make_shared<ScheduleTaskNotificationManagerImpl>(
            queries, [](QDateTime, QString) -> QCoro::Task<QList<TaskNotificationObject>> { co_return {}; }, users,
            settingsPtr, notifications, [sync] { return sync; });
    waitFor(planner->start());
    LoadCounter loads;
    OverviewCounterCubit counters(tasks, sync);
    ProjectsBloc projectsBloc(projects, sync, nullptr, users);
    pump(20);
    const int passes = counters.passes();
    const int termQueries = queries->termQueries;
    const int dayQueries = queries->dayQueries;
    const int projectLoads = loads.loads;

    // When a small sync finds nothing new on the server.
    ASSERT_EQ(runSync(), std::nullopt);
    ASSERT_EQ(eventsOf<SyncFinishedEvent>().size(), 2u);
    pump(50);

    // Then nothing is counted, walked or rescheduled.
    EXPECT_EQ(counters.passes(), passes);
    EXPECT_EQ(loads.loads, projectLoads);
    EXPECT_EQ(queries->termQueries, termQueries);
    EXPECT_EQ(queries->dayQueries, dayQueries);

    // When another device renames the task, the next sync refreshes the counts, the projects and
    // both reminder passes.
    server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", task.toStdString()}, {"Name", "Pack the bags"}});
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return counters.passes() > passes; }));
    EXPECT_TRUE(waitUntil([&] { return loads.loads > projectLoads; }));
    EXPECT_TRUE(waitUntil([&] { return queries->termQueries > termQueries; }));
    EXPECT_TRUE(waitUntil([&] { return queries->dayQueries > dayQueries; }));

    waitFor(counters.close());
    waitFor(planner->stop());
}

} // namespace quiet_sync_story_test
