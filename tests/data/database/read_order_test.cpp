// A read of the database service runs after every write queued before it: it never sees the value
// a queued write is about to replace, whichever kind of job holds the queue meanwhile.

#include "db_fixture.h"

#include "support/gate.h"
#include "support/wait.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace vel::test {
namespace read_order_test {

// The one row the tests read and update. The fixture names it W0 and the writes name it W1, W2 and
// so on, so the name a read returns tells which writes it ran after.
const QString kUid = QStringLiteral("0E000000-0000-4000-8000-000000000001");

class ReadAfterQueuedWrite : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        open();
        // A failure here ends SetUp before the insert, and GoogleTest then skips the test body.
        // Without a thread of its own for the database, the off-loop jobs and the reads could not
        // overlap as the tests need.
        ASSERT_TRUE(svc.queue().thread()) << "the reads under test run on the database thread";
        // Written on the connection directly and not through the queue, so the row is in place and
        // no job is queued when a test body begins.
        db().execute(QStringLiteral("INSERT INTO Tasks (uid, name, usn) VALUES (?, 'W0', 1)"), {kUid});
    }
    // A QCoro task starts running when it is called, so the read is asked for inside this call and
    // not when its result is awaited. The tests rely on this: the order in which they call
    // readName() and queue their writes is the order the service sees.
    QCoro::Task<QString> readName() {
        auto r = svc.read([](sqlite::Connection &c) {
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        co_return co_await std::move(r);
    }
};

// What holds the queue while the write waits behind it.
enum class Ahead { offLoopJob, suspendedJob, nothing };

// Runs one test body for each value of Ahead. The kind of job ahead may change the timing but not
// the name the read sees, so the final expectation is the same for every value.
class ReadAfterQueuedWriteTable : public ReadAfterQueuedWrite, public ::testing::WithParamInterface<Ahead> {};

TEST_P(ReadAfterQueuedWriteTable, SeesTheWrite) {
    Gate gate;
    // Stays empty for Ahead::nothing. Otherwise it keeps the job's task until the end of the test,
    // where it is awaited.
    std::optional<QCoro::Task<>> ahead;
    if (GetParam() == Ahead::suspendedJob) {
        // This job suspends at the gate and gives control back to the event loop, yet it is not
        // finished, so the jobs queued after it must wait. The gate is captured by copy, and
        // opening the test's own gate releases the copy.
        ahead.emplace(svc.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> { co_await Gate(gate); }));
    } else if (GetParam() == Ahead::offLoopJob) {
        // A long statement of another job on the database thread.
        ahead.emplace(svc.queue().addOffLoop([](sqlite::Connection &c) {
            // Counts from 1 to 200000 inside SQLite, which keeps the database thread busy for a
            // while without touching a table. The write and the read are queued while this
            // statement may still be running.
            c.scalar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                    "200000) SELECT count(*) FROM n"));
        }));
    }
    // Queued but not awaited yet: the read below must be asked for while this write may still be
    // pending, or the test would show nothing about their order.
    auto write = svc.queue().addOffLoop([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
    });
    bool readDone = false;
    QString seen;
    // The closure is kept in a named variable because a coroutine lambda reaches its captures
    // through the closure object. That object, like readDone and seen, must live until the
    // coroutine has finished.
    auto reader = [&]() -> QCoro::Task<> {
        auto r = readName();
        seen = co_await std::move(r);
        readDone = true;
    };
    auto reading = reader();
    // Only this case can check that the read is still waiting, since the gate decides when the job
    // ends. In the other two the jobs may finish at any moment, so an early check would depend on
    // timing. The pump gives a read that did not wait the time to show itself.
    if (GetParam() == Ahead::suspendedJob) {
        pump(20);
        EXPECT_FALSE(readDone) << "the read waits for the jobs queued before it";
        gate.open();
    }
    test::waitFor(std::move(write));
    ASSERT_TRUE(test::waitUntil([&] { return readDone; }));
    EXPECT_EQ(seen, QStringLiteral("W1"));
    // Awaited last, so that an error of the job ahead also fails the test and the job has ended
    // before the fixture is taken down.
    if (ahead) test::waitFor(std::move(*ahead));
}

// The last argument turns each value into the end of the test's name. GoogleTest needs these names
// to be unique, not empty and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ReadAfterQueuedWrite, ReadAfterQueuedWriteTable,
                         ::testing::Values(Ahead::offLoopJob, Ahead::suspendedJob, Ahead::nothing),
                         [](const auto &info) {
                             switch (info.param) {
                             case Ahead::offLoopJob: return std::string("offLoopJob");
                             case Ahead::suspendedJob: return std::string("suspendedJob");
                             case Ahead::nothing: return std::string("nothing");
                             }
                             return std::string();
                         });

// The job holds the queue until its coroutine ends. If its own read waited for the jobs queued
// before it, the read would wait for this job and the job for the read, and neither would finish.
// readInJob() goes without that wait.
TEST_F(ReadAfterQueuedWrite, ReadOfAJobsOwnStepsDoesNotWaitForItself) {
    QString seen;
    auto job = svc.queue().add([&](sqlite::Connection &) -> QCoro::Task<> {
        auto update = svc.readInJob([](sqlite::Connection &c) {
            c.execute(QStringLiteral("UPDATE Tasks SET name = 'W2' WHERE uid = ?"), {kUid});
        });
        // The update must have ended before the next step is asked for. That step then sees W2
        // although the job around both is still running.
        co_await std::move(update);
        auto r = svc.readInJob([](sqlite::Connection &c) {
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        seen = co_await std::move(r);
    });
    test::waitFor(std::move(job));
    EXPECT_EQ(seen, QStringLiteral("W2"));
}

// Askers of one question share a read that has not begun; a write queued after a read was asked
// for makes the next asker read anew, so that it sees the write.
TEST_F(ReadAfterQueuedWrite, SharedReadsAnswerTheirAskersOnceAndAskAgainAfterAQueuedWrite) {
    // The closed gate keeps every read from beginning until all four askers and the write are in
    // place. Otherwise the first read could begin early, the second asker would have nothing to
    // join, and the count of runs would vary.
    Gate gate;
    auto ahead = svc.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> { co_await Gate(gate); });
    // Atomic because the reading function runs on the database thread while the test reads and
    // resets the count on its own.
    std::atomic<int> runs{0};
    auto ask = [&]() -> QCoro::Task<QString> {
        // The text is the key of the question: askers with the same key can share one run, and
        // only the function of that run raises the count.
        auto r = svc.sharedRead(QStringLiteral("name"), [&runs](sqlite::Connection &c) {
            ++runs;
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        co_return co_await std::move(r);
    };
    auto first = ask();
    auto second = ask();
    // Parts the askers into two pairs. The first two share one run; the third may not join it,
    // because that read was asked for before this write, so the third starts a second run and the
    // fourth joins that one.
    auto write = svc.queue().addOffLoop([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
    });
    auto third = ask();
    auto fourth = ask();
    gate.open();
    const QString a = test::waitFor(std::move(first)), b = test::waitFor(std::move(second));
    // Only equality is checked for the first pair. A write queued later may still go ahead of a
    // read that waits, so both W0 and W1 would be right answers, but two askers of one run must
    // get the same.
    EXPECT_EQ(a, b);
    EXPECT_EQ(test::waitFor(std::move(third)), QStringLiteral("W1"));
    EXPECT_EQ(test::waitFor(std::move(fourth)), QStringLiteral("W1"));
    // Four askers, two runs: one for the pair before the write and one for the pair after it.
    EXPECT_EQ(runs.load(), 2);
    test::waitFor(std::move(write));
    test::waitFor(std::move(ahead));
    // Once a read has begun, a new asker reads again.
    runs = 0;
    // Each asker is awaited before the next one asks, so there is no unstarted read left to join
    // and both run.
    EXPECT_EQ(test::waitFor(ask()), QStringLiteral("W1"));
    EXPECT_EQ(test::waitFor(ask()), QStringLiteral("W1"));
    EXPECT_EQ(runs.load(), 2);
}

// A kept read answers its last value while the file is as it was read, and reads again after a
// write of any kind: a queued job, a statement of the connection itself, another connection's
// commit, or a change of the schema.
TEST_F(ReadAfterQueuedWrite, KeptReadsAnswerTheirLastValueUntilTheFileChanges) {
    std::atomic<int> runs{0};
    auto ask = [&]() -> QCoro::Task<QString> {
        auto r = svc.keptRead(QStringLiteral("name"), [&runs](sqlite::Connection &c) {
            ++runs;
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        co_return co_await std::move(r);
    };
    EXPECT_EQ(test::waitFor(ask()), QStringLiteral("W0"));
    EXPECT_EQ(test::waitFor(ask()), QStringLiteral("W0"));
    EXPECT_EQ(runs.load(), 1) << "nothing was written in between";

    // One way to change the file, with the name that a fresh read must give after it.
    struct Change {
        const char *what;
        std::function<void()> write;
        QString name;
    };
    const QString path = file();
    const std::vector<Change> changes{
            {"a queued write",
             [&] {
                 test::waitFor(svc.queue().addOffLoop([](sqlite::Connection &c) {
                     c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
                 }));
             },
             QStringLiteral("W1")},
            {"another connection's commit",
             [&] {
                 sqlite::Connection other;
                 other.open(path);
                 // Lets this second connection wait up to five seconds for a lock that the
                 // service's connection may hold, instead of failing at once as busy.
                 other.setBusyTimeout(5000);
                 other.execute(QStringLiteral("UPDATE Tasks SET name = 'W2' WHERE uid = ?"), {kUid});
             },
             QStringLiteral("W2")},
            {"a change of the schema and a row",
             [&] {
                 test::waitFor(svc.queue().addOffLoop([](sqlite::Connection &c) {
                     c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS KeptReadProbe (x)"));
                     c.execute(QStringLiteral("UPDATE Tasks SET name = 'W3' WHERE uid = ?"), {kUid});
                 }));
             },
             QStringLiteral("W3")},
    };
    for (const Change &c : changes) {
        // The changes run in order on one file. The count starts anew for each, so that it covers
        // only the two reads after the change.
        runs = 0;
        c.write();
        EXPECT_EQ(test::waitFor(ask()), c.name) << c.what;
        EXPECT_EQ(test::waitFor(ask()), c.name) << c.what;
        // Exactly one run for two askers: none would mean that a stale answer was kept, two that
        // the new answer was not.
        EXPECT_EQ(runs.load(), 1) << c.what;
    }
    // A plain shared read of the same question keeps nothing.
    runs = 0;
    // Uses the same key as the kept read above, which still holds a true answer. Two runs show
    // that a shared read does not take that answer either.
    auto shared = [&]() -> QCoro::Task<QString> {
        auto r = svc.sharedRead(QStringLiteral("name"), [&runs](sqlite::Connection &c) {
            ++runs;
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        co_return co_await std::move(r);
    };
    test::waitFor(shared());
    test::waitFor(shared());
    EXPECT_EQ(runs.load(), 2);
}

// Everything a figure may read: every row of the figure tables, with each column of Tasks but
// the texts figures never read.
QString figureDigest(sqlite::Connection &c) {
    QString out;
    for (const QString &table : SqfliteService::kFigureTables) {
        // A table this file does not have is left out instead of failing the digest. Here the
        // table's name is a bound value, but in the next query it must be pasted into the text,
        // since SQLite binds no identifiers.
        if (c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).empty())
            continue;
        out += table + QLatin1Char(':');
        // The order by rowid makes two digests of the same rows equal as text. Because every
        // column is selected, one added later by ALTER TABLE enters the digest by itself.
        for (const DbRow &row : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
            for (const auto &[column, value] : row.entries()) {
                // Left out for Tasks alone: a column of the same name in another table still
                // counts, so renaming a project changes the digest while renaming a task does not.
                if (table == QLatin1String("Tasks") && SqfliteService::kFigureBlindColumns.contains(column)) continue;
                // NULL is written as a tilde to keep it apart from an empty text: a NULL status
                // gives "status=~," and an empty one "status=,".
                out += column + QLatin1Char('=') + (value.isNull() ? QStringLiteral("~") : value.textOr()) +
                        QLatin1Char(',');
            }
            out += QLatin1Char(';');
        }
    }
    return out;
}

// A figure's kept answer outlives the writes that change no column it reads (a rename from
// another device), and after every other change it is read again and equals a full recount.
TEST_F(ReadAfterQueuedWrite, KeptFiguresOutliveRenamesAndFollowEveryOtherChange) {
    // A second task lets a case give one row a different flag from the other, which a table with a
    // single row could not show.
    const QString second = QStringLiteral("0E000000-0000-4000-8000-000000000002");
    db().execute(QStringLiteral("INSERT INTO Tasks (uid, name, usn, status, projectUid) VALUES (?, 'S', 1, 0, 'P')"),
                 {second});
    db().execute(QStringLiteral("INSERT INTO Projects (uid, name, usn) VALUES ('P', 'Project', 1)"));
    std::atomic<int> runs{0};
    auto ask = [&]() -> QCoro::Task<QString> {
        auto r = svc.keptFigureRead(QStringLiteral("digest"), [&runs](sqlite::Connection &c) {
            ++runs;
            return figureDigest(c);
        });
        co_return co_await std::move(r);
    };
    // Runs the text as a script through exec(), where stepped() below goes through execute(). Both
    // wait for the job to end, so the change is complete before the figure is asked for again.
    auto queued = [&](QString sql) {
        test::waitFor(svc.queue().addOffLoop([sql](sqlite::Connection &c) { c.exec(sql); }));
    };
    // The program's statements are stepped one by one (not run as a script): the watch looks only
    // into the columns such an update sets.
    auto stepped = [&](QString sql) {
        test::waitFor(svc.queue().addOffLoop([sql](sqlite::Connection &c) { c.execute(sql); }));
    };
    const QString path = file();
    // readAgain is the expected work: true for one run of the figure's function, false for an
    // answer taken from what was kept.
    struct Change {
        const char *what;
        std::function<void()> write;
        bool readAgain;
    };
    // The cases build on each other and must stay in this order. For example, the later status
    // updates find their rows by the name 'again', which an earlier case gives to every task.
    const std::vector<Change> changes{
            {"a rename with its marks",
             [&] {
                 queued(QStringLiteral("UPDATE Tasks SET name = 'R', name_lc = 'r', nameUsn = 7, usn = 9, "
                                       "needSendObject = 1"));
             },
             false},
            {"a comment", [&] { queued(QStringLiteral("UPDATE Tasks SET comment = 'c', commentUsn = 2")); }, false},
            // A sync marks the tasks it writes; the visibility pass gives each its flag again.
            {"the flags of a first visibility pass",
             [&] { queued(QStringLiteral("UPDATE Tasks SET canShowTask = 1")); }, true},
            {"visibility marks, each flag back as it was",
             [&] {
                 // Both tasks had the flag 1 from the case before. They go to -1 and back to 1, so
                 // the figure ends as it was and the kept answer still holds.
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = -1, name = 'synced'"));
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = 1"));
             },
             false},
            {"a flag back in a savepoint that rolled back",
             [&] {
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = -1"));
                 // Only the savepoint's work is undone. The flag stays at the -1 written before
                 // it, so the answer kept for flag 1 is no longer true, although an update back to
                 // 1 did run.
                 queued(QStringLiteral("BEGIN; SAVEPOINT pass; UPDATE Tasks SET canShowTask = 1; ROLLBACK TO pass; "
                                       "RELEASE pass; COMMIT"));
             },
             true},
            {"the flags those marks get at last", [&] { queued(QStringLiteral("UPDATE Tasks SET canShowTask = 1")); },
             true},
            {"a flag back in a transaction that rolled back",
             [&] {
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = -1"));
                 // The same with a whole transaction: the flag set back is rolled back and the
                 // mark of -1 remains.
                 queued(QStringLiteral("BEGIN; UPDATE Tasks SET canShowTask = 1; ROLLBACK"));
             },
             true},
            {"the flags of a file marked before", [&] { queued(QStringLiteral("UPDATE Tasks SET canShowTask = 1")); },
             true},
            {"marks and flags of a file marked nowhere",
             [&] {
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = -1"));
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = 1"));
             },
             false},
            {"visibility marks, one flag another",
             [&] {
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = -1"));
                 // The second task gets 0 where it had 1, while the other gets its 1 back. One
                 // flag that differs is enough to read the figure again.
                 queued(QStringLiteral("UPDATE Tasks SET canShowTask = CASE WHEN uid = '%1' THEN 0 ELSE 1 END")
                                .arg(second));
             },
             true},
            {"a whole row written again as it was, but its name",
             [&] {
                 // The statement names status and projectUid, which the figure reads, but gives
                 // each its own value. What counts here is whether the values changed, and only
                 // the name did.
                 queued(QStringLiteral("UPDATE OR REPLACE Tasks SET uid = uid, status = status, projectUid = "
                                       "projectUid, name = 'again'"));
             },
             false},
            {"versions and send flags of a stepped update",
             [&] {
                 // The comma inside COALESCE does not part two assignments. The columns set are
                 // usn and needSendObject, and the digest leaves out both.
                 stepped(QStringLiteral("UPDATE OR REPLACE Tasks SET usn = COALESCE(usn, 0) + 1, needSendObject = 0"));
             },
             false},
            {"the versions a sort's sync gives back, joined by uid",
             [&] {
                 stepped(QStringLiteral(
                         "UPDATE OR REPLACE Tasks SET usn = 11, orderNewUsn = COALESCE(orderNewUsn, 0) + "
                         "1, statusUsn = 2, usnReminder = 1 FROM (SELECT uid AS u FROM Tasks) AS given "
                         "WHERE Tasks.uid = given.u"));
             },
             false},
            {"a status set after a value holding a comma",
             [&] { stepped(QStringLiteral("UPDATE Tasks SET usn = COALESCE(usn, 0) + 1, \"status\" = 3")); }, true},
            {"stepped visibility marks, each flag back as it was",
             [&] {
                 stepped(QStringLiteral("UPDATE Tasks SET canShowTask = -1 WHERE uid IN (SELECT uid FROM Tasks)"));
                 // Gives back what the earlier CASE left, 0 for the second task and 1 for the
                 // other, so this time the same statement changes nothing in the figure.
                 stepped(QStringLiteral("UPDATE Tasks SET canShowTask = CASE WHEN uid = '%1' THEN 0 ELSE 1 END")
                                 .arg(second));
             },
             false},
            {"a status set as a row value", [&] { stepped(QStringLiteral("UPDATE Tasks SET (usn, status) = (4, 0)")); },
             true},
            {"a status a trigger sets when a version is stepped",
             [&] {
                 // The statement that is stepped names only usn, yet the trigger changes status in
                 // the same rows. Going by the columns of the statement alone would keep a wrong
                 // answer.
                 queued(QStringLiteral("CREATE TEMP TRIGGER figure_probe AFTER UPDATE OF usn ON main.Tasks BEGIN "
                                       "UPDATE Tasks SET status = 5 WHERE rowid = new.rowid; END"));
                 stepped(QStringLiteral("UPDATE Tasks SET usn = 6"));
                 // Dropped within the case, or each later update of usn would set the status again
                 // and spoil the cases that follow.
                 queued(QStringLiteral("DROP TRIGGER figure_probe"));
             },
             true},
            {"a status", [&] { queued(QStringLiteral("UPDATE Tasks SET status = 1 WHERE name = 'again'")); }, true},
            {"a rename once a change was read",
             [&] { queued(QStringLiteral("UPDATE Tasks SET name = 'again', name_lc = 'again'")); }, false},
            {"a status and a rename, the status first",
             [&] {
                 // The rename that follows would leave the kept answer alone if it came by itself.
                 // It must not hide the change of status made just before it, which no read has
                 // seen yet.
                 queued(QStringLiteral("UPDATE Tasks SET status = 0 WHERE status = 1"));
                 queued(QStringLiteral("UPDATE Tasks SET name = 'again', name_lc = 'again'"));
             },
             true},
            {"a status back", [&] { queued(QStringLiteral("UPDATE Tasks SET status = 1 WHERE name = 'again'")); },
             true},
            {"a project moved", [&] { queued(QStringLiteral("UPDATE Tasks SET projectUid = '' WHERE status = 1")); },
             true},
            {"a reading mark", [&] { queued(QStringLiteral("UPDATE Tasks SET isReaded = 1")); }, true},
            {"a task added", [&] { queued(QStringLiteral("INSERT INTO Tasks (uid, name) VALUES ('N', 'n')")); }, true},
            {"a task deleted", [&] { queued(QStringLiteral("DELETE FROM Tasks WHERE uid = 'N'")); }, true},
            {"every task deleted and put back",
             [&] {
                 // Both tasks have status 1 by now, so both come back. Deleting and inserting rows
                 // still counts as a change, even where the table ends up with the same content.
                 queued(QStringLiteral("CREATE TEMP TABLE kept_copy AS SELECT * FROM Tasks; DELETE FROM Tasks; "
                                       "INSERT INTO Tasks SELECT * FROM kept_copy WHERE status = 1; "
                                       "DROP TABLE kept_copy"));
             },
             true},
            {"a project renamed", [&] { queued(QStringLiteral("UPDATE Projects SET name = 'Other'")); }, true},
            {"a marker added", [&] { queued(QStringLiteral("INSERT INTO Markers (uid, name) VALUES ('M', 'm')")); },
             true},
            {"another connection's rename",
             [&] {
                 // The same kind of rename keeps the answer when it is queued. Coming from another
                 // connection it has to be read again, as the service is not told which columns
                 // that commit wrote.
                 sqlite::Connection other;
                 other.open(path);
                 other.setBusyTimeout(5000);
                 other.execute(QStringLiteral("UPDATE Tasks SET name = 'elsewhere'"));
             },
             true},
            {"a column added, then set",
             [&] {
                 // A new column is one the figure may read. The plain rename in the next case is
                 // read again too, since it comes after a change of the schema.
                 queued(QStringLiteral("ALTER TABLE Tasks ADD COLUMN figureProbe INTEGER"));
                 queued(QStringLiteral("UPDATE Tasks SET figureProbe = 1"));
             },
             true},
            {"a rename after the schema changed", [&] { queued(QStringLiteral("UPDATE Tasks SET name = 'late'")); },
             true},
    };
    // Fills the kept answer before the first case. Without it, that case would run the function
    // for want of any answer and fail its count of 0.
    EXPECT_EQ(test::waitFor(ask()), figureDigest(db()));
    for (const Change &c : changes) {
        runs = 0;
        c.write();
        // Compared with a digest counted afresh from the file, so an answer wrongly kept fails
        // here even if the count of runs is as expected.
        EXPECT_EQ(test::waitFor(ask()), figureDigest(db())) << c.what;
        EXPECT_EQ(runs.load(), c.readAgain ? 1 : 0) << c.what;
    }
}

TEST_F(ReadAfterQueuedWrite, FailedOrDisposedJobsLetTheReadGo) {
    // A job that throws must still give up its place in the queue, or the read asked for behind it
    // would wait forever. The error reaches whoever awaits the job, and the read answers W0 as if
    // the job had not been there.
    auto failing = svc.queue().addOffLoop([](sqlite::Connection &c) { c.exec(QStringLiteral("NOT SQL")); });
    auto after = readName();
    EXPECT_THROW(test::waitFor(std::move(failing)), std::exception);
    EXPECT_EQ(test::waitFor(std::move(after)), QStringLiteral("W0"));
}

// Holds a function on the database thread until open() (at the latest when it goes, so that a
// failed check never leaves the thread held).
class ThreadLatch {
public:
    // Takes the future from _open, which therefore has to be declared before _opened: members are
    // built in the order of their declaration.
    ThreadLatch() : _opened(_open.get_future().share()) {}
    ~ThreadLatch() { open(); }
    // Called on the database thread: marks it held and waits there.
    void hold() const {
        // Set before the wait, so that holding() tells the test the thread is taken. It is not set
        // back when the latch opens.
        _holding = true;
        _opened.wait();
    }
    bool holding() const { return _holding; }
    void open() {
        // A promise takes its value only once, and a second set_value() throws. The flag lets a
        // test open the latch itself and the destructor call open() again.
        if (!std::exchange(_isOpen, true)) _open.set_value();
    }

private:
    std::promise<void> _open;
    std::shared_future<void> _opened;
    mutable std::atomic<bool> _holding{false};
    bool _isOpen = false;
};

// A read the user waits for runs on a connection of its own: it answers while a long read holds
// the database thread with another read queued behind it, and it still runs only after the writes
// queued before it (it never sees the value such a write replaces).
TEST_F(ReadAfterQueuedWrite, AnInteractiveReadGoesBeforeTheReadsQueuedAheadButAfterTheWrites) {
    DbThread *lane = svc.readingThread();
    ASSERT_NE(lane, nullptr);
    ThreadLatch latch;
    std::atomic<QThread *> heldOn{nullptr}, interactiveOn{nullptr};
    auto held = svc.read([&](sqlite::Connection &c) {
        heldOn = QThread::currentThread();
        latch.hold();
        return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
    });
    auto behind = readName();
    // Waits until the first read really occupies the database thread. Before that, the interactive
    // read could be quick simply because nothing stood in its way.
    ASSERT_TRUE(test::waitUntil([&] { return latch.holding(); }));

    auto interactive = svc.interactiveRead([&](sqlite::Connection &c) {
        interactiveOn = QThread::currentThread();
        return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
    });
    // The latch is still closed here. An interactive read sent to the database thread could not
    // answer before latch.open() below, so getting W0 at this point shows that it went past both
    // other reads.
    EXPECT_EQ(test::waitFor(std::move(interactive)), QStringLiteral("W0"));
    EXPECT_NE(interactiveOn.load(), heldOn.load());
    latch.open();
    EXPECT_EQ(test::waitFor(std::move(held)), QStringLiteral("W0"));
    EXPECT_EQ(test::waitFor(std::move(behind)), QStringLiteral("W0"));

    // A write held in the queue: the read waits for it instead of reading on its connection.
    Gate gate;
    auto ahead = svc.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> { co_await Gate(gate); });
    auto write = svc.queue().addOffLoop([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
    });
    bool readDone = false;
    QString seen;
    auto reader = [&]() -> QCoro::Task<> {
        auto r = svc.interactiveRead([](sqlite::Connection &c) {
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        seen = co_await std::move(r);
        readDone = true;
    };
    auto reading = reader();
    // A read that had not waited would be on the reading thread now, or back with its answer.
    ASSERT_TRUE(test::waitUntil([&] { return lane->waiting() == 0; }));
    EXPECT_FALSE(readDone) << "the read waits for the jobs queued before it";
    gate.open();
    test::waitFor(std::move(write));
    ASSERT_TRUE(test::waitUntil([&] { return readDone; }));
    EXPECT_EQ(seen, QStringLiteral("W1"));
    test::waitFor(std::move(ahead));

    // It only reads.
    auto writing = svc.interactiveRead([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W2' WHERE uid = ?"), {kUid});
    });
    // The write fails with an SQLite error on the connection of the interactive read, and the read
    // that follows still finds W1.
    EXPECT_THROW(test::waitFor(std::move(writing)), sqlite::SqliteError);
    EXPECT_EQ(test::waitFor(readName()), QStringLiteral("W1"));
}

// A write queued while reads wait for the database thread waits only for the read that runs, and
// the reads that wait still see it; so does an interactive read asked for after it.
TEST_F(ReadAfterQueuedWrite, AWriteGoesBeforeTheReadsWaitingForTheThread) {
    // Guards the list, which the jobs append to from outside the test's thread.
    std::mutex lock;
    QStringList order;
    auto note = [&](const QString &what) {
        std::lock_guard hold(lock);
        order << what;
    };
    ThreadLatch latch;
    auto held = svc.read([&](sqlite::Connection &) {
        latch.hold();
        note(QStringLiteral("held"));
    });
    auto waiting = svc.read([&](sqlite::Connection &c) {
        note(QStringLiteral("waiting"));
        return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
    });
    // The write must be queued only after the first read has begun. Otherwise it could run before
    // that read too, and the order checked at the end would differ.
    ASSERT_TRUE(test::waitUntil([&] { return latch.holding(); }));
    auto write = svc.queue().addOffLoop([&](sqlite::Connection &c) {
        note(QStringLiteral("write"));
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
    });
    // Notes nothing in the list, because its place beside the waiting read is not fixed. It must
    // only see W1, having been asked for after the write.
    auto interactive = svc.interactiveRead([](sqlite::Connection &c) {
        return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
    });
    latch.open();
    test::waitFor(std::move(held));
    test::waitFor(std::move(write));
    EXPECT_EQ(test::waitFor(std::move(waiting)), QStringLiteral("W1"));
    EXPECT_EQ(test::waitFor(std::move(interactive)), QStringLiteral("W1"));
    // The waiting read was asked for before the write but runs after it, while the read that had
    // already begun is not interrupted.
    EXPECT_EQ(order, (QStringList{"held", "write", "waiting"}));
}

} // namespace read_order_test
} // namespace vel::test
