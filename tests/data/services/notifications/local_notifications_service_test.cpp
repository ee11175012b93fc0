// The notification service: what a tap or a button on a notification does, the language of
// reminder texts, daily notifications refused quietly, and a whole round over a private session
// bus with a fake notification server.

#include "notifications_fixture.h"
#include "core/async/async.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater.h"
#include "platform/notifications/freedesktop_presenter.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <mutex>

using namespace vel;
using namespace vel::test;

namespace {

// Keeps the opened targets in order, so a test can check that one tap opens two pages in the right
// sequence. Targets without a uid are compared with an empty string.
struct RecordingSink final : NotificationOpenSink {
    QList<std::pair<NotificationTarget, QString>> opened;
    void open(NotificationTarget t, const QString &uid) override { opened << std::pair{t, uid}; }
};

// One object plays both roles, which is why the fixture passes it twice when it builds the
// background services.
struct FakeActions final : BackgroundTaskCompletion, BackgroundTaskPostponing {
    // The flag says whether the action was saved, and the follow-ups depend on it. Tests replace
    // the answer before a tap; the default is a saved completion.
    TaskActionOutcome answer{true, QStringLiteral("TaskCompletionResult.completed")};
    QStringList completed, postponed;
    QCoro::Task<TaskActionOutcome> complete(QString uid) override {
        completed << uid;
        co_return answer;
    }
    QCoro::Task<TaskActionOutcome> postponeToTomorrow(QDateTime, QString uid, QString login) override {
        // Joins uid and login, so one comparison checks both arguments.
        postponed << uid + QLatin1Char('/') + login;
        co_return answer;
    }
};

struct CountingPlanner final : ScheduleTaskNotificationManager {
    int tasks = 0, daily = 0;
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> scheduleTaskNotifications() override {
        // Counted before the failure, so a pass that throws still shows up as an attempt.
        ++tasks;
        // Fails after a turn of the loop, as a real pass does: the failure's line is written
        // after the step has been suspended.
        co_await async::yieldToLoop();
        throw std::runtime_error("planner down"); // one failing follow-up does not stop the rest
    }
    QCoro::Task<> scheduleDailyNotifications() override {
        ++daily;
        co_return;
    }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
    QCoro::Task<> cancelAccountNotifications() override { co_return; }
    QCoro::Task<> cancelAllNotifications() override { co_return; }
};

struct CountingTile final : TasklistWidgetUpdater {
    int updates = 0;
    // The predicate passed in is not called; the tile just counts the request.
    QCoro::Task<> updateWidget(std::function<bool()>) override {
        ++updates;
        co_return;
    }
    QCoro::Task<TaskListWidgetTypeData> getWidgetTypeData() override { co_return TaskListWidgetTypeData{}; }
    QCoro::Task<> updateWidgetType(TaskListWidgetTypeData) override { co_return; }
    QCoro::Task<> updateWidgetFromProjectRenamed(QString, QString) override { co_return; }
    QCoro::Task<> updateWidgetFromProjectRemoved(QString) override { co_return; }
    QCoro::Task<> updateCreateWidgetType(int) override { co_return; }
};

class NotificationResponseTest : public NotificationsFixture {
protected:
    // The base set-up has to run first, because the hooks are installed on the service it
    // provides. They capture the fixture and read its fields at call time, so a test can change
    // the language or the sink after set-up.
    void SetUp() override {
        NotificationsFixture::SetUp();
        LocalNotificationsHooks hooks;
        hooks.platformLanguage = [this] { return platformLanguage; };
        // A null sink stands for an app with nothing ready to open pages; a tap must then pass
        // without effect.
        hooks.notificationBloc = [this] { return withBloc ? sink : nullptr; };
        hooks.taskPostponed = [this](const QString &uid) { postponedEvents << uid; };
        hooks.resolveBackgroundServices = [this]() -> QCoro::Task<BackgroundServices> {
            // Counts how often the services are asked for, which lets a test tell an action
            // refused early from one that was carried out.
            ++resolves;
            co_return BackgroundServices{sync, tile, actions, actions, user, plannerCounts};
        };
        notifications->setHooks(hooks);
    }
    // Returns when the response has been handled, follow-ups included, so the counters can be
    // checked on the next line. An empty action means a tap on the notification itself.
    void tap(std::optional<int> id, std::optional<QString> action, std::optional<QString> payload) {
        vel::test::waitFor(notifications->handleNotificationResponse(NotificationTapResponse{id, action, payload}));
    }
    QString platformLanguage = QStringLiteral("ru");
    bool withBloc = true;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<FakeActions> actions = std::make_shared<FakeActions>();
    std::shared_ptr<CountingPlanner> plannerCounts = std::make_shared<CountingPlanner>();
    std::shared_ptr<CountingTile> tile = std::make_shared<CountingTile>();
    QStringList postponedEvents;
    int resolves = 0;
};

using T = NotificationTarget;

TEST_F(NotificationResponseTest, TapsOpenWhatThePayloadNames) {
    // A task uid is cut at the underscore: "A_1741341600000" opens A and "B_5" opens B. The
    // morning payload opens the main page first and the task after it. A project wins over a board
    // in the same payload. Text that is not JSON, an array, or a number in place of a uid opens
    // nothing and must not throw.
    const QList<std::tuple<QString, QList<std::pair<T, QString>>>> cases{
            {R"({"type":"morning_notification","uid_task":"A"})", {{T::mainPage, ""}, {T::task, "A"}}},
            {R"({"type":"evening_notification","open_productivity":1})", {{T::productivityPage, ""}}},
            {R"({"type":"evening_notification","open_productivity":0})", {{T::tomorrowPage, ""}}},
            {R"({"uid_task":"A_1741341600000"})", {{T::task, "A"}}},
            {R"({"uid_obj":"B_5"})", {{T::task, "B"}}},
            {R"({"uid_prj":"P","uid_board":"X"})", {{T::project, "P"}}},
            {R"({"uid_card":"C"})", {{T::card, "C"}}},
            {R"({"type":"overdue_assigned_notification"})", {}},
            {R"([1,2])", {}},
            {R"(not json)", {}},
            {R"({"uid_task":5})", {}}, // logged as an error
    };
    for (const auto &[payload, expected] : cases) {
        // The sink is shared by all cases, so what the last one opened has to go first.
        sink->opened.clear();
        tap(7, std::nullopt, payload);
        EXPECT_EQ(sink->opened, expected) << payload.toStdString();
    }
    sink->opened.clear();
    withBloc = false;
    tap(7, std::nullopt, QStringLiteral(R"({"uid_task":"A"})"));
    tap(7, QStringLiteral("dismiss"), QStringLiteral(R"({"uid_task":"A"})"));
    EXPECT_TRUE(sink->opened.isEmpty());
    // Neither plain taps nor a dismiss may ask for the background services; those are for the
    // buttons that change a task.
    EXPECT_EQ(resolves, 0);
}

TEST_F(NotificationResponseTest, ButtonsCompleteOrPostponeOnlyWhereTheyMayAndFollowUpOnSuccess) {
    // Due on the 9th, well ahead of the test clock, so it stays pending until an action cancels
    // it. That makes pendingOf(7) a sign of whether the action removed it.
    vel::test::waitFor(schedule->schedule(LocalNotification{7, "x", "x", "{}", at(9, 9), {}}));
    // The source "task_term" marks a reminder of the task's own term, and this is what lets the
    // postpone button through.
    const QString term = QStringLiteral(R"({"uid_task":"A","reminder_source":"task_term"})");
    // Refused: a card, a postpone of an own reminder.
    tap(7, QStringLiteral("complete_task"), QStringLiteral(R"({"uid_task":"A","uid_card":"C"})"));
    tap(7, QStringLiteral("postpone_task_tomorrow"), QStringLiteral(R"({"uid_task":"A_5"})"));
    // Both refusals come before the services are resolved, so no task is touched.
    EXPECT_EQ(resolves, 0);
    // Not saved (forbidden): the notification stays, nothing is rescheduled.
    actions->answer = {false, QStringLiteral("TaskCompletionResult.forbidden")};
    tap(7, QStringLiteral("complete_task"), term);
    EXPECT_EQ(actions->completed, QStringList{"A"});
    EXPECT_TRUE(pendingOf(7));
    // The counters never go down, so a sum of zero means that each of them is zero.
    EXPECT_EQ(plannerCounts->tasks + plannerCounts->daily + tile->updates, 0);
    EXPECT_TRUE(sync->requests.empty());

    // Saved: the notification goes; reminders, daily ones, the tile and a sync follow, even
    // though rescheduling the reminders fails.
    actions->answer = {true, QStringLiteral("TaskPostponeResult.postponed")};
    // Notification 7 is still pending from the forbidden attempt, so its removal below is the work
    // of this tap.
    tap(7, QStringLiteral("postpone_task_tomorrow"), term);
    EXPECT_EQ(actions->postponed, QStringList{"A/me@velora.test"});
    EXPECT_EQ(postponedEvents, QStringList{"A"});
    EXPECT_FALSE(pendingOf(7));
    EXPECT_EQ(plannerCounts->tasks, 1);
    EXPECT_EQ(plannerCounts->daily, 1);
    EXPECT_EQ(tile->updates, 1);
    EXPECT_EQ(sync->requests.size(), 1u);
}

TEST_F(NotificationResponseTest, ReminderLanguageFromCodesAndServerNames) {
    // Case and region are ignored, so "ES_mx" gives "es"; a full name such as "russian" gives its
    // code. An unknown name gives "en", but a missing one takes the platform language, "ru" in
    // this fixture.
    const QList<std::pair<std::optional<QString>, QString>> cases{{QStringLiteral("pt-BR"), "pt"},
                                                                  {QStringLiteral("russian"), "ru"},
                                                                  {QStringLiteral("ES_mx"), "es"},
                                                                  {QStringLiteral("klingon"), "en"},
                                                                  {QString(), "ru"},
                                                                  {std::nullopt, "ru"}};
    for (const auto &[code, language] : cases) EXPECT_EQ(notifications->reminderLocalizations(code), language);
}

TEST_F(NotificationResponseTest, ADailyNotificationInThePastIsDroppedQuietlyAndATermReminderHasItsButtons) {
    // The 7th at 9:00 is already past on the test clock. A daily notification for that time is
    // dropped without an exception, while a task reminder for the same time throws, so the two
    // calls need different checks.
    vel::test::waitFor(notifications->scheduleDaily(1001, "t", "b", DailyNotificationType::morning, at(7, 9)));
    EXPECT_FALSE(pendingOf(1001));
    TaskNotificationRequest past{5, "t", "b", at(7, 9), "A", true};
    EXPECT_THROW(vel::test::waitFor(notifications->scheduleTaskNotification(past)), NotificationError);

    // Carries its own language, "ru", and so expects Russian button labels.
    TaskNotificationRequest term{5, "t", "b", at(7, 11), "A", true, std::nullopt, true, QStringLiteral("ru"), {}};
    vel::test::waitFor(notifications->scheduleTaskNotification(term));
    // One hour in milliseconds, which brings the clock to the reminder's time; until then nothing
    // is shown.
    time.timers.advance(60 * 60 * 1000);
    // Has to stop the test on failure, because the next line indexes the first shown entry.
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown[0].actions,
              (QList<NotificationAction>{{"complete_task", "Выполнить"}, {"postpone_task_tomorrow", "На завтра"}}));
}

TEST_F(NotificationResponseTest, APushReminderReplacesOrCancelsThePendingOne) {
    vel::test::waitFor(notifications->scheduleSilentPushNotification(9, "t", "first", at(7, 12), "A", 1, "en"));
    // Same id 9, new time and text: the later push takes the place of the earlier one rather than
    // adding a second reminder.
    vel::test::waitFor(notifications->scheduleSilentPushNotification(9, "t", "second", at(7, 13), "A", 1, "en"));
    EXPECT_EQ(*pendingOf(9)->body, QStringLiteral("second"));
    // The payload is marked as a term reminder, so its postpone button will be accepted when
    // pressed.
    EXPECT_TRUE(pendingOf(9)->payload->contains(R"("reminder_source":"task_term")"));
    // The same call with 2 in place of 1 removes the pending reminder, and the text and time given
    // with it are not scheduled.
    vel::test::waitFor(notifications->scheduleSilentPushNotification(9, "t", "x", at(7, 14), "A", 2, "en"));
    EXPECT_FALSE(pendingOf(9));
}

// A fake desktop notification server on a private session bus.
class FakeServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QList<QStringList> actions;
public Q_SLOTS:
    // The parameter types and their order must match the Notify method of the freedesktop
    // interface, or QtDBus will not route the call here.
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &,
                const QStringList &a, const QVariantMap &, int) {
        summaries << summary;
        actions << a;
        // A replaced notification keeps its id; a new one gets 500 plus the number of calls so
        // far, so the first is 501. The result is never 0, which the test below reads as "not
        // shown yet".
        return replacesId ? replacesId : 500u + uint(summaries.size());
    }
    void CloseNotification(uint) {}
    // Announces button support, which a client may ask about before it sends actions.
    QStringList GetCapabilities() { return {QStringLiteral("actions")}; }
};

TEST_F(NotificationResponseTest, OverTheSessionBusATapAndEachButtonReachTheService) {
    PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    // The server has a connection of its own, apart from the presenter's, so calls and signals
    // really cross the bus.
    QDBusConnection serverBus = bus.connect();
    FakeServer server;
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    auto presenter = std::make_shared<FreedesktopPresenter>(bus.connect());
    // A separate schedule file keeps this round apart from the fixture's own schedule.
    auto layer = std::make_shared<NotificationSchedule>(presenter, env.root() + QStringLiteral("/bus.json"));
    LocalNotificationsHooks hooks;
    hooks.notificationBloc = [this] { return sink; };
    hooks.resolveBackgroundServices = [this]() -> QCoro::Task<BackgroundServices> {
        co_return BackgroundServices{sync, tile, actions, actions, user, plannerCounts};
    };
    // The reminder below names no language, so its button labels follow this hook and come out in
    // English.
    hooks.platformLanguage = [] { return QStringLiteral("en"); };
    LocalNotificationsServiceImpl service(layer, hooks);
    vel::test::waitFor(service.initializeForBackground());
    TaskNotificationRequest term{5, "Notification", "Buy milk", at(7, 10, 5), "A", true, std::nullopt, true, {}, {}};
    vel::test::waitFor(service.scheduleTaskNotification(term));
    // Five minutes, which brings the clock to 10:05 when the reminder is due.
    time.timers.advance(5 * 60 * 1000);
    // The timer is simulated but the bus is not: the server's reply arrives through the event
    // loop, so the id has to be waited for. The signals sent below need it.
    ASSERT_TRUE(waitUntil([&] { return presenter->serverIdOf(5) != 0; }));
    EXPECT_EQ(server.summaries, QStringList{"Notification"});
    // The protocol sends actions as a flat list of key and label in turn. "default" stands for a
    // click on the notification itself and has an empty label here.
    EXPECT_EQ(server.actions[0],
              (QStringList{"default", "", "complete_task", "Complete", "postpone_task_tomorrow", "Tomorrow"}));

    // Plays the server's part after a click: a signal with the notification's server id and the
    // action key. It is sent asynchronously, so each call is followed by a wait for its effect.
    const auto invoke = [&](const QString &key) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("ActionInvoked"));
        signal << presenter->serverIdOf(5) << key;
        serverBus.send(signal);
    };
    // Refused actions keep the notification shown, so every button can be pressed in turn.
    actions->answer = {false, QStringLiteral("TaskCompletionResult.forbidden")};
    invoke(QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !sink->opened.isEmpty(); }));
    EXPECT_EQ(sink->opened.value(0), (std::pair<T, QString>{T::task, "A"}));
    invoke(QStringLiteral("complete_task"));
    ASSERT_TRUE(waitUntil([&] { return !actions->completed.isEmpty(); }));
    invoke(QStringLiteral("postpone_task_tomorrow"));
    ASSERT_TRUE(waitUntil([&] { return !actions->postponed.isEmpty(); }));
    // Still one entry, so the postpone button did not complete the task as well.
    EXPECT_EQ(actions->completed, QStringList{"A"});
}

// Every log line and debug-console line while it lives.
class LinesSeen final : public LogSink {
public:
    // A Qt message handler is a plain function pointer and its lambda cannot capture, so it finds
    // this object through a static pointer. The pointer is therefore set before the handler is
    // installed, and just one instance may live at a time. Messages are not passed on to the
    // previous handler meanwhile.
    LinesSeen() {
        current() = this;
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            if (current()) current()->add(m);
        });
    }
    ~LinesSeen() override {
        // Puts the old handler back before clearing the pointer, so new messages already go
        // elsewhere when it becomes null.
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    // Logger records and Qt messages end up in the same list, so one count covers both routes.
    void write(const LogRecord &r) override { add(r.message); }
    // Counts lines that contain the text, not occurrences; a line with it twice counts once.
    int count(const QString &part) {
        std::lock_guard lock(_m);
        return int(std::count_if(_lines.cbegin(), _lines.cend(), [&](const QString &l) { return l.contains(part); }));
    }

private:
    static LinesSeen *&current() {
        static LinesSeen *seen = nullptr;
        return seen;
    }
    void add(const QString &line) {
        // Qt may call the message handler from any thread, so the list is guarded here and in
        // count.
        std::lock_guard lock(_m);
        _lines << line;
    }
    std::mutex _m;
    QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

TEST_F(NotificationResponseTest, AFailedFollowUpOfASavedActionIsLoggedWithTheTasksUid) {
    auto seen = std::make_shared<LinesSeen>();
    logger().addSink(seen);
    vel::test::waitFor(schedule->schedule(LocalNotification{7, "x", "x", "{}", at(9, 9), {}}));
    // The default answer is a saved completion, so the follow-ups run and the planner's one
    // throws. The uid is logged without its suffix: "A_5" becomes A. Unlike postponing, completing
    // needs no term source in the payload.
    tap(7, QStringLiteral("complete_task"), QStringLiteral(R"({"uid_task":"A_5"})"));
    logger().removeSink(seen);
    EXPECT_EQ(seen->count("[NOTIFICATION] Reschedule tasks failed uid=A"), 1);
    // This shorter text also matches the line counted above, so a total of one means no other
    // follow-up failed.
    EXPECT_EQ(seen->count("failed uid="), 1) << "the other follow-ups went through";
}

// A hundred scheduling calls (daily notifications, reminders, the planner's passes) in a session
// without a notification server ask for one once and say so once, with no success claimed.
void scheduleAHundredTimes(LocalNotificationsServiceImpl &service, ScheduleTaskNotificationManagerImpl *planner,
                           const QDateTime &at) {
    // Forty daily calls, forty reminders and ten rounds of two planner passes make the hundred;
    // without a planner it is eighty. The ids go round 1001, 1002 and 1003. A daily call reports
    // the missing server by returning false.
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(vel::test::waitFor(
                service.scheduleDaily(1001 + i % 3, "t", "b", DailyNotificationType::morning, at.addSecs(60 * i))));
    for (int i = 0; i < 40; ++i) {
        TaskNotificationRequest r{5 + i, "t", "b", at.addSecs(60 * i), "A", true};
        // Unlike a daily call, a reminder reports the missing server with its own exception type.
        EXPECT_THROW(vel::test::waitFor(service.scheduleTaskNotification(r)), NotificationsUnavailable);
    }
    // A null planner skips the loop. The passes must finish without throwing although nothing can
    // be shown.
    for (int i = 0; i < 10 && planner; ++i) {
        vel::test::waitFor(planner->scheduleDailyNotifications());
        vel::test::waitFor(planner->scheduleTaskNotifications());
    }
}

TEST_F(NotificationResponseTest, NotificationsInitOnceWithoutABusAndSaysItOnce) {
    auto seen = std::make_shared<LinesSeen>();
    logger().addSink(seen);
    // Gives the planner a task with a term ahead, so its passes have a reminder to try.
    queries->terms = {taskTerm("T1", at(8, 10))};
    {
        // No session bus at all.
        auto presenter = std::make_shared<FreedesktopPresenter>(
                QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velora-bus"), "no-bus"));
        auto layer = std::make_shared<NotificationSchedule>(presenter, env.root() + QStringLiteral("/nobus.json"));
        auto service = std::make_shared<LocalNotificationsServiceImpl>(layer);
        ScheduleTaskNotificationManagerImpl plans(queries, {}, user, settings, service,
                                                  [this] { return std::static_pointer_cast<SyncService>(sync); });
        // Noon on the 7th is still ahead on the test clock, so the calls are refused for want of a
        // server and not for a past time.
        scheduleAHundredTimes(*service, &plans, at(7, 12));
        EXPECT_EQ(seen->count("Failed to initialize local notifications"), 1);
        EXPECT_EQ(seen->count("Error scheduling daily notification"), 0);
        // The Russian fragments belong to the lines for "successfully scheduled", "successfully
        // created" and a rejected reminder.
        EXPECT_EQ(seen->count("успешно запланировано"), 0) << "nothing was scheduled";
        EXPECT_EQ(seen->count("успешно создано"), 0);
        EXPECT_EQ(seen->count("отклонила напоминание"), 0) << "no line per reminder either";
    }
    // The block above has ended, so the presenter using this connection is gone before its name is
    // dropped.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    logger().removeSink(seen);
}

TEST_F(NotificationResponseTest, NotificationsInitOnceAgainWhenTheServerAppears) {
    PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    auto seen = std::make_shared<LinesSeen>();
    logger().addSink(seen);
    // A session bus without a notification server, which appears later.
    auto presenter = std::make_shared<FreedesktopPresenter>(bus.connect());
    auto layer = std::make_shared<NotificationSchedule>(presenter, env.root() + QStringLiteral("/late.json"));
    LocalNotificationsHooks hooks;
    // Declared before the service, so it outlives the hook that holds a reference to it.
    int appeared = 0;
    hooks.serverAppeared = [&] { ++appeared; };
    LocalNotificationsServiceImpl service(layer, hooks);
    scheduleAHundredTimes(service, nullptr, at(7, 12));
    EXPECT_EQ(seen->count("Failed to initialize local notifications"), 1);
    EXPECT_EQ(seen->count("Error scheduling daily notification"), 0);
    EXPECT_EQ(seen->count("Local notifications initialized successfully"), 0);

    QDBusConnection serverBus = bus.connect();
    FakeServer server;
    // The object goes up before the name: the name's arrival is what a client can notice, and the
    // object must be able to answer by then.
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // The wait runs the event loop, through which the news of the server's arrival reaches the
    // service.
    ASSERT_TRUE(waitUntil([&] { return appeared == 1; }));
    EXPECT_EQ(seen->count("Local notifications initialized successfully"), 1);
    // The same service and the same kind of call that was refused before now succeed, with no new
    // set-up by the caller.
    EXPECT_TRUE(vel::test::waitFor(service.scheduleDaily(1001, "t", "b", DailyNotificationType::morning, at(7, 12))));
    // Still the one line from before the server came; recovery adds no second failure.
    EXPECT_EQ(seen->count("Failed to initialize local notifications"), 1);
    logger().removeSink(seen);
}

} // namespace

#include "local_notifications_service_test.moc"
