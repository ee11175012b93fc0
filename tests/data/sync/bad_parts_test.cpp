// A part of a server answer that cannot be read (a section, one of its lists, an entry, a string
// that is not UTF-8) is left out on its own and logged: the rest of the answer applies and the run
// goes on to its upload.

#include "sync_fixture.h"

#include "core/utils/logger/logger.h"

#include <algorithm>
#include <mutex>

namespace vel::test {
namespace bad_parts_test {

using J = FakeSyncServer::Json;

// Damages one part of one answer per case and checks that the rest of the exchange still takes
// effect. SetUp brings three shared tasks to both sides; the test then changes data on the server
// and here, spoils the next answer to the chosen request, and runs ProcessAll, session changes and
// PutAll in that order, since PutAll needs the answer of ProcessAll. What was left out must show
// both in the log, counted by the sink, and in the run's report, while the healthy records and the
// local changes arrive where they belong.
class PartLog : public LogSink {
public:
    void write(const LogRecord &r) override {
        if (!r.message.contains(QStringLiteral("[SYNC_RECORD]"))) return;
        // Both methods take the lock, so a line written on another thread while the test reads the
        // count is no data race.
        std::lock_guard lock(_m);
        ++_lines;
    }
    int lines() {
        std::lock_guard lock(_m);
        return _lines;
    }

private:
    std::mutex _m;
    int _lines = 0;
};

// Bytes that are not UTF-8, put in place of this text after the answer is written.
const std::string kNotUtf8 = "@NOT_UTF8@";
// Used by the damaged task records alone, so a single row under this uid means that an unreadable
// record was stored.
const QString kBadTask = QStringLiteral("BAD00000-0000-4000-8000-0000000000B1");

struct BadPart {
    const char *name;
    // The request whose next answer is damaged; it is also the key for counting requests on the
    // fake server.
    const char *action;
    // A plain function pointer, so the lambdas in the table can capture nothing and work only on
    // the answer they are given.
    void (*damage)(J &answer);
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const BadPart &c, std::ostream *os) { *os << c.name; }

// The bad entry goes in front of the good ones, so a reader that gave up at the first bad entry
// would lose the rest and fail the test.
void prepend(J &list, J entry) { list.insert(list.begin(), std::move(entry)); }

// The names become parts of test names, so they must be unique and made of letters, digits or
// underscores.
std::vector<BadPart> cases() {
    return {
            {"removalListHoldsANumber", "ProcessAll", [](J &a) { prepend(a["tasks"]["list_delete_objects"], 123); }},
            {"removalListHoldsANull", "ProcessAll", [](J &a) { prepend(a["tasks"]["list_delete_objects"], nullptr); }},
            {"removalUidNotUtf8", "ProcessAll",
             [](J &a) { prepend(a["tasks"]["list_delete_objects"], "A" + kNotUtf8); }},
            {"sectionIsNull", "ProcessAll", [](J &a) { a["tags"] = nullptr; }},
            {"sectionIsANumber", "ProcessAll", [](J &a) { a["card_msgs"] = 7; }},
            {"sectionIsAList", "ProcessAll", [](J &a) { a["markers"] = J::array(); }},
            {"sectionLacksAList", "ProcessAll", [](J &a) { a["task_files"].erase("list_process_deleted"); }},
            {"listSentAsAnObject", "ProcessAll",
             [](J &a) {
                 // The double braces make an object with the key "x", not a list, which is the
                 // wrong type for this field.
                 a["markers"]["list_add_objects"] = {{"x", 1}};
             }},
            {"sendListSentAsText", "ProcessAll", [](J &a) { a["tags"]["list_send_objects"] = "all"; }},
            {"photoListHoldsAnObject", "ProcessAll",
             [](J &a) { prepend(a["boards_fotos"]["list_need_download_objects"], J::object()); }},
            {"recordNameNotUtf8", "ProcessAll",
             [](J &a) {
                 // Only the middle of the name is spoilt, with good text on both sides; the
                 // session and PutAll cases spoil the whole name.
                 a["tasks"]["list_add_objects"].push_back(
                         serverRecord<TaskResponse>(kBadTask, {{"Name", "Bad " + kNotUtf8 + " name"}}));
             }},
            {"sessionSectionIsNull", "getsessionchanges", [](J &a) { a["prjs"] = nullptr; }},
            {"sessionRemovalHoldsANumber", "getsessionchanges",
             [](J &a) { prepend(a["tasks"]["list_delete_objects"], 5); }},
            {"sessionRecordNotUtf8", "getsessionchanges",
             [](J &a) {
                 a["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(kBadTask, {{"Name", kNotUtf8}}));
             }},
            {"acknowledgementIsANumber", "PutAll", [](J &a) { prepend(a["tasks"]["list_process_deleted"], 9); }},
            {"acknowledgementLacksItsText", "PutAll",
             [](J &a) {
                 prepend(a["tasks"]["list_process_deleted"], {{"uid", "X"}});
             }},
            {"putSectionIsNull", "PutAll", [](J &a) { a["tags"] = nullptr; }},
            {"changeListSentAsAnObject", "PutAll", [](J &a) { a["markers"]["list_change_objects"] = J::object(); }},
            {"failedListSentAsText", "PutAll", [](J &a) { a["tasks"]["list_failed_objects"] = "x"; }},
            {"changedRecordNotUtf8", "PutAll",
             [](J &a) {
                 a["tasks"]["list_change_objects"].push_back(
                         serverRecord<TaskResponse>(kBadTask, {{"Name", kNotUtf8}}));
             }},
    };
}

// The edited and the two deleted tasks are on both sides once SetUp is done. The new task and the
// project reach the server only inside the test.
const QString kEdited = QStringLiteral("7A5C0000-0000-4000-8000-0000000000E1");
const QString kDeletedThere = QStringLiteral("7A5C0000-0000-4000-8000-0000000000D1");
const QString kDeletedHere = QStringLiteral("7A5C0000-0000-4000-8000-0000000000D2");
const QString kNewThere = QStringLiteral("7A5C0000-0000-4000-8000-0000000000A1");
const QString kProjectThere = QStringLiteral("9E0C0000-0000-4000-8000-0000000000A1");

class BadPartOfAnAnswer : public SyncTest, public ::testing::WithParamInterface<BadPart> {
protected:
    // The full session brings the three tasks here. The session changes are then read once, so
    // this request too has been made exactly once before the test starts.
    void SetUp() override {
        SyncTest::SetUp();
        logger().addSink(log);
        for (const auto &uid : {kEdited, kDeletedThere, kDeletedHere})
            server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", "Shared"}}));
        fullSession();
        ASSERT_TRUE(sessionChanges());
    }
    // The logger outlives the test, so a sink left in place would go on receiving the lines of
    // later tests.
    void TearDown() override {
        logger().removeSink(log);
        SyncTest::TearDown();
    }
    // A table name cannot be bound as a parameter, so it is joined into the SQL, and only the uid
    // is bound. Both sides are upper-cased, so the case in which a uid was stored does not matter.
    qint64 rowsOf(const char *table, const QString &uid) {
        return count(QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(table) +
                             QStringLiteral(" WHERE upper(uid) = upper(?)"),
                     {uid});
    }

    std::shared_ptr<PartLog> log = std::make_shared<PartLog>();
};

TEST_P(BadPartOfAnAnswer, TheRestAppliesAndTheUploadGoesInTheSameRun) {
    // Another device adds a task and a project and deletes a task; this one edits a task and
    // deletes another.
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kNewThere, {{"Name", "New there"}}));
    server.edit(kLogin, "prjs", serverRecord<ProjectResponse>(kProjectThere, {{"Name", "Project there"}}));
    server.remove(kLogin, "tasks", kDeletedThere.toStdString());
    editTaskLocally(kEdited, QStringLiteral("Edited here"));
    // The deletion leaves a row in Task_rem, from which the upload tells the server. That table
    // must be empty again once the server has confirmed.
    test::waitFor(db.deleteByUidsWithTombstones(QStringLiteral("Tasks"), {kDeletedHere}, QStringLiteral("Task_rem")));

    const auto leftOutInReport = [this] {
        return std::count_if(report->findings.begin(), report->findings.end(), [](const DiagnosticFinding &f) {
            return f.site == QLatin1String("SyncDatabaseHelper.noteSkipped");
        });
    };
    // The report may already hold findings from SetUp, so the test compares against this count and
    // not against zero.
    const auto reportedBefore = leftOutInReport();
    const auto damage = GetParam().damage;
    // Alters one answer only. The marker is swapped for bad bytes after dump(), because dump()
    // throws on a string that is not valid UTF-8.
    server.http().alterNext(GetParam().action, [damage](FakeReply &reply) {
        J answer = J::parse(reply.body);
        damage(answer);
        std::string body = answer.dump();
        // 0xC3 opens a two-byte character but 0x28 cannot continue it, and 0xFF never occurs in
        // UTF-8. The replacement does not contain the marker, so the loop comes to an end.
        for (auto at = body.find(kNotUtf8); at != std::string::npos; at = body.find(kNotUtf8))
            body.replace(at, kNotUtf8.size(), "\xC3\x28\xFF");
        reply.body = body;
    });

    // One run: ProcessAll, the session changes, PutAll, each answer applied.
    std::optional<ResponseProcessAll> answer;
    ASSERT_NO_THROW(answer = processAll(true));
    ASSERT_TRUE(answer);
    std::optional<GetSessionChangesResponse> changes;
    ASSERT_NO_THROW(changes = sessionChanges());
    ASSERT_TRUE(changes);
    std::optional<PutAllResponse> put;
    ASSERT_NO_THROW(put = putAll(*answer));
    ASSERT_TRUE(put);
    // One request comes from SetUp and one from this run; a third would mean that the damaged
    // answer was fetched anew.
    EXPECT_EQ(server.requestCountFor(GetParam().action), 2u) << "the damaged answer was not asked for again";

    EXPECT_GE(log->lines(), 1) << "what was left out is logged";
    EXPECT_GT(leftOutInReport(), reportedBefore) << "the run's report names what was left out";
    EXPECT_EQ(rowsOf("Tasks", kBadTask), 0);
    // What the answers brought is stored.
    EXPECT_EQ(rowsOf("Tasks", kNewThere), 1);
    EXPECT_EQ(rowsOf("Projects", kProjectThere), 1);
    EXPECT_EQ(rowsOf("Tasks", kDeletedThere), 0);
    // The upload went: the edit and the deletion made here are on the server and settled here.
    EXPECT_EQ(server.record(kLogin, "tasks", kEdited.toStdString()).value()["Name"], "Edited here");
    EXPECT_TRUE(server.isDeleted(kLogin, "tasks", kDeletedHere.toStdString()));
    EXPECT_EQ(rowsOf("Tasks", kDeletedHere), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), 0);
    // The usn must no longer be zero once the server has accepted the edit.
    EXPECT_NE(taskValue(kEdited, "usn").intOr(0), 0) << "the edit got the server's version";

    // A later run is clean and keeps it so.
    fullSession();
    EXPECT_EQ(taskValue(kEdited, "name").textOr(), QStringLiteral("Edited here"));
    EXPECT_EQ(rowsOf("Tasks", kBadTask), 0);
}

INSTANTIATE_TEST_SUITE_P(BadPartOfAnAnswer, BadPartOfAnAnswer, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace bad_parts_test
} // namespace vel::test
