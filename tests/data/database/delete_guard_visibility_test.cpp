/*
 * Runs the service's deletes and tombstone writes, the sync session guard and the task visibility
 * pass against a SQLite database opened by the fixture, then reads the tables back to see what
 * stayed. Service calls return awaitables that waitFor drives to their end, while the session and
 * visibility helpers run directly on the connection. FaultInjection is shared state that counts or
 * fails database accesses, so it is cleared just before a call whose accesses are compared.
 * VisibilityTest binds and captures a session in SetUp, and its passes act only while that
 * session's row has not been replaced.
 */
#include "db_fixture.h"

#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/helpers/task_visibility.h"

using namespace vel;
using namespace vel::test;

namespace {

// Numbering starts at 0 on each call and is padded to five digits, so n = 3 gives u00000, u00001
// and u00002. Projects.uid is a primary key, so a second call works only once the rows of the
// first are gone; the chunk test checks for an empty table before it seeds again.
QStringList seed(sqlite::Connection &db, int n) {
    QStringList uids;
    db.transaction([&] {
        for (int i = 0; i < n; ++i) {
            uids << QString("u%1").arg(i, 5, 10, QChar('0'));
            db.execute("INSERT INTO Projects (uid) VALUES (?)", {uids.back()});
        }
    });
    return uids;
}

TEST_F(DbTest, InsertToRemCountsGivenUidsAndFailsSoftly) {
    open();
    // The result counts the uids handed in, not the rows stored: two equal uids give 2, yet the
    // primary key keeps one row, so the repeat must be absorbed without an error.
    EXPECT_EQ(vel::test::waitFor(svc.insertToRem("Task_rem", {"a", "a"})), 2);
    EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), 1);
    EXPECT_EQ(vel::test::waitFor(svc.insertToRem("Task_rem", {})), 0);
    // An unknown table gives 0 and no exception, unlike the tombstone and recursive deletes below,
    // which throw ArgumentError for a table they do not accept.
    EXPECT_EQ(vel::test::waitFor(svc.insertToRem("No_such_rem", {"a"})), 0);
    EXPECT_EQ(vel::test::waitFor(svc.insertToRem("Employees_rem", {"x@y.io"})), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Employees_rem"), 1);
}

TEST_F(DbTest, DeleteByUidsChunksAndDeleteByUidTouchesCardsOnly) {
    open();
    const QStringList uids = seed(db(), 1000);
    struct Case {
        int from, n;
        qint64 accesses;
    };
    // Chunk boundaries: 399, 400, 401 uids -> 1, 1, 2 statements.
    for (const Case c : {Case{0, 399, 1}, Case{399, 400, 1}, Case{799, 201, 1}}) {
        // The slices 0-398, 399-798 and 799-999 do not overlap, so each uid is still present when
        // its turn comes and the deleted count equals n. None exceeds 400 uids, hence one
        // statement each. Without the reset the count would include earlier accesses.
        sqlite::FaultInjection::clear();
        EXPECT_EQ(vel::test::waitFor(svc.deleteByUids("Projects", uids.mid(c.from, c.n))), c.n);
        EXPECT_EQ(sqlite::FaultInjection::accessCount(), c.accesses);
    }
    EXPECT_EQ(count("SELECT count(*) FROM Projects"), 0);
    const QStringList more = seed(db(), 1000);
    sqlite::FaultInjection::clear();
    EXPECT_EQ(vel::test::waitFor(svc.deleteByUids("Projects", more)), 1000);
    EXPECT_EQ(sqlite::FaultInjection::accessCount(), 3); // 400 + 400 + 200
    EXPECT_EQ(vel::test::waitFor(svc.deleteByUids("Projects", {})), 0);

    db().exec("INSERT INTO Cards (uid) VALUES ('same'); INSERT INTO Tasks (uid) VALUES ('same')");
    EXPECT_EQ(vel::test::waitFor(svc.deleteByUid("same")), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 1);
}

TEST_F(DbTest, DeletionAndTombstoneAreOneTransaction) {
    open();
    seed(db(), 3);
    // Accesses of the job: BEGIN, DELETE, INSERT, INSERT(fails) -> nothing of it remains.
    sqlite::FaultInjection::failNthAccess(4);
    // Two projects are already deleted when the second tombstone insert fails. Three remaining
    // rows and an empty Project_rem show that the rollback covers both tables.
    EXPECT_THROW(vel::test::waitFor(svc.deleteByUidsWithTombstones("Projects", {"u00000", "u00001"}, "Project_rem")),
                 sqlite::SqliteError);
    EXPECT_EQ(count("SELECT count(*) FROM Projects"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM Project_rem"), 0);
    // The same call goes through without clearing the injector, because failNthAccess fails a
    // single access.
    EXPECT_EQ(vel::test::waitFor(svc.deleteByUidsWithTombstones("Projects", {"u00000", "u00001"}, "Project_rem")), 2);
    EXPECT_EQ(count("SELECT count(*) FROM Projects"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Project_rem"), 2);
    EXPECT_THROW(vel::test::waitFor(svc.deleteByUidsWithTombstones("Projects", {"u2"}, "Projects")), ArgumentError);
}

TEST_F(DbTest, RecursiveDeleteTreesCyclesAndLargeTrees) {
    open();
    db().exec(
            "INSERT INTO Projects (uid, parentUid) VALUES ('p', ''), ('s1', 'p'), ('s2', 'p'), ('g', 's1'), ('other', '')");
    QStringList found = vel::test::waitFor(svc.deleteByUidRecursive("Projects", {"p"}, QString("Project_rem")));
    found.sort();
    EXPECT_EQ(found, (QStringList{"g", "p", "s1", "s2"}));
    EXPECT_EQ(count("SELECT count(*) FROM Projects"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Project_rem"), 4);

    db().exec("INSERT INTO Tags (uid, parentUid) VALUES ('a', 'b'), ('b', 'c'), ('c', 'a')");
    // The three tags form a ring without a leaf to stop at, so the search has to end by itself and
    // return each uid once.
    EXPECT_EQ(vel::test::waitFor(svc.deleteByUidRecursive("Tags", {"a"})).size(), 3);
    sqlite::FaultInjection::clear();
    EXPECT_TRUE(vel::test::waitFor(svc.deleteByUidRecursive("Tags", {"ghost"})).isEmpty());
    EXPECT_EQ(sqlite::FaultInjection::accessCount(), 3); // BEGIN, the search, COMMIT: no delete

    // A tree far above SQLite's limit of bound arguments per statement.
    db().transaction([&] {
        db().exec("INSERT INTO Boards (uid, parentUid) VALUES ('root', '')");
        for (int i = 0; i < 40000; ++i)
            db().execute("INSERT INTO Boards (uid, parentUid) VALUES (?, 'root')", {QString("b%1").arg(i)});
    });
    EXPECT_EQ(vel::test::waitFor(svc.deleteByUidRecursive("Boards", {"root"}, QString("Board_rem"))).size(), 40001);
    EXPECT_EQ(count("SELECT count(*) FROM Boards"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Board_rem"), 40001);
    // The error is an ArgumentError and not an SqliteError: the table name is judged by the code,
    // not by SQLite.
    EXPECT_THROW(vel::test::waitFor(svc.deleteByUidRecursive("Task_rem", {"x"})), ArgumentError);
}

TEST_F(DbTest, SessionGuardBindCaptureAndWrite) {
    open();
    // Binding trims and lower-cases the login and stores it with a new id of 36 characters, the
    // length of a UUID without braces. The id tells two sessions of the same login apart.
    TaskSyncSession::bindSync(db(), QString("  Me@Example.COM "));
    DbRow row = db().query("SELECT login, id FROM Task_sync_session")[0];
    EXPECT_EQ(row["login"], DbValue("me@example.com"));
    EXPECT_EQ(row["id"].textOr().size(), 36);
    EXPECT_EQ(log->count(LogLevel::Debug, "[TASK_SYNC] bind existingOnly=false signedIn=true"), 1);
    auto s1 = TaskSyncSession::captureSync(db(), QString("ME@example.com"));
    ASSERT_TRUE(s1);
    EXPECT_TRUE(s1->isCurrentSync(db()));
    // Only-if-missing keeps the row and its id.
    TaskSyncSession::bindSync(db(), QString("someone@else.io"), true);
    EXPECT_TRUE(s1->isCurrentSync(db()));
    // A replacing bind of the same login closes the earlier session.
    TaskSyncSession::bindSync(db(), QString("me@example.com"));
    EXPECT_FALSE(s1->isCurrentSync(db()));

    bool ran = false;
    // For a closed session the write finishes normally without running the action, so a caller
    // sees no error, only the debug line. The lambda is a coroutine whose captures live in the
    // temporary closure, so waitFor must complete within this same expression.
    vel::test::waitFor(s1->write(db(), [&](sqlite::Connection &) -> QCoro::Task<> {
        ran = true;
        co_return;
    }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(log->count(LogLevel::Debug, "[TASK_SYNC] skipped closed session"), 1);
    auto s2 = TaskSyncSession::captureSync(db(), QString("me@example.com"));
    vel::test::waitFor(s2->write(db(), [&](sqlite::Connection &c) -> QCoro::Task<> {
        c.exec("INSERT INTO Tasks (uid) VALUES ('w')");
        ran = true;
        co_return;
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 1);
    // A failing action rolls its writes back.
    EXPECT_THROW(vel::test::waitFor(s2->write(db(),
                                              [&](sqlite::Connection &c) -> QCoro::Task<> {
                                                  // The second insert repeats the primary key and
                                                  // throws. The first must vanish with it, leaving
                                                  // only w, which shows that the action runs inside a
                                                  // transaction.
                                                  c.exec("INSERT INTO Tasks (uid) VALUES ('x')");
                                                  c.exec("INSERT INTO Tasks (uid) VALUES ('x')");
                                                  co_return;
                                              })),
                 sqlite::SqliteError);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 1);

    // Unbinding: no login, or a blank one.
    for (const std::optional<QString> &login : {std::optional<QString>(), std::optional<QString>("   ")}) {
        // No login stores NULL, while a blank one stores a text that is not NULL; in both cases id
        // becomes NULL. With no id there is no session to capture, neither for the former login
        // nor for an empty one.
        TaskSyncSession::bindSync(db(), login);
        DbRow r = db().query("SELECT login, id FROM Task_sync_session")[0];
        EXPECT_EQ(r["login"].isNull(), !login.has_value());
        EXPECT_TRUE(r["id"].isNull());
        EXPECT_FALSE(TaskSyncSession::captureSync(db(), QString("me@example.com")));
        EXPECT_FALSE(TaskSyncSession::captureSync(db(), QString("")));
        EXPECT_FALSE(s2->isCurrentSync(db()));
    }
}

class VisibilityTest : public DbTest {
protected:
    // The order matters: the bind needs the open database, and the capture needs the bound row, as
    // it would otherwise return an empty optional to dereference.
    void SetUp() override {
        DbTest::SetUp();
        open();
        TaskSyncSession::bindSync(db(), QString("me@x.io"));
        session = *TaskSyncSession::captureSync(db(), QString("me@x.io"));
    }
    // Returns the uids the pass reports. The list stays empty unless a cycle was cut, however many
    // flags were written.
    QStringList pass(bool initial = false, const QString &login = "me@x.io") {
        return updateTaskVisibilitySync(db(), login, *session, initial);
    }
    qint64 flag(const QString &uid) {
        // The fallback -99 lies outside the flags used here (-1, 0, 1), so a NULL flag cannot be
        // mistaken for one of them.
        return db().scalar("SELECT canShowTask FROM Tasks WHERE uid = ?", {uid}).intOr(-99);
    }
    std::optional<TaskSyncSession> session;
};

TEST_F(VisibilityTest, NothingMarkedOrClosedSessionDoesNothing) {
    // A stored 1 counts as decided; the pass picks up tasks whose flag is -1, which task() writes
    // when no flag is given. With none marked it ends after one read and logs nothing.
    task("a", "", 0, "me@x.io", "", 1);
    sqlite::FaultInjection::clear();
    EXPECT_TRUE(pass().isEmpty());
    EXPECT_EQ(sqlite::FaultInjection::accessCount(), 4); // BEGIN, guard, one read, COMMIT
    EXPECT_EQ(log->count(LogLevel::Debug, "Видимость sync"), 0);
    task("b", "", 1);
    TaskSyncSession::bindSync(db(), QString("me@x.io")); // closes the captured session
    EXPECT_TRUE(pass().isEmpty());
    EXPECT_EQ(flag("b"), -1);
}

TEST_F(VisibilityTest, CompletedTaskHidesItsWholeSubtree) {
    // Only l0 is marked. The pass must still descend through its unfinished descendants, because a
    // completed ancestor hides what lies below it.
    task("l0", "", 1, "me@x.io");
    task("l1", "l0", 0, "me@x.io", "", 1);
    task("l2", "l1", 0, "me@x.io", "", 1);
    task("l3", "l2", 0, "me@x.io", "", 1);
    EXPECT_TRUE(pass().isEmpty());
    for (const char *u : {"l0", "l1", "l2", "l3"}) EXPECT_EQ(flag(u), 0) << u;
    // The Russian summary reads: 1 changed task, 1 root, 4 looked at, 4 flags written. The writes
    // are l0 from -1 to 0 and the other three from 1 to 0.
    EXPECT_EQ(log->count(LogLevel::Debug,
                         "Видимость sync: 1 изменённых задач, 1 корней, 4 просмотрено, 4 флагов записано"),
              1);
}

TEST_F(VisibilityTest, RulesByStatusAndRole) {
    // expected: the flag of the pass; single: the answer of canShowTask, which leaves rejected tasks
    // of other users shown. Both compare logins without regard to case.
    struct Case {
        const char *uid;
        int status;
        const char *customer;
        const char *performer;
        bool initial;
        int expected;
        bool single;
    };
    const Case cases[] = {
            {"own-orphan", 0, "me@x.io", "", false, 1, true},
            {"own-upper-case", 0, "ME@X.io", "", false, 1, true},
            {"own-ready-upper-case", 5, "ME@X.io", "me@x.io", false, 1, true},
            {"assigned-ready", 5, "boss@x.io", "me@x.io", false, 0, false},
            {"assigned-ready-case", 5, "boss@x.io", "Me@X.IO", false, 0, false},
            {"assigned-in-work", 4, "boss@x.io", "me@x.io", false, 1, true},
            {"others-rejected", 8, "a@x.io", "b@x.io", false, 0, true},
            {"others-rejected-import", 8, "a@x.io", "b@x.io", true, 1, true},
            {"own-cancelled", 7, "me@x.io", "", false, 0, false},
    };
    for (const auto &c : cases) {
        db().exec("DELETE FROM Tasks");
        // The parent uid names no row, so each case also checks that an orphan is decided as a
        // root.
        task(c.uid, "missing-parent", c.status, c.customer, c.performer, -1);
        pass(c.initial);
        EXPECT_EQ(flag(c.uid), c.expected) << c.uid;
        EXPECT_EQ(vel::test::waitFor(svc.canShowTask(c.uid, "me@x.io")), c.single) << c.uid;
    }
}

// The e-mail columns are compared as they are stored: padded, in another letter case, empty or
// absent, and with letters outside ASCII in the login and the address alike.
TEST_F(VisibilityTest, LoginsAreComparedAsStored) {
    struct Case {
        const char *uid;
        int status;
        std::optional<QString> customer;
        std::optional<QString> performer;
        const char *login;
        int expected;
    };
    const Case cases[] = {
            {"own-padded", 5, QString(" \tME@x.io \r\n"), QString("me@x.io"), "me@x.io", 1},
            {"assigned-padded", 5, QString("boss@x.io"), QString("\tMe@X.io  "), "me@x.io", 0},
            {"assigned-longer", 5, QString("me@x.io.uk"), QString("me@x.io"), "me@x.io", 0},
            {"own-shorter", 5, QString("me@x.i"), QString("boss@x.io"), "me@x.io", 1},
            {"absent-emails", 5, std::nullopt, std::nullopt, "me@x.io", 1},
            {"empty-emails-rejected", 8, QString(""), QString(""), "me@x.io", 0},
            {"own-not-ascii", 5, QString(" JÖRG@x.io"), QString("jörg@x.io"), "Jörg@X.io", 1},
            {"assigned-not-ascii", 5, QString("boss@x.io"), QString("JÖRG@X.IO"), "jörg@x.io", 0},
            {"assigned-other-letter", 5, QString("boss@x.io"), QString("jorg@x.io"), "jörg@x.io", 1},
            {"own-non-breaking-space", 5, QString("me@x.io\u00a0"), QString("me@x.io"), "me@x.io", 1},
    };
    for (const auto &c : cases) {
        db().exec("DELETE FROM Tasks");
        db().execute("INSERT INTO Tasks (uid, parentUid, status, customerEmail, performerEmail, canShowTask) "
                     "VALUES (?, '', ?, ?, ?, -1)",
                     {QString(c.uid), c.status, c.customer ? DbValue(*c.customer) : DbValue(),
                      c.performer ? DbValue(*c.performer) : DbValue()});
        // Each case binds its own login, which closes the session from SetUp, so the pass has to
        // use the one captured here.
        TaskSyncSession::bindSync(db(), QString(c.login));
        const auto current = TaskSyncSession::captureSync(db(), QString(c.login));
        ASSERT_TRUE(current) << c.uid;
        updateTaskVisibilitySync(db(), c.login, *current);
        EXPECT_EQ(flag(c.uid), c.expected) << c.uid;
    }
}

// Marks held instead of written (tasks an answer gave back as stored) are read in chunks like the
// others: their trees are decided, a stored flag that is not the decided one is written, and one
// that is counts as written in the result of a pass that cut a cycle.
TEST_F(VisibilityTest, HeldMarksDecideTheirTreesAcrossChunks) {
    QStringList held;
    db().transaction([&] {
        for (int i = 0; i < 900; ++i) {
            const QString root = QString("r%1").arg(i, 3, 10, QChar('0'));
            // Every third root is completed; every fifth has a stale flag (shown when hidden or the
            // reverse); the sub-task's flag is stored as decided, and a sub-task without a flag is
            // decided too.
            const bool done = i % 3 == 0;
            // The exclusive or flips the decided value of every fifth root: i = 0 is done but
            // stored as 1, i = 3 is done and stored as 0, i = 5 is open but stored as 0. That
            // makes 180 stale roots.
            const int stored = (done ? 0 : 1) ^ (i % 5 == 0 ? 1 : 0);
            task(root, "", done ? 1 : 0, "me@x.io", "", stored);
            task(root + "-sub", root, 0, "me@x.io", "", done ? 0 : 1);
            if (i % 7 == 0)
                db().execute("INSERT INTO Tasks (uid, parentUid, status, customerEmail, canShowTask) "
                             "VALUES (?, ?, 0, 'me@x.io', NULL)",
                             {root + "-new", root});
            held << root;
        }
        held << "gone"; // deleted since the answer was applied
        // These two are marked and form a cycle. Without a cut the result would be empty and the
        // checks on it below could not tell anything.
        task("b", "a", 0, "me@x.io");
        task("a", "b", 0, "me@x.io");
    });
    const QStringList result = updateTaskVisibilitySync(db(), "me@x.io", *session, false, false, held);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.front(), "a");
    for (int i = 0; i < 900; ++i) {
        const QString root = QString("r%1").arg(i, 3, 10, QChar('0'));
        const bool done = i % 3 == 0;
        EXPECT_EQ(flag(root), done ? 0 : 1) << root.toStdString();
        EXPECT_EQ(flag(root + "-sub"), done ? 0 : 1) << root.toStdString();
        if (i % 7 == 0) {
            EXPECT_EQ(flag(root + "-new"), done ? 0 : 1) << root.toStdString();
        }
        // Held roots are named, whether their flag was written or already right; their sub-tasks
        // only when their own flag changed.
        EXPECT_TRUE(result.contains(root)) << root.toStdString();
        EXPECT_FALSE(result.contains(root + "-sub")) << root.toStdString();
        EXPECT_EQ(result.contains(root + "-new"), i % 7 == 0) << root.toStdString();
    }
    EXPECT_FALSE(result.contains("gone"));
    // 902 changed tasks are the 900 held roots with a and b, gone being left out; 901 roots are
    // the 900 and a, once cut loose. 1931 is 900 roots, 900 sub-tasks, 129 new ones and the pair.
    // 311 writes are 180 stale roots, 129 NULL flags and the pair.
    EXPECT_EQ(log->count(LogLevel::Debug,
                         "Видимость sync: 902 изменённых задач, 901 корней, 1931 просмотрено, 311 флагов записано"),
              1);
}

// Uids are told apart by their whole text however they look: longer than a GUID, outside ASCII,
// sharing a long beginning, or differing only in letter case. Held marks among them are read in
// chunks like any others, and a cycle among them is cut at the smallest by plain text comparison.
TEST_F(VisibilityTest, LongAndNonAsciiUidsAreToldApart) {
    const QString prefix = QString(70, QChar('p')) + QString::fromUtf8("-Ü-");
    QStringList held;
    db().transaction([&] {
        for (int i = 0; i < 450; ++i) {
            const QString root =
                    prefix + QString("%1").arg(i, 4, 10, QChar('0')) + (i % 2 ? QString::fromUtf8("ж") : QString());
            task(root, "", i % 3 == 0 ? 1 : 0, "me@x.io", "", 1);
            task(root + "/sub", root, 0, "me@x.io", "", 1);
            held << root;
        }
        // Upper-case B sorts before a in plain text comparison, so the cut falls on cycle-B;
        // ignoring case would pick cycle-a. The tree then runs cycle-B, cycle-a, cycle-b, and the
        // last is hidden by its own status 1.
        task(prefix + "cycle-a", prefix + "cycle-B", 0, "me@x.io");
        task(prefix + "cycle-B", prefix + "cycle-a", 0, "me@x.io");
        task(prefix + "cycle-b", prefix + "cycle-a", 1, "me@x.io"); // below the cycle, differs in case only
    });
    const QStringList result = updateTaskVisibilitySync(db(), "me@x.io", *session, false, false, held);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.front(), prefix + "cycle-B");
    EXPECT_EQ(db().scalar("SELECT parentUid FROM Tasks WHERE uid = ?", {prefix + "cycle-B"}), DbValue(""));
    EXPECT_EQ(db().scalar("SELECT parentUid FROM Tasks WHERE uid = ?", {prefix + "cycle-a"}),
              DbValue(prefix + "cycle-B"));
    EXPECT_EQ(flag(prefix + "cycle-a"), 1);
    EXPECT_EQ(flag(prefix + "cycle-b"), 0);
    for (int i = 0; i < 450; ++i) {
        const QString root =
                prefix + QString("%1").arg(i, 4, 10, QChar('0')) + (i % 2 ? QString::fromUtf8("ж") : QString());
        const int want = i % 3 == 0 ? 0 : 1;
        EXPECT_EQ(flag(root), want) << i;
        EXPECT_EQ(flag(root + "/sub"), want) << i;
        EXPECT_TRUE(result.contains(root)) << i; // held: named whether written or not
        EXPECT_EQ(result.contains(root + "/sub"), want == 0) << i;
    }
    // 453 is 450 held roots and 3 marked tasks; 903 is 450 trees of two and the same 3. The 150
    // completed trees write 300 flags from 1 to 0, and the marked tasks add 3.
    EXPECT_EQ(log->count(LogLevel::Debug,
                         "Видимость sync: 453 изменённых задач, 451 корней, 903 просмотрено, 303 флагов записано"),
              1);
}

TEST_F(VisibilityTest, CycleIsCutAtTheSmallestUid) {
    task("b", "a", 0, "me@x.io");
    task("a", "b", 0, "me@x.io");
    task("child", "b", 1, "me@x.io", "", 0); // already 0: decided, not written
    const QStringList result = pass();
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.front(), "a");
    EXPECT_TRUE(result.contains("b"));
    EXPECT_FALSE(result.contains("child"));
    // The cut is an edit to be sent: a loses its parent and gets usn 0 and needSendObject 1. The
    // triggers listed in file_format_test.cpp include none for Tasks, so the cut has to set
    // needSendObject itself.
    const DbRow a = db().query(
            "SELECT parentUid, parentUidUsn, usn, needSendObject, canShowTask FROM Tasks WHERE uid = 'a'")[0];
    EXPECT_EQ(a,
              (DbRow{{"parentUid", ""}, {"parentUidUsn", 1}, {"usn", 0}, {"needSendObject", 1}, {"canShowTask", 1}}));
    EXPECT_EQ(flag("b"), 1);
    EXPECT_EQ(db().scalar("SELECT usn FROM Tasks WHERE uid = 'b'"), DbValue(5)); // flags are local only
}

// A sync can deliver a task that names itself as its parent: the pass makes it a root and decides
// it and what hangs below it like any other tree.
TEST_F(VisibilityTest, ATaskThatIsItsOwnParentBecomesARoot) {
    // A task that is its own parent is a cycle of one, so cutting it makes the result non-empty as
    // well.
    task("self", "self", 0, "me@x.io");
    task("below", "self", 0, "me@x.io");
    task("done-self", "done-self", 1, "me@x.io");
    task("below-done", "done-self", 0, "me@x.io");
    const QStringList result = pass();
    ASSERT_FALSE(result.isEmpty());
    EXPECT_TRUE(result.contains("self"));
    EXPECT_TRUE(result.contains("done-self"));
    EXPECT_EQ(db().scalar("SELECT parentUid FROM Tasks WHERE uid = 'self'"), DbValue(""));
    EXPECT_EQ(flag("self"), 1);
    EXPECT_EQ(flag("below"), 1);
    EXPECT_EQ(flag("done-self"), 0);
    EXPECT_EQ(flag("below-done"), 0);
}

TEST_F(VisibilityTest, SameDataWithoutCycleGivesEmptyResult) {
    task("a", "", 0, "me@x.io");
    task("b", "a", 0, "me@x.io");
    // Both flags are written, from -1 to 1, and the result is still empty because no cycle was
    // cut.
    EXPECT_TRUE(pass().isEmpty());
    EXPECT_EQ(flag("a"), 1);
    EXPECT_EQ(flag("b"), 1);
}

TEST_F(VisibilityTest, ThousandRootsReadAndWriteInChunks) {
    db().transaction([&] {
        for (int i = 0; i < 1000; ++i) task(QString("r%1").arg(i), "", i % 2 ? 1 : 0, "me@x.io");
    });
    sqlite::FaultInjection::clear();
    // The child reads take 400 + 400 + 200 roots. Each flag value has its own statements, so 500
    // shown and 500 hidden tasks take 400 + 100 twice.
    EXPECT_TRUE(pass().isEmpty());
    // BEGIN, guard, marked, 3 child reads, 2+2 flag writes, COMMIT.
    EXPECT_EQ(sqlite::FaultInjection::accessCount(), 11);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE canShowTask = 1"), 500);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE canShowTask = 0"), 500);
}

TEST_F(VisibilityTest, FailureRollsBackCutsAndFlags) {
    task("b", "a", 0, "me@x.io");
    task("a", "b", 0, "me@x.io");
    // The first five accesses go through, past BEGIN, the guard and the read of the marks, so the
    // pass fails when it is already under way.
    sqlite::FaultInjection::failFromNthAccess(6);
    EXPECT_THROW(pass(), sqlite::SqliteError);
    // Accesses keep failing from the sixth on, so the injector must be cleared before the tables
    // can be read.
    sqlite::FaultInjection::clear();
    EXPECT_EQ(db().scalar("SELECT parentUid FROM Tasks WHERE uid = 'a'"), DbValue("b"));
    EXPECT_EQ(flag("a"), -1);
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(VisibilityTest, RunsAsAQueuedJob) {
    task("a", "", 1, "me@x.io");
    // The lambda refers to the fixture by reference, so the job has to be waited for before the
    // test body ends.
    auto job = svc.queue().add([&](sqlite::Connection &c) { return updateTaskVisibilitySync(c, "me@x.io", *session); });
    EXPECT_TRUE(vel::test::waitFor(std::move(job)).isEmpty());
    EXPECT_EQ(flag("a"), 0);
}

} // namespace
