/*
 * Pins how the settings service stores, defaults, counts and reports settings, over a real
 * preferences file in a temporary folder. Tests place raw values with put and read them through
 * the typed get, or write through updateParameter and inspect the raw key in prefs. Synced
 * settings have a second, usn key that counts their updates, while the fixture's hooks record sync
 * requests and events. The service is built by the first settings() call, so values stored before
 * it are visible to the constructor. Disk failures are staged with failNextWrites.
 */
#include "settings_fixture.h"

#include <QSignalSpy>

using namespace vel;
using namespace vel::test;
using A = SettingsArgument;

using SettingsServiceTest = SettingsFixture;

namespace {
QString keyOf(A a) { return settingSpec(a).keyText(); }
} // namespace

// These strings are the names under which values lie on disk, so odd spellings such as
// postitionInOverview are part of the format. Correcting one would leave the values saved under
// the old name unread.
TEST_F(SettingsServiceTest, CatalogueKeysAndUsnKeysAreSpeltExactly) {
    const std::vector<std::pair<A, const char *>> keys = {
            {A::compactMode, "compactMode.key"},
            {A::lastSyncDate, "lastSync.key"},
            {A::positionInOverview, "postitionInOverview.key"},
            {A::morningNotificatonsTime, "morningNotificatonsTime.key"},
            {A::tasklistWidgetType, "taskListWidgetType.key"},
            {A::textSize, "textSizeByAccount.key"},
            {A::taskCreationSettings, "taskCreationSettings"},
            {A::inAppEvents, "inAppEvents"},
            {A::voicePlaybackSpeed, "voicePlaybackSpeed"},
            {A::searchShowCompleted, "searchShowCompleted"},
            {A::subtaskDateMode, "subtaskDateMode"},
            {A::macDailyPlannerWidth, "macDailyPlannerWidth.key"},
    };
    for (const auto &[a, key] : keys) EXPECT_EQ(keyOf(a), QString::fromLatin1(key));
    // The counter's key is "usn" plus the setting's key with its first letter raised:
    // compactMode.key gives usnCompactMode.key. A key without the .key suffix gives a counter
    // without it, as in usnInAppEvents.
    EXPECT_EQ(settingSpec(A::compactMode).usnKey(), "usnCompactMode.key");
    EXPECT_EQ(settingSpec(A::enableNotifications).usnKey(), "usnEnableNotifications.key");
    EXPECT_EQ(settingSpec(A::achievementData).usnKey(), "usnAchievementData.key");
    EXPECT_EQ(settingSpec(A::taskCreationSettings).usnKey(), "usnTaskCreationSettings");
    EXPECT_EQ(settingSpec(A::inAppEvents).usnKey(), "usnInAppEvents");
    EXPECT_EQ(settingSpec(A::themeMode).usnKey(), "");
    // 23 settings travel with their version; the catalogue is in enumeration order.
    int sent = 0;
    for (std::size_t i = 0; i < settingsCatalogue().size(); ++i) {
        // Entry i must describe the enum value i, so that an argument's number can serve as its
        // index. An entry inserted out of order fails here.
        EXPECT_EQ(std::size_t(settingsCatalogue()[i].argument), i);
        const auto c = settingsCatalogue()[i].sync;
        // Both classes count as sent, so moving a setting between them keeps the total, while
        // moving it to another class changes it.
        if (c == SyncClass::SentSync || c == SyncClass::Sent) ++sent;
    }
    EXPECT_EQ(sent, 23);
    // Relies on subtaskDateMode being the last enumerator. A setting added after it needs this
    // line changed too.
    EXPECT_EQ(settingsCatalogue().size(), std::size_t(A::subtaskDateMode) + 1);
}

TEST_F(SettingsServiceTest, FreshStoreGivesTheDefaultsAndOnlyTwoReadsWrite) {
    auto &s = settings();
    const std::vector<std::pair<A, qint64>> ints = {
            {A::compactMode, 1},         {A::remindersInNMinutes, 1},
            {A::navShowOverdue, 1},      {A::showCompleted, 0},
            {A::enableNotifications, 1}, {A::pressStatus, 0},
            {A::themeMode, 0},           {A::textSize, 1},
            {A::taskNameFully, 0},       {A::useAndroidPicker, 1},
            {A::addTaskToBegin, 0},      {A::taskDescriptionFully, 1},
    };
    for (const auto &[a, v] : ints) EXPECT_EQ(s.get<qint64>(a), v) << settingSpec(a).name;
    EXPECT_EQ(s.get<QString>(A::morningNotificatonsTime), "8:00");
    EXPECT_EQ(s.get<QString>(A::eveningNotificationsTime), "18:00");
    EXPECT_EQ(s.get<QString>(A::filterColors), "");
    // Comes from the fixture's locale, de_DE, which the service gets through the localeName hook,
    // and not from the machine that runs the test.
    EXPECT_EQ(s.get<QString>(A::language), "de");
    EXPECT_EQ(s.get<QStringList>(A::positionInOverview), (QStringList{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(s.get<QDateTime>(A::lastSyncDate), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(s.get<QDateTime>(A::launchDate), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(s.get<double>(A::voicePlaybackSpeed), 1.0);
    EXPECT_EQ(s.get<double>(A::macDailyPlannerWidth), 0.0);
    EXPECT_EQ(s.get<bool>(A::searchShowCompleted), false);
    EXPECT_EQ(s.get<SubtaskDateMode>(A::subtaskDateMode), SubtaskDateMode::ask);
    EXPECT_EQ(s.get<TaskListWidgetTypeData>(A::tasklistWidgetType).type, TaskListWidgetType::empty);
    EXPECT_EQ(s.get<TaskCreationSettings>(A::taskCreationSettings), TaskCreationSettings());
    // Has to stand before the next two reads: the ones above leave the store empty, whereas
    // reading the working hours and the achievements writes their defaults.
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_EQ(s.get<QString>(A::calWorkTime), "08:00-20:00");
    EXPECT_EQ(s.get<AchievementData>(A::achievementData), AchievementData::defaults());
    // Sorted so that the comparison does not depend on the order in which the store lists its
    // keys.
    QStringList keys = prefs->keys();
    keys.sort();
    EXPECT_EQ(keys,
              (QStringList{"achievementData.key", "calWorkTime.key", "usnAchievementData.key", "usnCalWorkTime.key"}));
    // The repair counts as an update, so the counter is written along with the default value.
    EXPECT_EQ(prefs->getInt("usnCalWorkTime.key"), 1);
    EXPECT_EQ(prefs->getInt("usnAchievementData.key"), 1);
    EXPECT_EQ(syncRequests, 1); // the working hours' repair asks for a sync when one can run
}

TEST_F(SettingsServiceTest, UsnCountingAndSyncRequests) {
    auto &s = settings();
    // With nothing stored the answer depends on the setting: 1 for compactMode, 0 for inAppEvents,
    // and -1 for themeMode, which has no counter.
    EXPECT_EQ(s.getUsn(A::compactMode), 1);
    EXPECT_EQ(s.getUsn(A::inAppEvents), 0);
    EXPECT_EQ(s.getUsn(A::themeMode), -1);
    vel::test::waitFor(s.updateParameter(A::compactMode, qint64(0)));
    // The first update stores 1, not 2: the 1 that getUsn reported before was a default and is not
    // counted from. The second update then gives 2.
    EXPECT_EQ(prefs->getInt("usnCompactMode.key"), 1);
    EXPECT_EQ(syncRequests, 1);
    vel::test::waitFor(s.updateParameter(A::compactMode, qint64(1)));
    EXPECT_EQ(s.getUsn(A::compactMode), 2);
    EXPECT_EQ(syncRequests, 2);
    // Counted like the others but without a sync request: syncRequests is still 2 when it is
    // checked after the next two updates.
    vel::test::waitFor(s.updateParameter(A::addTaskToBegin, qint64(1)));
    EXPECT_EQ(prefs->getInt("usnAddTaskToBegin.key"), 1);
    // The false argument suppresses the request only. The counter still rises to 1.
    vel::test::waitFor(s.updateParameter(A::navShowOverdue, qint64(0), false));
    EXPECT_EQ(prefs->getInt("usnNavShowOverdue.key"), 1);
    vel::test::waitFor(s.updateParameter(A::themeMode, qint64(3)));
    EXPECT_FALSE(prefs->contains("usnThemeMode.key"));
    EXPECT_EQ(syncRequests, 2);
    vel::test::waitFor(s.updateParameter(A::achievementData, AchievementData::defaults()));
    // getUsn reports -1 for the achievements even though their stored counter is 1, so the two
    // must not be taken as interchangeable.
    EXPECT_EQ(s.getUsn(A::achievementData), -1);
    EXPECT_EQ(prefs->getInt("usnAchievementData.key"), 1);
    vel::test::waitFor(s.updateParameter(A::inAppEvents, QStringLiteral("e")));
    EXPECT_EQ(s.getUsn(A::inAppEvents), 1);
    EXPECT_EQ(syncRequests, 3);
    // Without a sync service nothing is requested.
    s.setHooks({});
    // Counting goes on without hooks: this is the third update of compactMode, which is why its
    // counter is 3 below.
    vel::test::waitFor(s.updateParameter(A::compactMode, qint64(0)));
    EXPECT_EQ(syncRequests, 3);
    // A value of another kind is refused before anything is stored.
    EXPECT_THROW(vel::test::waitFor(s.updateParameter(A::compactMode, QStringLiteral("1"))), ArgumentError);
    EXPECT_EQ(s.getUsn(A::compactMode), 3);
    // Still the 0 from the update before, so the refused text changed neither the value nor the
    // counter.
    EXPECT_EQ(prefs->getInt("compactMode.key"), 0);
}

TEST_F(SettingsServiceTest, LanguageIsStoredAsACodeAndReadFromServerNames) {
    auto &s = settings();
    // put bypasses the service, as if a full language name had been saved by a server. Reading
    // turns it into the code.
    put("language.key", QStringLiteral("russian"));
    EXPECT_EQ(s.get<QString>(A::language), "ru");
    put("language.key", QStringLiteral("xx"));
    // Reading passes an unknown value through unchanged, whereas writing an unknown name falls
    // back to "en", as shown below.
    EXPECT_EQ(s.get<QString>(A::language), "xx");
    vel::test::waitFor(s.updateParameter(A::language, QStringLiteral("Spanish")));
    EXPECT_EQ(prefs->getString("language.key"), "es");
    vel::test::waitFor(s.updateParameter(A::language, QStringLiteral("klingon")));
    EXPECT_EQ(prefs->getString("language.key"), "en");
    // Only the two updateParameter calls are counted. The values placed with put leave the counter
    // alone.
    EXPECT_EQ(prefs->getInt("usnLanguage.key"), 2);
}

TEST_F(SettingsServiceTest, ValuesWithTheirOwnReadRules) {
    auto &s = settings();
    put("calWorkTime.key", QStringLiteral("9:30-18:00"));
    EXPECT_EQ(s.get<QString>(A::calWorkTime), "9:30-18:00");
    put("calWorkTime.key", QStringLiteral("9-18"));
    // "9-18" has no minutes and is replaced by the default, while a one-digit hour as in 9:30 is
    // accepted.
    EXPECT_EQ(s.get<QString>(A::calWorkTime), "08:00-20:00");
    // The whole text has to match: a regular expression that ends in $ would let this trailing
    // newline through.
    put("calWorkTime.key", QStringLiteral("9:30-18:00\n"));
    EXPECT_EQ(s.get<QString>(A::calWorkTime), "08:00-20:00");
    // The read also repairs the store, so the bad text is gone from the preferences and not just
    // hidden from the caller.
    EXPECT_EQ(prefs->getString("calWorkTime.key"), "08:00-20:00");
    put("filterColors.key", QStringLiteral("AB,Cd"));
    EXPECT_EQ(s.get<QString>(A::filterColors), "ab,cd");
    put("themeMode.key", qint64(10));
    EXPECT_EQ(s.get<qint64>(A::themeMode), 10);
    // 10 is the highest theme accepted here. 11 reads as 0 and is not clamped to 10.
    put("themeMode.key", qint64(11));
    EXPECT_EQ(s.get<qint64>(A::themeMode), 0);
    // A speed that is not accepted becomes 1.0 and is not brought to the nearest one, so 3.0 does
    // not turn into 2.0. Whole numbers are converted, but a number saved as text is not parsed.
    for (auto [stored, expected] : std::vector<std::pair<PrefValue, double>>{
                 {3.0, 1.0}, {1.5, 1.5}, {qint64(2), 2.0}, {QStringLiteral("1.5"), 1.0}}) {
        put("voicePlaybackSpeed", stored);
        EXPECT_EQ(s.get<double>(A::voicePlaybackSpeed), expected);
    }
    // The width follows similar rules with 0.0 as its fallback: negative numbers and text are
    // dropped, integers and fractions are kept.
    for (auto [stored, expected] : std::vector<std::pair<PrefValue, double>>{
                 {-5.0, 0.0}, {QStringLiteral("300"), 0.0}, {qint64(320), 320.0}, {280.5, 280.5}}) {
        put("macDailyPlannerWidth.key", stored);
        EXPECT_EQ(s.get<double>(A::macDailyPlannerWidth), expected);
    }
    put("subtaskDateMode", QStringLiteral("keep"));
    EXPECT_EQ(s.get<SubtaskDateMode>(A::subtaskDateMode), SubtaskDateMode::keep);
    // A name the enum does not know reads as ask, the same value a fresh store gives.
    put("subtaskDateMode", QStringLiteral("later"));
    EXPECT_EQ(s.get<SubtaskDateMode>(A::subtaskDateMode), SubtaskDateMode::ask);
    put("launchDate.key", QStringLiteral(""));
    EXPECT_EQ(s.get<QDateTime>(A::launchDate), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    vel::test::waitFor(s.updateParameter(A::lastSyncDate, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1))));
    // Dates are saved as zero-padded text without a zone or milliseconds, so 9:05:01 becomes
    // 09:05:01 and reads back as the same local time.
    EXPECT_EQ(prefs->getString("lastSync.key"), "2025-03-07 09:05:01");
    EXPECT_EQ(s.get<QDateTime>(A::lastSyncDate), QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1)));
}

TEST_F(SettingsServiceTest, TaskCreationSettingsReadAndWriteRules) {
    auto &s = settings();
    // A number where JSON text is expected must lead to the defaults and a log line, not to an
    // exception.
    put("taskCreationSettings", qint64(5));
    EXPECT_EQ(s.get<TaskCreationSettings>(A::taskCreationSettings), TaskCreationSettings());
    EXPECT_TRUE(logs->contains("Task creation settings schema is invalid or unsupported, using defaults"));
    put("taskCreationSettings", QStringLiteral("{broken"));
    EXPECT_EQ(s.get<TaskCreationSettings>(A::taskCreationSettings), TaskCreationSettings());
    // A broken text is overwritten by a write.
    const TaskCreationSettings custom(false, true);
    vel::test::waitFor(s.updateParameter(A::taskCreationSettings, custom));
    EXPECT_EQ(s.get<TaskCreationSettings>(A::taskCreationSettings), custom);
    // The first counted update: the broken texts were placed with put, which does not touch the
    // counter.
    EXPECT_EQ(prefs->getInt("usnTaskCreationSettings"), 1);
    // A newer schema on disk is never overwritten.
    put("taskCreationSettings", QStringLiteral("{\"schemaVersion\":2}"));
    // The refusal must come before both the value and the counter are written, so the newer text
    // stays exactly as it was and the counter remains 1.
    EXPECT_THROW(vel::test::waitFor(s.updateParameter(A::taskCreationSettings, custom)), StateError);
    EXPECT_EQ(prefs->getString("taskCreationSettings"), "{\"schemaVersion\":2}");
    EXPECT_EQ(prefs->getInt("usnTaskCreationSettings"), 1);
    EXPECT_TRUE(logs->contains("Task creation settings version is unsupported, save rejected"));
}

TEST_F(SettingsServiceTest, AwaitedWritesFireTheirEventsAndRecoverFromRejection) {
    auto &s = settings();
    // 1.25 is not an accepted speed. Reading forgives a bad stored value, but writing one throws
    // and leaves no key behind.
    EXPECT_THROW(vel::test::waitFor(s.updateParameter(A::voicePlaybackSpeed, 1.25)), ArgumentError);
    EXPECT_FALSE(prefs->contains("voicePlaybackSpeed"));
    vel::test::waitFor(s.updateParameter(A::voicePlaybackSpeed, 1.5));
    vel::test::waitFor(s.updateParameter(A::subtaskDateMode, SubtaskDateMode::move));
    EXPECT_EQ(prefs->getString("subtaskDateMode"), "move");
    // Events are compared as a list, so their order and number matter: one for each successful
    // update, and none for the rejected speed.
    EXPECT_EQ(events,
              (std::vector<SettingsBusEvent>{SettingsBusEvent::voicePlaybackSpeedChanged,
                                             SettingsBusEvent::subtaskDateModeChanged}));
    // The disk refuses: the task fails, the view is reloaded from disk, no event fires.
    prefs->failNextWrites(1);
    // 2.0 is a valid speed, so the error here comes from the staged disk failure and not from the
    // value check.
    EXPECT_THROW(vel::test::waitFor(s.updateParameter(A::voicePlaybackSpeed, 2.0)), StateError);
    // If the memory were not rolled back, this would read 2.0 although the disk still holds 1.5.
    EXPECT_EQ(s.get<double>(A::voicePlaybackSpeed), 1.5);
    EXPECT_TRUE(logs->contains("Voice playback speed save failed: StateError"));
    EXPECT_EQ(events.size(), 2u);
    // The staged failure covers a single write, so it has to be set again before the next update.
    prefs->failNextWrites(1);
    EXPECT_THROW(vel::test::waitFor(s.updateParameter(A::searchShowCompleted, true)), StateError);
    EXPECT_EQ(s.get<bool>(A::searchShowCompleted), false);
}

TEST_F(SettingsServiceTest, TextSizeIsKeptPerAccount) {
    auto &s = settings();
    EXPECT_EQ(s.get<qint64>(A::textSize), 1);
    // Written as try and catch instead of EXPECT_THROW because the message is checked too. Reading
    // without an account works and gives the default, but writing has no entry to go to.
    try {
        vel::test::waitFor(s.updateParameter(A::textSize, qint64(2)));
        FAIL() << "no account";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), "Text size account is unavailable");
    }
    put("userLogin.key", QStringLiteral(" Ann@X.com "));
    vel::test::waitFor(s.updateParameter(A::textSize, qint64(2)));
    EXPECT_EQ(s.get<qint64>(A::textSize), 2);
    // Once a uid is known it takes precedence over the login, and it is upper-cased: ab becomes
    // uid:AB. The size saved under the login is not carried over.
    put("userUid.key", QStringLiteral("ab"));
    EXPECT_EQ(s.get<qint64>(A::textSize), 1); // the uid key has no entry yet
    vel::test::waitFor(s.updateParameter(A::textSize, qint64(0)));
    // The raw map is parsed to show that saving under the uid kept the login's entry beside it.
    auto sizes = nlohmann::json::parse(prefs->getString("textSizeByAccount.key")->toStdString());
    EXPECT_EQ(sizes["login:ann@x.com"], 2);
    EXPECT_EQ(sizes["uid:AB"], 0);
    put("textSizeByAccount.key", QStringLiteral("{oops"));
    EXPECT_EQ(s.get<qint64>(A::textSize), 1);
    EXPECT_TRUE(logs->contains("[TextSize] invalid saved data, using defaults"));
    // Staged after the put above, because put writes as well and would have used up the failure.
    prefs->failNextWrites(1);
    EXPECT_THROW(vel::test::waitFor(s.updateParameter(A::textSize, qint64(2))), StateError);
    EXPECT_TRUE(logs->contains("[TextSize] save failed: StateError"));
}

TEST_F(SettingsServiceTest, CorruptStoredJsonReadsAsTheDefaultAndIsLoggedOnce) {
    auto &s = settings();
    // Two kinds of damage: this text is cut off and does not parse, while the tile type below is
    // valid JSON of the wrong shape.
    put("achievementData.key", QStringLiteral("{\"items\": [1, 2"));
    put("taskListWidgetType.key", QStringLiteral("[]"));
    // Repeated reads have to give the defaults each time but log the damage just once per setting,
    // otherwise frequent reads would flood the log.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.get<AchievementData>(A::achievementData), AchievementData::defaults());
        EXPECT_EQ(s.get<TaskListWidgetTypeData>(A::tasklistWidgetType), TaskListWidgetTypeData{});
    }
    EXPECT_EQ(logs->count("Stored achievements are unreadable"), 1);
    EXPECT_EQ(logs->count("Stored tile type is unreadable"), 1);
    EXPECT_FALSE(prefs->contains("usnAchievementData.key")); // a damaged list is not a missing one
    // A good tile choice reads back; code 0 on disk reads as today, as the record says.
    vel::test::waitFor(s.updateParameter(A::tasklistWidgetType,
                                         TaskListWidgetTypeData{TaskListWidgetType::project, "P1", "Home"}));
    EXPECT_EQ(s.get<TaskListWidgetTypeData>(A::tasklistWidgetType),
              (TaskListWidgetTypeData{TaskListWidgetType::project, "P1", "Home"}));
}

TEST_F(SettingsServiceTest, CalendarProjectFilterIsNormalisedPerAccount) {
    auto &s = settings();
    // The account is trimmed, lower-cased and percent-encoded before it goes into the key, which
    // turns @ into %40.
    EXPECT_EQ(SettingsServiceImpl::calendarProjectFilterKey(" Ann@X.com "), "calendarProjectFilter.ann%40x.com");
    // Entries are normalised before duplicates are dropped: " AbC " and "abc" become a single abc,
    // and both spellings of Bob become one address.
    EXPECT_TRUE(vel::test::waitFor(
            s.setCalendarProjectFilter("ann@x.com", {" AbC ", "abc", ""}, {"Bob@X.com ", "bob@x.com"})));
    EXPECT_EQ(s.getCalendarProjectFilter("ANN@x.com"), (CalendarProjectFilter{{"abc"}, {"bob@x.com"}}));
    // An account made only of spaces is refused with false, so no filter is saved that belongs to
    // nobody.
    EXPECT_FALSE(vel::test::waitFor(s.setCalendarProjectFilter("  ", {"a"}, {})));
    EXPECT_EQ(s.getCalendarProjectFilter(" "), CalendarProjectFilter{});
    // One text lacks the employees list, one holds a number where an id should be text, and one is
    // not JSON. They are read as no filter at all, without keeping the valid half.
    for (const char *bad : {"{\"projects\":[]}", "{\"projects\":[1],\"employees\":[]}", "nope"}) {
        put(SettingsServiceImpl::calendarProjectFilterKey("ann@x.com"), QString::fromLatin1(bad));
        EXPECT_EQ(s.getCalendarProjectFilter("ann@x.com"), CalendarProjectFilter{}) << bad;
    }
    EXPECT_EQ(logs->count("Calendar project filter is invalid, using empty selection"), 3);
}

TEST_F(SettingsServiceTest, FirstAssignTutorialIsConsumedOnceByItsOwner) {
    auto &s = settings();
    vel::test::waitFor(s.enableFirstAssignTutorial(" Ann@X.com"));
    EXPECT_EQ(prefs->getString("showFirstAssign.owner.key"), "ann@x.com");
    // The owner is compared after trimming and lower-casing, so another spelling of the same
    // address still matches. The call also uses the tutorial up, as the next line shows.
    EXPECT_TRUE(s.consumeFirstAssignTutorial("ANN@x.com  "));
    EXPECT_FALSE(s.consumeFirstAssignTutorial("ann@x.com"));
    vel::test::waitFor(s.enableFirstAssignTutorial("ann@x.com"));
    // A request by another account returns false and still clears the flag and the owner, so Ann
    // gets nothing afterwards either.
    EXPECT_FALSE(s.consumeFirstAssignTutorial("bob@x.com"));
    EXPECT_EQ(prefs->getInt("showFirstAssign.key"), 0);
    EXPECT_FALSE(prefs->contains("showFirstAssign.owner.key"));
    EXPECT_FALSE(s.consumeFirstAssignTutorial("ann@x.com"));
    EXPECT_FALSE(s.consumeFirstAssignTutorial(""));
}

TEST_F(SettingsServiceTest, RightSwipeActionAndTaskNameHolders) {
    // These two values are stored before settings() is called, because the service reads them into
    // its holders when it is constructed.
    put("task_right_swipe_action", QStringLiteral("set_date"));
    put("taskNameFully.key", qint64(1));
    auto &s = settings();
    QSignalSpy spy(&s, &SettingsService::rightSwipeActionChanged);
    EXPECT_EQ(s.getRightSwipeAction(), TaskSwipeAction::setDate);
    EXPECT_EQ(spy.count(), 0); // read at construction, nothing changed since
    // An unknown action has side effects on reading: the getter returns notSet, deletes the bad
    // key and emits the change signal once, since the held setDate is replaced.
    put("task_right_swipe_action", QStringLiteral("fly"));
    EXPECT_EQ(s.getRightSwipeAction(), TaskSwipeAction::notSet);
    EXPECT_FALSE(prefs->contains("task_right_swipe_action"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(s.get<qint64>(A::taskNameFully), 1);
    // Changing the store directly does not reach the holder, so the old 1 is returned until
    // reloadTaskNameFully reads the key again.
    put("taskNameFully.key", qint64(0));
    EXPECT_EQ(s.get<qint64>(A::taskNameFully), 1); // read from its holder
    s.reloadTaskNameFully();
    EXPECT_EQ(s.get<qint64>(A::taskNameFully), 0);
    // An absent value is nullopt and differs from a stored 0, so callers cannot treat the two
    // alike.
    EXPECT_EQ(s.getCanShow(), std::nullopt);
    EXPECT_TRUE(vel::test::waitFor(s.setCanShow(0)));
    EXPECT_EQ(s.getCanShow(), 0);
}
