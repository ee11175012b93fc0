/*
 * Compares kept answers about the Tasks table, counts and rows, with a plain read of the whole
 * table after each step. KeptTaskCounts and KeptTaskRows answer under a key, catch up from the
 * rows noted as changed, and tell through walks() how often they had to read the whole table. So
 * many checks come in pairs: the answer must be right, and the walk count must show how it was
 * reached. Saved states add a mark, which tells from which point the changes have to be read
 * again.
 */
#include "task_db_fixture.h"

#include "data/services/tasks_service/kept_task_counts.h"
#include "sqlite/sqlite_connection.h"

using namespace vel;
using namespace vel::test;

namespace {

// What each condition counts over the whole table, read afresh.
std::vector<qint64> wholeTableCounts(sqlite::Connection &db, const std::vector<TaskCondition> &conditions) {
    std::vector<qint64> out;
    // The CASE has no ELSE, so a row whose condition is false or NULL gives NULL, which COUNT
    // leaves out.
    for (const TaskCondition &c : conditions)
        out.push_back(
                db.scalar(QStringLiteral("SELECT COUNT(CASE WHEN (%1) THEN 1 END) FROM Tasks t").arg(c.sql), c.params)
                        .intOr(-1));
    return out;
}

// Counts kept through a run of changes equal the counts of the whole table after each change,
// and only the changes that cannot be named make the table be walked again.
TEST(KeptTaskCounts, EqualAWholeTableCountAfterEachChange) {
    TaskDb file;
    file.open();
    sqlite::Connection &db = file.db.database();
    // Status is 1 for the 8 multiples of 5, the customer is kBoss for the 14 multiples of 3, and
    // the begin day runs from the 4th to the 7th of March.
    for (int i = 0; i < 40; ++i) {
        // The byte arrays are named so that the pointers from constData stay valid until insert
        // returns.
        const QByteArray uid = "T" + QByteArray::number(i);
        const QByteArray begin = "0" + QByteArray::number(4 + i % 4) + ".03.2024 10:00:00";
        file.insert({{.uid = uid.constData(),
                      .status = i % 5 == 0 ? 1 : 0,
                      .customer = i % 3 ? kMe : kBoss,
                      .begin = begin.constData(),
                      .end = "08.03.2024 10:00:00"}});
    }
    // The range is one day, 86400000 ms, with hi left out, so a task beginning at the next
    // midnight is not counted.
    const qint64 lo = wall("05.03.2024 00:00:00").toMSecsSinceEpoch(), hi = lo + 86400000;
    // The second condition starts from 11: of the 14 rows of kBoss, T0, T15 and T30 have status 1.
    // Columns may be named with or without the alias t.
    const std::vector<TaskCondition> conditions = {
            {QStringLiteral("status NOT IN (1, 7) AND intTermBegin >= ? AND intTermBegin < ?"), {lo, hi}},
            {QStringLiteral("t.customerEmail != ? AND status = 0"), {kMe}},
            {QStringLiteral("status = 1"), {}},
            {QStringLiteral("name = NULL"), {}}, // never true: NULL is not counted
    };
    auto whole = [&] { return wholeTableCounts(db, conditions); };
    KeptTaskCounts kept;
    EXPECT_EQ(kept.count(db, QStringLiteral("q"), conditions), whole());

    struct Change {
        const char *what;
        std::function<void()> apply;
        // Whether the read after this change is expected to walk the table once more; false means
        // the walk count must not move.
        bool walksAgain;
    };
    // The changes run in this order on one table, each starting from what the earlier ones left,
    // so moving or adding an entry can alter the later ones. T5, for instance, has status 1 until
    // the second entry sets it to 0, which takes it out of the third count.
    const Change changes[] = {
            {"nothing", [] {}, false},
            {"a row starts to count",
             [&] { file.exec(QStringLiteral("UPDATE Tasks SET status = 0 WHERE uid = 'T5'")); }, false},
            {"rows stop counting",
             [&] { file.exec(QStringLiteral("UPDATE Tasks SET status = 7 WHERE uid IN ('T1', 'T2', 'T9')")); }, false},
            {"a row is deleted", [&] { file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'T13'")); }, false},
            {"a row is added", [&] { file.insert({{.uid = "NEW", .customer = kBoss}}); }, false},
            {"a row is replaced by its uid",
             [&] {
                 // REPLACE removes the old T4 without a DELETE statement. The old row's share in
                 // the counts must go and the new row's must come in: T4 had status 0 and now adds
                 // one to the third count.
                 file.exec(QStringLiteral("INSERT OR REPLACE INTO Tasks (uid, status, customerEmail, intTermBegin) "
                                          "VALUES ('T4', 1, 'me@x.ru', 0)"));
             },
             false},
            {"an update takes another row's uid",
             [&] { file.exec(QStringLiteral("UPDATE OR REPLACE Tasks SET uid = 'T6' WHERE uid = 'T8'")); }, false},
            {"a trigger marks a row unsent",
             [&] { file.exec(QStringLiteral("UPDATE Tasks SET usn = 0, status = 1 WHERE uid = 'T10'")); }, false},
            {"a savepoint rolled back inside a committed transaction",
             [&] {
                 db.transaction([&] {
                     db.execute(QStringLiteral("UPDATE Tasks SET status = 0 WHERE uid = 'T15'"));
                     // The exception is caught inside the transaction's callable, so only the
                     // savepoint is undone. The count then has to take T15's new status and T16's
                     // old one.
                     try {
                         db.savepoint(QStringLiteral("s"), [&] {
                             db.execute(QStringLiteral("UPDATE Tasks SET status = 1 WHERE uid = 'T16'"));
                             throw std::runtime_error("undone");
                         });
                     } catch (const std::runtime_error &) {}
                 });
             },
             false},
            {"another connection writes",
             [&] {
                 // A write through another connection leaves no note here of the rows it touched.
                 // T20 already has status 1, so the counts stay equal and the walk alone shows
                 // that the write was noticed.
                 sqlite::Connection other(file.db.databaseFile());
                 other.execute(QStringLiteral("UPDATE Tasks SET status = 1 WHERE uid = 'T20'"));
             },
             true},
            {"another table is emptied",
             [&] {
                 // Emptying Tasks costs a walk, as a later entry shows, but emptying another table
                 // must not.
                 file.exec(QStringLiteral("INSERT INTO Employees (email) VALUES ('a@x.ru'), ('b@x.ru')"));
                 file.exec(QStringLiteral("DELETE FROM Employees"));
             },
             false},
            {"another table is dropped",
             [&] {
                 file.exec(QStringLiteral("CREATE TABLE Scratch (a)"));
                 file.exec(QStringLiteral("DROP TABLE Scratch"));
                 EXPECT_FALSE(db.tableExists(QStringLiteral("Scratch")));
             },
             true},
            {"the table is emptied", [&] { file.exec(QStringLiteral("DELETE FROM Tasks")); }, true},
            {"rows come back", [&] { file.insert({{.uid = "BACK", .status = 1}}); }, false},
    };
    // Walks are compared with the step before, so an extra one is reported at the change that
    // caused it and not again at those after it. The count must come before the look at walks(),
    // because the walk happens while counting.
    int walks = kept.walks();
    for (const Change &c : changes) {
        c.apply();
        EXPECT_EQ(kept.count(db, QStringLiteral("q"), conditions), whole()) << c.what;
        EXPECT_EQ(kept.walks(), walks + (c.walksAgain ? 1 : 0)) << c.what;
        walks = kept.walks();
    }
    // Another question is counted afresh.
    const std::vector<TaskCondition> other = {{QStringLiteral("status = 1"), {}}};
    // BACK is the one row left, with status 1. A new key has nothing kept, so it costs a walk of
    // its own.
    EXPECT_EQ(kept.count(db, QStringLiteral("other"), other), std::vector<qint64>{1});
    EXPECT_EQ(kept.walks(), walks + 1);
}

// A sort renumbers more rows than the notes keep between two reads: counts that read no order
// column catch up without a walk, and so do kept rows; a count or rows that read the order are
// walked again, and every answer equals the whole table's.
TEST(KeptTaskCounts, ASortOfMoreRowsThanTheNotesKeepMovesNoCountThatReadsNoOrder) {
    TaskDb file;
    file.open();
    sqlite::Connection &db = file.db.database();
    // Statuses cycle through 0, 1 and 2 and orderNew equals the row's number, so 99 rows satisfy
    // orderNew < 100 at first.
    file.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20500) "
                             "INSERT INTO Tasks (uid, status, customerEmail, orderNew, orderNewUsn, usn) "
                             "SELECT 'O' || i, i % 3, 'me@x.ru', i, 0, 1 FROM n"));
    const std::vector<TaskCondition> byStatus = {{QStringLiteral("status = 0"), {}},
                                                 {QStringLiteral("status = 2"), {}}};
    const std::vector<TaskCondition> byOrder = {{QStringLiteral("t.orderNew < ?"), {qint64(100)}}};
    auto whole = [&](const std::vector<TaskCondition> &conditions) { return wholeTableCounts(db, conditions); };
    // The rowid bound keeps the compared lists short, and since the condition reads no order, a
    // sort moves no row in or out.
    const TaskCondition open{QStringLiteral("status = 2 AND rowid < 50"), {}};
    auto wholeRows = [&](const QString &columns) {
        QStringList out;
        for (const DbRow &r :
             db.query(QStringLiteral("SELECT %1 FROM Tasks WHERE %2 ORDER BY rowid").arg(columns, open.sql)))
            out << r.value(QStringLiteral("uid")).textOr() + QLatin1Char('/') +
                            QString::number(r.value(QStringLiteral("orderNew")).realOr(-1));
        return out;
    };
    // Readers without the order are status and names, readers with it order and places; each pair
    // is expected to walk at the same steps.
    KeptTaskCounts status, order;
    KeptTaskRows names, places;
    const QString withoutOrder = QStringLiteral("uid, status"), withOrder = QStringLiteral("uid, orderNew");
    auto keptRows = [&](KeptTaskRows &kept, const QString &columns) {
        QStringList out;
        for (const DbRow &r : kept.rows(db, QStringLiteral("q"), columns, open))
            out << r.value(QStringLiteral("uid")).textOr() + QLatin1Char('/') +
                            QString::number(r.value(QStringLiteral("orderNew")).realOr(-1));
        return out;
    };
    // The walk numbers are totals since the start, so a check added in between can change what the
    // later ones must expect.
    auto check = [&](const char *what, int statusWalks, int orderWalks) {
        EXPECT_EQ(status.count(db, QStringLiteral("q"), byStatus), whole(byStatus)) << what;
        EXPECT_EQ(order.count(db, QStringLiteral("q"), byOrder), whole(byOrder)) << what;
        EXPECT_EQ(keptRows(names, withoutOrder), wholeRows(withoutOrder)) << what;
        EXPECT_EQ(keptRows(places, withOrder), wholeRows(withOrder)) << what;
        EXPECT_EQ(status.walks(), statusWalks) << what;
        EXPECT_EQ(names.walks(), statusWalks) << what;
        EXPECT_EQ(order.walks(), orderWalks) << what;
        EXPECT_EQ(places.walks(), orderWalks) << what;
    };
    check("first read", 1, 1);
    // The sort's own form: positions joined by rowid, the version raised and the row marked unsent.
    file.exec(QStringLiteral("UPDATE Tasks SET orderNew = p.position, orderNewUsn = orderNewUsn + 1, usn = 0, "
                             "needSendObject = 1 FROM (SELECT rowid AS id, 20501 - rowid AS position FROM Tasks) p "
                             "WHERE Tasks.rowid = p.id"));
    // The readers of the order go from 1 walk to 2; the others stay at 1 although every row was
    // written.
    check("a sort of every row", 1, 2);
    // The order beside another column is a change of that column too.
    file.exec(QStringLiteral("UPDATE Tasks SET orderNew = 1, status = 0 WHERE uid = 'O3'"));
    // Two changed rows fit in the notes, so no reader walks. The orders 1 and 2 bring the byOrder
    // count from 99 to 101.
    file.exec(QStringLiteral("UPDATE Tasks SET orderNew = 2 WHERE uid = 'O6'"));
    check("a status and an order", 1, 2);
    // More rows than the notes keep, changed beyond their order: every reader walks.
    file.exec(QStringLiteral("UPDATE Tasks SET status = (status + 1) % 3, orderNew = orderNew + 1"));
    check("every status", 2, 3);
    // A sort written by another connection of the file, told to this one's notes.
    const QString sort =
            QStringLiteral("UPDATE Tasks SET orderNew = p.position, orderNewUsn = orderNewUsn + 1, usn = 0, "
                           "needSendObject = 1 FROM (SELECT rowid AS id, rowid AS position FROM Tasks) p "
                           "WHERE Tasks.rowid = p.id");
    {
        // The value taken before the write is handed to endOrderWrite, so the two calls bracket
        // the other connection's commits. The status readers do not walk for what is committed in
        // between, so a write to another column they read must stay outside the bracket.
        const task_row_changes::OrderWrite begun = task_row_changes::beginOrderWrite(db);
        sqlite::Connection other(file.db.databaseFile());
        other.execute(sort);
        other.execute(QStringLiteral("UPDATE Tasks SET orderNew = 3 WHERE uid = 'O7'"));
        task_row_changes::endOrderWrite(db, begun);
    }
    check("a sort by another connection", 2, 4);
    // Another connection's commit that was not told of, after one that was: all walk again.
    {
        const task_row_changes::OrderWrite begun = task_row_changes::beginOrderWrite(db);
        sqlite::Connection other(file.db.databaseFile());
        other.execute(sort);
        task_row_changes::endOrderWrite(db, begun);
        // This commit comes after endOrderWrite. It moves only an order too, but nothing tells the
        // notes so, and the status readers walk as well: 2 becomes 3 for them and 4 becomes 5 for
        // the order.
        other.execute(QStringLiteral("UPDATE Tasks SET orderNew = 2 WHERE uid = 'O8'"));
    }
    check("another connection's order, untold", 3, 5);
}

// A count read inside an open transaction is not kept: the transaction may still be undone.
TEST(KeptTaskCounts, ReadInsideATransactionThatIsUndone) {
    TaskDb file;
    file.open();
    sqlite::Connection &db = file.db.database();
    file.insert({{.uid = "A"}, {.uid = "B"}});
    const std::vector<TaskCondition> open = {{QStringLiteral("status = 0"), {}}};
    KeptTaskCounts kept;
    EXPECT_EQ(kept.count(db, QStringLiteral("q"), open), std::vector<qint64>{2});
    db.begin();
    db.execute(QStringLiteral("UPDATE Tasks SET status = 1 WHERE uid = 'A'"));
    // The read sees the open transaction's own change, so one row is left. Keeping that 1 would
    // risk a wrong answer after the rollback, which gives A its old status back.
    EXPECT_EQ(kept.count(db, QStringLiteral("q"), open), std::vector<qint64>{1});
    db.rollback();
    EXPECT_EQ(kept.count(db, QStringLiteral("q"), open), std::vector<qint64>{2});
}

// A saved state taken back at a mark counts on from the rows changed since that mark, without a
// walk; the state of another question, of bytes cut short or a save that cannot name the
// changes is not taken.
TEST(KeptTaskCounts, ASavedStateTakenBackReadsOnlyTheRowsChangedSince) {
    TaskDb file;
    file.open();
    sqlite::Connection &db = file.db.database();
    // Of the 20 rows 7 have status 1, so the first condition counts 13. The second counts the even
    // ones among the 7, S0, S6, S12 and S18, giving 4.
    for (int i = 0; i < 20; ++i) {
        const QByteArray uid = "S" + QByteArray::number(i);
        file.insert({{.uid = uid.constData(), .status = i % 3 == 0 ? 1 : 0, .customer = i % 2 ? kMe : kBoss}});
    }
    const std::vector<TaskCondition> conditions = {{QStringLiteral("status = 0"), {}},
                                                   {QStringLiteral("t.customerEmail != ? AND status = 1"), {kMe}}};
    auto whole = [&] { return wholeTableCounts(db, conditions); };
    KeptTaskCounts first;
    EXPECT_FALSE(first.save(db, QStringLiteral("q"), conditions)) << "nothing counted yet";
    first.count(db, QStringLiteral("q"), conditions);
    // A change after the last count is in what is saved.
    file.exec(QStringLiteral("UPDATE Tasks SET status = 1 WHERE uid = 'S1'"));
    EXPECT_FALSE(first.save(db, QStringLiteral("other"), conditions));
    // The save takes in the change of S1 first, so the saved counts are 12 and 4.
    const std::optional<QByteArray> bytes = first.save(db, QStringLiteral("q"), conditions);
    ASSERT_TRUE(bytes);
    // The mark belongs to the bytes and must be taken before the next write: a row changed between
    // the save and a later mark would be missed after a restore.
    const task_row_changes::Mark at = task_row_changes::mark(db);
    // With this and the next two writes the first count becomes 12 + 2 - 1 = 13. The second stays
    // at 4, since S6 leaves it and NEW joins it.
    file.exec(QStringLiteral("UPDATE Tasks SET status = 0 WHERE uid IN ('S3', 'S6')"));
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'S4'"));
    file.insert({{.uid = "NEW", .status = 1, .customer = kBoss}});

    KeptTaskCounts next;
    EXPECT_FALSE(next.restore(QStringLiteral("other"), *bytes, at));
    // A missing tail and an extra byte are both refused, and after the refusals the same object
    // still takes the full bytes.
    EXPECT_FALSE(next.restore(QStringLiteral("q"), bytes->left(bytes->size() - 3), at));
    EXPECT_FALSE(next.restore(QStringLiteral("q"), *bytes + "x", at));
    ASSERT_TRUE(next.restore(QStringLiteral("q"), *bytes, at));
    EXPECT_EQ(next.count(db, QStringLiteral("q"), conditions), whole());
    EXPECT_EQ(next.walks(), 0);
    // Taken at a mark another connection's write has passed: the table is walked.
    KeptTaskCounts late;
    // No connection is passed to restore, so it succeeds here, and that the notes no longer
    // suffice comes out at the next count.
    ASSERT_TRUE(late.restore(QStringLiteral("q"), *bytes, at));
    {
        sqlite::Connection other(file.db.databaseFile());
        other.execute(QStringLiteral("UPDATE Tasks SET status = 0 WHERE uid = 'S9'"));
    }
    EXPECT_EQ(late.count(db, QStringLiteral("q"), conditions), whole());
    EXPECT_EQ(late.walks(), 1);
    EXPECT_FALSE(first.save(db, QStringLiteral("q"), conditions)) << "the other connection's write is not named";
    // What tells the saved states apart: the conditions and their parameters.
    EXPECT_EQ(KeptTaskCounts::tagOf(conditions), KeptTaskCounts::tagOf(conditions));
    // The two lists have the same SQL and differ in one parameter. No conditions are passed to
    // restore, so the tag is what a caller can compare before using saved bytes.
    EXPECT_NE(KeptTaskCounts::tagOf(conditions), KeptTaskCounts::tagOf({conditions[0], {conditions[1].sql, {kBoss}}}));
}

} // namespace

namespace {

// Rows kept through changes are the rows a read of the whole table finds, in rowid order.
TEST(KeptTaskRows, EqualAWholeTableReadAfterEachChange) {
    TaskDb file;
    file.open();
    sqlite::Connection &db = file.db.database();
    for (int i = 0; i < 20; ++i) {
        const QByteArray uid = "R" + QByteArray::number(i);
        file.insert({{.uid = uid.constData(), .status = i % 4 == 0 ? 1 : 0}});
    }
    const TaskCondition open{QStringLiteral("status = ? AND name != ''"), {qint64(0)}};
    const QString columns = QStringLiteral("uid, name, status");
    auto whole = [&] {
        QStringList out;
        for (const DbRow &r : db.query(QStringLiteral("SELECT uid, name FROM Tasks WHERE status = 0 AND name != '' "
                                                      "ORDER BY rowid")))
            out << r.value(QStringLiteral("uid")).textOr() + QLatin1Char('/') +
                            r.value(QStringLiteral("name")).textOr();
        return out;
    };
    KeptTaskRows kept;
    auto keptRows = [&] {
        QStringList out;
        for (const DbRow &r : kept.rows(db, QStringLiteral("q"), columns, open))
            out << r.value(QStringLiteral("uid")).textOr() + QLatin1Char('/') +
                            r.value(QStringLiteral("name")).textOr();
        return out;
    };
    EXPECT_EQ(keptRows(), whole());
    // The changes add up. R8 had status 1 and enters in the middle of the list; R2 is inserted
    // again under a new rowid and moves to the end; R9 keeps its place but is now called R7, and
    // the old R7 is gone.
    const char *changes[] = {
            "UPDATE Tasks SET name = 'renamed' WHERE uid = 'R3'",
            "UPDATE Tasks SET status = 1 WHERE uid IN ('R5', 'R6')",
            "UPDATE Tasks SET status = 0 WHERE uid = 'R8'",
            "DELETE FROM Tasks WHERE uid = 'R1'",
            "INSERT OR REPLACE INTO Tasks (uid, name, status) VALUES ('R2', 'again', 0)",
            "UPDATE OR REPLACE Tasks SET uid = 'R7' WHERE uid = 'R9'",
    };
    for (const char *change : changes) {
        file.exec(QString::fromLatin1(change));
        EXPECT_EQ(keptRows(), whole()) << change;
    }
    // The one walk is the first read; the six changes were followed row by row.
    EXPECT_EQ(kept.walks(), 1);
}

// A saved state of rows taken back at a mark reads only the rows changed since, and answers
// what a read of the whole table finds.
TEST(KeptTaskRows, ASavedStateTakenBackReadsOnlyTheRowsChangedSince) {
    TaskDb file;
    file.open();
    sqlite::Connection &db = file.db.database();
    for (int i = 0; i < 12; ++i) {
        const QByteArray uid = "R" + QByteArray::number(i);
        file.insert({{.uid = uid.constData(), .status = i % 4 == 0 ? 1 : 0}});
    }
    const TaskCondition open{QStringLiteral("status = ?"), {qint64(0)}};
    const QString columns = QStringLiteral("uid, name, status");
    auto uids = [](const DbRows &rows) {
        QStringList out;
        for (const DbRow &r : rows)
            out << r.value(QStringLiteral("uid")).textOr() + QLatin1Char('/') +
                            r.value(QStringLiteral("name")).textOr();
        return out;
    };
    const auto whole = [&] {
        return uids(db.query(QStringLiteral("SELECT uid, name FROM Tasks WHERE status = 0 ORDER BY rowid")));
    };
    KeptTaskRows first;
    // The answer is not used; the call fills the kept rows that save then brings up to date and
    // stores.
    first.rows(db, QStringLiteral("q"), columns, open);
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'before the save' WHERE uid = 'R2'"));
    const std::optional<QByteArray> bytes = first.save(db, QStringLiteral("q"), columns, open);
    ASSERT_TRUE(bytes);
    const task_row_changes::Mark at = task_row_changes::mark(db);
    // Of the 9 rows with status 0, R3 leaves and R5 changes its name, so the restored reader must
    // read these two again and answer with 8.
    file.exec(QStringLiteral("UPDATE Tasks SET status = 1 WHERE uid = 'R3'"));
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'after the save' WHERE uid = 'R5'"));

    KeptTaskRows next;
    EXPECT_FALSE(next.restore(QStringLiteral("other"), *bytes, at));
    EXPECT_FALSE(next.restore(QStringLiteral("q"), bytes->left(bytes->size() - 1), at));
    ASSERT_TRUE(next.restore(QStringLiteral("q"), *bytes, at));
    EXPECT_EQ(uids(next.rows(db, QStringLiteral("q"), columns, open)), whole());
    EXPECT_EQ(next.walks(), 0);
    // The columns are part of the tag, since rows saved with fewer columns could not answer a
    // question that asks for more.
    EXPECT_NE(KeptTaskRows::tagOf(columns, open), KeptTaskRows::tagOf(QStringLiteral("uid"), open));
}

} // namespace
