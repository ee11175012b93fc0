// Two computers of one account edit one task while one of them is offline: fields edited on one
// side only come together on both; the same field edited on both ends with the value the server
// took first, on both, and the computer whose edit was replaced says so in its log and in its
// run's diagnostic report.

#include "data/sync/colleague_device.h"
#include "data/sync/sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"

namespace vel::test {
namespace same_field_on_two_devices_test {

const QString kTask = QStringLiteral("0B8C7D1E-9292-4A2B-9C3D-000000000001");

struct Case {
    const char *name;
    const char *hereColumn; // edited on the offline computer
    const char *hereValue;
    const char *thereColumn; // edited on the other one, which syncs first
    const char *thereValue;
    const char *expectName;
    const char *expectComment;
    int expectStatus;
    const char *lostField; // the field the offline computer reports as replaced, or none
};

class SameFieldOnTwoDevices : public SyncStoryTest, public ::testing::WithParamInterface<Case> {
protected:
    static void edit(SqfliteService &on, const QString &column, const QString &value) {
        on.database().execute(QStringLiteral("UPDATE Tasks SET ") + column + QStringLiteral(" = ?, ") + column +
                                      QStringLiteral("Usn = COALESCE(") + column +
                                      QStringLiteral("Usn, 0) + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
                              {value, kTask});
    }
    static QString cell(SqfliteService &on, const char *column) {
        return on.database()
                .scalar(QStringLiteral("SELECT ") + QString::fromLatin1(column) +
                                QStringLiteral(" FROM Tasks WHERE uid = ?"),
                        {kTask})
                .textOr(QStringLiteral("<none>"));
    }
    std::vector<DiagnosticFinding> conflicts() const {
        std::vector<DiagnosticFinding> out;
        for (const auto &r : published)
            for (const auto &f : r->findings)
                if (f.site == QStringLiteral("SyncLogger.recordPutAllConflicts")) out.push_back(f);
        return out;
    }
};

TEST_P(SameFieldOnTwoDevices, WhatEachComputerShowsAfterBothSynced) {
    const Case &c = GetParam();
    server.edit(kLogin, "tasks",
                serverRecord<TaskResponse>(kTask, {{"Name", "Plan"}, {"Comment", "first"}, {"Status", "0"}}));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ColleagueDevice other(env, server, kLogin, kPassword);
    other.fullSync();
    ASSERT_EQ(cell(other.db, "name"), "Plan");

    // This computer is offline: its edit waits, and its sync finds no server.
    reachable = false;
    edit(db, QString::fromLatin1(c.hereColumn), QString::fromLatin1(c.hereValue));
    ASSERT_EQ(runSync(), std::nullopt);
    // The other computer edits and syncs meanwhile.
    edit(other.db, QString::fromLatin1(c.thereColumn), QString::fromLatin1(c.thereValue));
    other.fullSync();

    // Back online: this one syncs, then the other one again.
    reachable = true;
    published.clear();
    ASSERT_EQ(runSync(), std::nullopt);
    other.fullSync();

    for (SqfliteService *on : {&db, &other.db}) {
        SCOPED_TRACE(on == &db ? "this computer" : "the other computer");
        EXPECT_EQ(cell(*on, "name"), QString::fromLatin1(c.expectName));
        EXPECT_EQ(cell(*on, "comment"), QString::fromLatin1(c.expectComment));
        EXPECT_EQ(cell(*on, "status").toInt(), c.expectStatus);
        EXPECT_EQ(on->database().scalar(QStringLiteral("SELECT needSendObject FROM Tasks WHERE uid = ?"), {kTask}).intOr(-1),
                  0)
                << "nothing waits to be sent";
    }
    const auto record = server.record(kLogin, "tasks", kTask.toStdString());
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["Name"], c.expectName);

    const auto found = conflicts();
    if (!c.lostField) {
        EXPECT_TRUE(found.empty()) << "no edit was replaced";
        return;
    }
    ASSERT_EQ(found.size(), 1u) << "the replaced edit is not silent";
    EXPECT_EQ(found[0].table, QStringLiteral("Tasks"));
    EXPECT_EQ(found[0].uid, kTask);
    EXPECT_EQ(found[0].field, QString::fromLatin1(c.lostField));
    EXPECT_EQ(found[0].consequence, DiagnosticConsequence::notApplied);
}

INSTANTIATE_TEST_SUITE_P(
        Table, SameFieldOnTwoDevices,
        ::testing::Values(
                // The same field on both: the server's version came first and stays, on both.
                Case{"name_on_both", "name", "Plan A", "name", "Plan B", "Plan B", "first", 0, "Name"},
                // Different fields: both edits come together on both computers.
                Case{"name_here_comment_there", "name", "Plan A", "comment", "second", "Plan A", "second", 0, nullptr},
                Case{"tick_here_name_there", "status", "1", "name", "Plan B", "Plan B", "first", 1, nullptr}),
        [](const auto &info) { return std::string(info.param.name); });

} // namespace same_field_on_two_devices_test
} // namespace vel::test
