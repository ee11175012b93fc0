// A user's story with two devices on the loopback sync server and push hub: what one device
// changes reaches the other through the hub's change signal, without anybody asking for a sync.

#include "data/sync/sync_service_fixture.h"

#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"
#include "support/fake_hub.h"

namespace vel::test {
namespace {

// A second computer signed in to the same account: its own files, identity and sync service.
struct OtherDevice {
    OtherDevice(TempEnv &env, FakeSyncServer &server, const std::string &login, const std::string &password) {
        QDir().mkpath(env.path(QStringLiteral("other/files")));
        identity.login = QString::fromStdString(login);
        identity.password = QString::fromStdString(password);
        identity.session = QString::fromStdString(server.openSession(login));
        identity.uid = QString::fromStdString(server.userUid(login));
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("other/legacy")));
        test::waitFor(db.initDatabase(env.path(QStringLiteral("other/db"))));
        TaskSyncSession::bindSync(db.database(), identity.login.value());
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("other/prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        users = std::make_unique<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
        builder = std::make_unique<RequestBuilder>(db);
        applier = std::make_unique<SyncDatabaseHelper>(db);
        AuthServiceImpl::Dependencies a;
        a.userStorage = &identity;
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        SyncHelperDeps h;
        h.userStorage = &identity;
        h.settings = settings.get();
        h.database = &db;
        h.userService = users.get();
        h.auth = auth.get();
        h.applier = applier.get();
        h.builder = builder.get();
        h.filesFolder = env.path(QStringLiteral("other/files"));
        helper = std::make_unique<SyncHelper>(h);
        SyncServiceDeps d;
        d.userStorage = &identity;
        d.auth = auth.get();
        d.settings = settings.get();
        d.helper = helper.get();
        d.applier = applier.get();
        d.userService = users.get();
        d.database = &db;
        d.filesFolder = h.filesFolder;
        // No hasConnection: the service's own checker probes the sync server's origin.
        d.reloadPreferences = []() -> QCoro::Task<> { co_return; };
        d.publishReport = [](std::shared_ptr<DiagnosticReport>) -> QCoro::Task<> { co_return; };
        service = std::make_unique<SyncServiceImpl>(std::move(d));
        service->init();
    }
    ~OtherDevice() {
        service.reset();
        helper.reset();
        users.reset();
        pump(5);
    }

    FakeUserStorage identity;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<UserServiceImpl> users;
    std::unique_ptr<RequestBuilder> builder;
    std::unique_ptr<SyncDatabaseHelper> applier;
    std::unique_ptr<AuthServiceImpl> auth;
    std::unique_ptr<SyncHelper> helper;
    std::unique_ptr<SyncServiceImpl> service;
};

TEST_F(SyncStoryTest, GivenTwoDevicesWhenOneRenamesATaskThenTheOtherGetsItThroughTheHubSignal) {
    // Given a task on the server that both devices have synchronised.
    const QString uid = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000001");
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", "Water the plants"}, {"Status", "0"}}));
    OtherDevice laptop(env, server, kLogin, kPassword);
    ASSERT_EQ(runSync(), std::nullopt);
    test::waitFor(laptop.service->sync(SyncRequest{}), 20000);
    ASSERT_EQ(taskValue(uid, "name").textOr(), QStringLiteral("Water the plants"));

    // This computer listens on the push hub for its session.
    FakeHub hub;
    DesktopSyncSignalDeps d;
    d.pushOrigin = hub.origin();
    d.userStorage = &identity;
    d.syncService = service.get();
    DesktopSyncSignalService listener(d);
    listener.start();
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1 && !service->isSyncing(); }, 20000));
    server.clearRequests();

    // When the laptop renames the task and synchronises.
    laptop.db.database().execute(
            QStringLiteral(
                    "UPDATE Tasks SET name = ?, nameUsn = nameUsn + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
            {QStringLiteral("Water the plants twice"), uid});
    test::waitFor(laptop.service->sync(SyncRequest{}), 20000);
    ASSERT_EQ(server.record(kLogin, "tasks", uid.toStdString())->value("Name", std::string()),
              "Water the plants twice");
    // The push server tells the account's other session that there is news.
    ASSERT_EQ(hub.invoke(QStringLiteral("ReceiveMessage"),
                         FakeHub::Json::array({"SendGetChanges_" + laptop.identity.session->toLower().toStdString()}),
                         sessionId.toLower()),
              1);

    // Then this computer shows the new name without anybody asking for a sync.
    ASSERT_TRUE(waitUntil([&] { return taskValue(uid, "name").textOr() == QStringLiteral("Water the plants twice"); },
                          20000));
    EXPECT_FALSE(server.requestsFor("ProcessAll").empty());
    // The signalled run goes on past the rename (photos, files): it ends before the devices go.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    listener.stop();
}

} // namespace
} // namespace vel::test
