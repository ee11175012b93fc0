// The keychain path against a real secret service: a private D-Bus session (dbus-run-session)
// with its own unlocked keyring daemon and a private home, never the user's own.

#include "settings_fixture.h"

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace vel;
using namespace vel::test;

namespace {

constexpr const char *kInsideSession = "VELORA_TEST_PRIVATE_KEYRING";

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// What the keyring itself holds for a key (through its own command-line client), or none.
std::optional<QString> keyringValue(const QString &key, const QString &service) {
    QProcess p;
    p.start(tool("secret-tool"), {"lookup", "user", key, "server", service});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// These tests are about what the keychain keeps, not about how long it takes: a loaded machine's
// keyring may take longer than a start waits for it.
SecretStoreOptions patient() {
    SecretStoreOptions o;
    o.answerWithinMs = 60000;
    return o;
}

class KeychainSessionTest : public SettingsFixture {
protected:
    void TearDown() override {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) daemon.kill();
            daemon.waitForFinished(5000);
        }
        SettingsFixture::TearDown();
    }
    // Starts an unlocked keyring daemon on this process's (private) session bus; false when it
    // cannot start.
    bool startKeyring(QString &why) {
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        // Its control socket goes into a private runtime folder of the temporary home.
        const QString runtime = env.path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        daemon.setProcessEnvironment(environment);
        daemon.start(tool("gnome-keyring-daemon"), {"--unlock", "--components=secrets", "--foreground"});
        if (!daemon.waitForStarted(10000)) {
            why = daemon.errorString();
            return false;
        }
        daemon.write("test-only-password");
        daemon.waitForBytesWritten(10000); // the waits below run no event loop for it
        daemon.closeWriteChannel();
        // Wait for its name without activating it (activation would start a second, locked one).
        QProcess wait;
        wait.setProcessChannelMode(QProcess::MergedChannels);
        wait.start(tool("gdbus"), {"wait", "--session", "--timeout", "20", "org.freedesktop.secrets"});
        if (!wait.waitForFinished(30000) || wait.exitCode() != 0) {
            why = QStringLiteral("the keyring daemon did not appear on the bus (daemon %1, exit %2, wait %3): %4 %5")
                          .arg(daemon.state() == QProcess::Running ? "running" : "ended")
                          .arg(daemon.exitCode())
                          .arg(wait.exitCode())
                          .arg(QString::fromUtf8(daemon.readAll()), QString::fromUtf8(wait.readAll()));
            return false;
        }
        return true;
    }
    // Outside the private session, runs the calling test again inside one (with a private
    // home) and answers false; inside it, answers true.
    bool insidePrivateSession() {
        for (const char *t : {"dbus-run-session", "gnome-keyring-daemon", "gdbus", "secret-tool"})
            if (tool(t).isEmpty()) {
                skipped = QStringLiteral("%1 is not installed (scripts/bootstrap installs it)").arg(QLatin1String(t));
                return false;
            }
        if (qEnvironmentVariableIsSet(kInsideSession)) return true;
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInsideSession), QStringLiteral("1"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // The child runs this one test whatever shard of the suite the parent runs in.
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_STATUS_FILE"));
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        inner.start(tool("dbus-run-session"),
                    {"--", QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        EXPECT_TRUE(inner.waitForFinished(120000)) << "the private session did not end";
        const QString output = QString::fromUtf8(inner.readAll());
        if (output.contains(QLatin1String("[  SKIPPED ]")) && inner.exitCode() == 0) {
            skipped = QStringLiteral("no secret service could start in a private session:\n") + output;
            return false;
        }
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        return false;
    }
    QString skipped;
    QProcess daemon;
};

TEST_F(KeychainSessionTest, ARealSecretServiceKeepsTheValuesAndTakesOverTheOwnerOnlyFile) {
    if (!insidePrivateSession()) {
        if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
        return;
    }

    // Inside the private session.
    QString why;
    if (!startKeyring(why)) GTEST_SKIP() << why.toStdString();

    // Values an earlier start kept in the owner-only file while no keychain answered.
    const QString file = FileSecretStore::defaultPath();
    {
        FileSecretStore earlier(file);
        ASSERT_TRUE(vel::test::waitFor(earlier.write("userPassword.key", "p-1 ü")));
        ASSERT_TRUE(vel::test::waitFor(earlier.write("sessionId.key", "S-1")));
    }
    ASSERT_TRUE(QFileInfo::exists(file));

    const QStringList keys{"userPassword.key", "sessionId.key", "userToken.key"};
    const QString folder = env.path(QStringLiteral("data"));
    const QString service = KeychainSecretStore::serviceFor(folder);
    auto store = vel::test::waitFor(openSecretStore(keys, folder, patient()), 60000);
    EXPECT_EQ(store->kind(), QStringLiteral("keychain"));
    EXPECT_EQ(store->read("userPassword.key"), QStringLiteral("p-1 ü"));
    EXPECT_EQ(store->read("sessionId.key"), QStringLiteral("S-1"));
    EXPECT_EQ(store->read("userToken.key"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file)) << "the moved values stay in the file";
    EXPECT_EQ(keyringValue("sessionId.key", service), QStringLiteral("S-1"));

    // Writes and removals reach the keyring; a new store loads what it holds.
    EXPECT_TRUE(vel::test::waitFor(store->write("userToken.key", "T-2"), 60000));
    EXPECT_TRUE(vel::test::waitFor(store->remove("sessionId.key"), 60000));
    KeychainSecretStore again(service);
    vel::test::waitFor(again.load(keys), 60000);
    EXPECT_EQ(again.read("userPassword.key"), QStringLiteral("p-1 ü"));
    EXPECT_EQ(again.read("userToken.key"), QStringLiteral("T-2"));
    EXPECT_EQ(again.read("sessionId.key"), std::nullopt);
    EXPECT_EQ(keyringValue("sessionId.key", service), std::nullopt);
    EXPECT_FALSE(logs->contains("p-1")) << "a protected value reached the log";
}

using KeychainPerProfile = KeychainSessionTest;

TEST_F(KeychainPerProfile, TwoDataFoldersOnOneKeyringKeepTwoAccountsApart) {
    if (!insidePrivateSession()) {
        if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
        return;
    }
    QString why;
    if (!startKeyring(why)) GTEST_SKIP() << why.toStdString();

    // What an earlier version kept in the one place of every profile: the first folder to open
    // takes it, and the place is left empty.
    const QStringList keys{"sessionId.key", "userPassword.key"};
    {
        KeychainSecretStore shared(KeychainSecretStore::sharedService());
        ASSERT_TRUE(vel::test::waitFor(shared.write("sessionId.key", "S-A"), 60000));
    }
    const QString first = env.path(QStringLiteral("first/data"));
    const QString second = env.path(QStringLiteral("second/data"));
    auto a = vel::test::waitFor(openSecretStore(keys, first, patient()), 60000);
    ASSERT_EQ(a->kind(), QStringLiteral("keychain"));
    EXPECT_EQ(a->read("sessionId.key"), QStringLiteral("S-A"));
    EXPECT_EQ(keyringValue("sessionId.key", KeychainSecretStore::sharedService()), std::nullopt);

    // The second profile starts with nothing of the first and keeps its own.
    auto b = vel::test::waitFor(openSecretStore(keys, second, patient()), 60000);
    EXPECT_EQ(b->read("sessionId.key"), std::nullopt);
    ASSERT_TRUE(vel::test::waitFor(b->write("sessionId.key", "S-B"), 60000));
    auto aAgain = vel::test::waitFor(openSecretStore(keys, first, patient()), 60000);
    auto bAgain = vel::test::waitFor(openSecretStore(keys, second, patient()), 60000);
    EXPECT_EQ(aAgain->read("sessionId.key"), QStringLiteral("S-A"));
    EXPECT_EQ(bAgain->read("sessionId.key"), QStringLiteral("S-B"));
}

// A secret service that takes every call and never answers (a hung keyring daemon): it holds the
// calls until its connection ends, when the bus answers them with an error.
class SilentSecretService final : public QDBusVirtualObject {
public:
    int calls = 0;
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override {
        ++calls;
        return true; // taken, and no reply ever
    }
    QString introspect(const QString &) const override { return {}; }
};

TEST_F(KeychainSessionTest, UnansweringKeychainTheRealClientIsNotWaitedForAndItsLateFailureLeavesTheFile) {
    if (!insidePrivateSession()) {
        if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
        return;
    }
    // Inside the private session: the secret service's name belongs to one that never answers.
    SilentSecretService silent;
    std::optional<QDBusConnection> bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-secrets"));
    ASSERT_TRUE(bus->isConnected());
    ASSERT_TRUE(bus->registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
    ASSERT_TRUE(bus->registerService(QStringLiteral("org.freedesktop.secrets")));
    {
        FileSecretStore earlier(FileSecretStore::defaultPath());
        ASSERT_TRUE(vel::test::waitFor(earlier.write("userToken.key", "T-file")));
    }

    SecretStoreOptions options;
    options.answerWithinMs = 200;
    options.giveUpAfterMs = 60000;
    const QStringList keys{"userToken.key", "sessionId.key"};
    auto store = vel::test::waitFor(openSecretStore(keys, env.path(QStringLiteral("data")), options), 20000);
    // The keychain client's call reached the service on this thread's loop, and the store came
    // back while it was still unanswered.
    EXPECT_GT(silent.calls, 0);
    EXPECT_TRUE(store->isLocked());
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_EQ(store->read("userToken.key"), QStringLiteral("T-file"));

    // The service goes away: the held call fails, there is no keychain, and the file stays.
    bool loaded = false;
    auto loading = [](std::shared_ptr<SecretStore> s, QStringList k, bool &done) -> QCoro::Task<> {
        auto load = s->load(k);
        co_await std::move(load);
        done = true;
    };
    auto load = loading(store, keys, loaded);
    EXPECT_FALSE(loaded);
    bus->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    bus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    vel::test::waitFor(std::move(load), 60000);
    EXPECT_FALSE(store->isLocked());
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_EQ(store->read("userToken.key"), QStringLiteral("T-file"));
}

} // namespace
