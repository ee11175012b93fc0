// A record of the server that cannot be read is left out on its own: the records beside it apply,
// the run and its upload complete, one log line names the record, and the next exchange does not
// ask for it again.

#include "sync_service_fixture.h"

#include "core/utils/logger/logger.h"
#include "core/utils/diagnostics/sync_logger/sync_logger.h"
#include "data/sync/first_download/first_download.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"

#include <mutex>
#include <set>

namespace vel::test {
namespace bad_records_test {

using J = FakeSyncServer::Json;

// Puts a record with one bad value beside a good one of the same kind and sends both through the
// three ways records come in: ProcessAll, session changes and the first download. The table of
// cases says whether the bad record is stored with a default or left out, and shared helpers check
// the rows and the log lines for it. Further tests cover the mark for repeated failures, the
// stored versions a full request cannot send, and long answers that are worked on in slices, where
// order must be kept.
class SkipLog : public LogSink {
public:
    void write(const LogRecord &r) override {
        if (!r.message.contains(QStringLiteral("[SYNC_RECORD]"))) return;
        std::lock_guard lock(_m);
        _lines << r.message;
    }
    // Counts lines, not mentions: a line that holds the uid twice counts once. The match is
    // case-sensitive.
    int naming(const QString &uid) {
        std::lock_guard lock(_m);
        int n = 0;
        for (const auto &l : _lines)
            if (l.contains(uid)) ++n;
        return n;
    }

private:
    std::mutex _m;
    QStringList _lines;
};

struct BadCase {
    const char *name;
    const char *section;
    const char *table;
    // Builds a record of the section's kind with the overrides laid over it. It is null for the
    // case whose entry is no object at all.
    J (*record)(const QString &uid, J overrides);
    // The one bad field of the case or, when record is null, the whole entry as it is sent.
    J overrides;
    bool stored; // read with a default in place of the bad value (else left out)
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

// Gives every response type a function of the same signature, so that its address fits the record
// field of the table.
template <class R>
J recordOf(const QString &uid, J overrides) {
    return serverRecord<R>(uid, std::move(overrides));
}

// Two equal stages in one board: each is readable alone, and only the repeated UID is wrong.
J twoStagesOneUid() {
    const J stage{{"UID", "5A000000-0000-4000-8000-000000000001"}, {"Name", "To do"}, {"Color", ""}};
    return J::array({stage, stage});
}

// The stored cases have a value that can be replaced or tolerated: an unknown message type or card
// status, emoticons that are not JSON, two stages under one uid, a file size of -1. The others
// have a null, a wrong type, or a date or number that cannot be read. Two of these look well
// formed: 31.02.2026 names a day that does not exist, and 1e999 is beyond the range of a double.
// The case names also become test names.
std::vector<BadCase> cases() {
    return {
            {"messageEmptyDateModify",
             "task_msgs",
             "Task_messages",
             recordOf<TaskMessageResponse>,
             {{"DateModify", ""}},
             false},
            {"messageUnknownType",
             "task_msgs",
             "Task_messages",
             recordOf<TaskMessageResponse>,
             {{"MsgType", "99"}},
             true},
            {"messageEmoticonsNotJson",
             "task_msgs",
             "Task_messages",
             recordOf<TaskMessageResponse>,
             {{"Emoticons", "not json"}},
             true},
            {"messageNullText", "task_msgs", "Task_messages", recordOf<TaskMessageResponse>, {{"Msg", nullptr}}, false},
            {"messageNullCreator",
             "task_msgs",
             "Task_messages",
             recordOf<TaskMessageResponse>,
             {{"EmailCreator", nullptr}},
             false},
            {"boardStagesNotAList", "boards", "Boards", recordOf<BoardResponse>, {{"Stages", "notalist"}}, false},
            {"boardStageEmpty",
             "boards",
             "Boards",
             recordOf<BoardResponse>,
             {{"Stages", J::array({J::object()})}},
             false},
            {"boardStagesNull", "boards", "Boards", recordOf<BoardResponse>, {{"Stages", nullptr}}, false},
            {"boardTwoStagesOneUid",
             "boards",
             "Boards",
             recordOf<BoardResponse>,
             {{"Stages", twoStagesOneUid()}},
             true},
            {"cardUnknownStatus", "cards", "Cards", recordOf<CardResponse>, {{"Status", "99"}}, true},
            {"cardCostOutOfRange", "cards", "Cards", recordOf<CardResponse>, {{"Cost", "1e999"}}, false},
            {"cardChecklistList",
             "cards",
             "Cards",
             recordOf<CardResponse>,
             {{"CheckList", J::array({"a", "b"})}},
             false},
            {"cardNameObject", "cards", "Cards", recordOf<CardResponse>, {{"Name", {{"a", 1}}}}, false},
            {"cardNameNull", "cards", "Cards", recordOf<CardResponse>, {{"Name", nullptr}}, false},
            {"cardUserList", "cards", "Cards", recordOf<CardResponse>, {{"User", J::array({"x"})}}, false},
            {"cardMessageBadDate",
             "card_msgs",
             "Card_messages",
             recordOf<CardMessageResponse>,
             {{"DateCreate", "yesterday"}},
             false},
            {"taskFileSizeText", "task_files", "Task_files", recordOf<TaskFileResponse>, {{"FileSize", "abc"}}, false},
            {"taskFileSizeNegative",
             "task_files",
             "Task_files",
             recordOf<TaskFileResponse>,
             {{"FileSize", "-1"}},
             true},
            {"cardFileSizeText", "card_files", "Card_files", recordOf<CardFileResponse>, {{"FileSize", "abc"}}, false},
            {"taskNoSuchDay", "tasks", "Tasks", recordOf<TaskResponse>, {{"TermBegin", "31.02.2026 10:00:00"}}, false},
            {"taskOrderText", "tasks", "Tasks", recordOf<TaskResponse>, {{"Order", "first"}}, false},
            {"projectNameList", "prjs", "Projects", recordOf<ProjectResponse>, {{"Name", J::array({"x"})}}, false},
            {"tagNameNull", "tags", "Tags", recordOf<TagResponse>, {{"Name", nullptr}}, false},
            {"markerNameList", "markers", "Markers", recordOf<MarkerResponse>, {{"Name", J::array()}}, false},
            {"userLoginNull", "emps", "Users", recordOf<UserResponse>, {{"Login", nullptr}}, false},
            {"departmentNameNull",
             "users_groups",
             "Users_groups",
             recordOf<UserGroupResponse>,
             {{"Name", nullptr}},
             false},
            {"notAnObject", "task_msgs", "Task_messages", nullptr, J("just text"), false},
    };
}

// The same uids serve in every case, so rows() can look for them in whichever table the case
// names.
const QString kBad = QStringLiteral("BAD00000-0000-4000-8000-00000000000B");
const QString kGood = QStringLiteral("600D0000-0000-4000-8000-000000000001");
const QString kTask = QStringLiteral("7A5C0000-0000-4000-8000-000000000001");

class BadRecordSkipped : public SyncTest, public ::testing::WithParamInterface<BadCase> {
protected:
    // The shared task has to be here before the bad record arrives; the tests edit it later to see
    // whether the upload still goes through.
    void SetUp() override {
        SyncTest::SetUp();
        logger().addSink(log);
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "Shared"}}));
        fullSession();
    }
    void TearDown() override {
        logger().removeSink(log);
        SyncTest::TearDown();
    }

    J badRecord() const {
        const auto &c = GetParam();
        // Without a builder the raw value itself is the entry, here a JSON string in a list of
        // records.
        if (!c.record) return c.overrides;
        return c.record(kBad, c.overrides);
    }
    J goodRecord() const {
        const auto &c = GetParam();
        // The entry that is no object sits in task_msgs, so its good neighbour has to be a task
        // message.
        if (!c.record) return serverRecord<TaskMessageResponse>(kGood);
        return c.record(kGood, J::object());
    }
    // The bad record beside a good one of its kind, put on the server by another device.
    void putBoth() {
        // The bad record is put first, so the good one has to get past it.
        server.edit(kLogin, GetParam().section, badRecord());
        server.edit(kLogin, GetParam().section, goodRecord());
    }
    qint64 rows(const QString &uid) {
        return count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(GetParam().table) +
                             QStringLiteral(" WHERE uid = ?"),
                     {uid});
    }
    // Exactly one row: a good record that was applied twice would fail as well.
    bool goodIsStored() { return rows(kGood) == 1; }
    // Does nothing when the entry has no uid to look for. For a record that is left out, the log
    // must name it exactly once, so both silence and a repeated line fail; for a stored one only
    // the row is checked.
    void expectBadHandled() {
        const auto &c = GetParam();
        if (!c.record) return;
        if (c.stored) {
            EXPECT_EQ(rows(kBad), 1) << "read with a default";
        } else {
            EXPECT_EQ(rows(kBad), 0);
            EXPECT_EQ(log->naming(kBad), 1) << "one log line names the record";
        }
    }

    std::shared_ptr<SkipLog> log = std::make_shared<SkipLog>();
};

TEST_P(BadRecordSkipped, ProcessAllAppliesTheRestAndUploads) {
    if (!GetParam().record) GTEST_SKIP() << "the server keeps records only";
    putBoth();
    // Edited before the exchange, so the same run that meets the bad record also has something to
    // upload.
    editTaskLocally(kTask, QStringLiteral("Edited here"));
    std::optional<ResponseProcessAll> answer;
    ASSERT_NO_THROW(answer = processAll(true));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(goodIsStored());
    expectBadHandled();
    ASSERT_TRUE(putAll(*answer));
    EXPECT_EQ(server.record(kLogin, "tasks", kTask.toStdString()).value()["Name"], "Edited here");

    // The next exchange does not bring the record again, nor a second log line.
    ASSERT_NO_THROW(answer = processAll(true));
    // An empty list means that the server did not send the record again, although no row for it
    // was stored here.
    EXPECT_TRUE(answer->skipped.isEmpty());
    if (GetParam().record && !GetParam().stored) {
        // Still one, counted from the start of the test: the second exchange added no line.
        EXPECT_EQ(log->naming(kBad), 1);
    }
}

// The same check by way of the session's changes. Here the local edit comes after the bad record
// was passed, and a full session must still carry it to the server.
TEST_P(BadRecordSkipped, SessionChangesApplyTheRestAndMovePast) {
    if (!GetParam().record) GTEST_SKIP() << "the server keeps records only";
    if (std::string(GetParam().section) == "users_groups") GTEST_SKIP() << "departments come with ProcessAll only";
    putBoth();
    std::optional<GetSessionChangesResponse> changes;
    ASSERT_NO_THROW(changes = sessionChanges());
    ASSERT_TRUE(changes);
    EXPECT_TRUE(goodIsStored());
    expectBadHandled();
    // The position was cleared past it: the changes are not given again.
    ASSERT_NO_THROW(changes = sessionChanges());
    EXPECT_TRUE(changes->skipped.isEmpty());
    editTaskLocally(kTask, QStringLiteral("Edited after"));
    fullSession();
    EXPECT_EQ(server.record(kLogin, "tasks", kTask.toStdString()).value()["Name"], "Edited after");
}

// This way takes a ready-made body and not the fake server's store, so the entry that is no object
// can be tested here too.
TEST_P(BadRecordSkipped, FirstDownloadStoresTheRest) {
    const auto &c = GetParam();
    if (std::string(c.section) == "users_groups") GTEST_SKIP() << "departments come with ProcessAll only";
    J answer = emptyProcessAllAnswer();
    answer[c.section]["list_add_objects"] = J::array({badRecord(), goodRecord()});
    // SetUp has already synchronised, so the table is emptied first; the rows counted afterwards
    // can come only from this body.
    db.database().exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(c.table));
    QByteArray body = QByteArray::fromStdString(answer.dump());
    qint64 written = 0;
    ASSERT_NO_THROW(written = applyInitialSyncStreamed(db.database(), body, *session, QString(), userUid));
    // At least the good record was written; a bad one stored with a default may add to the number.
    EXPECT_GE(written, 1);
    EXPECT_TRUE(goodIsStored());
    expectBadHandled();
    if (c.record && !c.stored) {
        // The first full sync after it lists the record at the version it came with.
        auto request =
                test::waitFor(builder->generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid));
        // The uid has to be in the request although its row is missing. Otherwise the server would
        // see a record unknown to this device and send it again.
        EXPECT_NE(request.toJson().dump().find(kBad.toStdString()), std::string::npos);
    }
}

// Sync that keeps failing is shown where its state is: three failed runs in a row turn the
// service's mark on, a run that completes turns it off.
class BadRecordSkippedRuns : public SyncServiceTest {};

// The mark depends on failures in a row: it must still be off after the first and second run and
// on after the third.
TEST_F(BadRecordSkippedRuns, ThreeFailingRunsInARowAreShownUntilOneCompletes) {
    ScopedFakeTime time;
    for (int run = 1; run <= 3; ++run) {
        // The fault is good for one answer, so it is set anew for each run, and the run after the
        // loop gets a proper answer.
        server.fail("ProcessAll", FakeSyncServer::Fault::BadJson, 1); // an answer that does not parse
        EXPECT_TRUE(runSyncWithFakeTime(time.timers, 0, SyncRequest{.isFullSync = true})) << run;
        EXPECT_EQ(service->keepsFailingNotifier().value(), run == 3) << run;
    }
    EXPECT_FALSE(runSyncWithFakeTime(time.timers, 0, SyncRequest{.isFullSync = true}));
    EXPECT_FALSE(service->keepsFailingNotifier().value());
}

// A full ProcessAll lists every stored version (a hundred thousand tasks' as a few) but those it
// cannot send: a uid that is no text, a version that is no whole number; each one left out is
// noted with its table, and the rest of its table goes as stored.
class FullProcessAllVersions : public SyncTest {};

TEST_F(FullProcessAllVersions, LeaveOutTheRowsTheyCannotSendAndNoteEach) {
    auto &d = db.database();
    // Written with plain SQL to get values into the columns that do not belong there: a text as
    // usn and a blob as uid. SQLite stores both as they are, since column types do not force a
    // conversion that cannot be made.
    d.execute(QStringLiteral("INSERT INTO Tasks (uid, usn) VALUES ('task-kept', 7), ('task-text-usn', 'seven'), "
                             "(x'0102', 3), ('task-no-usn', NULL)"));
    d.execute(QStringLiteral("INSERT INTO Tags (uid, usn) VALUES ('tag-kept', 2), ('tag-real-usn', 2.5)"));
    const auto request =
            test::waitFor(builder->generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid));
    const std::string text = request.toJson().dump();
    // A missing version does not keep a row back: task-no-usn has a NULL usn and is still listed.
    for (const char *sent : {"task-kept", "task-no-usn", "tag-kept"})
        EXPECT_NE(text.find(sent), std::string::npos) << sent;
    for (const char *left : {"task-text-usn", "tag-real-usn"}) EXPECT_EQ(text.find(left), std::string::npos) << left;
    // A multiset, because two rows of one table must give two notes; a plain set would merge them.
    std::multiset<std::string> noted;
    for (const auto &f : report->findings)
        if (f.consequence == DiagnosticConsequence::skippedFromRequest)
            noted.insert(f.table.value_or(QString()).toStdString());
    // Tasks appears twice, for the text usn and for the blob uid, and Tags once, for 2.5. The blob
    // row has no text to search for in the request, so this count is what shows that it was left
    // out.
    EXPECT_EQ(noted, (std::multiset<std::string>{"Tags", "Tasks", "Tasks"}));
}

INSTANTIATE_TEST_SUITE_P(BadRecordSkipped, BadRecordSkipped, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A long answer (a sort's gives back tens of thousands of tasks) is converted and compared with
// its request in slices side by side: what comes out is what one pass over it would give, in the
// answer's order, with the bad records of every slice left out and noted in order.
TEST(LongAnswers, ConvertInTheAnswersOrderWithTheBadRecordsOfEverySliceLeftOut) {
    constexpr int kRecords = 20000;
    // Covers the first and the last record, and 4999 and 5000 as neighbours: cut into four equal
    // slices, 20000 records would have a border between these two.
    const QSet<int> bad = {0, 4999, 5000, 12345, kRecords - 1};
    QList<TaskResponse> records;
    for (int i = 0; i < kRecords; ++i) {
        TaskResponse t;
        t.uid = QString::number(i);
        t.usn = i;
        records << t;
    }
    // Throwing is how a row reports that it cannot be read; convert() has to catch it and note the
    // record. The lambda only reads the set, so slices can share it.
    const auto toRow = [&](const TaskResponse &t) {
        if (bad.contains(t.uid.toInt())) throw std::runtime_error("unreadable");
        return DbRow{{"uid", t.uid}};
    };
    // Without this check the test could pass on a list handled in one piece and prove nothing
    // about joining slices.
    ASSERT_GT(SyncDatabaseHelper::slicesFor(kRecords), 1) << "the list is long enough to be sliced";
    const auto part = SyncDatabaseHelper::convert(QStringLiteral("Tasks"), records, toRow);
    // 20000 records less the five bad ones leaves 19995 rows.
    ASSERT_EQ(int(part.rows.size()), kRecords - int(bad.size()));
    // Walks the expected numbers beside the rows. It starts at 0, which is bad, so the first row
    // must be 1; after 4998 it steps over 4999 and 5000 and expects 5001.
    int next = 0;
    for (const PackedRow &row : part.rows) {
        while (bad.contains(next)) ++next;
        ASSERT_EQ(row.value("uid").textOr(), QString::number(next++));
    }
    QStringList skipped;
    for (const auto &r : part.skipped) skipped << r.uid;
    // The notes must follow the answer's order, not the order in which slices finish.
    EXPECT_EQ(skipped, (QStringList{"0", "4999", "5000", "12345", QString::number(kRecords - 1)}));
}

TEST(LongAnswers, ListTheirConflictsInTheAnswersOrder) {
    constexpr int kTasks = 20000;
    // A list and not a set, since the expected uids are built from it in this order.
    const QList<int> conflicting = {1, 4100, 9000, 16000, kTasks - 1};
    PutAllRequest request;
    QList<TaskResponse> back;
    for (int i = 0; i < kTasks; ++i) {
        TaskResponse t;
        t.uid = QStringLiteral("task-%1").arg(i);
        t.name = QStringLiteral("Mine");
        // The request and the answer carry the same name version, so a different name under it
        // counts as a conflict.
        t.usnName = 5;
        // The request takes its copy before the name is changed, so it keeps "Mine" while the
        // answer may say "Theirs".
        request.tasks << t;
        // Another device's value under the version this one sent.
        if (conflicting.contains(i)) t.name = QStringLiteral("Theirs");
        back << t;
    }
    PutAllResponse answer;
    answer.tasksResponse.listChangeObjects = back;
    const auto conflicts = SyncLogger::findPutAllConflicts(request, answer);
    QStringList uids;
    for (const auto &c : conflicts) {
        uids << c.uid;
        // The conflict names the field as it is called in the JSON, not by the struct's member.
        EXPECT_EQ(c.field, QStringLiteral("Name"));
    }
    QStringList expected;
    for (int i : conflicting) expected << QStringLiteral("task-%1").arg(i);
    // Comparing the whole list also shows that none of the unchanged tasks was reported.
    EXPECT_EQ(uids, expected);
}

} // namespace bad_records_test
} // namespace vel::test
