// The notification layer: the desktop's notification server over D-Bus (a private session bus
// started here, with a fake server on it) and the persistent schedule in front of it.

#include "platform/notifications/freedesktop_presenter.h"
#include "platform/notifications/notification_schedule.h"
#include "platform/sleep_watch/sleep_watch.h"
#include "support/fake_clock.h"
#include "support/private_bus.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace {

// A notification server that records what it is asked and answers with its own ids.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;
    QList<uint> closed;
    // Starts away from the application ids used in the tests (7 and 8), so mixing up the two kinds
    // of id is noticed.
    uint nextId = 41;

public Q_SLOTS:
    // A non-zero replacesId keeps its id and zero takes a fresh one: the first show gets 41, its
    // replacement gets 41 again, and the next new notification gets 42.
    uint Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout) {
        calls << Call{app, replacesId, icon, summary, body, actions, hints, timeout};
        return replacesId ? replacesId : nextId++;
    }
    // Only records the request. No NotificationClosed signal follows, so a test that needs one
    // sends it through emitSignal().
    void CloseNotification(uint id) { closed << id; }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// A private session bus for one test, ended with it.
class LocalBus {
public:
    // Each early return leaves the address empty, which makes ok() false and lets the tests skip
    // instead of fail.
    LocalBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
        // With --nofork the daemon stays the direct child of QProcess, so the destructor can end
        // it. The bus address is printed on standard output, descriptor 1.
        _daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!_daemon.waitForStarted(10000)) return;
        while (!_address.contains('\n') && _daemon.waitForReadyRead(10000)) _address += _daemon.readAllStandardOutput();
        // The address may arrive in pieces, so the loop reads up to the newline, which must then
        // go because it is no part of the address.
        _address = _address.trimmed();
    }
    // Qt keeps named connections in a process-wide table, so they are dropped here by name before
    // their bus goes away. The daemon gets 5 s to end by itself and is then killed.
    ~LocalBus() {
        for (const QString &n : _names) QDBusConnection::disconnectFromBus(n);
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000)) _daemon.kill();
        _daemon.waitForFinished(5000);
    }
    bool ok() const { return !_address.isEmpty(); }
    // The name must be new within the process: for a name already in use Qt returns the existing
    // connection, even if that one belongs to another bus.
    QDBusConnection connect(const QString &name) {
        _names << name;
        return QDBusConnection::connectToBus(QString::fromUtf8(_address), name);
    }

private:
    QProcess _daemon;
    QByteArray _address;
    QStringList _names;
};

// The bus is declared first and so destroyed last, after the presenter and the server connection
// that use it.
class NotificationsDbusTest : public ::testing::Test {
protected:
    // The fake server owns its name and object before the presenter exists. Each side has its own
    // connection, so calls and signals really cross the bus. A skip here also keeps the test body
    // from running.
    void SetUp() override {
        if (!bus.ok()) GTEST_SKIP() << "dbus-daemon cannot start a private session bus";
        serverBus = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("fake-server")));
        ASSERT_TRUE(serverBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(serverBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                              QDBusConnection::ExportAllSlots));
        presenter = std::make_shared<FreedesktopPresenter>(bus.connect(QStringLiteral("client")));
    }
    // Delivery is asynchronous, so callers wait for the effect. The argument types set the D-Bus
    // signature, which is why ids are passed as 41u and not 41.
    void emitSignal(const char *name, const QVariantList &args) {
        auto signal =
                QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                           QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name));
        signal.setArguments(args);
        serverBus->send(signal);
    }
    LocalBus bus;
    FakeNotificationServer server;
    std::unique_ptr<QDBusConnection> serverBus;
    std::shared_ptr<FreedesktopPresenter> presenter;
};

// The null default moment suits direct show() calls; the schedule tests pass a real one. Payload
// and actions are the same each time, so tests can compare them after a trip through the bus or
// the file.
LocalNotification reminder(int id, const QString &title, QDateTime moment = {}) {
    return LocalNotification{id,
                             title,
                             QStringLiteral("Buy milk"),
                             QStringLiteral(R"({"uid_task":"t1"})"),
                             moment,
                             {{QStringLiteral("complete_task"), QStringLiteral("Complete")},
                              {QStringLiteral("postpone_task_tomorrow"), QStringLiteral("Tomorrow")}}};
}

// Follows the two id spaces: the application's 7 is mapped to the server's 41, and replacing and
// closing must use the latter.
TEST_F(NotificationsDbusTest, NotifyArgumentsReplacementByIdAndClose) {
    ASSERT_TRUE(vel::test::waitFor(presenter->initialize()));
    vel::test::waitFor(presenter->show(reminder(7, QStringLiteral("Notification"))));
    ASSERT_EQ(server.calls.size(), 1);
    const auto &first = server.calls[0];
    EXPECT_EQ(first.app, QStringLiteral("Velora"));
    EXPECT_EQ(first.replacesId, 0u);
    // The program's icon by its theme name, the one its desktop entry and its install give.
    EXPECT_EQ(first.icon, QStringLiteral("velora"));
    EXPECT_EQ(first.summary, QStringLiteral("Notification"));
    EXPECT_EQ(first.body, QStringLiteral("Buy milk"));
    // D-Bus takes actions as a flat list of key and label pairs. The "default" key stands for a
    // tap on the notification itself, so its label is empty.
    EXPECT_EQ(first.actions,
              (QStringList{"default", "", "complete_task", "Complete", "postpone_task_tomorrow", "Tomorrow"}));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("velora"));
    // In the notification protocol -1 leaves the display time to the server.
    EXPECT_EQ(first.timeout, -1);
    EXPECT_EQ(presenter->serverIdOf(7), 41u);

    // The same application id replaces what is shown; another id gets its own.
    vel::test::waitFor(presenter->show(reminder(7, QStringLiteral("Напоминание"))));
    vel::test::waitFor(presenter->show(reminder(8, QStringLiteral("Other"))));
    ASSERT_EQ(server.calls.size(), 3);
    EXPECT_EQ(server.calls[1].replacesId, 41u);
    EXPECT_EQ(server.calls[2].replacesId, 0u);

    vel::test::waitFor(presenter->close(7));
    // The server is given its own id, 41, not the application's 7.
    EXPECT_EQ(server.closed, (QList<uint>{41u}));
    vel::test::waitFor(presenter->close(7)); // nothing shown under 7 any more
    // close() forgets the mapping by itself, without a signal from the server, so the second call
    // finds nothing to send.
    EXPECT_EQ(server.closed.size(), 1);
}

TEST_F(NotificationsDbusTest, ATapAndEachActionReachTheResponseHandler) {
    ASSERT_TRUE(vel::test::waitFor(presenter->initialize()));
    QList<NotificationResponse> responses;
    presenter->onResponse = [&](const NotificationResponse &r) { responses << r; };
    vel::test::waitFor(presenter->show(reminder(7, QStringLiteral("Notification"))));
    const QString payload = QStringLiteral(R"({"uid_task":"t1"})");
    emitSignal("ActionInvoked", {41u, QStringLiteral("default")});
    emitSignal("ActionInvoked", {41u, QStringLiteral("complete_task")});
    emitSignal("ActionInvoked", {41u, QStringLiteral("postpone_task_tomorrow")});
    emitSignal("ActionInvoked", {99u, QStringLiteral("default")}); // another application's notification
    ASSERT_TRUE(waitUntil([&] { return responses.size() >= 3; }));
    // A tap arrives as the key "default" and is handed on as an empty action. The signal carries
    // only the id and the key, so the payload has to come from what the presenter kept when it
    // showed the notification.
    EXPECT_EQ(responses,
              (QList<NotificationResponse>{
                      {7, "", payload}, {7, "complete_task", payload}, {7, "postpone_task_tomorrow", payload}}));
    // Once the server closed it, a late signal for its old id is ignored and the next show is new.
    emitSignal("NotificationClosed", {41u, 2u});
    emitSignal("ActionInvoked", {41u, QStringLiteral("default")});
    // The late action was sent after the close on the same connection, so it also arrives after
    // it. The final count of 3 shows that neither it nor the foreign id 99 got through.
    ASSERT_TRUE(waitUntil([&] { return presenter->serverIdOf(7) == 0; }));
    vel::test::waitFor(presenter->show(reminder(7, QStringLiteral("Again"))));
    EXPECT_EQ(server.calls.back().replacesId, 0u);
    EXPECT_EQ(responses.size(), 3);
}

// The bus itself works here but nobody owns the notification service, so initialize() has to
// resolve to false.
TEST(NotificationsNoServer, AMissingServerIsReportedNotThrown) {
    LocalBus bus;
    if (!bus.ok()) GTEST_SKIP() << "dbus-daemon cannot start a private session bus";
    FreedesktopPresenter presenter(bus.connect(QStringLiteral("lonely")));
    EXPECT_FALSE(vel::test::waitFor(presenter.initialize()));
}

// The schedule in front of a recording presenter, on the fake clock and timers.
class RecordingPresenter final : public NotificationPresenter {
public:
    // None of these coroutines suspends, so the tests can look at the lists straight after moving
    // the timers, with no wait between.
    QCoro::Task<bool> initialize() override { co_return available; }
    QCoro::Task<> show(LocalNotification n) override {
        shown << n;
        co_return;
    }
    QCoro::Task<> close(int id) override {
        closed << id;
        co_return;
    }
    bool available = true;
    QList<LocalNotification> shown;
    QList<int> closed;
};

// Calling open() twice in one test imitates a restart: the second schedule reads what the first
// one saved, and both report to the same presenter.
class NotificationScheduleTest : public ::testing::Test {
protected:
    TempEnv env;
    ScopedFakeTime time;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    // Counted from the fake clock at the moment of the call, so after an advance the same argument
    // means a later time. Negative minutes lie in the past.
    QDateTime at(qint64 minutesFromNow) const { return time.clock.now().addSecs(minutesFromNow * 60); }
    std::unique_ptr<NotificationSchedule> open() {
        auto s = std::make_unique<NotificationSchedule>(presenter);
        vel::test::waitFor(s->initialize());
        return s;
    }
};

TEST_F(NotificationScheduleTest, OneEntryPerIdPastMomentsRefusedAndDueOnesShownOnce) {
    // Not initialized on purpose: schedule() must refuse entries until the stored ones are loaded.
    NotificationSchedule early(presenter);
    EXPECT_THROW(vel::test::waitFor(early.schedule(reminder(1, "x", at(5)))), NotificationError);

    auto s = open();
    EXPECT_THROW(vel::test::waitFor(s->schedule(reminder(1, "past", at(-1)))), NotificationError);
    // A moment equal to now is already too late; it must be strictly in the future.
    EXPECT_THROW(vel::test::waitFor(s->schedule(reminder(1, "now", at(0)))), NotificationError);
    vel::test::waitFor(s->schedule(reminder(1, "first", at(10))));
    vel::test::waitFor(s->schedule(reminder(1, "replaced", at(20))));
    vel::test::waitFor(s->schedule(reminder(2, "other", at(15))));
    ASSERT_EQ(s->pending().size(), 2);
    // The list is not sorted by moment: id 1, due at minute 20, comes before id 2, due at minute
    // 15.
    EXPECT_EQ(*s->pending()[0].title, QStringLiteral("replaced"));

    // Minute 15 also passes the first moment of id 1, minute 10. A single notification shows that
    // the replacement took the old moment away.
    time.timers.advance(15 * 60 * 1000);
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown[0].title, QStringLiteral("other"));
    time.timers.advance(5 * 60 * 1000);
    ASSERT_EQ(presenter->shown.size(), 2);
    EXPECT_EQ(presenter->shown[1].title, QStringLiteral("replaced"));
    EXPECT_TRUE(s->pending().isEmpty());

    vel::test::waitFor(s->schedule(reminder(3, "c", at(30))));
    vel::test::waitFor(s->cancel(3));
    vel::test::waitFor(s->schedule(reminder(4, "d", at(30))));
    vel::test::waitFor(s->cancelAll());
    // Runs well past minute 30, when both cancelled entries would have been due.
    time.timers.advance(60 * 60 * 1000);
    EXPECT_EQ(presenter->shown.size(), 2);
    // Cancelling also closes at the presenter, even for an entry never shown. Ids 1 and 2 are
    // absent because they had left the schedule before cancelAll().
    EXPECT_EQ(presenter->closed, (QList<int>{3, 4}));
}

// Forty days are 3456000000 ms, more than a 32-bit int holds, so one timer cannot cover the wait.
// The loop counts on kMaxWaitMs being one hour: after 959 steps nothing is due, and step 960
// reaches the moment.
TEST_F(NotificationScheduleTest, AMomentWeeksAheadIsReachedInStepsAndAClockJumpIsCaught) {
    auto s = open();
    vel::test::waitFor(s->schedule(reminder(1, "in 40 days", at(40 * 24 * 60))));
    for (int hour = 0; hour < 40 * 24 - 1; ++hour) time.timers.advance(NotificationSchedule::kMaxWaitMs);
    EXPECT_TRUE(presenter->shown.isEmpty());
    time.timers.advance(NotificationSchedule::kMaxWaitMs);
    EXPECT_EQ(presenter->shown.size(), 1);

    // The wall clock jumps forward (a wake from sleep) without the timer firing: recheck shows it.
    vel::test::waitFor(s->schedule(reminder(2, "soon", at(30))));
    // Moves only the wall clock; the timers do not advance with it.
    time.clock.set(at(31));
    s->recheck();
    EXPECT_EQ(presenter->shown.size(), 2);
}

// The restart comes at minute 30 + 720 + 1 = 751. Id 3 is then 721 minutes late, over the
// twelve-hour limit, and is dropped; id 2 is 691 minutes late and is shown; id 1 is still 689
// minutes away and stays pending.
TEST_F(NotificationScheduleTest, TheScheduleSurvivesARestartAndMissedMomentsAreShownOrDropped) {
    {
        auto s = open();
        vel::test::waitFor(s->schedule(reminder(1, "later", at(24 * 60))));
        vel::test::waitFor(s->schedule(reminder(2, "missed a little", at(60))));
        vel::test::waitFor(s->schedule(reminder(3, "missed long ago", at(30))));
        // Waits until the entries are on disk, since the next schedule knows only what the file
        // holds.
        vel::test::waitFor(s->flush());
    }
    const QString file = NotificationSchedule::defaultPath();
    EXPECT_EQ((QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)).toInt(), 0);
    // The program does not run for the next twelve and a half hours.
    time.clock.set(at(30 + 12 * 60 + 1));
    auto again = open();
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown[0].title, QStringLiteral("missed a little"));
    EXPECT_EQ(presenter->shown[0].actions, reminder(2, "").actions);
    ASSERT_EQ(again->pending().size(), 1);
    EXPECT_EQ(again->pending()[0].id, 1);
    EXPECT_EQ(*again->pending()[0].payload, QStringLiteral(R"({"uid_task":"t1"})"));

    // An unreadable file starts empty.
    vel::test::waitFor(again->flush());
    // The old schedule goes first, so it cannot write its entries over the broken text.
    again.reset();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    EXPECT_TRUE(open()->pending().isEmpty());
}

// The sleep lasts 780 minutes. Id 1, due at 750, is 30 minutes late and shown; id 2, due at 20, is
// 760 minutes late and dropped; id 3, due at 840, has 60 minutes left.
TEST_F(NotificationScheduleTest, AWakeFromSleepShowsWhatFellDueAndDropsWhatIsLongPast) {
    vel::test::PrivateBus system;
    if (!system.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection logind = system.connect();
    // Taking the service name on the private bus makes this connection stand in for logind, so the
    // wake signal comes from the sender the watch expects.
    ASSERT_TRUE(logind.registerService(QString::fromLatin1(SleepWatch::kService)));
    auto s = open();
    s->watchWakeAndClock(system.connect());
    vel::test::waitFor(s->schedule(reminder(1, "during the nap", at(12 * 60 + 30))));
    vel::test::waitFor(s->schedule(reminder(2, "long before the wake", at(20))));
    vel::test::waitFor(s->schedule(reminder(3, "after the wake", at(14 * 60))));
    // The computer sleeps for thirteen hours; the timer, on the monotonic clock, never fired.
    time.clock.advanceMs(13LL * 60 * 60 * 1000);
    const auto resume = [&] {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(SleepWatch::kPath),
                                                         QString::fromLatin1(SleepWatch::kInterface),
                                                         QStringLiteral("PrepareForSleep"));
        // logind sends true before a sleep and false after the wake.
        signal << false;
        ASSERT_TRUE(logind.send(signal));
    };
    resume();
    // Half an hour late: shown at the wake; more than twelve hours late: dropped unseen.
    ASSERT_TRUE(waitUntil([&] { return presenter->shown.size() == 1; }));
    EXPECT_EQ(presenter->shown[0].title, QStringLiteral("during the nap"));
    ASSERT_EQ(s->pending().size(), 1);
    EXPECT_EQ(s->pending()[0].id, 3);
    // The timer is armed again for what is left.
    time.timers.advance(60 * 60 * 1000);
    EXPECT_EQ(presenter->shown.size(), 2);
}

} // namespace

#include "notifications_test.moc"
