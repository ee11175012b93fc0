// The main page's overview over a real file (priority counters, colleague groups, the avatar
// path) and its reloads, the snack-bar redirect and the inspector switch.

#include "../../../data/services/boards/boards_fixture.h"

#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "domain/bloc/main/main_bloc.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_sync_service.h"

#include <QThread>
#include <atomic>
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace main_blocs_test {
namespace {

// Keeps a name once however often it is reported. The size of the list therefore counts distinct
// names and not calls.
struct CountingAnalytics : MainAnalytics {
    QStringList reported;
    void reportOnce(const QString &name) override {
        if (!reported.contains(name)) reported << name;
    }
};

const QString kJan = QStringLiteral("jan@x.com");

// Runs a MainBloc over the real employee, counter and settings services with a fake sync service,
// and collects the states it emits. The holder gets plain pointers to the members here, so they
// stay declared above it and outlive it.
class MainBlocTest : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        employees = std::make_unique<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        mainTasks = std::make_unique<MainTasksServiceImpl>(svc, *users, *settings);
        bloc = std::make_unique<MainBloc>(&analytics, employees.get(), mainTasks.get(), &sync, users.get(),
                                          svc.databasePath());
        // Subscribed before a test sends anything, so states[0] is the result of the first event
        // that emits. Subscribing adds no entry of its own, which the size checks in the tests
        // depend on.
        sub = bloc->listen([this](const MainState &s) { states.push_back(s); });
    }
    void TearDown() override {
        // A test may have destroyed the holder itself. Otherwise it has to be idle before the base
        // fixture takes the database away.
        if (bloc) vel::test::closeAndIdle(*bloc);
        BoardsTest::TearDown();
    }
    // A task the user handed to Jan that waits for the user's review.
    void reviewTask(const QString &uid) { task(uid, {}, 5, kBoardsMe, kJan, 1); }
    // Gives nullopt when the list has no counter of this type, which keeps a missing counter apart
    // from one that is zero.
    std::optional<qint64> total(const LoadedMainDataState &s, PriorityType type) {
        for (const auto &p : s.priorityList)
            if (p.type == type) return p.count;
        return std::nullopt;
    }
    // Both at() and std::get throw, so a missing state or one of another kind fails the test
    // instead of being read as loaded data.
    const LoadedMainDataState &loaded(size_t i) { return std::get<LoadedMainDataState>(states.at(i)); }

    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<EmployeesServiceImpl> employees;
    std::unique_ptr<MainTasksServiceImpl> mainTasks;
    CountingAnalytics analytics;
    FakeSyncService sync;
    std::unique_ptr<MainBloc> bloc;
    std::vector<MainState> states;
    state::Subscription sub;
};

TEST_F(MainBlocTest, LoadsTheCountersAndTheAvatarPathAndReportsAReadyTaskOnce) {
    reviewTask(QStringLiteral("R1"));
    bloc->add(LoadMainDataEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    const auto &first = loaded(0);
    EXPECT_EQ(first.avatarPath, svc.databasePath() + QLatin1Char('/') + *users->uid + QStringLiteral(".png"));
    EXPECT_EQ(first.avatarPath, bloc->setAvatarPath());
    // A single task is enough to bring the whole list of eight counters, while a file without
    // tasks gives an empty list, as the test of the task list change shows.
    ASSERT_EQ(first.priorityList.size(), 8);
    EXPECT_EQ(total(first, PriorityType::completed), 1);
    EXPECT_EQ(analytics.reported, QStringList{QStringLiteral("get_task_ready")});

    // A second load with equal content is a new state all the same.
    bloc->add(LoadMainDataEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(analytics.reported.size(), 1);
}

// The figures are read on the database thread: a holder destroyed meanwhile is not touched when
// they arrive (nothing is reported or emitted on its behalf).
TEST_F(MainBlocTest, AHolderDestroyedWhileTheFiguresAreReadIsLeftAlone) {
    reviewTask(QStringLiteral("R1"));
    // The blocker below spins until this thread sets the flag. It needs a database thread of its
    // own, since on this thread it would never end.
    ASSERT_TRUE(svc.queue().thread());
    std::atomic<bool> open = false;
    auto blocker = svc.queue().addOffLoop([&open](sqlite::Connection &) {
        while (!open) QThread::yieldCurrentThread();
    });
    // The load starts, but its read queues behind the blocker, so after the pump the handler is
    // suspended and nothing has been emitted.
    bloc->add(LoadMainDataEvent{});
    pump();
    EXPECT_TRUE(states.empty());
    // The subscription goes first and the holder second, both while the read is still queued. Only
    // then is the database thread let go.
    sub = {};
    bloc.reset();
    open = true;
    bool answered = false;
    // A read queued after the figures' read: once it is answered, the earlier one has had its
    // turn. The database and the flag are parameters and not captures, because the lambda is a
    // temporary and its captures would be gone when the coroutine resumes.
    auto after = [](SqfliteService &db, bool &answered) -> QCoro::Task<> {
        auto read = db.read([](sqlite::Connection &) {});
        co_await std::move(read);
        answered = true;
    }(svc, answered);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // Leaves time for a late delivery to arrive, as the checks below would otherwise pass too
    // early.
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_TRUE(analytics.reported.isEmpty());
    EXPECT_TRUE(states.empty());
}

TEST_F(MainBlocTest, ATaskListChangeUpdatesTheCountersFirstAndThenReloadsEverything) {
    bloc->add(LoadMainDataEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    EXPECT_TRUE(loaded(0).priorityList.isEmpty()) << "no tasks, no counters";
    EXPECT_TRUE(analytics.reported.isEmpty()) << "no ready task, no report";
    reviewTask(QStringLiteral("R1"));
    reviewTask(QStringLiteral("R2"));
    TasksEventBus::instance().fire<TaskListUpdatedEvent>();
    // One event brings two states, so the count goes from one to three: states[1] has the new
    // counters with the rest kept, and states[2] comes from the full load.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(total(loaded(1), PriorityType::completed), 2) << "the counters alone";
    EXPECT_EQ(loaded(1).avatarPath, loaded(0).avatarPath);
    EXPECT_EQ(total(loaded(2), PriorityType::completed), 2) << "then the full load";
    // Bus events that do not move counters, and the other reload triggers.
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    TasksEventBus::instance().fire<OverdueInTodayUpdatedEvent>();
    // The two events together add two states, from three to five. The further pumping shows that
    // no sixth one follows.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 5; }));
    pump(20);
    EXPECT_EQ(states.size(), 5u);
}

TEST_F(MainBlocTest, OnlyMainDataChangesAndNewPhotosReload) {
    // Two changed entity types that the main page does not reload for. The pump gives a wrong
    // reload the time to show up before the list is checked.
    sync.publish(DataChangedEvent{{EntityType::tasks, EntityType::users}, {}, {}, {}, {}});
    pump(20);
    EXPECT_TRUE(states.empty());
    sync.publish(DataChangedEvent{{EntityType::mainData}, {}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    sync.publish(EmployeePhotoChangedEvent{{QStringLiteral("A")}});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<LoadedMainDataState>(states[1]));

    // Closed: nothing reaches it any more.
    vel::test::waitFor(bloc->close());
    sync.publish(DataChangedEvent{{EntityType::mainData}, {}, {}, {}, {}});
    TasksEventBus::instance().fire<TaskListUpdatedEvent>();
    pump(20);
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(MainBlocTest, WithNobodySignedInTheListIsEmptyAndACounterUpdateBeforeALoadEmitsNothing) {
    reviewTask(QStringLiteral("R1"));
    // No data has been loaded yet, so there is no state whose counters could be replaced, although
    // the file already holds a task that would count.
    bloc->add(UpdatePriorityListEvent{});
    pump(20);
    EXPECT_TRUE(states.empty());
    // Without a login the load still ends in a loaded state, with empty lists, and not in an
    // error, even though R1 is in the file.
    users->login.reset();
    bloc->add(LoadMainDataEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    EXPECT_TRUE(loaded(0).priorityList.isEmpty());
    EXPECT_TRUE(loaded(0).employees.isEmpty());
}

TEST_F(MainBlocTest, ADatabaseFailureEndsInTheErrorStateForBothLoads) {
    bloc->add(LoadMainDataEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    // Dropping the table makes the following reads fail in the database itself, so the real error
    // path is taken.
    db().execute(QStringLiteral("DROP TABLE Tasks"));
    bloc->add(UpdatePriorityListEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<ErrorMainState>(states[1])) << "the loaded data is replaced";
    bloc->add(LoadMainDataEvent{});
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_TRUE(std::holds_alternative<ErrorMainState>(states[2])) << "a repeated error is still delivered";
    // One line comes from the counter update and one from the full load; both failures are logged
    // under the same method name.
    EXPECT_EQ(log->count(QStringLiteral("Error with method _loadMainData() [MainBloc]")), 2);
}

// The figures are still being read when their database goes (a sign-out closes it): the holder,
// still there, shows no error state and logs or reports no failure for a read that nobody failed,
// and its handler ends, so the holder is idle and takes the next load.
TEST_F(MainBlocTest, AReadWhoseDatabaseGoesShowsNoErrorAndLeavesTheHolderIdle) {
    // Collects the errors that holders report. The current observer is a global pointer to this
    // local object, so it is set back to null before the object leaves scope.
    struct Errors : state::BlocObserver {
        QStringList seen;
        void onError(const state::StateHolderBase &, const QString &error, const QString &) override { seen << error; }
    } errors;
    state::BlocObserver::setCurrent(&errors);
    // A database of its own, so that destroying it leaves the fixture's database working for the
    // teardown. Only the counters read from it; the employee service stays on the fixture's file.
    auto gone = std::make_unique<SqfliteService>();
    gone->setLegacyDatabasesFolder(env.path(QStringLiteral("legacy-gone")));
    waitFor(gone->initDatabase(env.path(QStringLiteral("db-gone"))));
    DbThread *thread = gone->queue().thread();
    ASSERT_TRUE(thread);
    MainTasksServiceImpl counts(*gone, *users, *settings);
    MainBloc holder(&analytics, employees.get(), &counts, &sync, users.get(), gone->databasePath());
    std::vector<MainState> seen;
    auto watch = holder.listen([&](const MainState &s) { seen.push_back(s); });

    // The thread is held, so the figures' read waits behind the holding call.
    std::atomic<bool> open = false;
    // The thread and the flag are passed as parameters, which are kept in the coroutine's frame;
    // captures would die with the temporary lambda.
    auto hold = [](DbThread *t, std::atomic<bool> *open) -> QCoro::Task<> {
        auto run = t->run([open] {
            while (!*open) QThread::yieldCurrentThread();
        });
        co_await run;
    }(thread, &open);
    holder.add(LoadMainDataEvent{});
    // Two calls are the holding one and the figures' read. Waiting for both makes sure that the
    // read is really queued when the database goes, and not still to be asked for.
    ASSERT_TRUE(waitUntil([&] { return thread->waiting() == 2; }));
    // The flag is set before the service is destroyed, so that the thread can leave the holding
    // call. In the other order a destructor that waits for its thread would never return.
    open = true;
    gone.reset();
    // Ends only when the load's handler has ended, so a handler left suspended on the lost read
    // would show up here.
    waitFor(holder.idle());
    pump(10);
    state::BlocObserver::setCurrent(nullptr);
    EXPECT_TRUE(seen.empty()) << "no error state for an abandoned read";
    EXPECT_TRUE(errors.seen.isEmpty()) << errors.seen.join(QStringLiteral("; ")).toStdString();
    // Lower levels may appear in the log; a line at Error or above would mean that the abandoned
    // read was treated as a failure.
    for (const auto &line : log->lines) EXPECT_LT(line.level, LogLevel::Error) << line.message.toStdString();
    waitFor(holder.close());
}

TEST(SnapBarRedirectBloc, EveryTapIsDeliveredAndConsumingReturnsToTheOneInitialState) {
    SnapBarRedirectBloc bloc;
    std::vector<SnapBarRedirectState> states;
    auto sub = bloc.listen([&](const SnapBarRedirectState &s) { states.push_back(s); });
    const Persons jan{.email = kJan};
    bloc.add(SnapBarRedirectTappedEvent{jan});
    bloc.add(SnapBarRedirectTappedEvent{jan});
    bloc.add(SnapBarRedirectConsumedEvent{});
    bloc.add(SnapBarRedirectConsumedEvent{});
    bloc.add(SnapBarRedirectTappedEvent{std::nullopt});
    pump(20);
    // Five events give four states: two taps, one return to the initial state and the last tap.
    // The second consume finds the initial state already there and emits nothing, while equal taps
    // are not merged.
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(std::get<SnackBarTappedState>(states[0]).person->email, kJan);
    EXPECT_EQ(std::get<SnackBarTappedState>(states[1]).person->email, kJan) << "the same person twice";
    EXPECT_TRUE(std::holds_alternative<InitialSnapBarRedirectState>(states[2])) << "consumed once, not twice";
    EXPECT_FALSE(std::get<SnackBarTappedState>(states[3]).person) << "an unassigned task";
    vel::test::waitFor(bloc.close());
}

TEST(DebugBloc, TheSwitchIsHeldAndEveryChangeIsDelivered) {
    DebugBloc bloc;
    EXPECT_FALSE(bloc.showInspector());
    int delivered = 0;
    auto sub = bloc.listen([&](const DebugState &) { ++delivered; });
    bloc.add(OnChangeInspectorEvent{true});
    bloc.add(OnChangeInspectorEvent{true});
    pump(20);
    EXPECT_TRUE(bloc.showInspector());
    // The second event sets the value the switch already has and is delivered all the same, so
    // listeners cannot take a delivery as proof that the value differs.
    EXPECT_EQ(delivered, 2);
    vel::test::waitFor(bloc.close());
}

} // namespace
} // namespace main_blocs_test
