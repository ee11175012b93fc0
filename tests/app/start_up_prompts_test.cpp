// The start-up prompts: who is asked for a phone number (real preferences file), and the order
// and guards of the welcome, the update dialog and the phone prompt.

#include "app/startup/start_up_prompts.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage_impl.h"
#include "domain/services/profile_phone_prompt_service/profile_phone_prompt_service.h"
#include "domain/services/profile_phone_prompt_service/registration_date.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/gate.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;
using app::PhonePromptAction;
using app::StartupPrompts;

namespace {

// The fixed clock of these tests. It is local time, so the expected "next local midnight" holds in
// whatever time zone the tests run.
const QDateTime kNow(QDate(2025, 3, 20), QTime(15, 30), Qt::LocalTime);

// Text with an offset is converted by that offset; text without one is read at UTC+3. So
// "01.03.2025" is midnight there, which is 21:00 UTC on 28 February.
TEST(RegistrationDate, ReadsZonedIsoAndTheServersPlainFormsAtUtcPlusThree) {
    struct Case {
        const char *text;
        std::optional<QDateTime> utc;
    };
    // The third case combines outer spaces, a lower-case t, half a second and a negative offset:
    // 10:00:00.5 at -01:00 is 11:00:00.500 UTC. 31.02.2025 has a valid shape but is no real day,
    // so it gives nothing.
    const Case cases[] = {
            {"2025-03-01T10:00:00Z", QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC)},
            {"2025-03-01T10:00:00+0300", QDateTime(QDate(2025, 3, 1), QTime(7, 0), Qt::UTC)},
            {" 2025-03-01t10:00:00.5-01:00 ", QDateTime(QDate(2025, 3, 1), QTime(11, 0, 0, 500), Qt::UTC)},
            {"01.03.2025 10:00:00", QDateTime(QDate(2025, 3, 1), QTime(7, 0), Qt::UTC)},
            {"01.03.2025", QDateTime(QDate(2025, 2, 28), QTime(21, 0), Qt::UTC)},
            {"2025-03-01 10:00:00", QDateTime(QDate(2025, 3, 1), QTime(7, 0), Qt::UTC)},
            {"2025-03-01", QDateTime(QDate(2025, 2, 28), QTime(21, 0), Qt::UTC)},
            {"", std::nullopt},
            {"yesterday", std::nullopt},
            {"31.02.2025", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = parseRegistrationDate(QString::fromUtf8(c.text));
        EXPECT_EQ(got.has_value(), c.utc.has_value()) << c.text;
        if (got && c.utc) {
            // Compared as instants, so the time zone the parser's result carries does not matter.
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.utc->toMSecsSinceEpoch()) << c.text;
        }
    }
}

// Runs the real prompt service and storage over a preferences file in a temporary folder; only the
// user is a fake. Declaration order matters: the file needs env, storage needs prefs, and the
// service needs user and storage, and they are destroyed in reverse.
class PhonePrompt : public ::testing::Test {
protected:
    PhonePrompt() {
        user.signIn(QStringLiteral(" Ann@Example.com "));
        user.data->phone = QString();
    }
    bool canShow() { return test::waitFor(service.canShow(kNow)); }
    // Writes the date as UTC text ending in Z, so the parser's UTC+3 rule does not shift it. 24
    // hours is 86400 seconds before kNow.
    void registeredHoursAgo(double hours) {
        registration = kNow.toUTC().addSecs(qint64(-hours * 3600)).toString(Qt::ISODate);
    }

    TempEnv env;
    std::shared_ptr<JsonPreferencesStore> prefs =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    FakeUserStorage user;
    ProfilePhonePromptStorageImpl storage{prefs};
    QString registration;
    // The callback reads the member at the time of the call, so a test can change the registration
    // date between checks.
    ProfilePhonePromptService service{user, storage, [this] { return registration; }};
};

TEST_F(PhonePrompt, AsksASignedInUserWithoutPhoneADayAfterRegistration) {
    EXPECT_EQ(service.accountKey(), QStringLiteral("ann@example.com"));
    // The lower bound is inclusive: 23 hours is too early, exactly 24 is enough.
    registeredHoursAgo(23);
    EXPECT_FALSE(canShow());
    registeredHoursAgo(24);
    EXPECT_TRUE(canShow());
    user.data->phone = QStringLiteral(" - ");
    EXPECT_TRUE(canShow()) << "a dash is no phone";
    user.data->phone = QStringLiteral("+7 900 000-00-00");
    EXPECT_FALSE(canShow());
    // Drops the whole record, not just the number. A session or a record alone is enough to count
    // as signed in, which the next step shows by setting only the session.
    user.data.reset();
    EXPECT_FALSE(canShow()) << "neither a session nor a user record: not signed in";
    user.session = QStringLiteral("s1");
    EXPECT_TRUE(canShow()) << "no record counts as no phone";
    registration.clear();
    EXPECT_FALSE(canShow()) << "an unknown registration date never asks";
}

TEST_F(PhonePrompt, LaterWaitsSevenDaysAndNeverStopsItForThisAccountOnly) {
    registeredHoursAgo(48);
    test::waitFor(service.postponeForCurrentUser(kNow));
    EXPECT_FALSE(canShow());
    // The wait ends exactly at seven days: one second short is still refused, the moment itself is
    // allowed.
    EXPECT_FALSE(test::waitFor(service.canShow(kNow.addDays(7).addSecs(-1))));
    EXPECT_TRUE(test::waitFor(service.canShow(kNow.addDays(7))));
    test::waitFor(service.neverShowForCurrentUser());
    EXPECT_FALSE(test::waitFor(service.canShow(kNow.addDays(30))));
    // Only the login changes, so the stored "never" stays with Ann's key. Bob has no stored state
    // and is asked at once.
    user.login = QStringLiteral("bob@example.com");
    EXPECT_TRUE(canShow());
}

// The prompts with hooks that record what shows, in order.
class Prompts : public ::testing::Test {
protected:
    // By default the phone prompt is due: signed in, no number, registered three days ago. A test
    // that expects it to stay away must therefore supply the reason itself.
    void SetUp() override {
        user.signIn(QStringLiteral("ann@example.com"));
        user.data->phone = QString();
        registration = kNow.toUTC().addDays(-3).toString(Qt::ISODate);
        StartupPrompts::Hooks h;
        h.checkForUpdate = [this](bool force) -> QCoro::Task<AppUpdateCheckResult> {
            forced.push_back(force);
            ++checks;
            co_return update;
        };
        h.showUpdateDialog = [this](const AppUpdateCheckResult &r, std::function<void()> later,
                                    std::function<void()> upd) -> QCoro::Task<> {
            // Recorded before the wait, so shown tells when a dialog opened, not when it closed.
            shown.push_back(QStringLiteral("update:") + appUpdateTypeText(r.type));
            Gate gate = updateGate;
            // Holds the dialog open until the test opens updateGate, which lets a test look at the
            // prompts meanwhile.
            co_await gate;
            // Just one of the callbacks runs, before the dialog ends. With 0 neither does, and
            // that is how a dismissal looks to the caller.
            if (updateAnswer == 1) later();
            if (updateAnswer == 2) upd();
        };
        // An empty phoneAnswer stands for closing the prompt without a choice.
        h.showPhonePrompt = [this]() -> QCoro::Task<std::optional<PhonePromptAction>> {
            shown.push_back(QStringLiteral("phone"));
            co_return phoneAnswer;
        };
        h.addPhone = [this]() -> QCoro::Task<bool> {
            shown.push_back(QStringLiteral("phone sheet"));
            co_return phoneSaved;
        };
        // Raw pointers: the fixture keeps ownership of the service and the preferences.
        h.phone = &service;
        h.prefs = prefs.get();
        h.now = [] { return kNow; };
        prompts = std::make_unique<StartupPrompts>(std::move(h));
    }
    std::optional<QString> remindAt() const { return prefs->getString(StartupPrompts::kRemindLaterKey); }

    TempEnv env;
    std::shared_ptr<JsonPreferencesStore> prefs =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    FakeUserStorage user;
    ProfilePhonePromptStorageImpl storage{prefs};
    QString registration;
    ProfilePhonePromptService service{user, storage, [this] { return registration; }};
    AppUpdateCheckResult update{AppUpdateType::none, "1.0", "1.0", "1.0"};
    Gate updateGate;
    int updateAnswer = 0; // 0 dismissed, 1 later, 2 update
    std::optional<PhonePromptAction> phoneAnswer;
    bool phoneSaved = false;
    QStringList shown;
    std::vector<bool> forced;
    int checks = 0;
    // Declared last so that it is destroyed first, while the service, preferences and recorders
    // its hooks refer to still exist.
    std::unique_ptr<StartupPrompts> prompts;
};

TEST_F(Prompts, WithoutUpdateTheStartShowsThePhonePromptAndADismissalPostponesIt) {
    updateGate.open();
    test::waitFor(prompts->runStartupPrompts());
    EXPECT_EQ(shown, QStringList{"phone"});
    // One entry means one check, and false means the start-up run does not force it.
    EXPECT_EQ(forced, std::vector<bool>{false});
    // phoneAnswer was left empty, so the prompt was closed without a choice; that alone stores the
    // seven-day wait.
    EXPECT_TRUE(storage.readState("ann@example.com").nextShowAt.has_value());
    EXPECT_EQ(*storage.readState("ann@example.com").nextShowAt, kNow.addDays(7));
}

TEST_F(Prompts, ASoftUpdateFoundDuringTheWelcomeIsOfferedRightAfterItBeforeThePhone) {
    update.type = AppUpdateType::soft;
    // Set before the run starts; the run then stops ahead of its update check until the decision
    // arrives.
    prompts->setWelcomePending();
    auto run = prompts->runStartupPrompts();
    pump(3);
    EXPECT_EQ(checks, 0) << "the start-up run waits for the welcome decision";
    prompts->welcomeDecided(true);
    // The run completes although no dialog was shown: the soft update it found is only noted as
    // deferred while the welcome is up.
    test::waitFor(std::move(run));
    EXPECT_TRUE(prompts->softUpdateDeferred());
    EXPECT_TRUE(shown.isEmpty()) << "nothing shows over the welcome";
    // Opened beforehand so the update dialog ends as soon as it appears and the phone prompt can
    // follow it.
    updateGate.open();
    prompts->welcomeClosed();
    // welcomeClosed gives nothing to await here, so the test polls until both prompts have been
    // recorded.
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }, 5000)) << shown.join(u',').toStdString();
    EXPECT_EQ(shown, (QStringList{"update:AppUpdateType.soft", "phone"}));
    // Dismissed without a choice: no soft update before the next local midnight.
    EXPECT_EQ(remindAt(), QStringLiteral("2025-03-21T00:00:00.000"));
    // The clock still says 15:30 on 20 March, before the stored midnight.
    EXPECT_FALSE(prompts->softUpdateMayShow());
}

TEST_F(Prompts, ClosingThePromptsEndsARunStillWaitingForTheWelcome) {
    prompts->setWelcomePending();
    auto run = prompts->runStartupPrompts();
    pump(3);
    // The run is suspended on the welcome at this point. Disposing has to wake it and make it stop
    // there, before the update check.
    prompts->dispose();
    test::waitFor(std::move(run), 1000); // ends instead of waiting for a decision that never comes
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(shown.isEmpty()) << "nothing shows once the prompts are closed";
}

TEST_F(Prompts, ThePhonePromptYieldsToAnOpenUpdateDialogAndConcurrentChecksShareOneRun) {
    update.type = AppUpdateType::force;
    // The gate is still closed, so this call stays inside the dialog. The second call joins it
    // even though it asks for a forced check, which is why checks ends at 1.
    auto first = prompts->checkAndShowAppUpdate(false);
    auto second = prompts->checkAndShowAppUpdate(true);
    pump(3);
    EXPECT_TRUE(prompts->updateDialogOpen());
    // Returns without showing or queueing anything while the dialog is open; the prompt appears
    // only when asked for again after the dialog has closed.
    test::waitFor(prompts->checkAndShowPhonePrompt());
    EXPECT_EQ(shown, QStringList{"update:AppUpdateType.force"});
    updateGate.open();
    test::waitFor(std::move(first));
    test::waitFor(std::move(second));
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(prompts->updateDialogOpen());
    EXPECT_FALSE(remindAt().has_value()) << "a forced update is never postponed";
    test::waitFor(prompts->checkAndShowPhonePrompt());
    EXPECT_EQ(shown.last(), QStringLiteral("phone"));
}

TEST_F(Prompts, APostponedSoftUpdateIsNotOfferedAndLaterPostponesToo) {
    update.type = AppUpdateType::soft;
    updateGate.open();
    updateAnswer = 1;
    test::waitFor(prompts->checkAndShowAppUpdate(false));
    EXPECT_EQ(shown, QStringList{"update:AppUpdateType.soft"});
    // Polled because later() returns nothing to await, so the reminder may be stored after the
    // check itself has ended.
    ASSERT_TRUE(waitUntil([&] { return remindAt().has_value(); }, 5000));
    test::waitFor(prompts->checkAndShowAppUpdate(false));
    EXPECT_EQ(shown.size(), 1) << "postponed until tomorrow";
    // A stored time that cannot be read counts as no postponement, so a damaged value does not
    // block updates for good.
    test::waitFor(prefs->setString(StartupPrompts::kRemindLaterKey, QStringLiteral("not a date")));
    EXPECT_TRUE(prompts->softUpdateMayShow());
}

TEST_F(Prompts, AddPhoneOpensThePhoneSheetAndStopsThePromptOnlyOnceANumberIsSaved) {
    phoneAnswer = PhonePromptAction::addPhone;
    phoneSaved = false; // the sheet was dismissed
    test::waitFor(prompts->checkAndShowPhonePrompt());
    EXPECT_EQ(shown, (QStringList{"phone", "phone sheet"}));
    EXPECT_FALSE(storage.readState("ann@example.com").neverShow) << "no number yet: asked again later";
    // A dismissed sheet stored the same wait as a plain close, so this call adds nothing to shown.
    test::waitFor(prompts->checkAndShowPhonePrompt());
    EXPECT_EQ(shown.size(), 2) << "postponed as after a close";

    // Overwrites the wait with an empty state, making the prompt due again at the same fixed time.
    test::waitFor(storage.writeState("ann@example.com", {}));
    phoneSaved = true;
    shown.clear();
    test::waitFor(prompts->checkAndShowPhonePrompt());
    EXPECT_EQ(shown, (QStringList{"phone", "phone sheet"}));
    // The fake user's phone is still empty, so it is the saved flag that stops further prompts.
    EXPECT_TRUE(storage.readState("ann@example.com").neverShow);
}

TEST_F(Prompts, AFinishedSyncOrChangedUsersAskAgainOtherEventsDoNot) {
    FakeSyncService sync;
    // Subscribes to the sync events and also starts the repeating one-minute check.
    prompts->listenToPromptTriggers(&sync);
    EXPECT_TRUE(prompts->promptTimer().isActive());
    EXPECT_EQ(prompts->promptTimer().interval(), 60000);
    sync.publish(DataChangedEvent{{EntityType::tasks}, {}, {}, {}, {}});
    // Turns the event loop a few times so that a wrongly triggered prompt would have the chance to
    // appear.
    pump(10);
    EXPECT_TRUE(shown.isEmpty());
    sync.publish(DataChangedEvent{{EntityType::users}, {}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }, 5000));
    // Postponed now; the next sync's check finds nothing to ask.
    sync.publish(SyncFinishedEvent{});
    pump(10);
    EXPECT_EQ(shown.size(), 1);
    // Disposing also stops the timer, so no check fires after the prompts are closed.
    prompts->dispose();
    EXPECT_FALSE(prompts->promptTimer().isActive());
}

} // namespace
