/*
 * Exercises the connection wrapper against a real database file. The fixture opens a new file with
 * one table t, and the tests go through binding and reading values, errors, transactions,
 * savepoints and batches, injected faults, checkpoints, open options and the look-up of columns in
 * rows. Where locks or visibility matter, a second Connection to the same path plays the other
 * party, so the outcome comes from SQLite's own locks and snapshots. Faults are armed through
 * FaultInjection, apart from any one connection, and counted in database accesses, so those tests
 * depend on the exact order and number of their calls.
 */
#include "sqlite/sqlite_connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vel;
using namespace vel::sqlite;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        conn.open(path());
        conn.exec(
                QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB, n INTEGER)"));
    }
    // An armed fault belongs to no fixture object, so it would outlive the test. Clearing it here
    // also covers a test that a failed assertion ended early.
    void TearDown() override { FaultInjection::clear(); }
    QString path() const { return _dir.filePath(QStringLiteral("test.db")); }
    // The fallback of -1 is a number no count can give, so a missing result is not mistaken for an
    // empty table.
    qint64 count() { return conn.scalar(QStringLiteral("SELECT count(*) FROM t")).intOr(-1); }

    // Declared before the connection, so it is destroyed after it: the database file is closed
    // before its directory is removed.
    QTemporaryDir _dir;
    Connection conn;
};

TEST_F(SqliteTest, BindsAndReadsEveryValueTypeRoundTrip) {
    // The length is given because the first byte is zero; read as a C string the blob would be
    // empty.
    const QByteArray blob("\x00\x01\xff", 3);
    // 2^40 does not fit in 32 bits: cut to an int anywhere on the way it would come back as 0. The
    // last value is a default DbValue, which stands for NULL.
    conn.execute(QStringLiteral("INSERT INTO t (id, name, score, data, n) VALUES (?, ?, ?, ?, ?)"),
                 {qint64(1) << 40, QStringLiteral("Задача \"один\""), 2.5, blob, DbValue()});
    const DbRows rows = conn.query(QStringLiteral("SELECT id, name, score, data, n FROM t"));
    ASSERT_EQ(rows.size(), 1u);
    const DbRow &r = rows[0];
    EXPECT_EQ(r.columns(), (QStringList{"id", "name", "score", "data", "n"}));
    EXPECT_EQ(r["id"], DbValue(qint64(1) << 40));
    EXPECT_EQ(r["name"], DbValue(QStringLiteral("Задача \"один\"")));
    EXPECT_EQ(r["score"], DbValue(2.5));
    EXPECT_EQ(r["data"], DbValue(blob));
    EXPECT_TRUE(r["n"].isNull());
}

// UTF-8 bound as bytes, copied or lent, is stored as that text; empty text stays text, not NULL
// (an empty view has no data pointer, which SQLite would take for NULL).
TEST_F(SqliteTest, TextBoundAsBytesCopiedOrLent) {
    Statement st = conn.prepare(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"));
    // Both strings outlive the loop. Lent text has to stay in place until the statement has run.
    const std::string word = "Задача";
    const std::string lent = "x";
    const struct {
        int id;
        bool held;
        std::string_view text;
    } cases[] = {{1, false, std::string_view()}, {2, true, std::string_view()}, {3, false, word}, {4, true, lent}};
    for (const auto &c : cases) {
        st.bind(1, c.id);
        if (c.held) st.bindHeldText(2, c.text);
        else st.bindText(2, c.text);
        EXPECT_EQ(st.execute(), 1);
    }
    // In SQL a comparison with NULL is not true, so a row whose empty text had turned into NULL
    // would be missing from this count.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT count(*) FROM t WHERE name = ''")).intOr(), 2);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT name FROM t WHERE id = 3")), DbValue(QStringLiteral("Задача")));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT name FROM t WHERE id = 4")), DbValue(QStringLiteral("x")));
}

TEST_F(SqliteTest, NamedParametersAndReusedStatement) {
    // SQLite refuses new bindings on a statement that was stepped and not reset, so this loop
    // passes only if the wrapper resets it between one execute and the next bind.
    Statement st = conn.prepare(QStringLiteral("INSERT INTO t (id, name) VALUES (:id, :name)"));
    for (int i = 1; i <= 3; ++i) {
        st.bind(QStringLiteral(":id"), i).bind(QStringLiteral(":name"), QStringLiteral("n%1").arg(i));
        EXPECT_EQ(st.execute(), 1);
    }
    EXPECT_EQ(count(), 3);
    EXPECT_THROW(st.bind(QStringLiteral(":missing"), 1), ArgumentError);
    // More values than parameters is a caller's mistake, not silently dropped.
    EXPECT_THROW(conn.execute(QStringLiteral("DELETE FROM t WHERE id = ?"), {1, 2}), ArgumentError);
}

TEST_F(SqliteTest, ErrorsCarryCodeAndLastErrorText) {
    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    try {
        conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
        FAIL() << "expected a constraint failure";
    } catch (const SqliteError &e) {
        // The primary code is the low byte of SQLite's extended code: a duplicate primary key is
        // 1555, and 1555 - 6 * 256 = 19.
        EXPECT_EQ(e.primaryCode(), 19); // SQLITE_CONSTRAINT
        EXPECT_TRUE(e.text().contains(QStringLiteral("UNIQUE")));
    }
    EXPECT_TRUE(conn.lastErrorText().contains(QStringLiteral("UNIQUE")));
    // The text is refused while being compiled, before anything runs, and the connection's last
    // error moves on from the constraint failure to this one.
    EXPECT_THROW(conn.prepare(QStringLiteral("SELEC nonsense")), DatabaseError);
    EXPECT_TRUE(conn.lastErrorText().contains(QStringLiteral("syntax")));
}

TEST_F(SqliteTest, TransactionCommitsOrRollsBackOnThrow) {
    conn.transaction([&] { conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)")); });
    EXPECT_EQ(count(), 1);
    // The exception must come out with its own type after the rollback; turned into a database
    // error it would fail this check.
    EXPECT_THROW(conn.transaction(
                         [&] {
                             conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (2)"));
                             throw std::runtime_error("boom");
                         },
                         TransactionMode::Exclusive),
                 std::runtime_error);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(conn.inTransaction());
    {
        // The guard form: leaving the scope without commit() undoes row 3, with no exception
        // involved.
        Transaction tx(conn, TransactionMode::Immediate);
        conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (3)"));
    } // not committed: rolled back
    EXPECT_EQ(count(), 1);
}

TEST_F(SqliteTest, ExclusiveTransactionKeepsOtherConnectionsOut) {
    conn.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Connection other(path());
    // With no waiting time the refusal comes at once. Both connections run on this thread, so
    // waiting could not help: the lock is released further down.
    other.setBusyTimeout(0);
    Transaction tx(conn, TransactionMode::Exclusive);
    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    EXPECT_THROW(other.exec(QStringLiteral("BEGIN IMMEDIATE")), SqliteError);
    // The commit has to come before the count, since in write-ahead mode the other connection
    // reads committed rows and would still find 0.
    tx.commit();
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM t")).intOr(), 1);
}

TEST_F(SqliteTest, SavepointRollsBackOnlyItsOwnPart) {
    Transaction tx(conn);
    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    // The duplicate fails the second insert, and the savepoint takes row 2 back with it. Row 1,
    // inserted before the savepoint, stays in the open transaction.
    EXPECT_THROW(conn.savepoint(QStringLiteral("step_a"),
                                [&] {
                                    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (2)"));
                                    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)")); // duplicate
                                }),
                 SqliteError);
    conn.savepoint(QStringLiteral("step_b"), [&] { conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (3)")); });
    // A savepoint name is one plain identifier to its very end: a trailing line feed is refused.
    EXPECT_TRUE(isPlainIdentifier(QStringLiteral("step_b")));
    EXPECT_FALSE(isPlainIdentifier(QStringLiteral("step_b\n")));
    tx.commit();
    const DbRows rows = conn.query(QStringLiteral("SELECT id FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"].intOr(), 1);
    EXPECT_EQ(rows[1]["id"].intOr(), 3);
    // SQLite takes no bound parameter for a savepoint's name; it has to be part of the SQL text,
    // hence the check of its form.
    EXPECT_THROW(Savepoint(conn, QStringLiteral("x; DROP TABLE t")), ArgumentError);
}

TEST_F(SqliteTest, BatchIsAllOrNothing) {
    Batch ok;
    ok.add(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1, "a"})
            .add(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {2, "b"});
    EXPECT_EQ(ok.commit(conn), 2);
    Batch bad;
    // The first statement is valid and the second repeats id 1, so the failure comes after row 3
    // was inserted and that row has to be undone.
    bad.add(QStringLiteral("INSERT INTO t (id) VALUES (3)")).add(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    EXPECT_THROW(bad.commit(conn), SqliteError);
    EXPECT_EQ(count(), 2);
    // Inside an open transaction the batch uses a savepoint and leaves the outer work alone.
    Transaction tx(conn);
    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (10)"));
    // The same batch is committed a second time: its first failure must have left the statements
    // in it, as an empty batch would have nothing to fail on.
    EXPECT_THROW(bad.commit(conn), SqliteError);
    EXPECT_TRUE(conn.inTransaction());
    tx.commit();
    // Rows 1 and 2 from the first batch and row 10 from the outer transaction.
    EXPECT_EQ(count(), 3);
}

TEST_F(SqliteTest, FaultInjectionFailsTheNthAccessOnly) {
    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    // Counting starts here: inserting row 2 is access 1, row 3 is access 2 and fails, row 4 goes
    // through. Rows 1, 2 and 4 make the final count of 3.
    FaultInjection::failNthAccess(2);
    EXPECT_NO_THROW(conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (2)")));
    EXPECT_THROW(conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (3)")), SqliteError);
    EXPECT_TRUE(conn.lastErrorText().contains(QStringLiteral("injected")));
    EXPECT_NO_THROW(conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (4)")));
    EXPECT_EQ(count(), 3);
}

TEST_F(SqliteTest, FaultAtCommitLeavesNothingAndConnectionUsable) {
    // Accesses inside the transaction: BEGIN, INSERT, INSERT, COMMIT -> fail the COMMIT.
    FaultInjection::failNthAccess(4);
    EXPECT_THROW(conn.transaction([&] {
        conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
        conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (2)"));
    }),
                 SqliteError);
    // A failed COMMIT can leave SQLite's transaction open, so the wrapper has to roll back for the
    // connection to be usable again.
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(count(), 0);
    // A sticky fault also keeps rollbacks from throwing out of destructors.
    {
        // BEGIN is access 1 and passes; the INSERT is access 2 and fails. The fault then stays on,
        // so it is still armed while the transaction is unwound.
        ScopedFault fault(2, true);
        EXPECT_THROW(conn.transaction([&] { conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)")); }),
                     SqliteError);
    }
    // Checked after the fault's scope has ended, because count() is itself an access.
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(count(), 0);
}

TEST_F(SqliteTest, PassiveCheckpointCopiesTheLogAsFarAsReadersAllowWithoutCountingAsAnAccess) {
    conn.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Without automatic checkpoints a commit leaves its pages in the log, so what is copied is the
    // work of checkpointPassive() alone.
    conn.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    Connection reader(path());
    reader.setBusyTimeout(0);
    const auto readerSees = [&] { return reader.scalar(QStringLiteral("SELECT count(*) FROM t")).intOr(-1); };
    conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    // Armed for the very next access: if the checkpoint counted as one, it would use the fault up
    // and the count below would not be 0.
    FaultInjection::failNthAccess(1);
    EXPECT_TRUE(conn.checkpointPassive());
    EXPECT_EQ(FaultInjection::accessCount(), 0);
    FaultInjection::clear();
    {
        // A reader still on the state before the next write holds the log's new pages back.
        Transaction read(reader);
        // This read matters for more than its value: a deferred transaction takes its snapshot at
        // the first read, not at BEGIN. Done after the insert below, it would see row 2 and hold
        // nothing back.
        EXPECT_EQ(readerSees(), 1);
        conn.execute(QStringLiteral("INSERT INTO t (id) VALUES (2)"));
        EXPECT_FALSE(conn.checkpointPassive());
        // The reader's snapshot still shows one row although the second is committed.
        EXPECT_EQ(readerSees(), 1);
    }
    EXPECT_TRUE(conn.checkpointPassive());
    EXPECT_EQ(readerSees(), 2);
    conn.close();
    // On a closed connection the checkpoint reports false and does not throw, unlike exec() on a
    // closed connection in the next test.
    EXPECT_FALSE(conn.checkpointPassive());
}

TEST_F(SqliteTest, OpenFlagsAndClosedConnection) {
    const QString missing = _dir.filePath(QStringLiteral("missing.db"));
    OpenOptions noCreate;
    noCreate.create = false;
    EXPECT_THROW(Connection(missing, noCreate), SqliteError);
    OpenOptions ro;
    ro.readOnly = true;
    Connection reader(path(), ro);
    EXPECT_THROW(reader.execute(QStringLiteral("INSERT INTO t (id) VALUES (1)")), SqliteError);
    // The version is kept in the database file, so the other connection reads it from there.
    conn.setUserVersion(38);
    EXPECT_EQ(reader.userVersion(), 38);
    EXPECT_TRUE(reader.tableExists(QStringLiteral("t")));
    EXPECT_FALSE(reader.tableExists(QStringLiteral("nope")));
    reader.close();
    // Closing twice is allowed; using the connection afterwards is a StateError, not an error from
    // SQLite.
    reader.close();
    EXPECT_THROW(reader.exec(QStringLiteral("SELECT 1")), StateError);
}

} // namespace

namespace {
TEST_F(SqliteTest, RowsOfJoinsWithRepeatedNamesKeepTheLastValue) {
    conn.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'left')"));
    const DbRows rows = conn.query(QStringLiteral("SELECT a.name, 'right' AS name, a.id FROM t a"));
    ASSERT_EQ(rows.size(), 1u);
    // Three columns come back under two names: the second "name" takes the place of the first and
    // adds no entry.
    EXPECT_EQ(rows[0].size(), 2);
    EXPECT_EQ(rows[0]["name"], DbValue(QStringLiteral("right")));
    // A statement moved into another keeps reading its own columns.
    Statement a = conn.prepare(QStringLiteral("SELECT id FROM t"));
    Statement b = conn.prepare(QStringLiteral("SELECT name FROM t"));
    // b is stepped and read before the move, so column names it kept from its own statement would
    // show up in the check at the end.
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.row().columns(), QStringList{QStringLiteral("name")});
    b.reset();
    b = std::move(a);
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.row().columns(), QStringList{QStringLiteral("id")});
}
// Rows of one result set look their columns up through one shared index: every name of a wide
// row is found, whether asked as text or as a Latin-1 literal, also after a value was replaced,
// a column appended or one removed; a name the row lacks reads NULL.
TEST_F(SqliteTest, RowsFindEveryColumnOfAWideResultByAnyFormOfItsName) {
    conn.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'a'), (2, 'b')"));
    QStringList select;
    // Column cN holds id + N, and rows[r] has id r + 1, so rows[1] has 2 + 59 = 61 in c59. A
    // look-up that hit a neighbouring column would give another number.
    for (int i = 0; i < 60; ++i) select << QStringLiteral("id + %1 AS c%1").arg(i);
    select << QStringLiteral("name AS \"Größe\"");
    const DbRows rows = conn.query(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                                   QStringLiteral(" FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), 2u);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("c%1").arg(i);
            const QByteArray latin = name.toLatin1();
            EXPECT_EQ(rows[r].value(name).intOr(-1), r + 1 + i) << latin.constData();
            EXPECT_EQ(rows[r].value(latin.constData()).intOr(-1), r + 1 + i) << latin.constData();
            EXPECT_EQ(rows[r].find(QLatin1StringView(latin)), rows[r].find(name));
        }
    EXPECT_EQ(rows[1].value(QStringLiteral("Größe")).textOr(), QStringLiteral("b")) << "a name beyond ASCII";
    // The columns end at c59, so this name is one past the last.
    EXPECT_TRUE(rows[0].value("c60").isNull());
    EXPECT_TRUE(rows[0].value("C1").isNull()) << "names are exact";
    EXPECT_FALSE(rows[0].contains(QString()));

    DbRow row = rows[0];
    // An existing name is replaced in place, a new one is appended: 60 numbered columns, the name
    // and "extra" make the 62 below.
    row.set(QStringLiteral("c5"), DbValue(qint64(500)));
    row.set(QStringLiteral("extra"), DbValue(QStringLiteral("x")));
    EXPECT_EQ(row.value("c5").intOr(), 500);
    EXPECT_EQ(row.value("extra").textOr(), QStringLiteral("x"));
    EXPECT_EQ(row.size(), 62);
    EXPECT_TRUE(row.remove(QStringLiteral("c0")));
    // Removing the first column moves the others one place down, so c1 and "extra" are found only
    // if the look-up follows the shift.
    EXPECT_TRUE(row.value("c0").isNull());
    EXPECT_EQ(row.value("c1").intOr(), 2);
    EXPECT_EQ(row.value("extra").textOr(), QStringLiteral("x"));
    EXPECT_EQ(rows[0].value("c5").intOr(), 6) << "the copy read from the statement is unchanged";
}

} // namespace
