// The account rules read the identity store the composition root points them at: the stored
// organisation record's registration date drives the feedback invitation and the phone prompt.

#include "app/di/user_info_readers.h"
#include "core/helpers/user_info.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage_impl.h"
#include "data/storages/user_storage/user_storage_impl.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "domain/services/profile_phone_prompt_service/profile_phone_prompt_service.h"
#include "platform/preferences/json_preferences_store.h"
#include "platform/secrets/memory_secret_store.h"
#include "support/fake_clock.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace {

// Runs the static UserInfo rules on real storage classes over a temporary preferences file and an
// in-memory secret store. The storage and the services under test share one prefs object, so what
// one writes the others read.
class StoredAccountRules : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        app::installUserInfoReaders(users);
        EmployeeResponse me;
        me.name = QStringLiteral("Ann");
        me.email = QStringLiteral("ann@example.com");
        // With this value the first test expects userIsAdmin() to be true.
        me.admin = QStringLiteral("0");
        test::waitFor(users->writeUserLogin(me.email));
        test::waitFor(users->writeSessionId(QStringLiteral("sid")));
        test::waitFor(users->writeUserData(me));
    }
    void TearDown() override {
        // The readers and the clock are process-wide, while the clock belongs to this fixture.
        // Resetting both keeps later tests from reaching objects that are gone.
        UserInfo::setReaders(nullptr, nullptr);
        Clock::setInstance(nullptr);
    }
    // The address differs from the login only in letter case, so ownership holds only if case is
    // ignored.
    void registered(const char *text) {
        test::waitFor(users->writeOrganisation(OrganisationRecord{QStringLiteral("Ann@Example.com"), QString(text)}));
    }

    // Members are initialised in this order: the path needs env, and users needs prefs.
    TempEnv env;
    FakeClock clock;
    std::shared_ptr<JsonPreferencesStore> prefs =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    std::shared_ptr<UserStorageImpl> users =
            std::make_shared<UserStorageImpl>(prefs, std::make_shared<MemorySecretStore>());
};

TEST_F(StoredAccountRules, TheStoredRegistrationDateOpensTheInvitationOnDaySevenAndThePhonePromptAfterADay) {
    EXPECT_EQ(UserInfo::getRegistrationDate(), QString()) << "no organisation record yet";
    registered("13.03.2025 12:00:00"); // server time, UTC+3: 09:00 UTC
    EXPECT_EQ(UserInfo::getRegistrationDate(), QStringLiteral("13.03.2025 12:00:00"));
    EXPECT_TRUE(UserInfo::userIsOwner()) << "the owner's e-mail is compared without letter case";
    EXPECT_TRUE(UserInfo::userIsAdmin());

    FeedbackServiceImpl feedback{prefs};
    test::waitFor(feedback.setEligibleNewUser(true));
    FeedbackBannerCubit banner{feedback};
    ProfilePhonePromptStorageImpl phoneState{prefs};
    ProfilePhonePromptService phone{*users, phoneState};
    // Seven days after registration to the second: 13 March 12:00 at UTC+3 is 09:00 UTC, so the
    // invitation opens on 20 March at 09:00 UTC.
    const QDateTime day7(QDate(2025, 3, 20), QTime(9, 0), Qt::UTC);

    clock.set(day7.addSecs(-1));
    banner.initialize();
    EXPECT_FALSE(banner.state().canShowFeedback) << "six days and 23:59:59";
    clock.set(day7);
    // Called again because the clock has moved; the state checked next comes from this call.
    banner.initialize();
    EXPECT_TRUE(banner.state().canShowFeedback);

    // 20 March minus six days is 14 March 09:00 UTC, one day after registration. canShow gets the
    // moment as an argument, here as the same instant in local time.
    const QDateTime dayAfter = day7.addDays(-6);
    EXPECT_FALSE(test::waitFor(phone.canShow(dayAfter.addSecs(-1).toLocalTime())));
    EXPECT_TRUE(test::waitFor(phone.canShow(dayAfter.toLocalTime())));
}

TEST_F(StoredAccountRules, AnUnreadableUserRecordCountsAsNoneAndASignOutForgetsTheDate) {
    registered("2025-03-13T09:00:00Z");
    // Writes beneath the storage class, straight to its key. The organisation record is still
    // whole, so ownership fails because of the user record alone.
    test::waitFor(prefs->setString(UserStorageKeys::userData, QStringLiteral("not json")));
    EXPECT_FALSE(UserInfo::userIsOwner());
    EXPECT_FALSE(UserInfo::isOwnerOrAdmin());
    test::waitFor(users->clear());
    EXPECT_EQ(UserInfo::getRegistrationDate(), QString());
}

} // namespace
