#include "settings_fixture.h"

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

using namespace vel;
using namespace vel::test;

using SecretStoreTest = SettingsFixture;

namespace {
unsigned modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}
} // namespace

TEST_F(SecretStoreTest, MemoryStoreKeepsValuesInMemoryOnly) {
    MemorySecretStore store;
    EXPECT_TRUE(vel::test::waitFor(store.write("userPassword.key", "p")));
    EXPECT_EQ(store.read("userPassword.key"), QStringLiteral("p"));
    EXPECT_TRUE(vel::test::waitFor(store.remove("userPassword.key")));
    EXPECT_EQ(store.read("userPassword.key"), std::nullopt);
}

TEST_F(SecretStoreTest, FileStoreIsOwnerOnlyAndSurvivesARestart) {
    const QString path = FileSecretStore::defaultPath();
    {
        FileSecretStore store;
        EXPECT_TRUE(vel::test::waitFor(store.write("sessionId.key", "S-1")));
        EXPECT_EQ(store.read("sessionId.key"), QStringLiteral("S-1"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_NE(QFileInfo(path).absolutePath(), QFileInfo(prefs->filePath()).absolutePath());
    FileSecretStore again;
    EXPECT_EQ(again.read("sessionId.key"), QStringLiteral("S-1"));
    EXPECT_TRUE(vel::test::waitFor(again.remove("sessionId.key")));
    EXPECT_EQ(FileSecretStore().read("sessionId.key"), std::nullopt);
}

TEST_F(SecretStoreTest, ADamagedFileIsKeptAsideOwnerOnlyBeforeTheNextWriteReplacesIt) {
    const QString path = FileSecretStore::defaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray damaged = "{\"sessionId.key\": \"S-secret\", ";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    FileSecretStore store;
    EXPECT_EQ(store.read("sessionId.key"), std::nullopt);
    EXPECT_TRUE(vel::test::waitFor(store.write("userToken.key", "T-1")));
    QFile aside(path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_EQ(modeOf(aside.fileName()), 0600u);
    EXPECT_EQ(FileSecretStore().read("userToken.key"), QStringLiteral("T-1"));
    EXPECT_TRUE(logs->contains("kept as secrets.json.corrupt"));
    EXPECT_FALSE(logs->contains("S-secret"));
}

TEST_F(SecretStoreTest, WithoutAKeychainTheFileIsUsedAndThatIsLoggedOnce) {
    // No secret service runs for the tests: the probe says so and the owner-only file is used.
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-bus");
    auto first = vel::test::waitFor(openSecretStore({"userPassword.key"}, env.path(QStringLiteral("data"))), 30000);
    auto second = vel::test::waitFor(openSecretStore({"userPassword.key"}, env.path(QStringLiteral("data"))), 30000);
    EXPECT_EQ(first->kind(), QStringLiteral("file"));
    EXPECT_EQ(second->kind(), QStringLiteral("file"));
    EXPECT_EQ(logs->count("No system keychain is available"), 1);
    if (savedBus.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
}
