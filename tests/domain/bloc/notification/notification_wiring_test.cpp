// Reminders and notification actions over the real task services on a real file: the planner
// schedules what the tasks hold, the buttons complete or postpone the stored task, taps reach
// the window's notification state holder, and the home shell's start and stop hooks drive the
// planner.

#include "../../../data/services/notifications/notifications_fixture.h"
#include "../../../data/services/tasks/task_db_fixture.h"

#include "core/locator/service_locator.h"
#include "data/services/schedule_task_notification_manager/tasks_service_notification_queries.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/bloc/notification/notification_bloc_sink.h"
#include "domain/bloc/reminder_scheduling/reminder_scheduling.h"
#include "domain/services/background_task_actions/background_task_actions.h"
#include "domain/services/task_completion/task_completion_service_impl.h"

using namespace vel;
using namespace vel::test;

namespace {

// Joins the notification fixture to a task database, so that the planner, the buttons and the
// checks work on the same rows.
class NotificationWiring : public NotificationsFixture {
protected:
    void SetUp() override {
        NotificationsFixture::SetUp();
        user->signIn(kMe);
        file.open();
        TasksServiceHooks hooks;
        // The login is read when the task service asks for it and not when the hook is set, so a
        // later change of user is seen. With nobody signed in it is an empty string.
        hooks.currentLogin = [this] { return user->readUserLogin().value_or(QString()); };
        tasks = std::make_shared<TasksServiceImpl>(file.db, *settings, hooks);
        properties = std::make_shared<TaskPropertiesServiceImpl>(file.db);
        completion = std::make_shared<TaskCompletionServiceImpl>(*tasks, *user, *settings);
        // The planner asks the real task service.
        planner = std::make_shared<ScheduleTaskNotificationManagerImpl>(
                std::make_shared<TasksServiceNotificationQueries>(tasks),
                [](QDateTime, QString) -> QCoro::Task<QList<TaskNotificationObject>> { co_return {}; }, user, settings,
                notifications, [this] { return std::static_pointer_cast<SyncService>(sync); });
    }
    // The notification service with the background services of the composition root.
    std::shared_ptr<LocalNotificationsServiceImpl> actionsService() {
        // Builds a service whose buttons act through the task services of this fixture. What a
        // button changes can then be read back with column().
        LocalNotificationsHooks hooks;
        hooks.platformLanguage = [] { return QStringLiteral("en"); };
        // The sink is made on request from the holder that exists at that moment.
        hooks.notificationBloc = [this] { return std::make_shared<NotificationBlocSink>(bloc.get()); };
        hooks.resolveBackgroundServices = [this]() -> QCoro::Task<BackgroundServices> {
            BackgroundServices s;
            s.syncService = sync;
            s.taskCompletionService = std::make_shared<CompletionServiceBackgroundCompletion>(completion);
            s.taskPropertiesService = std::make_shared<PropertiesServiceBackgroundPostponing>(properties);
            s.userStorage = user;
            s.scheduleTaskNotificationManager = planner;
            co_return s;
        };
        auto service = std::make_shared<LocalNotificationsServiceImpl>(schedule, hooks);
        // Initialisation has finished before the service is returned, so a test can send a
        // response at once.
        vel::test::waitFor(service->initializeForBackground());
        return service;
    }
    QString column(const char *name, const char *uid) {
        // The column name is put into the SQL text because a name cannot be bound as a parameter,
        // so it must be a literal from the tests. The uid is bound.
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QString::fromLatin1(name)),
                        {QString::fromLatin1(uid)})
                .textOr();
    }
    // The payload of a reminder for a task's term, as the buttons receive it.
    static QString term(const char *uid) {
        return QStringLiteral(R"({"uid_task":"%1","reminder_source":"task_term"})").arg(QString::fromLatin1(uid));
    }

    TaskDb file;
    std::shared_ptr<TasksServiceImpl> tasks;
    std::shared_ptr<TaskPropertiesServiceImpl> properties;
    std::shared_ptr<TaskCompletionServiceImpl> completion;
    // Held by a unique_ptr so that a test can destroy it early, as happens when the window goes
    // away while notifications remain.
    std::unique_ptr<NotificationBloc> bloc = std::make_unique<NotificationBloc>();
};

TEST_F(NotificationWiring, ThePlannerSchedulesTheTimedTermsTheFileHolds) {
    set(SettingsArgument::notificationDelay, qint64(4)); // 30 minutes ahead
    // One task that should get a reminder and three that should not: one without a time of day,
    // one already completed and one performed by somebody else.
    file.insert(
            {{.uid = "TIMED", .name = "Call the bank", .begin = "07.03.2025 12:00:00", .end = "07.03.2025 13:00:00"},
             {.uid = "WHOLEDAY", .begin = "07.03.2025 00:00:00", .end = "07.03.2025 23:59:59"},
             {.uid = "DONE", .status = 1, .begin = "07.03.2025 15:00:00", .end = "07.03.2025 16:00:00"},
             {.uid = "THEIRS", .performer = kJan, .begin = "07.03.2025 15:00:00", .end = "07.03.2025 16:00:00"}});
    vel::test::waitFor(planner->scheduleTaskNotifications());
    const auto timed = pendingOf(notificationIdOf("TIMED"));
    ASSERT_TRUE(timed);
    // The term begins at 12:00 and the delay is 30 minutes, so the reminder is due at 11:30. It is
    // compared in UTC, the form in which the schedule keeps the moment.
    EXPECT_EQ(timed->moment, at(7, 11, 30).toUTC());
    EXPECT_EQ(*timed->body, QStringLiteral("Call the bank"));
    for (const char *uid : {"WHOLEDAY", "DONE", "THEIRS"}) EXPECT_FALSE(pendingOf(notificationIdOf(uid))) << uid;

    // The day's figures come from the same file.
    TasksServiceNotificationQueries queries(tasks);
    const auto today = vel::test::waitFor(queries.getTasksForToday(at(7, 0)));
    ASSERT_TRUE(today);
    EXPECT_EQ(today->myTasksCount, 2); // the timed and the whole-day task
    const auto evening = vel::test::waitFor(queries.getTasksOnEndDay(at(7, 0)));
    ASSERT_TRUE(evening);
    // The evening figure leaves out the same two rows, the completed one and Jan's, so two of the
    // four tasks remain.
    EXPECT_EQ(evening->remainingCount, 2);
}

TEST_F(NotificationWiring, ButtonsCompleteOrPostponeTheStoredTaskAndATapOpensThroughTheHolder) {
    // The rows differ in what decides the outcome: MINE has no other customer, GIVEN was handed
    // over by the boss, and LATER is there to be postponed.
    file.insert({{.uid = "MINE", .begin = "07.03.2025 12:00:00", .end = "07.03.2025 13:00:00"},
                 {.uid = "GIVEN", .customer = kBoss, .begin = "07.03.2025 12:00:00", .end = "07.03.2025 13:00:00"},
                 {.uid = "LATER", .begin = "07.03.2025 12:00:00", .end = "07.03.2025 13:00:00"}});
    auto service = actionsService();
    // Waits until the response is handled completely, so the database and the schedule can be
    // checked right after the call.
    auto tap = [&](int id, const QString &action, const QString &payload) {
        vel::test::waitFor(service->handleNotificationResponse(NotificationTapResponse{id, action, payload}));
    };
    // The notification has to be pending first; without it the check that it is gone after the tap
    // would prove nothing.
    vel::test::waitFor(schedule->schedule(LocalNotification{7, "x", "x", "{}", at(9, 9), {}}));
    tap(7, QStringLiteral("complete_task"), term("MINE"));
    EXPECT_EQ(column("status", "MINE"), QStringLiteral("1"));
    EXPECT_FALSE(pendingOf(7)); // saved: the notification goes
    // Someone else's task waits for their approval.
    tap(8, QStringLiteral("complete_task"), term("GIVEN"));
    EXPECT_EQ(column("status", "GIVEN"), QStringLiteral("5"));
    tap(9, QStringLiteral("postpone_task_tomorrow"), term("LATER"));
    // The task moves from the 7th to the 8th and keeps its time of 12:00.
    EXPECT_EQ(column("termBegin", "LATER"), QStringLiteral("08.03.2025 12:00:00"));
    // Three buttons have been handled so far, and the saved changes must have asked for a sync at
    // least that often. Further requests are allowed.
    EXPECT_GE(sync->requests.size(), 3u);

    // A missing task is not saved: the notification stays.
    vel::test::waitFor(schedule->schedule(LocalNotification{10, "x", "x", "{}", at(9, 9), {}}));
    tap(10, QStringLiteral("complete_task"), term("GONE"));
    EXPECT_TRUE(pendingOf(10));

    // Subscribed after the button taps, so the count of two below concerns just the two taps on
    // notifications themselves.
    QList<NotificationState> states;
    auto sub = bloc->listen([&](const NotificationState &s) { states << s; });
    tap(11, QString(), QStringLiteral(R"({"type":"morning_notification"})"));
    // A tapped reminder names the task by its uid and the reminder's moment; the uid is read back
    // upper-cased, as the file stores uids.
    tap(12, QString(), QStringLiteral(R"({"uid_obj":"0e0a2b5c-1111-4222-8333-944445555666_1741341600000"})"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<OpenMainPageState>(states[0]));
    // The pointer form of the lookup lets a state of another kind end as a plain test failure
    // before the fields are read.
    const auto *opened = std::get_if<OpenObjectByNotificationState>(&states[1]);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->type, NotificationType::task);
    EXPECT_EQ(opened->uid, QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666"));
    // The window went away: a late tap opens nothing and fails nothing.
    auto late = std::make_shared<NotificationBlocSink>(bloc.get());
    // The sink was made while the holder was alive and is used after the holder is destroyed. It
    // must notice that by itself, and the test passes if the call simply returns.
    vel::test::waitFor(bloc->close());
    bloc.reset();
    late->open(NotificationTarget::task, QStringLiteral("MINE"));
}

TEST_F(NotificationWiring, TheShellsStartAndStopHooksDriveTheRegisteredPlanner) {
    // The locator is shared by the whole process. It is emptied first so that the start below
    // finds no planner, and again at the end so that this fixture's planner is not left for other
    // tests.
    locator().resetForTests();
    reminder_scheduling::start(); // nothing registered: only a warning
    locator().registerSingleton<ScheduleTaskNotificationManager>(planner);
    reminder_scheduling::start();
    // The hooks return before the planner has finished starting or stopping, so its state is
    // waited for and not checked directly.
    ASSERT_TRUE(waitUntil([&] { return planner->isListening(); }));
    reminder_scheduling::stop();
    ASSERT_TRUE(waitUntil([&] { return !planner->isListening(); }));
    locator().resetForTests();
}

} // namespace
