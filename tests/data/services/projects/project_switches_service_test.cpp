// A member's switches of a shared project reach the store alone: the owner's name, colour and
// members keep their values and their versions, so the next sync sends nothing of them.

#include "../tasks/task_db_fixture.h"

#include "data/services/project_switches_service/project_switches_service_impl.h"

namespace vel::test {
namespace {

TEST(ProjectSwitchesService, StoresOnlyTheGivenSwitchesWithTheirVersions) {
    TaskDb file;
    file.open();
    // The row starts with usn 5 and every field version at 3, so a raised version shows as 4 and a
    // row marked for sending shows as 0.
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name, color, sharedUsers, isFavorite, isQuite, usn, nameUsn, "
                             "colorUsn, sharedUsersUsn, isFavoriteUsn, isQuiteUsn) VALUES ('P1', 'Company', "
                             "'#FF0000', 'boss@x.ru;me@x.ru', 0, 0, 5, 3, 3, 3, 3, 3)"));
    // The checks below address this list by position: 0 to 2 are the versions of name, colour and
    // members, 3 and 4 those of the two switches, 5 the row's usn, 6 and 7 the switch values. A
    // column put in the middle would shift the later ones.
    auto versions = [&] {
        QStringList out;
        for (const char *c :
             {"nameUsn", "colorUsn", "sharedUsersUsn", "isFavoriteUsn", "isQuiteUsn", "usn", "isFavorite", "isQuite"})
            out << QString::number(file.scalar(
                    QStringLiteral("SELECT %1 FROM Projects WHERE uid = 'P1'").arg(QString::fromLatin1(c))));
        return out;
    };
    const QStringList before = versions();
    ProjectSwitchesServiceImpl service(file.db);

    EXPECT_FALSE(test::waitFor(service.storeSwitches(QStringLiteral("P1"), std::nullopt, std::nullopt)));
    EXPECT_EQ(versions(), before) << "nothing given, nothing written";

    // A nullopt leaves its switch alone, so this call raises isFavoriteUsn from 3 to 4 and leaves
    // isQuiteUsn at 3.
    ASSERT_TRUE(test::waitFor(service.storeSwitches(QStringLiteral("P1"), true, std::nullopt)));
    QStringList after = versions();
    EXPECT_EQ(after.mid(0, 3), before.mid(0, 3)) << "name, colour and members keep their versions";
    EXPECT_EQ(after[3].toInt(), before[3].toInt() + 1);
    EXPECT_EQ(after[4], before[4]) << "the quiet switch was not given";
    EXPECT_EQ(after[5], QStringLiteral("0")) << "the row waits to be sent";
    EXPECT_EQ(after[6], QStringLiteral("1"));

    ASSERT_TRUE(test::waitFor(service.storeSwitches(QStringLiteral("P1"), std::nullopt, true)));
    EXPECT_EQ(versions()[7], QStringLiteral("1"));
    // The count is 1 only when all three shared values are still as inserted after both stores.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Projects WHERE name = 'Company' AND color = "
                                         "'#FF0000' AND sharedUsers = 'boss@x.ru;me@x.ru'")),
              1);
    // No row has this uid, so the result is false even with both switches given.
    EXPECT_FALSE(test::waitFor(service.storeSwitches(QStringLiteral("missing"), true, true)));
}

} // namespace
} // namespace vel::test
