/*
 * Exercises the settings exchange in both directions: getSyncSettings builds the outgoing record
 * from the stored preferences, and setupSettings merges a server record back into them. Many
 * settings carry a version number, the usn fields, which rises when a local edit changes the value
 * and decides in a merge which side wins. The tests seed the preferences with put or
 * updateParameter, run one exchange or more, then read the result through the settings object, the
 * raw preferences and the recorded events. waitFor finishes each asynchronous step before the next
 * one starts and passes its failure on.
 */
#include "settings_fixture.h"

#include "support/fake_clock.h"

using namespace vel;
using namespace vel::test;
using A = SettingsArgument;

namespace {
// A server record at version 1 everywhere, values as a fresh account has them.
Settings serverRecord() {
    Settings s;
    s.language = QStringLiteral("english");
    s.calWorkTime = QStringLiteral("09:00-18:00");
    s.pressStatus = 1;
    s.navShowOverdue = 1;
    // The loop goes through pointers so that the fields of s itself are written. A version that is
    // not listed keeps its default; usnInAppEvents is one of these, so tests that depend on it set
    // it themselves.
    for (qint64 *usn : {&s.usnAddTaskToBegin,
                        &s.usnEnableNotifications,
                        &s.usnCalNumberOfFirstWeek,
                        &s.usnCalShowWeekNumber,
                        &s.usnNavShowTags,
                        &s.usnNavShowOverdue,
                        &s.usnNavShowSummary,
                        &s.usnNavShowEmps,
                        &s.usnNavShowMarkers,
                        &s.usnLanguage,
                        &s.usnStopwatch,
                        &s.usnCalWorkTime,
                        &s.usnRemindersInNMinutes,
                        &s.usnCalWorkWeek,
                        &s.usnCompactMode,
                        &s.usnPressStatus,
                        &s.usnShowRepeats,
                        &s.usnFilterColors,
                        &s.usnChecklistShowCompleted,
                        &s.usnEnableMailNotify,
                        &s.usnEnableReport,
                        &s.usnTaskCreationSettings})
        *usn = 1;
    return s;
}
} // namespace

using SettingsSyncTest = SettingsFixture;

TEST_F(SettingsSyncTest, OutgoingRecordOnAFreshStore) {
    const Settings s = settings().getSyncSettings();
    EXPECT_EQ(s.language, "english"); // platform locale de_DE
    EXPECT_EQ(s.calWorkTime, "08:00-20:00");
    EXPECT_EQ(s.serverAchievement, "");
    EXPECT_EQ(s.taskCreationSettings, "");
    // In Qt a null string and an empty one compare equal, so this accepts either.
    EXPECT_EQ(s.inAppEvents, QString());
    EXPECT_EQ(s.usnInAppEvents, 0);
    // Without any edit these versions already go out as 1, while the one for the in-app events
    // goes out as 0.
    EXPECT_EQ(s.usnCompactMode, 1);
    EXPECT_EQ(s.usnTaskCreationSettings, 1);
    EXPECT_EQ(s.usnEnableReport, 1);
    EXPECT_EQ(s.compactMode, 1);
    EXPECT_EQ(s.pressStatus, 0);
    const Json wire = s.toJson();
    // The count and the first key pin the shape of the record: a field added to or removed from
    // toJson fails here until the number is adjusted.
    EXPECT_EQ(wire.size(), 47u);
    EXPECT_EQ(wire.begin().key(), "add_task_to_begin");
    EXPECT_EQ(wire["language"], "english");
    EXPECT_EQ(wire["usn_field_enable_notify"], 1);
    EXPECT_EQ(wire["inapp_events"], "");
    EXPECT_EQ(wire["usn_inapp_events"], 0);
}

TEST_F(SettingsSyncTest, OutgoingRecordCarriesLocalChangesAndTheRawCreationText) {
    auto &s = settings();
    vel::test::waitFor(s.updateParameter(A::language, QStringLiteral("ru")));
    vel::test::waitFor(s.updateParameter(A::compactMode, qint64(0)));
    // Writing the value that is already stored must not raise the version. It goes from 1 to 2
    // with the first write and is still 2 after this one.
    vel::test::waitFor(s.updateParameter(A::compactMode, qint64(0)));
    put("taskCreationSettings", QStringLiteral("{ \"schemaVersion\" : 1 }"));
    put("filterColors.key", QStringLiteral("AA,BB"));
    const Settings out = s.getSyncSettings();
    // The store keeps the short code "ru", but the record carries the language name, so the two
    // forms must be converted on the way out and on the way in.
    EXPECT_EQ(out.language, "russian");
    EXPECT_EQ(out.usnLanguage, 1);
    EXPECT_EQ(out.compactMode, 0);
    EXPECT_EQ(out.usnCompactMode, 2);
    // The text leaves with its inner spaces intact, which would be lost if it were parsed and
    // written again. The filter colours, in contrast, are turned to lower case.
    EXPECT_EQ(out.taskCreationSettings, "{ \"schemaVersion\" : 1 }");
    EXPECT_EQ(out.filterColors, "aa,bb");
}

TEST_F(SettingsSyncTest, ServerValuesAndVersionsAreTaken) {
    auto &s = settings();
    Settings in = serverRecord();
    in.compactMode = 0;
    in.usnCompactMode = 7;
    in.pressStatus = 7;
    in.inAppEvents = QStringLiteral("ev");
    in.usnInAppEvents = 4;
    in.taskCreationSettings = QStringLiteral("{\"x\":1}");
    in.usnTaskCreationSettings = 3;
    vel::test::waitFor(s.setupSettings(in));
    EXPECT_EQ(s.get<qint64>(A::compactMode), 0);
    EXPECT_EQ(s.getUsn(A::compactMode), 7);
    // The incoming 7 is not kept as it came but reads back as 1. A 2 is kept, as a later test
    // shows.
    EXPECT_EQ(s.get<qint64>(A::pressStatus), 1);
    EXPECT_EQ(s.get<QString>(A::calWorkTime), "09:00-18:00");
    EXPECT_EQ(s.get<QString>(A::inAppEvents), "ev");
    EXPECT_EQ(s.getUsn(A::inAppEvents), 4);
    EXPECT_EQ(prefs->getString("taskCreationSettings"), "{\"x\":1}");
    EXPECT_EQ(s.getUsn(A::taskCreationSettings), 3);
    EXPECT_EQ(s.get<QString>(A::language), "en"); // taken because none was stored
    // Local values are written back; no sync is requested by the exchange itself.
    EXPECT_EQ(prefs->getInt("navShowFavorites.key"), 1);
    EXPECT_EQ(prefs->getString("morningNotificatonsTime.key"), "8:00");
    EXPECT_EQ(prefs->getStringList("postitionInOverview.key")->size(), 6);
    EXPECT_EQ(syncRequests, 0);
    // Never synchronised: the last sync stays absent.
    EXPECT_FALSE(prefs->contains("lastSync.key"));
    // With no stored date the getter answers this fixed early date, so a caller can't tell from it
    // alone that the key is missing; the check on the preferences does that.
    EXPECT_EQ(s.get<QDateTime>(A::lastSyncDate), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
}

TEST_F(SettingsSyncTest, SetupRulesForLanguageEventsInAppEventsAndLastSync) {
    FakeClock clock(QDateTime(QDate(2025, 5, 1), QTime(12, 30, 15)));
    // The instance is shared by the whole process but points to a local object, so it is set back
    // to null before the clock goes out of scope.
    Clock::setInstance(&clock);
    auto &s = settings();
    put("language.key", QStringLiteral("ru"));
    put("navShowOverdue.key", qint64(1));
    put("usnInAppEvents", qint64(5));
    put("inAppEvents", QStringLiteral("mine"));
    put("lastSync.key", QStringLiteral("2025-04-01 08:00:00"));
    Settings in = serverRecord();
    in.language = QStringLiteral("spanish");
    in.usnLanguage = 9;
    in.navShowOverdue = 0;
    in.inAppEvents = QStringLiteral("theirs");
    in.usnInAppEvents = 3;
    vel::test::waitFor(s.setupSettings(in));
    // A stored language is kept even against a newer server version, yet that version, 9, is still
    // taken over. Only an empty store accepts the server's language.
    EXPECT_EQ(prefs->getString("language.key"), "ru");
    EXPECT_EQ(prefs->getInt("usnLanguage.key"), 9);
    // The local version 5 is above the incoming 3, so the local events stay.
    EXPECT_EQ(s.get<QString>(A::inAppEvents), "mine");
    // A last sync that was already stored moves to the clock's current time; the exchange doesn't
    // create a missing one.
    EXPECT_EQ(prefs->getString("lastSync.key"), "2025-05-01 12:30:15");
    // The stored 1 became 0, which raises one event. The list keeps growing during the test, so a
    // count that is still 1 after the second exchange means nothing was added.
    EXPECT_EQ(std::count(events.begin(), events.end(), SettingsBusEvent::overdueInTodayUpdated), 1);
    vel::test::waitFor(s.setupSettings(in)); // same value again: no event
    EXPECT_EQ(std::count(events.begin(), events.end(), SettingsBusEvent::overdueInTodayUpdated), 1);
    Clock::setInstance(nullptr);
}

TEST_F(SettingsSyncTest, AnUnsentLocalEditIsNotWipedByTheServerAnswer) {
    auto &s = settings();
    Settings in = serverRecord();
    in.compactMode = 1;
    in.usnCompactMode = 4;
    in.pressStatus = 2;
    in.usnPressStatus = 4;
    vel::test::waitFor(s.setupSettings(in));
    // The user changes two settings here; the answer of a VerifyUser that ran before the next
    // PutAll still carries the old values and versions.
    vel::test::waitFor(s.updateParameter(A::compactMode, qint64(0)));
    vel::test::waitFor(s.updateParameter(A::language, QStringLiteral("pt")));
    // The local edits raised compactMode from 4 to 5 and language from 1 to 2. The record still
    // says 4 and 1, so both local values survive, while pressStatus, untouched at 4, agrees with
    // the server.
    vel::test::waitFor(s.setupSettings(in));
    EXPECT_EQ(s.get<qint64>(A::compactMode), 0);
    EXPECT_EQ(s.getUsn(A::compactMode), 5);
    EXPECT_EQ(s.get<QString>(A::language), "pt");
    EXPECT_EQ(s.getUsn(A::language), 2);
    EXPECT_EQ(s.get<qint64>(A::pressStatus), 2);
    // Once the server has caught up (same or newer version), its value wins again.
    in.compactMode = 1;
    // Version 6 beats the local 5, so the server's 1 replaces the user's 0.
    in.usnCompactMode = 6;
    vel::test::waitFor(s.setupSettings(in));
    EXPECT_EQ(s.get<qint64>(A::compactMode), 1);
    EXPECT_EQ(s.getUsn(A::compactMode), 6);
}

TEST_F(SettingsSyncTest, AwardsCompleteMatchingAchievements) {
    auto &s = settings();
    Settings in = serverRecord();
    // The id is sent in lower case and must still find its achievement, so matching can't depend
    // on case.
    const QString fiveReminders = achievementId(AchievmentType::fiveRemindersSet).toLower();
    in.serverAchievement = QStringLiteral("[{\"uid_award\":\"%1\",\"enable\":1},{\"uid_award\":\"%2\",\"enable\":0},"
                                          "{\"uid_award\":\"nobody\",\"enable\":1}]")
                                   .arg(fiveReminders, achievementId(AchievmentType::tenTasksCreated));
    vel::test::waitFor(s.setupSettings(in));
    const auto data = s.get<AchievementData>(A::achievementData);
    for (const auto &item : data.items) {
        // An enabled award lifts the achievement to its full value, 5. The disabled award leaves
        // its achievement at 0, and the unknown id changes nothing.
        if (item.id == achievementId(AchievmentType::fiveRemindersSet)) EXPECT_EQ(item.value, 5);
        else EXPECT_EQ(item.value, 0) << item.id.toStdString();
    }
    EXPECT_EQ(s.get<QString>(A::serverAchievement), in.serverAchievement);
    EXPECT_EQ(prefs->getInt("usnAchievementData.key"), 2); // created, then written
    // An entry without an integer "enable" (or of another wrong shape) is skipped, never fatal:
    // the others still count, and the kept list is the one without it.
    in.serverAchievement = QStringLiteral("[{\"uid_award\":\"%1\"},{\"uid_award\":\"%2\",\"enable\":\"1\"},7,"
                                          "{\"uid_award\":\"%3\",\"enable\":1}]")
                                   .arg(achievementId(AchievmentType::tenTasksCreated).toLower(),
                                        achievementId(AchievmentType::tenTasksCreated).toLower(), fiveReminders);
    vel::test::waitFor(s.setupSettings(in));
    for (const auto &item : s.get<AchievementData>(A::achievementData).items)
        if (item.id == achievementId(AchievmentType::tenTasksCreated)) {
            EXPECT_EQ(item.value, 0);
        }
    // Dropped are the entry with no "enable", the one holding it as text and the bare 7. An
    // unknown id is no reason to drop an entry: the first exchange kept the "nobody" one.
    EXPECT_EQ(s.get<QString>(A::serverAchievement),
              QStringLiteral("[{\"uid_award\":\"%1\",\"enable\":1}]").arg(fiveReminders));
    // A broken awards text fails after the settings before it were stored.
    in.serverAchievement = QStringLiteral("{\"not\":\"a list\"}");
    in.compactMode = 0;
    in.usnCompactMode = 9;
    // The exchange is not all or nothing. A caller that gets this error has to expect that part of
    // the record, here compactMode, is already in the store.
    EXPECT_THROW(vel::test::waitFor(s.setupSettings(in)), FormatError);
    EXPECT_EQ(s.get<qint64>(A::compactMode), 0);
}
