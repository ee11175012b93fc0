// The real program against the loopback server of scripts/fake-server (sync actions, change-signal
// hub and presence socket on one port): a signed-in user's program listens on the hub, and when
// another device changes something, the program starts a sync within a second.

#include "support/fake_server_front.h"
#include "support/fake_sync_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using vel::test::FakeServerFront;
using vel::test::FakeSyncServer;

void writeFile(const QString &path, const QByteArray &text, bool ownerOnly = false) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
    f.close();
    if (ownerOnly) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The sync requests of the session so far.
std::size_t syncRequests(const FakeSyncServer &server) {
    std::size_t n = 0;
    for (const auto &a : server.requestOrder())
        n += a == "ProcessAll" || a == "getsessionchanges" || a == "PutAll" ? 1 : 0;
    return n;
}

TEST(VeloraAppSignals, AChangeMadeElsewhereStartsASyncWithinASecond) {
    const std::string login = "signals@example.com", password = "signals-password";
    FakeSyncServer server(0);
    FakeServerFront front(server);
    const std::string session = server.addAccount(login, password, "Signals");
    const std::string uid = server.userUid(login);

    // A user signed in earlier: the identity on disk, the session open on the server.
    vel::test::TempEnv env;
    const QString dir = env.configHome() + "/velora";
    QDir().mkpath(dir + "/private");
    writeFile(dir + "/preferences.json",
              QByteArray(R"({"userLogin.key":")") + login.c_str() + R"(","userUid.key":")" + uid.c_str() + R"("})");
    writeFile(dir + "/private/secrets.json",
              QByteArray(R"({"sessionId.key":")") + session.c_str() + R"(","userPassword.key":")" + password.c_str() +
                      R"("})",
              true);

    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_DATA_HOME", env.dataHome());
    e.insert("XDG_CONFIG_HOME", env.configHome());
    e.insert("XDG_CACHE_HOME", env.cacheHome());
    e.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-bus"); // the owner-only file is used
    e.insert("VELORA_SYNC_URL", front.syncUrl());
    e.insert("VELORA_SYNC_HOST", "127.0.0.1");
    e.insert("VELORA_PUSH_ORIGIN", front.pushOrigin());
    e.insert("VELORA_PRESENCE_URL", front.presenceUrl());
    e.insert("VELORA_WEB_API_ORIGIN", front.origin());
    QProcess app;
    app.setProcessEnvironment(e);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VELORA_APP_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    QObject::connect(&app, &QProcess::readyRead, [&] { out += app.readAll(); });
    const auto stopApp = [&] {
        if (app.state() == QProcess::NotRunning) return;
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(10000)) app.kill();
    };

    // The program connects to the hub for its session and settles after its first syncs.
    const bool connected = vel::test::waitUntil([&] { return front.hub().connectedCount() == 1; }, 90000);
    if (!connected) stopApp();
    ASSERT_TRUE(connected) << out.constData();
    std::size_t seen = syncRequests(server);
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(vel::test::waitUntil(
            [&] {
                if (syncRequests(server) != seen) {
                    seen = syncRequests(server);
                    quiet.restart();
                }
                return quiet.elapsed() > 2000;
            },
            60000));

    // Another device adds a task.
    const std::size_t before = syncRequests(server);
    QElapsedTimer sinceChange;
    sinceChange.start();
    server.edit(login, "tasks",
                FakeSyncServer::Json{{"UID", "0B8C7D1E-5151-4A2B-9C3D-000000000001"}, {"Name", "From the phone"}});
    const bool synced = vel::test::waitUntil([&] { return syncRequests(server) > before; }, 10000);
    const qint64 elapsed = sinceChange.elapsed();
    EXPECT_EQ(front.signalsSent(), 1);
    EXPECT_TRUE(synced) << out.constData();
    EXPECT_LT(elapsed, 1000) << "the sync started " << elapsed << " ms after the change";
    std::printf("[ FIGURE ] a change elsewhere to the program's sync: %lld ms\n", (long long)elapsed);
    // And the change arrives: the session's changes are read and cleared.
    EXPECT_TRUE(vel::test::waitUntil(
            [&] {
                const auto order = server.requestOrder();
                return std::find(order.begin(), order.end(), "clearsessionchanges") != order.end();
            },
            20000));
    stopApp();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << out.constData();
}

} // namespace
