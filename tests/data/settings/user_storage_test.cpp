/*
 * Drives UserStorageImpl over the fixture's preferences store and a separate secret store.
 * Ordinary account values have to land in the preferences, protected ones in the secret store
 * only, and clear() has to empty both down to the keep list. Asynchronous calls are awaited with
 * waitFor before their effect is checked. Several tests then look past the storage object, at the
 * raw preferences, the reopened file, the secret store or the log lines, because a read through
 * the same object would not show where a value was kept.
 */
#include "settings_fixture.h"

#include "data/storages/user_storage/user_storage_impl.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/memory_secret_store.h"

#include <QTemporaryDir>

using namespace vel;
using namespace vel::test;

class UserStorageTest : public SettingsFixture {
protected:
    // Must stay declared above users: members are initialised in declaration order, and users
    // takes this pointer in its initializer. prefs belongs to the base class, so it is constructed
    // earlier still.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    UserStorageImpl users{prefs, secrets};
};

TEST_F(UserStorageTest, ValuesGoToTheirStoresAndTheUidIsUpperCased) {
    EXPECT_TRUE(vel::test::waitFor(users.writeUserLogin("Ann@Example.com")));
    EXPECT_TRUE(vel::test::waitFor(users.writeUserUid("ab-cd")));
    EXPECT_TRUE(vel::test::waitFor(users.writeSessionId("AbC-123")));
    EXPECT_TRUE(vel::test::waitFor(users.writeUserPassword("hunter2-secret")));
    EXPECT_TRUE(vel::test::waitFor(users.writeUserToken("tok-secret")));
    // Not awaited, unlike the writes above, so the read below needs the value to be visible as
    // soon as this call returns.
    users.writeAiUserAccessToken("ai-secret");
    EXPECT_EQ(users.readUserLogin(), QStringLiteral("Ann@Example.com"));
    EXPECT_EQ(users.readUserUid(), QStringLiteral("AB-CD"));
    // Reads the raw preference to show that the stored text itself is upper case. A conversion
    // made only in readUserUid would leave "ab-cd" here.
    EXPECT_EQ(prefs->getString("userUid.key"), QStringLiteral("AB-CD"));
    EXPECT_EQ(users.readSessionId(), QStringLiteral("AbC-123")); // case kept
    EXPECT_EQ(users.readUserPassword(), QStringLiteral("hunter2-secret"));
    EXPECT_EQ(users.readAiUserAccessToken(), QStringLiteral("ai-secret"));
    // Protected values never reach the preferences.
    for (const auto &key : UserStorageKeys::protectedKeys()) EXPECT_FALSE(prefs->contains(key)) << key.toStdString();
    // The key check above would miss a secret saved under some other key, so the whole file is
    // searched for the values themselves. The session id counts as a secret here; the login and
    // uid do not.
    const QByteArray file = fileText();
    for (const char *secret : {"hunter2-secret", "tok-secret", "AbC-123", "ai-secret"}) {
        EXPECT_FALSE(file.contains(secret)) << secret;
        for (const auto &line : logs->all()) EXPECT_FALSE(line.contains(QLatin1String(secret))) << secret;
    }
}

// Absent single values read as nullopt, while absent lists read as empty lists, so callers can
// loop over a list without testing for presence.
TEST_F(UserStorageTest, FreshStoreGivesNullsAndEmptyLists) {
    EXPECT_EQ(users.readUserLogin(), std::nullopt);
    EXPECT_EQ(users.readUserData(), std::nullopt);
    EXPECT_TRUE(vel::test::waitFor(users.getExpandedTasks()).isEmpty());
    EXPECT_TRUE(users.readInitializedLogins().isEmpty());
    vel::test::waitFor(users.setExpandedTasks({"a", "b"}));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in {"a", "b"} would split the macro's arguments.
    EXPECT_EQ(vel::test::waitFor(users.getExpandedTasks()), (QStringList{"a", "b"}));
}

TEST_F(UserStorageTest, ClearKeepsExactlyTheKeepList) {
    vel::test::waitFor(users.writeUserLogin("ann@example.com"));
    vel::test::waitFor(users.writeUserUid("u1"));
    vel::test::waitFor(users.writeUserPassword("pw"));
    vel::test::waitFor(users.writeSessionId("sid"));
    users.writeInitializedLogins({"ann@example.com"});
    users.writeGeneratedReports("{\"r\":1}");
    // Every key on the keep list is stored first. One never written would be missing from keys()
    // after the clear and fail the comparison for the wrong reason.
    for (const auto &key : UserStorageKeys::keptOnClear()) put(key, QStringLiteral("kept"));
    // These four are not added to the expected list, so one that survives without being on the
    // keep list fails the test.
    put("compactMode.key", qint64(0));
    put("usnCompactMode.key", qint64(4));
    put("add_task_data", QStringLiteral("{}"));
    put("feedbackIsSent.key", true);
    vel::test::waitFor(users.clear());
    QStringList expected = UserStorageKeys::keptOnClear();
    // Both lists are sorted because only the set of keys matters. Comparing whole lists catches a
    // key wrongly removed as well as one wrongly left.
    expected.sort();
    QStringList keys = prefs->keys();
    keys.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(users.readUserLogin(), std::nullopt);
    EXPECT_EQ(users.readUserUid(), std::nullopt);
    EXPECT_EQ(users.readUserPassword(), std::nullopt);
    EXPECT_EQ(users.readSessionId(), std::nullopt);
    EXPECT_EQ(secrets->size(), 0);
    // And so it is on disk.
    QStringList onDisk = reopen()->keys();
    onDisk.sort();
    EXPECT_EQ(onDisk, expected);
}

TEST_F(UserStorageTest, ClearOfAnEmptyStoreCompletesAndAFailedRemovalFailsAfterAll) {
    vel::test::waitFor(users.clear());
    EXPECT_TRUE(prefs->keys().isEmpty());
    vel::test::waitFor(users.writeUserLogin("ann@example.com"));
    vel::test::waitFor(users.writeUserPassword("pw"));
    // Switched on only after the password is stored, so that the clear has a secret whose removal
    // can fail.
    secrets->setFailWrites(true);
    // The failure has to reach the caller, but only after the remaining removals were tried: the
    // login is gone below although this call threw.
    EXPECT_THROW(vel::test::waitFor(users.clear()), PlatformError);
    EXPECT_EQ(users.readUserLogin(), std::nullopt); // the removals that could happen did
}

TEST_F(UserStorageTest, UserRecordRoundTripsThroughItsWireForm) {
    EmployeeResponse me;
    me.name = QStringLiteral("Ann");
    me.email = QStringLiteral("ann@x.com");
    me.invite = QStringLiteral("0");
    me.admin = QStringLiteral("1");
    me.phone = QStringLiteral("+1");
    EXPECT_TRUE(vel::test::waitFor(users.writeUserData(me)));
    // The unset uid_global is written as an empty string, not left out. Reading through a reopened
    // store shows that the record was on disk once the write was awaited.
    EXPECT_EQ(reopen()->getString("userData.key")->contains("\"uid_global\":\"\""), true);
    EXPECT_EQ(users.readUserData(), me);
    // Valid JSON of the wrong shape and text that is not JSON both raise FormatError. A damaged
    // user record is thus told apart from an absent one, which reads as nullopt.
    put("userData.key", QStringLiteral("[1]"));
    EXPECT_THROW(users.readUserData(), FormatError);
    put("userData.key", QStringLiteral("{oops"));
    EXPECT_THROW(users.readUserData(), FormatError);
}

TEST_F(UserStorageTest, AfterSignOutSettingsReadTheirDefaultsExceptLanguageAndTextSize) {
    auto &s = settings();
    vel::test::waitFor(users.writeUserLogin("ann@x.com"));
    vel::test::waitFor(s.updateParameter(SettingsArgument::language, QStringLiteral("ru")));
    vel::test::waitFor(s.updateParameter(SettingsArgument::textSize, qint64(2)));
    // The values written differ from the defaults expected later: compactMode 0 against 1,
    // taskNameFully 1 against 0, textSize 2 against 1. Writing a default would hide a value that
    // survived the clear.
    vel::test::waitFor(s.updateParameter(SettingsArgument::compactMode, qint64(0)));
    vel::test::waitFor(s.updateParameter(SettingsArgument::inAppEvents, QStringLiteral("e")));
    vel::test::waitFor(s.updateParameter(SettingsArgument::taskNameFully, qint64(1)));
    vel::test::waitFor(users.clear());
    // The clear went through users and not through s, so s is told to reload this parameter before
    // it is read.
    s.reloadTaskNameFully();
    EXPECT_EQ(s.get<QString>(SettingsArgument::language), "ru");
    EXPECT_EQ(s.get<qint64>(SettingsArgument::compactMode), 1);
    EXPECT_EQ(s.get<qint64>(SettingsArgument::taskNameFully), 0);
    // Version numbers after a clear are not uniformly zero: compactMode reads 1, while inAppEvents
    // reads 0.
    EXPECT_EQ(s.getUsn(SettingsArgument::compactMode), 1);
    EXPECT_EQ(s.getUsn(SettingsArgument::language), 1);
    EXPECT_EQ(s.getUsn(SettingsArgument::inAppEvents), 0);
    // The size is kept per account; it shows again once that account signs in again.
    EXPECT_EQ(s.get<qint64>(SettingsArgument::textSize), 1);
    vel::test::waitFor(users.writeUserLogin("ann@x.com"));
    EXPECT_EQ(s.get<qint64>(SettingsArgument::textSize), 2);
}

TEST_F(UserStorageTest, NoSecretReachesThePreferencesFileOrALogLineThroughTheFileFallback) {
    auto file = std::make_shared<FileSecretStore>();
    UserStorageImpl onFile(prefs, file);
    const QStringList secrets = {"pw-7f3a9", "tok-1c2d3", "sid-88aa", "ai-5e6f"};
    vel::test::waitFor(onFile.writeUserLogin("ann@x.com"));
    vel::test::waitFor(onFile.writeUserPassword(secrets[0]));
    vel::test::waitFor(onFile.writeUserToken(secrets[1]));
    vel::test::waitFor(onFile.writeSessionId(secrets[2]));
    onFile.writeAiUserAccessToken(secrets[3]);
    // Flushed before the clear so that the removal acts on secrets already handed to the file. The
    // second flush completes the removals before the file is read.
    vel::test::waitFor(file->flush());
    // Called while the secrets are still stored, so whatever it logs falls under the log check
    // below.
    settings().getSyncSettings();
    vel::test::waitFor(onFile.clear());
    vel::test::waitFor(file->flush());
    const QByteArray prefsFile = fileText();
    QFile secretsFile(file->filePath());
    // An assertion, not an expectation: an unopened file would read as empty, and the "does not
    // contain" checks would pass without testing anything.
    ASSERT_TRUE(secretsFile.open(QIODevice::ReadOnly));
    const QByteArray secretsText = secretsFile.readAll();
    for (const QString &secret : secrets) {
        EXPECT_FALSE(prefsFile.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(secretsText.contains(secret.toUtf8())) << secret.toStdString(); // removed at sign-out
        for (const auto &line : logs->all()) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

TEST_F(UserStorageTest, OrganisationRecordKeepsWhatIsKnownAndReadsGarbageAsNone) {
    EXPECT_EQ(users.readOrganisation(), std::nullopt);
    const OrganisationRecord both{QStringLiteral("Boss@Example.com"), QStringLiteral("01.05.2024")};
    EXPECT_TRUE(vel::test::waitFor(users.writeOrganisation(both)));
    EXPECT_EQ(UserStorageImpl(reopen(), secrets).readOrganisation(), both) << "shared through the preferences file";
    // Writing a record without a date replaces the earlier one whole; the old "01.05.2024" must
    // not be merged in.
    const OrganisationRecord dateless{QStringLiteral("boss@example.com"), std::nullopt};
    EXPECT_TRUE(vel::test::waitFor(users.writeOrganisation(dateless)));
    EXPECT_EQ(users.readOrganisation(), dateless);
    put(UserStorageKeys::organisationData, QStringLiteral("[1, 2]"));
    EXPECT_EQ(users.readOrganisation(), std::nullopt);
    // An array gives no record at all, but an object with a wrongly typed field still gives a
    // record, with that field empty. Here 5 is no text and the date is absent, so both fields are
    // empty.
    put(UserStorageKeys::organisationData, QStringLiteral("{\"email_director\": 5}"));
    EXPECT_EQ(users.readOrganisation(), (OrganisationRecord{}));
    // Writing nullopt removes the key instead of storing a null.
    EXPECT_TRUE(vel::test::waitFor(users.writeOrganisation(std::nullopt)));
    EXPECT_FALSE(prefs->contains(UserStorageKeys::organisationData));
    // A sign-out removes it with the rest of the account.
    vel::test::waitFor(users.writeOrganisation(both));
    vel::test::waitFor(users.clear());
    EXPECT_EQ(users.readOrganisation(), std::nullopt);
}

TEST_F(UserStorageTest, KeychainPerProfileASessionStoredForAnotherAccountIsNeverUsed) {
    // Two profiles (two preferences files) on one protected store, as with a keychain that two
    // data folders once shared: the second signs in and its session lands where the first's was.
    EXPECT_TRUE(vel::test::waitFor(users.writeSessionId("S-A")));
    // The session was stored before any login was known, and it must still be accepted once this
    // login is written.
    EXPECT_TRUE(vel::test::waitFor(users.writeUserLogin("a@example.com")));
    EXPECT_EQ(users.readSessionId(), QStringLiteral("S-A"));

    QTemporaryDir otherHome;
    auto otherPrefs = std::make_shared<JsonPreferencesStore>(otherHome.filePath(QStringLiteral("prefs.json")));
    // Shares the secret store with users but has its own preferences, so only the login kept there
    // can tell the two profiles apart.
    UserStorageImpl other(otherPrefs, secrets);
    EXPECT_EQ(other.readSessionId(), std::nullopt) << "the first account's session, read by a profile of none";
    EXPECT_TRUE(vel::test::waitFor(other.writeSessionId("S-B")));
    EXPECT_TRUE(vel::test::waitFor(other.writeUserPassword("p-B")));
    EXPECT_TRUE(vel::test::waitFor(other.writeUserLogin("b@example.com")));
    EXPECT_EQ(other.readSessionId(), QStringLiteral("S-B"));

    // The first profile no longer finds a session of its own: it asks for a sign-in again
    // instead of sending its tasks to the second account.
    EXPECT_EQ(users.readSessionId(), std::nullopt);
    EXPECT_EQ(users.readUserPassword(), std::nullopt);
    EXPECT_TRUE(logs->contains("The stored session belongs to another account than this profile's"));
    // The login is compared as the server does: case and spaces aside.
    EXPECT_TRUE(vel::test::waitFor(otherPrefs->setString("userLogin.key", " B@Example.com")));
    EXPECT_EQ(other.readSessionId(), QStringLiteral("S-B"));
}
