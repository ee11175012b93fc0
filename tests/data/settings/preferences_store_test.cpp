#include "settings_fixture.h"

#include "data/storages/user_storage/user_storage_impl.h"
#include "domain/models/auth/auth_data_snapshot.h"
#include "platform/secrets/memory_secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <sys/stat.h>

using namespace vel;
using namespace vel::test;

using PreferencesStoreTest = SettingsFixture;

TEST_F(PreferencesStoreTest, KindsSurviveTheFileAndTheyStayApart) {
    put("i", qint64(1));
    put("r", 1.0);
    put("b", true);
    put("t", QStringLiteral("1"));
    put("l", QStringList{QStringLiteral("1"), QStringLiteral("ü")});
    put("empty", QStringList{});
    put("big", qint64(9007199254740993LL));
    auto again = reopen();
    EXPECT_EQ(again->value("i"), PrefValue(qint64(1)));
    EXPECT_EQ(again->value("r"), PrefValue(1.0));
    EXPECT_EQ(again->value("b"), PrefValue(true));
    EXPECT_EQ(again->value("t"), PrefValue(QStringLiteral("1")));
    EXPECT_EQ(again->value("l"), PrefValue(QStringList{QStringLiteral("1"), QStringLiteral("ü")}));
    EXPECT_EQ(again->value("empty"), PrefValue(QStringList{}));
    EXPECT_EQ(again->getInt("big"), 9007199254740993LL);
    // A typed read of another kind is not converted: it reads as absent (and says so in the log),
    // so that a caller takes its default instead of failing.
    EXPECT_EQ(again->getInt("t"), std::nullopt);
    EXPECT_EQ(again->getString("i"), std::nullopt);
    EXPECT_EQ(again->getInt("r"), std::nullopt);
    EXPECT_EQ(again->getBool("l"), std::nullopt);
    EXPECT_TRUE(logs->contains("Preference i holds a integer, not a text; read as absent"));
    EXPECT_EQ(again->getInt("absent"), std::nullopt);
}

TEST_F(PreferencesStoreTest, ReadsSeeAWriteAtOnceAndTheFileIsOwnerOnly) {
    prefs->setString("k", "v"); // not awaited
    EXPECT_EQ(prefs->getString("k"), QStringLiteral("v"));
    EXPECT_TRUE(vel::test::waitFor(prefs->setInt("n", 3)));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(prefs->filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    vel::test::waitFor(prefs->remove("k"));
    EXPECT_FALSE(reopen()->contains("k"));
}

TEST_F(PreferencesStoreTest, WritesDoNotBlockTheMainLoop) {
    // A timer keeps ticking while a burst of writes is persisted; every write answers true and
    // the last value wins on disk.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    std::vector<QCoro::Task<bool>> writes;
    for (int i = 0; i < 200; ++i) writes.push_back(prefs->setInt(QStringLiteral("k%1").arg(i % 10), i));
    for (auto &w : writes) EXPECT_TRUE(vel::test::waitFor(std::move(w)));
    EXPECT_GT(ticks, 0);
    auto again = reopen();
    EXPECT_EQ(again->getInt("k9"), 199);
    EXPECT_EQ(again->keys().size(), 10);
}

TEST_F(PreferencesStoreTest, AFailedWriteAnswersFalseAndReloadRestoresTheDisk) {
    put("k", QStringLiteral("old"));
    prefs->failNextWrites(1);
    EXPECT_FALSE(vel::test::waitFor(prefs->setString("k", "new")));
    EXPECT_EQ(prefs->getString("k"), QStringLiteral("new")); // the view still holds it
    vel::test::waitFor(prefs->reload());
    EXPECT_EQ(prefs->getString("k"), QStringLiteral("old"));
    // Non-finite reals have no JSON form and are refused.
    EXPECT_FALSE(vel::test::waitFor(prefs->setReal("nan", std::nan(""))));
    EXPECT_FALSE(prefs->contains("nan"));
}

TEST_F(PreferencesStoreTest, AReloadReadsTheDiskYetKeepsWhatIsSetWhileItReadsAndEndsWithTheStore) {
    // Another writer's file is what a reload shows.
    put("mine", QStringLiteral("a"));
    const QString path = prefs->filePath();
    ASSERT_TRUE(AtomicFileWriter::writeAtomically(
            path, JsonPreferencesStore::encode({{QStringLiteral("theirs"), PrefValue(qint64(7))}}), kOwnerOnly));
    vel::test::waitFor(prefs->reload());
    EXPECT_EQ(prefs->getInt("theirs"), 7);
    EXPECT_FALSE(prefs->contains("mine"));

    // Values set and removed while the file is being read are neither lost nor brought back. (A
    // long file keeps the read on its worker while they come; should it end first, the same holds.)
    QStringList many;
    for (int i = 0; i < 40000; ++i)
        many << QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    put("many", many);
    put("gone", QStringLiteral("x"));
    auto reloading = prefs->reload();
    prefs->setString("k", "new"); // not awaited
    prefs->remove("gone");
    vel::test::waitFor(std::move(reloading));
    EXPECT_EQ(prefs->getString("k"), QStringLiteral("new"));
    EXPECT_FALSE(prefs->contains("gone"));
    EXPECT_EQ(prefs->getInt("theirs"), 7);
    EXPECT_EQ(prefs->getStringList("many"), many);
    EXPECT_EQ(reopen()->getString("k"), QStringLiteral("new"));

    // A store closed while its reload runs: the reload's chain ends (with Abandoned when the read
    // was still out) and touches nothing of the closed store.
    bool abandoned = false, finished = false;
    auto reloadThenMark = [&](std::shared_ptr<JsonPreferencesStore> store) -> QCoro::Task<> {
        try {
            auto r = store->reload();
            store.reset();
            co_await std::move(r);
            finished = true;
        } catch (const async::Abandoned &) {
            abandoned = true;
        }
    };
    auto chain = reloadThenMark(std::exchange(prefs, nullptr));
    vel::test::waitFor(std::move(chain));
    EXPECT_NE(abandoned, finished);
}

TEST_F(PreferencesStoreTest, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    const QString path = prefs->filePath();
    prefs.reset();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    prefs = std::make_shared<JsonPreferencesStore>(path);
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path + ".corrupt"));
    EXPECT_TRUE(logs->contains("Preferences file is unreadable"));
    // It starts empty as it says: a reload (start-up makes one) reads the empty store, and the
    // next write makes a readable file again.
    EXPECT_NO_THROW(vel::test::waitFor(prefs->reload()));
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_TRUE(vel::test::waitFor(prefs->setString("k", "v")));
    EXPECT_EQ(reopen()->getString("k"), QStringLiteral("v"));
    QFile aside(path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{not json"));
}

TEST_F(PreferencesStoreTest, SettersLetGoBeforeTheStoreClosesEndAndTheirWritesAreKept) {
    // Callers often drop the task of a setter; closing the store right after must still end those
    // coroutines instead of leaving them suspended, without running their code on into what is
    // torn down with the store: each ends with Abandoned, and what they set is on disk.
    const QString path = prefs->filePath();
    std::vector<bool> answers;
    int ended = 0;
    auto setAndRecord = [&](QString key) -> QCoro::Task<> {
        try {
            auto write = prefs->setInt(key, 7);
            const bool ok = co_await write;
            answers.push_back(ok);
        } catch (const async::Abandoned &) {
            ++ended;
        }
    };
    for (int i = 0; i < 3; ++i) setAndRecord(QStringLiteral("k%1").arg(i)); // tasks let go
    prefs.reset();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(JsonPreferencesStore(path).getInt("k2"), 7);
}

TEST_F(PreferencesStoreTest, AStoredLoginOfTheWrongKindReadsAsNoLogin) {
    // An older build (or a hand edit) left a number where the login belongs: the program starts
    // signed out instead of refusing to start.
    put(UserStorageKeys::userLogin, qint64(5));
    put(UserStorageKeys::userUid, QStringList{QStringLiteral("x")});
    UserStorageImpl user(reopen(), std::make_shared<MemorySecretStore>());
    EXPECT_EQ(user.readUserLogin(), std::nullopt);
    EXPECT_EQ(user.readUserUid(), std::nullopt);
    EXPECT_FALSE(AuthDataSnapshot::fromStorage(user).canEnterApp());
}

TEST_F(PreferencesStoreTest, ClosingEndsTheWaitsOfALetGoSetterAndAFlushWithoutRunningOnAndKeepsTheWrite) {
    // A setter and a flush still wait while the store closes: closing returns (it once waited for
    // ever), what was set is on disk, and neither goes on into what is being torn down; their
    // chains end with Abandoned instead.
    JsonPreferencesStore *store = prefs.get(); // still there while it closes
    const QString path = store->filePath();
    std::vector<bool> answers;
    bool flushed = false;
    bool setterAbandoned = false;
    bool flushAbandoned = false;
    auto setTwice = [&]() -> QCoro::Task<> {
        try {
            auto first = store->setInt(QStringLiteral("a"), 1);
            answers.push_back(co_await first);
            auto second = store->setInt(QStringLiteral("b"), 2);
            answers.push_back(co_await second);
        } catch (const async::Abandoned &) {
            setterAbandoned = true;
        }
    };
    auto flush = [&]() -> QCoro::Task<> {
        try {
            auto idle = store->flush();
            co_await idle;
            flushed = true;
        } catch (const async::Abandoned &) {
            flushAbandoned = true;
        }
    };
    setTwice(); // tasks let go
    flush();
    prefs.reset();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(flushed);
    EXPECT_TRUE(setterAbandoned);
    EXPECT_TRUE(flushAbandoned);
    JsonPreferencesStore again(path);
    EXPECT_EQ(again.getInt(QStringLiteral("a")), 1);
}

TEST_F(PreferencesStoreTest, PreferencesOversizeAHugeValueIsSetAsideAndTheRestStarts) {
    const QString path = prefs->filePath();
    put("themeMode.key", qint64(2));
    put("generatedReports", QString(64, u'r'));
    prefs.reset();
    // The file as a hostile answer once left it: one value of 5 M characters among small ones.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    text.replace(QByteArray(64, 'r'), QByteArray(5 << 20, 'r'));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();

    prefs = std::make_shared<JsonPreferencesStore>(path);
    EXPECT_EQ(prefs->getInt("themeMode.key"), 2);
    EXPECT_FALSE(prefs->contains("generatedReports"));
    EXPECT_TRUE(logs->contains("Preferences values larger than 4194304 characters set aside (generatedReports)"));
    EXPECT_EQ(QFileInfo(path + ".oversize").size(), text.size()) << "the file as it was is kept beside";
    // The next start reads the small file that was written in its place.
    EXPECT_LT(QFileInfo(reopen()->filePath()).size(), 1024);
    EXPECT_EQ(reopen()->getInt("themeMode.key"), 2);

    // A value that large is refused from the start, and nothing of it is kept.
    EXPECT_FALSE(vel::test::waitFor(prefs->setString("generatedReports", QString(5 << 20, u'r'))));
    EXPECT_FALSE(prefs->contains("generatedReports"));
    EXPECT_TRUE(vel::test::waitFor(prefs->setString("generatedReports", QString(1 << 20, u'r'))));
}

TEST_F(PreferencesStoreTest, PreferencesOversizeAFileTooLargeToReadIsKeptAsideUnread) {
    const QString path = prefs->filePath();
    prefs.reset();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"k\":\"");
    ASSERT_TRUE(f.resize(JsonPreferencesStore::kMaxFileBytes + 1)); // zeros: never read anyway
    f.close();
    prefs = std::make_shared<JsonPreferencesStore>(path);
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path + ".oversize").size(), JsonPreferencesStore::kMaxFileBytes + 1);
    EXPECT_TRUE(logs->contains("Preferences file is larger than 33554432 bytes, kept as preferences.json.oversize"));
    EXPECT_TRUE(vel::test::waitFor(prefs->setString("k", "v")));
    EXPECT_EQ(reopen()->getString("k"), QStringLiteral("v"));
}

// A store opened off the loop holds what the file holds and writes to it as one opened in the
// loop does; a file it cannot take is set aside there as well.
TEST_F(PreferencesStoreTest, AStoreOpenedOnAWorkerReadsAndWritesTheFileAsOneOpenedInTheLoop) {
    const QString path = prefs->filePath();
    put("i", qint64(3));
    put("l", QStringList{QStringLiteral("a"), QStringLiteral("b")});
    prefs.reset();
    prefs = vel::test::waitFor(JsonPreferencesStore::open(path));
    EXPECT_EQ(prefs->getInt("i"), 3);
    EXPECT_EQ(prefs->value("l"), PrefValue(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(vel::test::waitFor(prefs->setString("t", "x")));
    EXPECT_EQ(reopen()->getString("t"), QStringLiteral("x"));
    EXPECT_EQ(reopen()->getInt("i"), 3);

    prefs.reset();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{not json");
    f.close();
    prefs = vel::test::waitFor(JsonPreferencesStore::open(path));
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path + ".corrupt"));
    EXPECT_TRUE(vel::test::waitFor(JsonPreferencesStore::open(path + ".absent"))->keys().isEmpty());
}

namespace preferences_store_test {
// A decoded value, none where there is none.
std::optional<PrefValue> valueIn(const QMap<QString, PrefValue> &values, const QString &key) {
    const auto it = values.constFind(key);
    return it == values.constEnd() ? std::nullopt : std::optional<PrefValue>(*it);
}
} // namespace preferences_store_test
using preferences_store_test::valueIn;

// The file is read by the fast reader; a text it could read otherwise than the library (a key
// given twice, the last kept) goes through the library. Both readings take the same values, skip
// the same entries and set aside the same ones, for each kind a file can hold.
TEST(PreferencesDecode, TheFastReadingTakesWhatTheLibrarysReadingTakes) {
    const QByteArray huge = '"' + QByteArray(JsonPreferencesStore::kMaxValueChars + 1, 'h') + '"';
    const QList<QByteArray> entries = {
            R"("int":-7)",
            R"("unsigned":18446744073709551615)",
            R"("real":2.5e-3)",
            R"("whole real":1.0)",
            R"("bool":false)",
            R"("text":"Ünïcode \"quoted\" \u0000 \ud83d\ude00")",
            R"("list":["a","","ü"])",
            R"("empty list":[])",
            R"("mixed list":["a",1])",
            R"("null":null)",
            R"("object":{"a":1})",
            R"("nested":[["a"]])",
            "\"huge\":" + huge,
            "\"huge list\":[" + huge + "]",
    };
    for (const QByteArray &entry : entries) {
        const auto read = [&](bool throughTheLibrary) {
            const QByteArray text =
                    QByteArray("{") + (throughTheLibrary ? R"("b":1,)" : "") + R"("b":0,)" + entry + "}";
            QStringList oversized;
            QMap<QString, PrefValue> values = JsonPreferencesStore::decode(text, &oversized);
            return std::pair{values, oversized};
        };
        const auto fast = read(false);
        EXPECT_EQ(fast, read(true)) << entry.left(80).toStdString();
        EXPECT_EQ(valueIn(fast.first, QStringLiteral("b")), PrefValue(qint64(0)));
    }
    EXPECT_EQ(valueIn(JsonPreferencesStore::decode(R"({"unsigned":18446744073709551615})"), QStringLiteral("unsigned")),
              PrefValue(qint64(-1)));
    const auto values = JsonPreferencesStore::decode(R"({"list":["a","","ü"],"mixed list":["a",1],"real":1.0})");
    EXPECT_EQ(valueIn(values, QStringLiteral("list")), PrefValue(QStringList{"a", "", QStringLiteral("ü")}));
    EXPECT_FALSE(values.contains(QStringLiteral("mixed list")));
    EXPECT_EQ(valueIn(values, QStringLiteral("real")), PrefValue(1.0));
    // A session's expanded tasks: fifty thousand uids, each in its place.
    QStringList uids;
    for (int i = 0; i < 50000; ++i) uids << QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray file = JsonPreferencesStore::encode({{QStringLiteral("expandedTasks.key"), PrefValue(uids)}});
    EXPECT_EQ(valueIn(JsonPreferencesStore::decode(file), QStringLiteral("expandedTasks.key")), PrefValue(uids));
    // Not JSON, or past what the fast reader reads, is still told apart as the library tells it.
    EXPECT_THROW(JsonPreferencesStore::decode("{\"a\":1"), FormatError);
    EXPECT_THROW(JsonPreferencesStore::decode("[1]"), FormatError);
    EXPECT_EQ(valueIn(JsonPreferencesStore::decode(R"({"big":123456789012345678901234567890})"), QStringLiteral("big")),
              PrefValue(1.2345678901234568e29));
}
