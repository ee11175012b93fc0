// The session changes of a small sync are cleared on the server only once they are stored: an
// answer one of whose parts cannot be read leaves them queued, so the next run brings them again.

#include "sync_service_fixture.h"

namespace vel::test {
namespace session_changes_left_out_test {

using J = FakeSyncServer::Json;

struct LeftOutPart {
    const char *name;
    void (*damage)(J &answer);
};

void PrintTo(const LeftOutPart &c, std::ostream *os) { *os << c.name; }

const QString kEdited = QStringLiteral("5C1E0000-0000-4000-8000-0000000000E1");
const QString kDeleted = QStringLiteral("5C1E0000-0000-4000-8000-0000000000D1");
const QString kAdded = QStringLiteral("5C1E0000-0000-4000-8000-0000000000A1");
const QString kProject = QStringLiteral("5C1E0000-0000-4000-8000-0000000000B1");

class BadPartOfAnAnswerComesAgain : public SyncServiceTest, public ::testing::WithParamInterface<LeftOutPart> {
protected:
    qint64 rowsOf(const char *table, const QString &uid) {
        return count(QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(table) +
                             QStringLiteral(" WHERE upper(uid) = upper(?)"),
                     {uid});
    }
};

TEST_P(BadPartOfAnAnswerComesAgain, TheSessionChangesStayQueuedUntilTheyAreStored) {
    // Given two tasks synchronised here,
    for (const auto &uid : {kEdited, kDeleted})
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", "Before"}}));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ASSERT_EQ(rowsOf("Tasks", kDeleted), 1);

    // when another device renames one, deletes the other, adds a task and a project,
    server.edit(kLogin, "tasks", J{{"UID", kEdited.toStdString()}, {"Name", "After"}});
    server.remove(kLogin, "tasks", kDeleted.toStdString());
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kAdded, {{"Name", "Added there"}}));
    server.edit(kLogin, "prjs", serverRecord<ProjectResponse>(kProject, {{"Name", "Project there"}}));
    // and the session changes come with their tasks part damaged,
    const auto damage = GetParam().damage;
    server.http().alterNext("getsessionchanges", [damage](FakeReply &reply) {
        J answer = J::parse(reply.body);
        damage(answer);
        reply.body = answer.dump();
    });
    const std::size_t clearsBefore = server.requestCountFor("clearsessionchanges");
    ASSERT_EQ(runSync(), std::nullopt) << "the run goes on past the section it leaves out";
    ASSERT_EQ(server.requestCountFor("getsessionchanges"), 1u) << "a small session ran";

    // then the readable part is stored, the changes stay queued on the server,
    EXPECT_EQ(rowsOf("Projects", kProject), 1);
    EXPECT_EQ(server.requestCountFor("clearsessionchanges"), clearsBefore)
            << "changes that were not stored are not cleared";

    // and the next run brings what was left out.
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(taskValue(kEdited, "name").textOr(), QStringLiteral("After"));
    EXPECT_EQ(rowsOf("Tasks", kDeleted), 0);
    EXPECT_EQ(rowsOf("Tasks", kAdded), 1);
    EXPECT_EQ(server.requestCountFor("clearsessionchanges"), clearsBefore + 1) << "stored, they are cleared";
}

INSTANTIATE_TEST_SUITE_P(
        BadPartOfAnAnswerComesAgain, BadPartOfAnAnswerComesAgain,
        ::testing::Values(LeftOutPart{"sectionIsNull", [](J &a) { a["tasks"] = nullptr; }},
                          LeftOutPart{"sectionIsText", [](J &a) { a["tasks"] = "tasks"; }},
                          LeftOutPart{"addListIsAnObject", [](J &a) { a["tasks"]["list_add_objects"] = {{"x", 1}}; }},
                          LeftOutPart{"removalListIsText", [](J &a) { a["tasks"]["list_delete_objects"] = "all"; }},
                          LeftOutPart{"recordUidIsANumber",
                                      [](J &a) { a["tasks"]["list_add_objects"][0]["UID"] = 5; }}),
        [](const auto &info) { return std::string(info.param.name); });

// A full session's ProcessAll whose tasks section cannot be read: its session changes are cleared
// with the rest, so what that section held comes only with the versions of another full session.
class BadPartOfAnAnswerInAFullSync : public SyncServiceTest {};

TEST_F(BadPartOfAnAnswerInAFullSync, TheNextRunIsFullAndBringsWhatWasLeftOut) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kAdded, {{"Name", "Added there"}}));
    server.edit(kLogin, "prjs", serverRecord<ProjectResponse>(kProject, {{"Name", "Project there"}}));
    server.http().alterNext("ProcessAll", [](FakeReply &reply) {
        J answer = J::parse(reply.body);
        answer["tasks"]["list_add_objects"] = "none";
        reply.body = answer.dump();
    });
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ASSERT_EQ(count("SELECT count(*) FROM Projects WHERE upper(uid) = upper(?)", {kProject}), 1);
    ASSERT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kAdded}), 0);

    // The next run, asked for as a small one, is a full one and brings the task;
    const std::size_t verifies = server.requestCountFor("VerifyUser");
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestCountFor("VerifyUser"), verifies + 1) << "a full session ran";
    EXPECT_EQ(server.requestCountFor("getsessionchanges"), 0u);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kAdded}), 1);
    // the one after it is small again.
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestCountFor("getsessionchanges"), 1u);
}

// What a full session owes is kept across a restart of the program, and kept again by a full run
// that fails: only a full run that ends well lets it go.
TEST_F(BadPartOfAnAnswerInAFullSync, WhatIsOwedOutlivesARestartAndAFailedFullRun) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kAdded, {{"Name", "Added there"}}));
    server.http().alterNext("ProcessAll", [](FakeReply &reply) {
        J answer = J::parse(reply.body);
        answer["tasks"] = nullptr;
        reply.body = answer.dump();
    });
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ASSERT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kAdded}), 0);

    // The program starts again;
    subscription.cancel();
    service.reset();
    service = makeService();
    service->init();
    // its first run is a full one, and it fails (an accepted VerifyUser must be whole):
    const std::size_t verifies = server.requestCountFor("VerifyUser");
    server.answerNext("VerifyUser", J{{"error_code", 0}});
    ASSERT_NE(runSync(), std::nullopt);
    EXPECT_EQ(server.requestCountFor("VerifyUser"), verifies + 1) << "the first run after the restart is full";
    // so the one after it is full again, and brings the task;
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestCountFor("VerifyUser"), verifies + 2) << "a failed full run still owes the section it left out";
    EXPECT_EQ(server.requestCountFor("getsessionchanges"), 0u);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {kAdded}), 1);
    // and once that one ended well, the next is small.
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(server.requestCountFor("getsessionchanges"), 1u);
}

} // namespace session_changes_left_out_test
} // namespace vel::test
