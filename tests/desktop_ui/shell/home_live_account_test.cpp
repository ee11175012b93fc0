// While the home shell is shown the account is live: the reminder planner runs, presence is
// connected (again after every finished sync and on resume), and the change-signal listener runs
// the first sync. All of it ends with the shell.

#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/navigator.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// Opens a real HomeRootScreen in a test window and checks, through counters and recorded sync
// requests, what it starts, repeats and ends. The fixture fills an AppScope with fakes, open()
// builds the shell from it, and resetting the window ends the shell. One test sets
// scope.syncSignals and expects that listener to make the first sync; the other leaves it unset
// and expects the shell to sync by itself. The event loop has to be pumped or waited on before
// results are read.
class CountingPresence final : public InspectorSocketService {
public:
    int connects = 0, disconnects = 0;
    QCoro::Task<> connect() override {
        ++connects;
        co_return;
    }
    QCoro::Task<> disconnect() override {
        ++disconnects;
        co_return;
    }
    void showBoard(const QString &) override {}
    void showCard(const QString &, const QString &) override {}
    void clearLocation() override {}
    InspectorPresenceSnapshot presence() const override { return {}; }
    state::Subscription listenPresence(std::function<void(const InspectorPresenceSnapshot &)>) override { return {}; }
};

class HomeLiveAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the listener gets this storage, through its deps; the shell is given scope alone.
        storage.session = QStringLiteral("0b8c7d1e-1111-4a2b-9c3d-000000000001");
        storage.login = QStringLiteral("owner@example.com");
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        scope.sync = &sync;
        scope.presence = &presence;
        scope.startReminders = [this] { ++remindersStarted; };
        scope.stopReminders = [this] { ++remindersStopped; };
        AppScope::setCurrent(&scope);
    }
    void TearDown() override {
        // The shell goes first because it was built on scope; the last pump lets leftover turns
        // run while the fakes still exist.
        window.reset();
        AppScope::setCurrent(nullptr);
        test::pump(5);
    }
    void open(bool firstFullSync) {
        window = std::make_unique<test::KitWindow>();
        // firstFullSync is captured by value, so the builder does not depend on open()'s frame
        // whenever the navigator calls it.
        window->navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [=, this](QWidget *parent) {
            home = new HomeRootScreen(scope, firstFullSync, parent);
            return home;
        }));
        test::pump(10);
        ASSERT_NE(home, nullptr);
    }

    // Members are destroyed in reverse order, so the fakes and scope, declared before window,
    // outlive it.
    test::FakeSyncService sync;
    test::FakeUserStorage storage;
    CountingPresence presence;
    int remindersStarted = 0, remindersStopped = 0;
    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    AppScope scope;
    std::unique_ptr<test::KitWindow> window;
    // Not owned here: it dies with the window, so nothing may use it after window.reset().
    HomeRootScreen *home = nullptr;
};

TEST_F(HomeLiveAccountTest, TheListenerRunsTheFirstSyncAndEverythingEndsWithTheShell) {
    // No push address: the listener never connects but still runs the syncs.
    DesktopSyncSignalDeps d;
    d.userStorage = &storage;
    d.syncService = &sync;
    DesktopSyncSignalService listener(d);
    scope.syncSignals = &listener;
    open(true);
    ASSERT_TRUE(test::waitUntil([&] { return !sync.requests.empty(); }));
    EXPECT_TRUE(listener.isRunning());
    EXPECT_TRUE(sync.requests.front().isFullSync) << "a first download's home begins with a full sync";
    EXPECT_EQ(sync.requests.size(), 1u) << "the shell leaves the first sync to the listener";
    EXPECT_EQ(remindersStarted, 1);
    EXPECT_EQ(presence.connects, 1);

    // Every finished sync and every resume connect presence again; resume never syncs in full.
    sync.publish(SyncFinishedEvent{});
    test::pump(5);
    EXPECT_EQ(presence.connects, 2);
    sync.publish(DataChangedEvent{});
    test::pump(5);
    EXPECT_EQ(presence.connects, 2) << "other events leave presence alone";
    home->onResumed();
    test::pump(5);
    EXPECT_EQ(presence.connects, 3);
    // Skips the opening full sync; begin() + 1 is valid because the wait above proved there is at
    // least one request.
    for (const SyncRequest &r : std::vector(sync.requests.begin() + 1, sync.requests.end())) EXPECT_FALSE(r.isFullSync);

    // The shell ends before the local listener that scope.syncSignals points to.
    window.reset();
    test::pump(5);
    EXPECT_EQ(remindersStopped, 1);
    EXPECT_EQ(presence.disconnects, 1);
    // The fake is still alive here, so a subscription left behind by the shell would raise
    // connects from 3 to 4.
    sync.publish(SyncFinishedEvent{});
    test::pump(5);
    EXPECT_EQ(presence.connects, 3) << "a sync after the shell went connects nothing";
    listener.stop();
}

TEST_F(HomeLiveAccountTest, WithoutAListenerTheShellSyncsAndResumeSyncsPlainly) {
    open(false);
    ASSERT_TRUE(test::waitUntil([&] { return !sync.requests.empty(); }));
    EXPECT_FALSE(sync.requests.front().isFullSync);
    home->onResumed();
    // One request from opening plus one from resume makes 2.
    ASSERT_TRUE(test::waitUntil([&] { return sync.requests.size() == 2; }));
    EXPECT_FALSE(sync.requests.back().isFullSync);
    EXPECT_FALSE(sync.requests.back().isInit);
    // One connect on opening and one on resume; this test publishes no finished sync that would
    // add a third.
    EXPECT_EQ(presence.connects, 2);
}

} // namespace
