// The appliers' rules that protect local work: the send-flag guard whatever the uid's case, the
// users clean-up, marker links, and the request builder's version lists.

#include "sync_fixture.h"

#include <QFile>
#include <functional>

#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "domain/models/put_all_request/put_all_request.h"
#include "domain/models/put_all_response/put_all_response.h"

namespace vel::test {
namespace {

class Appliers : public SyncTest {
protected:
    QCoro::Task<> apply(const FakeSyncServer::Json &answer) {
        auto decoded = ResponseProcessAll::fromJson(answer);
        return applier->syncDbFromProcessAll(report, decoded, session, timing, QString::fromStdString(kLogin), userUid);
    }

    // The reference for the appliers' writes of tasks: each record of the answer written whole into
    // ref.Tasks (attached beside the table), in answer order, under the send-flag guard; a record
    // not stored there is inserted.
    void writeEachRecordWhole(const FakeSyncServer::Json &answer) {
        sqlite::Connection &c = db.database();
        const ResponseProcessAll decoded = ResponseProcessAll::fromJson(answer);
        for (const TaskResponse &r : put_all::detail::listOf(decoded.tasksResponse.listAddObjects)) {
            const DbRow row = Task::fromResponse(r).toMap();
            sqlite::DbParams params = sql::rowParams(row);
            const DbValue stored = c.scalar(QStringLiteral("SELECT uid FROM ref.Tasks WHERE upper(uid) = upper(?)"),
                                            {row.value(QStringLiteral("uid"))});
            if (stored.isNull()) {
                c.execute(QStringLiteral("INSERT OR REPLACE INTO ref.Tasks (") + row.columns().join(QLatin1Char(',')) +
                                  QStringLiteral(") VALUES (") + sql::placeholders(row.size()) + QLatin1Char(')'),
                          params);
                continue;
            }
            QStringList sets;
            for (const QString &column : row.columns()) sets << column + QStringLiteral(" = ?");
            params.push_back(stored);
            c.execute(QStringLiteral("UPDATE OR REPLACE ref.Tasks SET ") + sets.join(QLatin1Char(',')) +
                              QStringLiteral(" WHERE uid = ? AND (needSendObject = 0 OR needSendObject IS NULL)"),
                      params);
        }
    }
};

TEST_F(Appliers, AServerRecordNeverReplacesAnUnsentRowStoredInAnotherCase) {
    const QString lower = QStringLiteral("0b8c7d1e-3333-4a2b-9c3d-000000000001");
    db.database().execute(
            QStringLiteral("INSERT INTO Markers (uid, name, usn, needSendObject) VALUES (?, 'Mine', 0, 1)"), {lower});
    auto answer = emptyProcessAllAnswer();
    answer["markers"]["list_add_objects"].push_back(
            serverRecord<MarkerResponse>(lower.toUpper(), {{"Name", "Theirs"}}));
    test::waitFor(apply(answer));
    EXPECT_EQ(count("SELECT count(*) FROM Markers"), 1);
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT name FROM Markers")).textOr(), "Mine");
}

TEST_F(Appliers, ALargeTablePartIsWrittenInPiecesThatReadsNeverSeeAndIsTakenBackWhole) {
    ASSERT_TRUE(db.queue().thread()) << "the main connection has its database thread";
    const int n = 2000;
    const auto uidOf = [](int i) {
        return QStringLiteral("0B8C7D1E-1111-4A2B-9C3D-%1").arg(i, 12, 10, QLatin1Char('0'));
    };
    auto answer = emptyProcessAllAnswer();
    for (int i = 0; i < n; ++i) answer["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(uidOf(i)));

    // Reads of the connection keep coming while the tasks are written in pieces: they wait for the
    // part's transaction and see none of its rows or all of them.
    bool applied = false;
    std::vector<qint64> seen;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto readerBody = [&]() -> QCoro::Task<> {
        while (!applied) {
            auto read = db.read([](sqlite::Connection &c) {
                return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")).intOr();
            });
            seen.push_back(co_await std::move(read));
        }
    };
    auto reader = readerBody();
    test::waitFor(apply(answer));
    applied = true;
    test::waitFor(std::move(reader));
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), n);
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [&](qint64 c) { return c > 0 && c < n; }))
            << "a read got in between two pieces";

    // A row refused in a late piece takes back the pieces before it, and the connection is left
    // outside any transaction.
    db.database().execute(QStringLiteral("DELETE FROM Tasks"));
    db.database().exec(QStringLiteral("CREATE TRIGGER refuse_late BEFORE INSERT ON Tasks WHEN NEW.uid = '") +
                       uidOf(n - 5) + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_ANY_THROW(test::waitFor(apply(answer)));
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 0);
    EXPECT_FALSE(db.database().inTransaction());
}

// Another device's changes to stored tasks: whatever columns the applier writes, the table ends
// as a write of every column of each record (in answer order, under the send-flag guard) leaves
// it. The reference is that whole-row write, made on a copy of the table beside it.
TEST_F(Appliers, ChangedTasksEndAsAWholeRowWriteOfEachRecordLeavesThem) {
    const auto uidOf = [](int i) {
        return QStringLiteral("0B8C7D1E-2222-4A2B-9C3D-%1").arg(i, 12, 10, QLatin1Char('0'));
    };
    auto first = emptyProcessAllAnswer();
    for (int i = 0; i < 8; ++i)
        first["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(
                uidOf(i), {{"Name", "Task " + std::to_string(i)}, {"Comment", "note"}, {"Status", "0"}}));
    test::waitFor(apply(first));
    auto &c = db.database();
    // Local states the answer meets: an unsent edit, a uid stored in another case, a column stored
    // empty where the answer has a text, a column the answer does not carry.
    editTaskLocally(uidOf(1), QStringLiteral("Mine"));
    c.execute(QStringLiteral("UPDATE Tasks SET uid = lower(uid) WHERE uid = ?"), {uidOf(2)});
    c.execute(QStringLiteral("UPDATE Tasks SET comment = NULL WHERE uid = ?"), {uidOf(6)});
    c.execute(QStringLiteral("UPDATE Tasks SET collapsed = 1 WHERE uid = ?"), {uidOf(4)});

    const auto record = [&](int i, const std::string &name, const std::string &comment = "note") {
        return serverRecord<TaskResponse>(uidOf(i), {{"Name", name}, {"Comment", comment}, {"Status", "0"}});
    };
    auto answer = emptyProcessAllAnswer();
    auto &tasks = answer["tasks"]["list_add_objects"];
    tasks.push_back(record(0, "Task 0"));            // as stored
    tasks.push_back(record(1, "Theirs"));            // unsent here: stays
    tasks.push_back(record(2, "Renamed"));           // stored in lower case
    tasks.push_back(record(3, "Task 3", "changed")); // one column
    tasks.push_back(record(4, "Task 4"));            // local column left alone
    tasks.push_back(record(5, "Between"));           // twice: the second one wins,
    tasks.push_back(record(5, "Task 5"));            // back to what is stored
    tasks.push_back(record(6, "Task 6"));            // NULL stored, text sent
    tasks.push_back(serverRecord<TaskResponse>(uidOf(7), {{"Name", "Task 7"}, {"Status", "3"}})); // status, comment
    tasks.push_back(record(8, "New")); // not stored: inserted

    c.exec(QStringLiteral("ATTACH ':memory:' AS ref"));
    QString create =
            c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Tasks'")).textOr();
    create.replace(QStringLiteral("CREATE TABLE Tasks"), QStringLiteral("CREATE TABLE ref.Tasks"));
    c.exec(create);
    c.exec(QStringLiteral("INSERT INTO ref.Tasks SELECT * FROM main.Tasks ORDER BY rowid"));
    ASSERT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM ref.Tasks WHERE rowid NOT IN (SELECT rowid FROM "
                                      "main.Tasks)"))
                      .intOr(-1),
              0);
    writeEachRecordWhole(answer);

    test::waitFor(apply(answer));
    const DbRows got = c.query(QStringLiteral("SELECT rowid, * FROM main.Tasks ORDER BY rowid"));
    const DbRows want = c.query(QStringLiteral("SELECT rowid, * FROM ref.Tasks ORDER BY rowid"));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (const auto &[column, value] : want[i])
            EXPECT_EQ(got[i].value(column), value) << "row " << i << ", column " << column.toStdString();
    EXPECT_EQ(taskValue(uidOf(1), QStringLiteral("name")).textOr(), "Mine");
    EXPECT_EQ(taskValue(uidOf(5), QStringLiteral("name")).textOr(), "Task 5");
    c.exec(QStringLiteral("DETACH ref"));
}

// Tasks given back with raised versions, as a PutAll's answer gives back those it took, over more
// than one slice of the apply: the rows that change in the same columns are written together, and
// every row ends as a whole write of each record leaves it (unsent, stored in another case, met
// twice, changed in one more column, gone from the table). A row refused in the second slice
// takes back the whole table's section.
TEST_F(Appliers, TasksGivenBackWithRaisedVersionsEndAsWholeRowWritesLeaveThem) {
    const int n = 450;
    const auto uidOf = [](int i) {
        return QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-%1").arg(i, 12, 10, QLatin1Char('0'));
    };
    const auto answerOf = [&](const char *usn) {
        auto a = emptyProcessAllAnswer();
        for (int i = 0; i < n; ++i)
            a["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(
                    uidOf(i), {{"Name", i == 3 && usn[0] != '5' ? "Renamed" : "Task"}, {"usn", usn}}));
        a["tasks"]["list_add_objects"].push_back(
                serverRecord<TaskResponse>(uidOf(4), {{"Name", "Task"}, {"usn", usn}}));
        return a;
    };
    test::waitFor(apply(answerOf("5")));
    auto &c = db.database();
    // Two unsent edits alike: they change in the same columns, so they are written together.
    editTaskLocally(uidOf(1), QStringLiteral("Mine"));
    editTaskLocally(uidOf(11), QStringLiteral("Mine"));
    c.execute(QStringLiteral("UPDATE Tasks SET uid = lower(uid) WHERE uid = ?"), {uidOf(2)});
    c.execute(QStringLiteral("DELETE FROM Tasks WHERE uid = ?"), {uidOf(5)});
    // Two column lists: version alone, version and mark.
    c.exec(QStringLiteral("UPDATE Tasks SET canShowTask = 1 WHERE rowid % 2 = 0"));

    c.exec(QStringLiteral("ATTACH ':memory:' AS ref"));
    QString create =
            c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Tasks'")).textOr();
    create.replace(QStringLiteral("CREATE TABLE Tasks"), QStringLiteral("CREATE TABLE ref.Tasks"));
    c.exec(create);
    // The copy keeps the rowids, gaps and all (a row met twice was replaced, one is gone).
    const QString columns =
            c.scalar(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('Tasks')")).textOr();
    c.exec(QStringLiteral("INSERT INTO ref.Tasks (rowid, %1) SELECT rowid, %1 FROM main.Tasks").arg(columns));
    const auto answer = answerOf("6");
    writeEachRecordWhole(answer);

    test::waitFor(apply(answer));
    const auto rowsOf = [&](const char *schema) {
        return c.query(QStringLiteral("SELECT rowid, * FROM %1.Tasks ORDER BY rowid").arg(QLatin1String(schema)));
    };
    const DbRows got = rowsOf("main"), want = rowsOf("ref");
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (const auto &[column, value] : want[i])
            ASSERT_EQ(got[i].value(column), value) << "row " << i << ", column " << column.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE usn = 6"), n - 2);
    EXPECT_EQ(taskValue(uidOf(1), QStringLiteral("name")).textOr(), "Mine");
    EXPECT_EQ(taskValue(uidOf(3), QStringLiteral("name")).textOr(), "Renamed");
    c.exec(QStringLiteral("DETACH ref"));

    c.exec(QStringLiteral("CREATE TRIGGER refuse_late BEFORE UPDATE OF usn ON Tasks WHEN NEW.uid = '") + uidOf(n - 5) +
           QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_ANY_THROW(test::waitFor(apply(answerOf("7"))));
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE usn = 7"), 0);
    EXPECT_FALSE(c.inTransaction());
}

// A record given back as it is stored but for its raised version writes its version and the
// visibility mark alone; one that differs in anything else, a letter's case too, is written whole;
// a row with unsent changes is left alone; and a project given back with version 0 waits to be
// sent, as its send trigger has it after a whole write. Every row ends as a whole write leaves it.
TEST_F(Appliers, ARecordGivenBackAsStoredWritesOnlyItsVersionAndMark) {
    const auto uid = [](int i) { return QStringLiteral("0B8C7D1E-2222-4A2B-9C3D-00000000000%1").arg(i); };
    const QString same = uid(1), recased = uid(2), unsent = uid(3), project = uid(4);
    const auto answerOf = [&](const char *usn, const char *recasedName) {
        auto a = emptyProcessAllAnswer();
        for (const auto &[u, name] : {std::pair{same, "Buy milk"}, {recased, recasedName}, {unsent, "Buy milk"}})
            a["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(u, {{"Name", name}, {"usn", usn}}));
        a["prjs"]["list_add_objects"].push_back(serverRecord<ProjectResponse>(project, {{"Name", "Home"}}));
        return a;
    };
    test::waitFor(apply(answerOf("5", "Buy milk")));
    // Visibility decided since, an unsent edit, and a record of which columns each update set.
    db.database().execute(QStringLiteral("UPDATE Tasks SET canShowTask = 1"));
    db.database().execute(QStringLiteral("UPDATE Tasks SET name = 'Mine', needSendObject = 1 WHERE uid = ?"), {unsent});
    db.database().exec(QStringLiteral("CREATE TABLE written (uid TEXT)"));
    db.database().exec(QStringLiteral(
            "CREATE TRIGGER whole_write AFTER UPDATE OF name ON Tasks BEGIN INSERT INTO written VALUES (NEW.uid); END"));
    const auto rowOf = [&](const QString &u) {
        return db.database().query(QStringLiteral("SELECT * FROM Tasks WHERE uid = ?"), {u}).at(0);
    };
    const DbRow sameBefore = rowOf(same), recasedBefore = rowOf(recased), unsentBefore = rowOf(unsent);
    ASSERT_EQ(db.database().scalar(QStringLiteral("SELECT ifnull(needSendObject, 0) FROM Projects")).intOr(-1), 0);

    test::waitFor(apply(answerOf("6", "buy milk")));

    // Every column as before but those the answer changed.
    const auto changedColumns = [](const DbRow &before, const DbRow &after) {
        QStringList out;
        for (const auto &[column, value] : after)
            if (!(before.value(column) == value)) out << column;
        out.sort();
        return out;
    };
    EXPECT_EQ(changedColumns(sameBefore, rowOf(same)), (QStringList{"canShowTask", "usn"}));
    EXPECT_EQ(changedColumns(recasedBefore, rowOf(recased)), (QStringList{"canShowTask", "name", "usn"}));
    EXPECT_EQ(rowOf(recased).value("name").textOr(), "buy milk");
    EXPECT_EQ(rowOf(same).value("canShowTask").intOr(), -1);
    EXPECT_EQ(rowOf(same).value("usn").intOr(), 6);
    EXPECT_TRUE(changedColumns(unsentBefore, rowOf(unsent)).isEmpty());
    const DbRows written = db.database().query(QStringLiteral("SELECT uid FROM written"));
    ASSERT_EQ(written.size(), 1u) << "only the record that changed is written whole";
    EXPECT_EQ(written.front().value("uid").textOr(), recased);
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT needSendObject FROM Projects")).intOr(-1), 1);
}

// The answer to this device's PutAll gives its tasks back: those it leaves as stored in every
// column the visibility pass reads keep their flag through the apply (no -1 is written), and the
// pass still decides each of them, writing the flags that change and no other. A task whose record
// changes such a column is marked -1 by the apply as before. The flags end as marks written by the
// apply would leave them.
TEST_F(Appliers, APutAllAnswerGivingTasksBackAsStoredHoldsTheirMarksForThePass) {
    const auto uid = [](char c) { return QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-00000000000") + QLatin1Char(c); };
    const QString same = uid('1'), stale = uid('2'), parent = uid('3'), child = uid('4'), moved = uid('5');
    const std::string me = kLogin, other = "other@example.com";
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(same, {{"EmailCustomer", me}, {"Status", "0"}}));
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(stale, {{"EmailCustomer", other}, {"Status", "8"}}));
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(parent, {{"EmailCustomer", me}, {"Status", "0"}}));
    server.edit(kLogin, "tasks",
                serverRecord<TaskResponse>(
                        child, {{"EmailCustomer", me}, {"Status", "0"}, {"UIDParent", parent.toStdString()}}));
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(moved, {{"EmailCustomer", me}, {"Status", "0"}}));
    const auto processed = processAll();
    ASSERT_TRUE(processed);
    const auto pass = [&] {
        test::waitFor(applier->updateVisibleTasksOptimized(QString::fromStdString(kLogin), session));
    };
    pass();
    auto &c = db.database();
    const auto flagOf = [&](const QString &u) { return taskValue(u, QStringLiteral("canShowTask")).intOr(-2); };
    ASSERT_EQ(flagOf(same), 1);
    ASSERT_EQ(flagOf(child), 1);
    // A flag decided by an earlier rule (a first download shows a task waiting for acceptance), and
    // a parent hidden here: the pass must still write both, and the child's under the parent.
    c.execute(QStringLiteral("UPDATE Tasks SET canShowTask = 1 WHERE uid = ?"), {stale});
    c.execute(QStringLiteral("UPDATE Tasks SET status = 7, statusUsn = statusUsn + 1 WHERE uid = ?"), {parent});
    // A sort renumbers them all.
    c.execute(QStringLiteral(
            "UPDATE Tasks SET orderNew = orderNew + 1, orderNewUsn = orderNewUsn + 1, usn = 0, needSendObject = 1"));
    c.exec(QStringLiteral("CREATE TABLE flags (uid TEXT, flag INTEGER)"));
    c.exec(QStringLiteral("CREATE TRIGGER flag_write AFTER UPDATE OF canShowTask ON Tasks BEGIN INSERT INTO flags "
                          "VALUES (NEW.uid, NEW.canShowTask); END"));

    const PutAllRequest request = test::waitFor(
            builder->generateRequestPutAll(syncLogger(), *processed, sessionId, Settings{}, timing, userUid));
    ASSERT_EQ(request.tasks.size(), 5);
    auto answer = test::waitFor(users->putAllRequest(request.toJson(), diag()));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->tasksResponse.listChangeObjects.size(), 5);
    for (auto &t : answer->tasksResponse.listChangeObjects)
        if (t.uid == moved) t.status = 1; // completed on another device meanwhile
    test::waitFor(applier->syncDbFromPutAll(report, *answer, session, timing, userUid));

    const auto written = [&] {
        QStringList out;
        for (const DbRow &r : c.query(QStringLiteral("SELECT uid, flag FROM flags ORDER BY uid")))
            out << r.value("uid").textOr().right(1) + QLatin1Char('=') + r.value("flag").textOr();
        c.exec(QStringLiteral("DELETE FROM flags"));
        return out;
    };
    EXPECT_EQ(written(), QStringList{"5=-1"}) << "only the changed task is marked";
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE usn = 0"), 0) << "every version is stored";
    EXPECT_EQ(taskValue(moved, QStringLiteral("status")).intOr(), 1);

    pass();
    EXPECT_EQ(written(), (QStringList{"2=0", "3=0", "4=0", "5=0"})) << "a flag that stays is not written";
    EXPECT_EQ(flagOf(same), 1);
    EXPECT_EQ(flagOf(stale), 0);
    EXPECT_EQ(flagOf(parent), 0);
    EXPECT_EQ(flagOf(child), 0);
    EXPECT_EQ(flagOf(moved), 0);
    // Held marks go with the pass that took them.
    pass();
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(Appliers, UsersCleanupKeepsRowsWithUnsentChanges) {
    db.database().execute(QStringLiteral(
            "INSERT INTO Users (uid, login, title, usn, needSendObject) VALUES ('A', 'a@x.org', 'Unsent', 0, 1)"));
    db.database().execute(QStringLiteral(
            "INSERT INTO Users (uid, login, title, usn, needSendObject) VALUES ('B', 'b@x.org', 'Sent', 5, 0)"));
    auto answer = emptyProcessAllAnswer();
    answer["emps"]["list_add_objects"].push_back(
            serverRecord<UserResponse>(QStringLiteral("A2"), {{"Login", "a@x.org"}}));
    answer["emps"]["list_add_objects"].push_back(
            serverRecord<UserResponse>(QStringLiteral("B2"), {{"Login", "b@x.org"}}));
    test::waitFor(apply(answer));
    EXPECT_EQ(count("SELECT count(*) FROM Users WHERE uid = 'A'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Users WHERE uid = 'B'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Users WHERE uid IN ('A2', 'B2')"), 2);
}

TEST_F(Appliers, DeletedMarkersLeaveTheirTasksInChunksBelowTheParameterLimit) {
    QStringList markers;
    for (int i = 0; i < 450; ++i) markers << QStringLiteral("M%1").arg(i);
    db.database().execute(
            QStringLiteral("INSERT INTO Tasks (uid, markerUid, userMarkerUid, usn) VALUES ('T1', 'M449', 'KEEP', 9)"));
    db.database().execute(
            QStringLiteral("INSERT INTO Tasks (uid, markerUid, userMarkerUid, usn) VALUES ('T2', 'OTHER', '', 9)"));
    auto answer = emptyProcessAllAnswer();
    for (const auto &m : markers) answer["markers"]["list_delete_objects"].push_back(m.toStdString());
    test::waitFor(apply(answer));
    EXPECT_EQ(db.database()
                      .scalar(QStringLiteral(
                              "SELECT markerUid || '|' || userMarkerUid || '|' || usn FROM Tasks WHERE uid = 'T1'"))
                      .textOr(),
              "|KEEP|0");
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT usn FROM Tasks WHERE uid = 'T2'")).intOr(), 9);
}

TEST_F(Appliers, TheSignedInUserFromTheMemberListIsInsertedOnceWhateverTheCase) {
    db.database().execute(QStringLiteral("INSERT INTO Users (uid, login, usn) VALUES (?, ?, 3)"),
                          {userUid, QString::fromStdString(kLogin).toUpper()});
    db.database().execute(QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, 'Me')"),
                          {QString::fromStdString(kLogin)});
    db.database().execute(
            QStringLiteral("INSERT INTO Employees (email, name) VALUES ('colleague@example.com', 'Colleague')"));
    EXPECT_NO_THROW(test::waitFor(apply(emptyProcessAllAnswer())));
    EXPECT_EQ(count("SELECT count(*) FROM Users"), 2);
}

TEST_F(Appliers, VersionListsNameTheSignedInUserAndSmallRequestsLeaveTablesOut) {
    db.database().execute(QStringLiteral("INSERT INTO Users (uid, login, usn) VALUES (?, 'me', NULL)"), {userUid});
    const auto full =
            test::waitFor(builder->generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid)).toJson();
    ASSERT_EQ(full["ver_emps"].size(), 1u);
    EXPECT_EQ(full["ver_emps"][0]["uid"], "currentUser");
    EXPECT_EQ(full["ver_emps"][0]["usn"], 0);
    EXPECT_TRUE(full["appleid"].is_null());
    EXPECT_TRUE(full["rem_tasks"].is_array());
    const auto small =
            test::waitFor(builder->generateRequestProcessAll(false, syncLogger(), timing, sessionId, userUid)).toJson();
    EXPECT_TRUE(small["ver_tasks"].is_null());
    EXPECT_TRUE(small["rem_tasks"].is_null());
    EXPECT_TRUE(small["ver_task_files"].is_array());
}

TEST_F(Appliers, RequestedRowsAreReadInChunksAndTheirSendFlagsClear) {
    ResponseProcessAll answer = ResponseProcessAll::fromJson(emptyProcessAllAnswer());
    QStringList requested;
    for (int i = 0; i < 401; ++i) {
        const QString uid = QStringLiteral("0B8C7D1E-4444-4A2B-9C3D-%1").arg(i, 12, 10, QChar('0'));
        server.edit(kLogin, "tags", serverRecord<TagResponse>(uid));
        requested << uid;
    }
    auto applied = processAll();
    ASSERT_TRUE(applied);
    db.database().execute(QStringLiteral("UPDATE Tags SET needSendObject = 1"));
    answer.tagsResponse.listSendObjects = requested;
    const auto request =
            test::waitFor(builder->generateRequestPutAll(syncLogger(), answer, sessionId, Settings{}, timing, userUid));
    EXPECT_EQ(request.tags.size(), 401);
    EXPECT_EQ(count("SELECT count(*) FROM Tags WHERE needSendObject = 1"), 0);
}

// The rows of a PutAll are held packed between their read and the clearing of their flags: what
// is sent is what the rows read whole give, whatever the kinds of their values, and each row's
// flag comes down only while it is as read.
TEST_F(Appliers, APutAllSendsTheRowsAsReadWholeWhateverTheKindsOfTheirValues) {
    const auto uidOf = [](int i) { return QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-%1").arg(i, 12, 10, QChar('0')); };
    const int n = 900; // more than one chunk of flags
    for (int i = 0; i < n; ++i) server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(i)));
    ASSERT_TRUE(processAll());
    ASSERT_EQ(count("SELECT count(*) FROM Tasks"), n);
    for (int i = 0; i < n; ++i)
        db.database().execute(
                QStringLiteral("UPDATE Tasks SET name = ?, comment = ?, orderNew = ?, orderInt = ?, time = ?, usn = 0 "
                               "WHERE uid = ?"),
                {i % 3 ? QString::fromUtf8("Задача \xF0\x9F\x93\x8C %1").arg(i) : QString(QLatin1String("")),
                 i % 2 ? QStringLiteral("") : QStringLiteral("line\n\"quoted\"\\"), DbValue(i % 5 ? i / 7.0 : -0.0),
                 DbValue(qint64(i - 450) * 1000000007), DbValue(i % 257), uidOf(i)});
    const auto seed = [&] { db.database().execute(QStringLiteral("UPDATE Tasks SET needSendObject = 1")); };
    const auto textOf = [](const QList<TaskResponse> &tasks) {
        PutAllRequest r{};
        r.tasks = tasks;
        std::string text;
        put_all::writeText(r, [&](std::string_view piece) { text.append(piece); });
        return text;
    };
    const auto expected = [&] {
        QList<TaskResponse> out;
        for (const DbRow &row : db.database().query(QStringLiteral("SELECT * FROM Tasks WHERE usn = 0")))
            out << TaskResponse::fromMap(row);
        return textOf(out);
    };
    seed();
    const std::string whole = expected();
    ResponseProcessAll answer = ResponseProcessAll::fromJson(emptyProcessAllAnswer());
    const PutAllRequest request =
            test::waitFor(builder->generateRequestPutAll(syncLogger(), answer, sessionId, Settings{}, timing, userUid));
    ASSERT_EQ(request.tasks.size(), n);
    EXPECT_EQ(textOf(request.tasks), whole);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE needSendObject = 1"), 0);

    // A row edited after the read, before the flags come down (while the rows are converted), keeps
    // its flag: each packed row is compared with the row stored now.
    seed();
    std::atomic<bool> edited{false};
    const auto convert = [&](const DbRow &row) {
        if (!edited.exchange(true))
            db.database().execute(QStringLiteral("UPDATE Tasks SET name = 'edited meanwhile' WHERE uid = ?"),
                                  {uidOf(7)});
        return TaskResponse::fromMap(row);
    };
    const QList<TaskResponse> sent = test::waitFor(builder->fetchObjectsToSend<TaskResponse>(
            convert, syncLogger(), QStringLiteral("Tasks"), timing, {}, std::nullopt));
    EXPECT_EQ(textOf(sent), whole);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE needSendObject = 1"), 1);
    EXPECT_EQ(count("SELECT needSendObject FROM Tasks WHERE uid = ?", {uidOf(7)}), 1);
}

// A long table's rows are converted in slices side by side: the records still come in row order,
// and a row that cannot be converted, wherever it lies, is left out and keeps its flag.
TEST_F(Appliers, ALongTablesRowsAreSentInRowOrderWithoutThoseThatCannotBeConverted) {
    const auto uidOf = [](int i) { return QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-%1").arg(i, 12, 10, QChar('0')); };
    const int n = 20000; // several slices
    const QSet<QString> bad{uidOf(0), uidOf(4100), uidOf(12001), uidOf(n - 1)};
    // One task from the server, copied under other uids, in an order of their own.
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(n)));
    ASSERT_TRUE(processAll());
    db.database().execute(QStringLiteral("CREATE TEMP TABLE one AS SELECT * FROM Tasks WHERE uid = ?"), {uidOf(n)});
    db.database().execute(QStringLiteral("DELETE FROM Tasks"));
    db.database().transaction([&] {
        for (int i = 0; i < n; ++i) {
            db.database().execute(QStringLiteral("UPDATE one SET uid = ?, name = ?, usn = 0, needSendObject = 1"),
                                  {uidOf((i * 7919) % n), QStringLiteral("Task %1").arg(i)});
            db.database().execute(QStringLiteral("INSERT INTO Tasks SELECT * FROM one"));
        }
    });
    QStringList expected;
    for (const DbRow &row : db.database().query(QStringLiteral("SELECT uid FROM Tasks WHERE usn = 0")))
        if (!bad.contains(row.value("uid").textOr())) expected << row.value("uid").textOr();
    const auto convert = [&](const DbRow &row) {
        if (bad.contains(row.value("uid").textOr())) throw FormatError(QStringLiteral("unreadable"));
        return TaskResponse::fromMap(row);
    };
    // Twenty thousand rows read, converted and cleared take well over the usual wait in a
    // sanitizer build: the bound only guards against a send that never ends.
    const QList<TaskResponse> sent =
            test::waitFor(builder->fetchObjectsToSend<TaskResponse>(convert, syncLogger(), QStringLiteral("Tasks"),
                                                                    timing, {}, std::nullopt),
                          60000);
    QStringList uids;
    for (const TaskResponse &t : sent) uids << t.uid;
    EXPECT_EQ(uids, expected);
    EXPECT_EQ(sent.size(), n - bad.size());
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE needSendObject = 1"), bad.size());
    for (const QString &uid : bad) EXPECT_EQ(count("SELECT needSendObject FROM Tasks WHERE uid = ?", {uid}), 1);

    // The flags' fifty commits were copied into the file beside them, and the writer folds its log
    // itself again: once the copy has run, the file without its log holds every flag as it is now.
    ASSERT_TRUE(db.logFolder());
    EXPECT_FALSE(db.logFolder()->beside());
    EXPECT_GT(db.logFolder()->passes(), 0);
    db.logFolder()->waitIdle();
    const QString alone = env.path(QStringLiteral("file-alone.db"));
    ASSERT_TRUE(QFile::copy(db.databaseFile(), alone));
    sqlite::Connection copy(alone);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT count(*) FROM Tasks WHERE needSendObject = 1")).intOr(-1), bad.size());
}

// A flag reset that fails midway fails the build and hands the log's folding back all the same, for a
// table whose flags come down after its rows are converted and for one long enough for them to come
// down while they are converted: the chunks before the failing one keep their flags down, its own
// rows (it was rolled back) and those after keep theirs.
TEST_F(Appliers, AFlagResetThatFailsHandsTheFoldingBack) {
    const auto uidOf = [](int i) { return QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-%1").arg(i, 12, 10, QChar('0')); };
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(99999)));
    ASSERT_TRUE(processAll());
    db.database().execute(QStringLiteral("CREATE TEMP TABLE one AS SELECT * FROM Tasks WHERE uid = ?"), {uidOf(99999)});
    for (const int n : {1200, 4500}) { // three chunks of flags; twelve of them (the last of 100 rows)
        SCOPED_TRACE(n);
        db.database().execute(QStringLiteral("DELETE FROM Tasks"));
        db.database().transaction([&] {
            for (int i = 0; i < n; ++i) {
                db.database().execute(QStringLiteral("UPDATE one SET uid = ?, usn = 0, needSendObject = 1"),
                                      {uidOf(i)});
                db.database().execute(QStringLiteral("INSERT INTO Tasks SELECT * FROM one"));
            }
        });
        const auto send = [&] {
            return builder->fetchObjectsToSend<TaskResponse>(
                    [](const DbRow &row) { return TaskResponse::fromMap(row); }, syncLogger(), QStringLiteral("Tasks"),
                    timing, {}, std::nullopt);
        };
        sqlite::FaultInjection::failNthAccess(0);
        EXPECT_EQ(test::waitFor(send()).size(), n);
        const qint64 accesses = sqlite::FaultInjection::accessCount();
        EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE needSendObject = 1"), 0);
        db.database().execute(QStringLiteral("UPDATE Tasks SET needSendObject = 1"));
        // The last access of the build is the commit of its last chunk of flags.
        sqlite::FaultInjection::failNthAccess(int(accesses));
        EXPECT_ANY_THROW(test::waitFor(send()));
        sqlite::FaultInjection::clear();
        ASSERT_TRUE(db.logFolder());
        EXPECT_FALSE(db.logFolder()->beside());
        EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE needSendObject = 1"), n % 400 ? n % 400 : 400);
    }
}

// The stored rows of the tasks a PutAll sends are read while its answer is awaited; the apply
// then compares each record with its row as it is when the answer comes: a row written locally
// meanwhile (a column, a version alone, its uid's case, the row deleted) ends as if nothing had
// been read ahead, and so does every row after another connection wrote to the file.
TEST_F(Appliers, TasksReadAheadOfThePutAllAnswerAreComparedAsStoredWhenItComes) {
    const int n = 450; // more than one slice of the apply
    const auto uidOf = [](int i) {
        return QStringLiteral("0B8C7D1E-8888-4A2B-9C3D-%1").arg(i, 12, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < n; ++i)
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(uidOf(i), {{"Name", "Task " + std::to_string(i)}, {"Status", "0"}}));
    const auto processed = processAll();
    ASSERT_TRUE(processed);
    auto &c = db.database();

    // One exchange: a sort renumbers every task, the PutAll is built and its tasks read ahead, the
    // local writes land, then the answer is applied. Answers the records given back.
    const auto exchange = [&](const std::function<void()> &meanwhile) {
        c.exec(QStringLiteral("UPDATE Tasks SET orderNew = orderNew + 1, orderNewUsn = orderNewUsn + 1, usn = 0, "
                              "needSendObject = 1"));
        const PutAllRequest request = test::waitFor(
                builder->generateRequestPutAll(syncLogger(), *processed, sessionId, Settings{}, timing, userUid));
        EXPECT_EQ(request.tasks.size(), n);
        QStringList uids;
        for (const auto &t : request.tasks) uids << t.uid;
        applier->readAheadSentTasks(session, uids);
        test::waitFor(applier->sentTasksRead());
        meanwhile();
        auto answer = test::waitFor(users->putAllRequest(request.toJson(), diag()));
        EXPECT_TRUE(answer);
        if (!answer) return QList<TaskResponse>{};
        test::waitFor(applier->syncDbFromPutAll(report, *answer, session, timing, userUid));
        return put_all::detail::listOf(answer->tasksResponse.listChangeObjects);
    };
    // Every task stored as its record has it, in every column but the visibility mark (held or
    // marked for the pass); those deleted here meanwhile (`gone`) stay deleted.
    const auto expectStoredAsGivenBack = [&](const QList<TaskResponse> &records, const QStringList &gone = {}) {
        ASSERT_EQ(records.size(), n);
        for (const TaskResponse &r : records) {
            if (gone.contains(r.uid)) {
                EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)"), {r.uid}), 0);
                continue;
            }
            const DbRows stored = c.query(QStringLiteral("SELECT * FROM Tasks WHERE upper(uid) = upper(?)"), {r.uid});
            ASSERT_EQ(stored.size(), 1u) << r.uid.toStdString();
            for (const auto &[column, value] : Task::fromResponse(r).toMap()) {
                if (column == QLatin1String("canShowTask")) continue;
                ASSERT_EQ(stored.front().value(column), value) << r.uid.toStdString() << " " << column.toStdString();
            }
        }
    };

    const QList<TaskResponse> first = exchange([&] {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'Other' WHERE uid = ?"), {uidOf(1)});
        c.execute(QStringLiteral("UPDATE Tasks SET nameUsn = nameUsn + 7 WHERE uid = ?"), {uidOf(2)});
        c.execute(QStringLiteral("DELETE FROM Tasks WHERE uid = ?"), {uidOf(3)});
        c.execute(QStringLiteral("UPDATE Tasks SET uid = lower(uid) WHERE uid = ?"), {uidOf(420)});
    });
    expectStoredAsGivenBack(first);
    EXPECT_EQ(taskValue(uidOf(1), QStringLiteral("name")).textOr(), "Task 1");
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE usn = 0"), 0);

    const QList<TaskResponse> second = exchange([&] {
        sqlite::Connection other(db.databaseFile());
        other.execute(QStringLiteral("UPDATE Tasks SET name = 'Elsewhere', comment = 'x' WHERE uid = ?"), {uidOf(7)});
    });
    expectStoredAsGivenBack(second);
    EXPECT_EQ(taskValue(uidOf(7), QStringLiteral("name")).textOr(), "Task 7");

    // Tasks deleted here meanwhile, their tombstones waiting for the next PutAll, among the first
    // and the last records: the answer does not bring them back, and each record after them is
    // still compared with its own row.
    const QStringList deletedHere{uidOf(0), uidOf(5), uidOf(n - 1)};
    const QList<TaskResponse> third = exchange([&] {
        for (const QString &uid : deletedHere) {
            c.execute(QStringLiteral("DELETE FROM Tasks WHERE uid = ?"), {uid});
            c.execute(QStringLiteral("INSERT INTO Task_rem (uid) VALUES (?)"), {uid});
        }
    });
    expectStoredAsGivenBack(third, deletedHere);
    EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), deletedHere.size());
}

} // namespace
} // namespace vel::test
