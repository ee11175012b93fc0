// An award earned on one device is kept by the server in the account's settings; a second
// device that signs in and synchronises takes it (the settings decode, the achievement counts as
// earned there too), instead of refusing every VerifyUser answer from then on.
#include "data/sync/sync_service_fixture.h"

namespace vel::test {
namespace award_sign_in_test {

TEST_F(SyncServiceTest, AnAwardEarnedOnAnotherDeviceIsTakenWhenThisOneSignsIn) {
    const std::string firstTask = "8c50b534-33e7-4f4c-b4c1-9191ce89bb57"; // the first created task
    server.award(kLogin, firstTask);
    ASSERT_EQ(runSync(SyncRequest{.isFullSync = true}), std::nullopt)
            << "the VerifyUser answer carrying the award is taken";
    const SettingValue stored = settings->getParameter(SettingsArgument::serverAchievement);
    ASSERT_TRUE(std::holds_alternative<QString>(stored));
    EXPECT_TRUE(std::get<QString>(stored).contains(QString::fromStdString(firstTask)));
    const SettingValue data = settings->getParameter(SettingsArgument::achievementData);
    ASSERT_TRUE(std::holds_alternative<AchievementData>(data));
    bool earned = false;
    for (const auto &item : std::get<AchievementData>(data).items)
        if (item.id.compare(QString::fromStdString(firstTask), Qt::CaseInsensitive) == 0)
            earned = item.value >= item.completedValue;
    EXPECT_TRUE(earned);
    // And the next sync, once more through VerifyUser, goes through too.
    EXPECT_EQ(runSync(SyncRequest{.isFullSync = true}), std::nullopt);
}

} // namespace award_sign_in_test
} // namespace vel::test
