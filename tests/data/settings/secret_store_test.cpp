/*
 * Checks the memory and file secret stores on their own, then openSecretStore, which chooses
 * between a keychain and the owner-only file. In the keychain tests the probe is a coroutine
 * parked on a ProbeGate, and the keychain's entries are a store the test made and can read
 * directly. Such a test opens the store while the gate has no answer, then answers it or lets time
 * run out, and uses load to wait for the outcome. What reached the disk is read through a second
 * FileSecretStore on the same path.
 */
#include "settings_fixture.h"

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <coroutine>
#include <sys/stat.h>
#include <vector>

using namespace vel;
using namespace vel::test;

using SecretStoreTest = SettingsFixture;

namespace {
// Gives only the permission bits: a regular file's 0100600 masked with 0777 is 0600. A failed stat
// gives 0, so a missing file fails the mode checks instead of passing by chance.
unsigned modeOf(const QString &path) {
    // The word struct is required here, because a function named stat hides the type of the same
    // name.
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
        // The inner scope destroys this store before the checks below, so the value read later
        // must come from the disk.
        FileSecretStore store;
        EXPECT_TRUE(vel::test::waitFor(store.write("sessionId.key", "S-1")));
        EXPECT_EQ(store.read("sessionId.key"), QStringLiteral("S-1"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    // The folder needs the execute bit as well, or its owner could not open files inside it.
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_NE(QFileInfo(path).absolutePath(), QFileInfo(prefs->filePath()).absolutePath());
    FileSecretStore again;
    EXPECT_EQ(again.read("sessionId.key"), QStringLiteral("S-1"));
    EXPECT_TRUE(vel::test::waitFor(again.remove("sessionId.key")));
    // A fresh store reads the file again, which shows that the removal was saved and did not only
    // change the memory of the store above.
    EXPECT_EQ(FileSecretStore().read("sessionId.key"), std::nullopt);
}

TEST_F(SecretStoreTest, ADamagedFileIsKeptAsideOwnerOnlyBeforeTheNextWriteReplacesIt) {
    const QString path = FileSecretStore::defaultPath();
    // No store has run yet in this test, so the folder for the damaged file has to be made by
    // hand.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The object is cut off before its closing brace, so it does not parse, yet it still holds a
    // recognisable secret for the log check at the end.
    const QByteArray damaged = "{\"sessionId.key\": \"S-secret\", ";
    {
        // The file object closes at the end of this scope, which flushes its buffer before the
        // store reads the path.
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
    // The test created the damaged file with whatever mode the umask gave, often 0644, so 0600
    // here is not simply inherited from the setup.
    EXPECT_EQ(modeOf(aside.fileName()), 0600u);
    EXPECT_EQ(FileSecretStore().read("userToken.key"), QStringLiteral("T-1"));
    EXPECT_TRUE(logs->contains("kept as secrets.json.corrupt"));
    EXPECT_FALSE(logs->contains("S-secret"));
}

TEST_F(SecretStoreTest, WithoutAKeychainTheFileIsUsedAndThatIsLoggedOnce) {
    // No secret service runs for the tests: the probe says so and the owner-only file is used.
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The socket path does not exist, so a connection to the session bus fails even on a desktop
    // where a keyring is running.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-bus");
    auto first = vel::test::waitFor(openSecretStore({"userPassword.key"}, env.path(QStringLiteral("data"))), 30000);
    auto second = vel::test::waitFor(openSecretStore({"userPassword.key"}, env.path(QStringLiteral("data"))), 30000);
    EXPECT_EQ(first->kind(), QStringLiteral("file"));
    EXPECT_EQ(second->kind(), QStringLiteral("file"));
    // Two opens must share one message, so the count is compared with 1 and not merely checked for
    // presence.
    EXPECT_EQ(logs->count("No system keychain is available"), 1);
    // qgetenv gives an empty array for an unset variable, so that case is restored by unsetting
    // it. The variable belongs to the whole process and would otherwise affect later tests.
    if (savedBus.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
}

// ---- A keychain that takes the call and does not answer ----

namespace {
// The first answer of a stand-in keychain, held until the test gives it.
struct ProbeGate {
    // Set when gatedProbe starts, which lets a test tell a keychain that was asked from one that
    // was skipped.
    bool asked = false;
    std::optional<KeychainProbe> result;
    std::vector<std::coroutine_handle<>> waiters;
    // Stores the result before resuming, because gatedProbe dereferences it as soon as it
    // continues. The waiters run inside this call, on the caller's stack.
    void answer(KeychainProbe probe) {
        result = probe;
        // The list is emptied before the first resume, so a coroutine that registers again while
        // running cannot disturb this loop, and no handle is resumed twice.
        for (auto h : std::exchange(waiters, {})) h.resume();
    }
};
// Lets a coroutine wait on the gate: with a result present it does not suspend at all, otherwise
// its handle is queued until answer is called.
struct ProbeGateAwaiter {
    // Not owning. The shared pointer in gatedProbe's coroutine frame keeps the gate alive while
    // the awaiter is in use.
    ProbeGate *gate;
    bool await_ready() const noexcept { return gate->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) const { gate->waiters.push_back(h); }
    void await_resume() const noexcept {}
};
// The gate is taken by value so that the coroutine frame holds a reference of its own across the
// suspension. QCoro tasks start at once, so asked is already true when the call returns.
QCoro::Task<KeychainProbe> gatedProbe(std::shared_ptr<ProbeGate> gate) {
    gate->asked = true;
    ProbeGateAwaiter awaiter{gate.get()};
    co_await awaiter;
    co_return *gate->result;
}

// A keychain whose answer the test holds back, over the given entries; the shared entries of
// earlier versions are empty.
SecretStoreOptions heldBackKeychain(std::shared_ptr<ProbeGate> gate, std::shared_ptr<SecretStore> entries,
                                    const QString &file) {
    SecretStoreOptions o;
    // Short, so opening falls back to the file quickly. The give-up time below is far longer, so
    // tests that do not lower it can answer the gate first.
    o.answerWithinMs = 50;
    o.giveUpAfterMs = 60000;
    o.filePath = file;
    o.keychain.probe = [gate](QString) { return gatedProbe(gate); };
    // The return type is spelt out because the two branches return different pointer types.
    // Handing out the same entries object lets the test see what the store moved into the
    // keychain.
    o.keychain.open = [entries](QString service) -> std::shared_ptr<SecretStore> {
        if (service == KeychainSecretStore::sharedService()) return std::make_shared<MemorySecretStore>();
        return entries;
    };
    return o;
}

// A keychain that answers and reads nothing: the one of a locked keyring.
class LockedKeychain final : public SecretStore {
public:
    QCoro::Task<> load(QStringList) override { co_return; }
    std::optional<QString> read(const QString &) const override { return std::nullopt; }
    // Refuses the write, so a sign-in made during the run can survive only if it is kept somewhere
    // else.
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
    QString kind() const override { return QStringLiteral("keychain"); }
    bool isLocked() const override { return true; }
};

const QStringList kProtectedKeys{"userPassword.key", "userToken.key", "sessionId.key", "aiUserAccessToken.key"};
} // namespace

using UnansweringKeychain = SecretStoreTest;

// Four keys, four outcomes: the password exists only in the keychain and is taken over, the token
// exists only in the file and is moved, the session id is rewritten during the run and wins over
// S-old, and the removed token stays gone although the keychain held A-old.
TEST_F(UnansweringKeychain, TheStartGoesOnWithTheFileAndTakesTheKeychainsValuesOnceItAnswers) {
    const QString file = env.path(QStringLiteral("private/secrets.json"));
    {
        FileSecretStore earlier(file); // what a start without a keychain kept
        ASSERT_TRUE(vel::test::waitFor(earlier.write("userToken.key", "T-file")));
    }
    auto keychain = std::make_shared<MemorySecretStore>();
    vel::test::waitFor(keychain->write("userPassword.key", "P-keychain"));
    vel::test::waitFor(keychain->write("sessionId.key", "S-old"));
    vel::test::waitFor(keychain->write("aiUserAccessToken.key", "A-old"));
    auto gate = std::make_shared<ProbeGate>();

    // The keychain is asked and does not answer: the store comes back over the file.
    auto store = vel::test::waitFor(
            openSecretStore(kProtectedKeys, env.path(QStringLiteral("data")), heldBackKeychain(gate, keychain, file)));
    EXPECT_TRUE(gate->asked);
    EXPECT_FALSE(gate->result) << "the store waited for the keychain";
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_TRUE(store->isLocked()) << "the keychain's sign-in is out of reach, not absent";
    EXPECT_EQ(store->read("userToken.key"), QStringLiteral("T-file"));
    EXPECT_EQ(store->read("userPassword.key"), std::nullopt);
    EXPECT_TRUE(logs->contains("has not answered within 50 ms"));

    // What this run changes meanwhile is kept in the file,
    EXPECT_TRUE(vel::test::waitFor(store->write("sessionId.key", "S-new")));
    EXPECT_TRUE(vel::test::waitFor(store->remove("aiUserAccessToken.key")));
    EXPECT_EQ(FileSecretStore(file).read("sessionId.key"), QStringLiteral("S-new"));

    // and a load (the locked-keyring page asking again) goes on once the keychain answers.
    bool loaded = false;
    // The lambda captures nothing and takes the store as a parameter, because parameters are
    // copied into the coroutine frame while captures stay in the closure object. The flag is a
    // reference and must outlive the task.
    auto loading = [](std::shared_ptr<SecretStore> s, bool &done) -> QCoro::Task<> {
        auto load = s->load(kProtectedKeys);
        co_await std::move(load);
        done = true;
    };
    // The task runs up to its first suspension right here, so a false flag on the next line means
    // that load is really waiting for the keychain.
    auto load = loading(store, loaded);
    EXPECT_FALSE(loaded);
    gate->answer(KeychainProbe::available);
    vel::test::waitFor(std::move(load));
    EXPECT_TRUE(loaded);
    // Compared with the kind of the store handed out as the keychain, which is a memory store
    // here, so a literal "keychain" is not assumed.
    EXPECT_EQ(store->kind(), keychain->kind());
    EXPECT_FALSE(store->isLocked());
    EXPECT_EQ(store->read("userPassword.key"), QStringLiteral("P-keychain")) << "the late session is used";
    EXPECT_EQ(store->read("sessionId.key"), QStringLiteral("S-new")) << "what this run wrote wins";
    EXPECT_EQ(store->read("userToken.key"), QStringLiteral("T-file"));
    EXPECT_EQ(store->read("aiUserAccessToken.key"), std::nullopt) << "what this run removed stays removed";
    EXPECT_EQ(keychain->read("sessionId.key"), QStringLiteral("S-new"));
    EXPECT_EQ(keychain->read("userToken.key"), QStringLiteral("T-file"));
    EXPECT_EQ(keychain->read("aiUserAccessToken.key"), std::nullopt);
    // Polled, since the file may be deleted a little after load has finished.
    EXPECT_TRUE(vel::test::waitUntil([&] { return !QFileInfo::exists(file); })) << "the moved values stay in the file";
    for (const char *secret : {"P-keychain", "S-new", "T-file"}) EXPECT_FALSE(logs->contains(secret));
}

TEST_F(UnansweringKeychain, ALateAnswerOfNoKeychainOrALockedOneKeepsWhatTheFileHolds) {
    struct Case {
        KeychainProbe late;
        bool signInMeanwhile;
        const char *kind;
        bool locked;
    };
    const Case cases[] = {
            {KeychainProbe::absent, false, "file", false},    // the sign-in page follows
            {KeychainProbe::absent, true, "file", false},     // a sign-in meanwhile stays
            {KeychainProbe::locked, false, "keychain", true}, // the keyring page goes on waiting
            {KeychainProbe::locked, true, "file", false},     // a sign-in meanwhile is not hidden
    };
    for (const Case &c : cases) {
        // Labels a failure with the case: an answer with enum value 2 and a sign-in meanwhile
        // would show as 21.
        SCOPED_TRACE(int(c.late) * 10 + int(c.signInMeanwhile));
        // Each case has its own folder, so a session id written in one cannot be read in the next.
        const QString file =
                env.path(QStringLiteral("private-%1-%2/secrets.json").arg(int(c.late)).arg(c.signInMeanwhile));
        auto gate = std::make_shared<ProbeGate>();
        auto store =
                vel::test::waitFor(openSecretStore(kProtectedKeys, env.path(QStringLiteral("data")),
                                                   heldBackKeychain(gate, std::make_shared<LockedKeychain>(), file)));
        ASSERT_TRUE(store->isLocked());
        if (c.signInMeanwhile) {
            ASSERT_TRUE(vel::test::waitFor(store->write("sessionId.key", "S-meanwhile")));
        }
        gate->answer(c.late);
        vel::test::waitFor(store->load(kProtectedKeys));
        EXPECT_EQ(store->kind(), QString::fromLatin1(c.kind));
        EXPECT_EQ(store->isLocked(), c.locked);
        // LockedKeychain reads nothing, so in the last case this value would be lost if the store
        // had switched over to it.
        EXPECT_EQ(store->read("sessionId.key"),
                  c.signInMeanwhile ? std::optional<QString>("S-meanwhile") : std::nullopt);
    }
}

TEST_F(UnansweringKeychain, AKeychainThatNeverAnswersIsGivenUpOnAndTheRunKeepsTheFile) {
    const QString file = env.path(QStringLiteral("private/secrets.json"));
    auto gate = std::make_shared<ProbeGate>();
    auto keychain = std::make_shared<MemorySecretStore>();
    vel::test::waitFor(keychain->write("sessionId.key", "S-keychain"));
    SecretStoreOptions options = heldBackKeychain(gate, keychain, file);
    // Longer than the 50 ms allowed for an answer, so the store is first returned as locked and
    // gives up only afterwards.
    options.giveUpAfterMs = 100;
    auto store = vel::test::waitFor(openSecretStore(kProtectedKeys, env.path(QStringLiteral("data")), options));
    ASSERT_TRUE(store->isLocked());
    // The locked-keyring page's load goes on once the store gives up: the sign-in is asked for.
    vel::test::waitFor(store->load(kProtectedKeys));
    EXPECT_FALSE(store->isLocked());
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_TRUE(logs->contains("this run keeps the owner-only file"));
    // A sign-in then goes to the file, and an answer after that changes nothing of this run.
    EXPECT_TRUE(vel::test::waitFor(store->write("sessionId.key", "S-new")));
    // The probe is still suspended on the gate, so this really resumes it. The store must ignore
    // the result, and must not copy S-new into the keychain either.
    gate->answer(KeychainProbe::available);
    vel::test::pump();
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_EQ(store->read("sessionId.key"), QStringLiteral("S-new"));
    EXPECT_EQ(keychain->read("sessionId.key"), QStringLiteral("S-keychain"));
    EXPECT_EQ(FileSecretStore(file).read("sessionId.key"), QStringLiteral("S-new"));
}

TEST_F(UnansweringKeychain, AKeychainWaitingForItsUnlockIsWaitedForPastTheGiveUpTime) {
    const QString file = env.path(QStringLiteral("private/secrets.json"));
    auto gate = std::make_shared<ProbeGate>();
    auto keychain = std::make_shared<MemorySecretStore>();
    vel::test::waitFor(keychain->write("sessionId.key", "S-keychain"));
    SecretStoreOptions options = heldBackKeychain(gate, keychain, file);
    options.giveUpAfterMs = 50;
    // Shared, because the options and the lambda inside them are copied, and the copies have to
    // count into the same number.
    auto asked = std::make_shared<int>(0);
    options.keychain.waitsForUnlock = [asked]() -> QCoro::Task<bool> {
        ++*asked;
        co_return true; // the person is still at the keyring's unlock prompt
    };
    auto store = vel::test::waitFor(openSecretStore(kProtectedKeys, env.path(QStringLiteral("data")), options));
    bool loaded = false;
    auto loading = [](std::shared_ptr<SecretStore> s, bool &done) -> QCoro::Task<> {
        auto load = s->load(kProtectedKeys);
        co_await std::move(load);
        done = true;
    };
    auto load = loading(store, loaded);
    // Three asks show that the wait is extended repeatedly and not just once after the first
    // give-up time.
    ASSERT_TRUE(vel::test::waitUntil([&] { return *asked >= 3; }));
    EXPECT_FALSE(loaded) << "the locked-keyring page goes on waiting";
    EXPECT_TRUE(store->isLocked());
    EXPECT_FALSE(logs->contains("this run keeps the owner-only file"));
    EXPECT_EQ(logs->count("waits for its unlock"), 1) << "said once, not at every ask";
    // The person unlocks it: the keychain's sign-in is read, nothing is asked for again.
    gate->answer(KeychainProbe::available);
    vel::test::waitFor(std::move(load));
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(store->isLocked());
    EXPECT_EQ(store->read("sessionId.key"), QStringLiteral("S-keychain"));
}
