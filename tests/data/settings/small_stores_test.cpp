/*
 * Covers small services and storages that sit on the shared preferences, along with the clock
 * ticker and the screen orientation service. Most tests write through the object's own methods,
 * then put a malformed or competing value under the same key to pin down what reading does with
 * it: fall back to a default, return nothing or throw. Tests that depend on time install a fake
 * clock or timer source as the process-wide instance and set it back to null at the end, because
 * the fakes are local objects.
 */
#include "settings_fixture.h"

#include "data/services/achievment_service/achievment_service_impl.h"
#include "data/services/date_time_service/date_time_service_impl.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "data/services/orientation_service/orientation_service_impl.h"
#include "data/storages/add_task_storage/add_task_storage_impl.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage_impl.h"
#include "data/storages/rate_us_storage/rate_us_storage_impl.h"
#include "data/storages/return_welcome_storage/return_welcome_storage_impl.h"
#include "support/fake_clock.h"

#include <QSignalSpy>

using namespace vel;
using namespace vel::test;

using SmallStoresTest = SettingsFixture;

TEST_F(SmallStoresTest, AddTaskDraftRoundTripsAndAnUnreadableOneIsLeftInPlace) {
    AddTaskStorageImpl drafts(prefs);
    EXPECT_EQ(vel::test::waitFor(drafts.readTask()), std::nullopt);
    AddTaskData draft;
    draft.name = QStringLiteral("Buy milk");
    vel::test::waitFor(drafts.writeTask(draft));
    auto back = vel::test::waitFor(drafts.readTask());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("Buy milk"));
    put("add_task_data", QStringLiteral("{\"name\": 5}"));
    // A name that is a number makes the draft unreadable, and the result is the same as for no
    // draft at all. Reading doesn't delete the entry; that takes clearData.
    EXPECT_EQ(vel::test::waitFor(drafts.readTask()), std::nullopt);
    EXPECT_TRUE(prefs->contains("add_task_data"));
    vel::test::waitFor(drafts.clearData());
    EXPECT_FALSE(prefs->contains("add_task_data"));
}

TEST_F(SmallStoresTest, PhonePromptStatesArePerAccount) {
    ProfilePhonePromptStorageImpl prompts(prefs);
    const QDateTime next(QDate(2025, 6, 1), QTime(9, 0));
    vel::test::waitFor(prompts.writeState("ann", {true, next}));
    vel::test::waitFor(prompts.writeState("bob", {false, std::nullopt}));
    // The outer parentheses are needed because the macro would otherwise split its argument at the
    // comma inside the braces.
    EXPECT_EQ(prompts.readState("ann"), (ProfilePhonePromptState{true, next}));
    EXPECT_EQ(prompts.readState("bob"), ProfilePhonePromptState{});
    EXPECT_EQ(prompts.readState("nobody"), ProfilePhonePromptState{});
    // Both fields have the wrong form here, a text in place of a boolean and a text that is no
    // date. The reader gives the default state and doesn't throw.
    put(ProfilePhonePromptStorageImpl::key,
        QStringLiteral("{\"ann\":{\"neverShow\":\"true\",\"nextShowAt\":\"soon\"}}"));
    EXPECT_EQ(prompts.readState("ann"), ProfilePhonePromptState{});
    put(ProfilePhonePromptStorageImpl::key, qint64(3)); // another kind: still the default, no failure
    EXPECT_EQ(prompts.readState("ann"), ProfilePhonePromptState{});
}

TEST_F(SmallStoresTest, WelcomeBackTakesTheLaterLaunchAndDropsTheStaleKey) {
    ReturnWelcomeStorageImpl launches(prefs);
    const QDateTime ten(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    const QDateTime eleven(QDate(2025, 3, 1), QTime(11, 0), Qt::UTC);
    EXPECT_TRUE(vel::test::waitFor(launches.writeLastLaunch("uid:A", ten)));
    EXPECT_TRUE(vel::test::waitFor(launches.writeLastLaunch("login:a@x.com", eleven)));
    // Given a second key, the reader compares both entries and returns the later one, 11:00 over
    // 10:00. For "uid:B", which has no entry, the second key alone supplies the answer.
    EXPECT_EQ(launches.readLastLaunch("uid:A", QStringLiteral("login:a@x.com")), eleven);
    EXPECT_EQ(launches.readLastLaunch("uid:A"), ten);
    EXPECT_EQ(launches.readLastLaunch("uid:B", QStringLiteral("login:a@x.com")), eleven);
    // The third argument names the key to remove once the launch is stored under the first. The
    // time is passed as local time on purpose: it must come back as UTC, and as equal QDateTime
    // values may differ in time spec, that is checked separately.
    EXPECT_TRUE(vel::test::waitFor(
            launches.writeLastLaunch("uid:A", eleven.toLocalTime(), QStringLiteral("login:a@x.com"))));
    EXPECT_EQ(launches.readLastLaunch("login:a@x.com"), std::nullopt);
    EXPECT_EQ(launches.readLastLaunch("uid:A")->timeSpec(), Qt::UTC);
    EXPECT_EQ(launches.readLastLaunch("uid:A"), eleven);
}

TEST_F(SmallStoresTest, RateUsSetupStoresAWeekAheadOnlyOnce) {
    FakeClock clock(QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
    Clock::setInstance(&clock);
    RateUsStorageImpl rate(prefs);
    vel::test::waitFor(rate.setup());
    // Seven days after 7 March at 10:00 is 14 March at 10:00.
    EXPECT_EQ(rate.getReviewFirstShow(), QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
    EXPECT_EQ(rate.getReviewSecondShow(), std::nullopt);
    prefs->remove(RateUsStorageImpl::firstKey);
    put(RateUsStorageImpl::secondKey, QStringLiteral("2025-01-01T00:00:00.000"));
    // A stored second date is enough to keep setup from writing the first one again, so the review
    // schedule doesn't start over.
    vel::test::waitFor(rate.setup());
    EXPECT_FALSE(prefs->contains(RateUsStorageImpl::firstKey));
    put(RateUsStorageImpl::firstKey, QStringLiteral("later"));
    // Unlike the phone prompt state, an unreadable date here is reported to the caller and not
    // replaced by a default.
    EXPECT_THROW(rate.getReviewFirstShow(), FormatError);
    Clock::setInstance(nullptr);
}

TEST_F(SmallStoresTest, FeedbackCountStopsAtTwentyAndFailuresAreLoggedAndRethrown) {
    FeedbackServiceImpl feedback(prefs);
    put(FeedbackServiceImpl::countKey, qint64(19));
    EXPECT_FALSE(feedback.isCreatedTasksThresholdReached());
    // The step from 19 to 20 reaches the threshold. The next call returns 20 again and the stored
    // number doesn't grow past it.
    EXPECT_EQ(vel::test::waitFor(feedback.incrementCreatedTasksCount()), 20);
    EXPECT_TRUE(feedback.isCreatedTasksThresholdReached());
    EXPECT_EQ(vel::test::waitFor(feedback.incrementCreatedTasksCount()), 20);
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 20);
    EXPECT_EQ(feedback.getLastHiddenAt(), std::nullopt);
    vel::test::waitFor(feedback.setLastHiddenAt(QDateTime(QDate(2025, 3, 7), QTime(10, 0, 0, 500))));
    // The expected number is built from the same wall time read as UTC and without the 500
    // milliseconds, so only whole seconds are stored.
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::hiddenAtKey),
              QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_TRUE(feedback.getLastHiddenAt());
    EXPECT_FALSE(feedback.isFeedbackSent());
    vel::test::waitFor(feedback.setFeedbackSent());
    EXPECT_TRUE(feedback.isFeedbackSent());
    // Just the next write fails, which is the one made by setEligibleNewUser. The error must both
    // reach the caller and leave a line in the log.
    prefs->failNextWrites(1);
    EXPECT_THROW(vel::test::waitFor(feedback.setEligibleNewUser(true)), PlatformError);
    EXPECT_TRUE(logs->contains("[FeedbackService.setEligibleNewUser] failed to update eligibility"));
}

TEST_F(SmallStoresTest, ClockTicksEverySecondFromInitialize) {
    FakeClock clock;
    FakeTimerSource timers(&clock);
    Clock::setInstance(&clock);
    TimerSource::setInstance(&timers);
    {
        // The inner block destroys the service while the fake timers and clock are still
        // installed.
        DateTimeServiceImpl service;
        QSignalSpy spy(&service, &DateTimeService::timeChanged);
        // Five seconds pass with no signal, so constructing the service doesn't start the ticking.
        // After initialize, 3000 ms give three ticks.
        timers.advance(5000);
        EXPECT_EQ(spy.count(), 0);
        service.initialize();
        timers.advance(3000);
        EXPECT_EQ(spy.count(), 3);
        EXPECT_EQ(service.current(), clock.now());
    }
    TimerSource::setInstance(nullptr);
    Clock::setInstance(nullptr);
}

TEST_F(SmallStoresTest, OrientationForcePortraitStepsAreDroppedWhenOvertaken) {
    FakeTimerSource timers;
    TimerSource::setInstance(&timers);
    QList<QList<ScreenOrientation>> applied;
    // The callback stands in for the platform call and records each request in order, so the tests
    // can check the sequence as well as the last state.
    OrientationServiceImpl orientation([&](const QList<ScreenOrientation> &o) { applied << o; });
    const OrientationContext phoneLandscape{QSizeF(800, 400), true};
    orientation.forcePortraitOrientation(phoneLandscape);
    timers.advance(200);
    // This is an ASSERT because the next line indexes into the list and needs the entry to exist.
    ASSERT_EQ(applied.size(), 3); // portrait, up only, portrait again
    EXPECT_EQ(applied[1], QList<ScreenOrientation>{ScreenOrientation::portraitUp});
    applied.clear();
    orientation.setLandscapeAllowed(true);
    orientation.forcePortraitOrientation(phoneLandscape);
    // The first portrait request has already been applied by now. This call makes the steps still
    // waiting on the timer obsolete; if they ran, they would force portrait again after all four
    // orientations were allowed.
    orientation.allowAllOrientations();
    timers.advance(300);
    ASSERT_EQ(applied.size(), 2); // portrait, then all; the delayed steps were dropped
    EXPECT_EQ(applied[1].size(), 4);
    applied.clear();
    orientation.forcePortraitOrientation({QSizeF(1200, 800), true}); // a tablet keeps its orientation
    timers.advance(300);
    EXPECT_TRUE(applied.isEmpty());
    TimerSource::setInstance(nullptr);
}

TEST_F(SmallStoresTest, AchievementCountingCreatesTheListAndRaisesItsVersion) {
    // The fixture owns the settings object, so the shared pointer gets a deleter that does
    // nothing; the default one would delete an object it doesn't own.
    auto settingsService = std::shared_ptr<SettingsService>(&settings(), [](SettingsService *) {});
    AchievmentServiceImpl achievements(settingsService);
    achievements.addValue(AchievmentType::tenTasksCreated, 1);
    const auto data = settings().get<AchievementData>(SettingsArgument::achievementData);
    for (const auto &item : data.items)
        EXPECT_EQ(item.value, item.id == achievementId(AchievmentType::tenTasksCreated) ? 1 : 0);
    // Creating the list and then writing the new value brings the version to 2, and counting alone
    // requests no sync.
    EXPECT_EQ(prefs->getInt("usnAchievementData.key"), 2);
    EXPECT_EQ(syncRequests, 0);
}
