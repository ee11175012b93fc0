#include "db_fixture.h"

#include "core/async/abandoned.h"
#include "data/repository/database/helpers/db_worker.h"
#include "data/repository/database/helpers/safe_batch_wrapper.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "support/gate.h"
#include "support/loop_watch.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <QElapsedTimer>
#include <QTimer>

using namespace vel;
using namespace vel::test;

namespace {

QCoro::Task<> tick() {
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await t;
}

TEST_F(DbTest, QueueRunsJobsInArrivalOrderEvenAcrossAwaits) {
    open();
    std::vector<QString> order;
    auto first = svc.queue().add([&](sqlite::Connection &) -> QCoro::Task<int> {
        order.push_back("1a");
        co_await tick();
        order.push_back("1b");
        co_await tick();
        order.push_back("1c");
        co_return 1;
    });
    auto second = svc.queue().add([&](sqlite::Connection &) {
        order.push_back("2");
        return 2;
    });
    EXPECT_EQ(vel::test::waitFor(std::move(second)), 2);
    EXPECT_EQ(vel::test::waitFor(std::move(first)), 1);
    EXPECT_EQ(order, (std::vector<QString>{"1a", "1b", "1c", "2"}));
}

TEST_F(DbTest, FailingJobFailsOnlyItsCallerAndLogsElapsedTime) {
    open();
    auto bad = svc.queue().add([](sqlite::Connection &db) { db.exec("INSERT INTO Nope VALUES (1)"); });
    auto good = svc.queue().add([](sqlite::Connection &db) {
        db.exec("INSERT INTO Tasks (uid) VALUES ('t')");
        return QString("ok");
    });
    EXPECT_THROW(vel::test::waitFor(std::move(bad)), sqlite::SqliteError);
    EXPECT_EQ(vel::test::waitFor(std::move(good)), "ok");
    EXPECT_EQ(log->count(LogLevel::Error, "DB Queue: Ошибка при выполнении задачи за "), 1);
    EXPECT_EQ(log->count(LogLevel::Error, "мс: no such table: Nope"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 1);
}

TEST_F(DbTest, DisposeDrainsWaitingJobsThenRefusesNewOnes) {
    open();
    sqlite::Connection conn(file());
    WriteQueue q(conn);
    int ran = 0;
    auto a = q.add([&](sqlite::Connection &) -> QCoro::Task<> {
        co_await tick();
        ++ran;
    });
    auto b = q.add([&](sqlite::Connection &) { ++ran; });
    auto d = q.dispose();
    EXPECT_FALSE(d.isReady());
    vel::test::waitFor(std::move(d));
    EXPECT_EQ(ran, 2);
    EXPECT_THROW(q.add([](sqlite::Connection &) {}), StateError);
}

TEST_F(DbTest, SafeBatchCommitsOnlyWhenSomethingWasAdded) {
    open();
    // Nothing added: no statement reaches the database at all.
    sqlite::FaultInjection::failNthAccess(0);
    sqlite::FaultInjection::clear();
    SafeBatchWrapper empty;
    vel::test::waitFor(empty.commit(db()));
    EXPECT_EQ(sqlite::FaultInjection::accessCount(), 0);
    SafeBatchWrapper batch;
    batch.insert("Tasks", DbRow{{"uid", "a"}, {"name", "A"}});
    batch.insert("Tasks", DbRow{{"uid", "b"}, {"name", "B"}});
    batch.update("Tasks", DbRow{{"name", "B2"}}, "uid = ?", {"b"});
    batch.deleteWhere("Tasks", "uid = ?", {"a"});
    EXPECT_EQ(batch.count(), 4);
    vel::test::waitFor(batch.commit(db()));
    EXPECT_EQ(db().scalar("SELECT group_concat(uid || ':' || name) FROM Tasks").textOr(), "b:B2");
    SafeBatchWrapper bad;
    EXPECT_THROW(bad.insert("Tasks; DROP TABLE Tasks", DbRow{{"uid", "x"}}), ArgumentError);
    EXPECT_THROW(bad.insert("Tasks", DbRow{{"uid) VALUES ('x'); --", "x"}}), ArgumentError);
}

TEST_F(DbTest, GetModelsChunksAt400) {
    open();
    QStringList uids;
    for (int i = 0; i < 401; ++i) uids << QString("t%1").arg(i);
    db().transaction([&] {
        for (const auto &u : uids) db().execute("INSERT INTO Tasks (uid) VALUES (?)", {u});
    });
    sqlite::FaultInjection::clear();
    EXPECT_EQ(vel::test::waitFor(svc.getModels(uids)).size(), 401u);
    EXPECT_EQ(sqlite::FaultInjection::accessCount(), 2); // 400 + 1
    EXPECT_TRUE(vel::test::waitFor(svc.getModels({})).empty());
    EXPECT_EQ(vel::test::waitFor(svc.getModels(uids.mid(0, 400))).size(), 400u);
    const auto c = sql::chunks(uids);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].size(), 400);
    EXPECT_EQ(c[1].front(), "t400");
}

TEST_F(DbTest, GetModelInsertAndUpdateByUid) {
    open();
    EXPECT_TRUE(vel::test::waitFor(svc.getModel("Tasks", "nope")).isEmpty());
    EXPECT_GT(vel::test::waitFor(svc.insertRow("Tasks", DbRow{{"uid", "t"}, {"name", "one"}, {"status", 4}})), 0);
    // Replacing: columns the row does not carry become NULL/default.
    vel::test::waitFor(svc.insertRow("Tasks", DbRow{{"uid", "t"}, {"name", "two"}}));
    DbRow row = vel::test::waitFor(svc.getModel("Tasks", "t"));
    EXPECT_EQ(row["name"], DbValue("two"));
    EXPECT_EQ(row["status"], DbValue(0));
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 1);

    const qint64 n = vel::test::waitFor(svc.updateRowByUid("Tasks", "t", [](const DbRow &r) {
        return DbRow{{"name", r["name"].textOr() + "!"}, {"usn", 0}};
    }));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(db().scalar("SELECT name FROM Tasks").textOr(), "two!");
    try {
        vel::test::waitFor(svc.updateRowByUid("Tasks", "ghost", [](const DbRow &r) { return r; }));
        FAIL();
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), "No model found with UID: ghost");
    }
    EXPECT_EQ(log->count(LogLevel::Error, "Error in updateModelByUid() [SqfliteService]"), 1);
    // insertModel failures are logged and surface as an error without the database's text.
    EXPECT_THROW(vel::test::waitFor(svc.insertRow("Tasks", DbRow{{"bogus", 1}})), DatabaseError);
    EXPECT_EQ(log->count(LogLevel::Error, "Error with method insertModel() [SqfliteService]"), 1);
}

TEST_F(DbTest, UpdateByUidDoesNotLoseAWriteQueuedBeforeIt) {
    open();
    db().exec("INSERT INTO Tasks (uid, name, status) VALUES ('t', 'n', 0)");
    // A write queued first must be seen by the read-change-write that follows it.
    auto first = svc.queue().add([](sqlite::Connection &c) -> QCoro::Task<> {
        co_await tick();
        c.exec("UPDATE Tasks SET status = 4 WHERE uid = 't'");
    });
    auto second = svc.updateRowByUid("Tasks", "t", [](const DbRow &r) {
        DbRow out = r;
        out.set("name", "changed");
        return out;
    });
    vel::test::waitFor(std::move(first));
    vel::test::waitFor(std::move(second));
    EXPECT_EQ(db().query("SELECT name, status FROM Tasks")[0], (DbRow{{"name", "changed"}, {"status", 4}}));
}

TEST_F(DbTest, NeedSendObjectMinMaxAndOrder) {
    open();
    QStringList uids;
    for (int i = 0; i < 800; ++i) uids << QString("t%1").arg(i);
    db().transaction([&] {
        for (const auto &u : uids) db().execute("INSERT INTO Tasks (uid, needSendObject) VALUES (?, 0)", {u});
    });
    vel::test::waitFor(svc.updateTaskNeedSendObject(uids));
    EXPECT_EQ(count("SELECT count(*) FROM Tasks WHERE needSendObject = 1"), 800);

    EXPECT_FALSE(vel::test::waitFor(svc.getMinValueByTableAndColumn("orderNew", "Boards")).has_value());
    EXPECT_FALSE(vel::test::waitFor(svc.getMaxValueByTableAndColumn("orderNew", "Boards")).has_value());
    EXPECT_EQ(vel::test::waitFor(svc.getMinValueByTableAndColumn("", "Boards")), 0.0);
    EXPECT_EQ(vel::test::waitFor(svc.getMaxValueByTableAndColumn("", "Boards")), 0.0);
    db().exec("INSERT INTO Boards (uid, orderNew) VALUES ('a', -3.5), ('b', 7)");
    EXPECT_EQ(vel::test::waitFor(svc.getMinValueByTableAndColumn("orderNew", "Boards")), -3.5);
    EXPECT_EQ(vel::test::waitFor(svc.getMaxValueByTableAndColumn("orderNew", "Boards")), 7.0);
    // Names outside the schema never reach SQL.
    EXPECT_THROW(vel::test::waitFor(svc.getMaxValueByTableAndColumn("orderNew) FROM Tasks; --", "Boards")),
                 ArgumentError);
    EXPECT_THROW(vel::test::waitFor(svc.getMinValueByTableAndColumn("orderNew", "sqlite_master")), ArgumentError);
    EXPECT_THROW(vel::test::waitFor(svc.getElementsByTableName({.tableName = QString("Tasks WHERE 1")})),
                 ArgumentError);

    EXPECT_EQ(vel::test::waitFor(svc.getOrderForNewTask(true, "nobody@x.io")), 0.0);
}

TEST_F(DbTest, ReorderAllTasksNumbersByOrderThenUid) {
    open();
    db().exec(
            "INSERT INTO Tasks (uid, orderNew, orderNewUsn, usn, needSendObject, customerEmail) VALUES "
            "('b', 5.5, 1, 9, 0, 'me'), ('a', 5.5, 1, 9, 0, 'me'), ('c', -2, 1, 9, 0, 'me'), ('z', 1, 1, 9, 0, 'other')");
    vel::test::waitFor(svc.reorderAllTasks("me"));
    const DbRows rows = db().query("SELECT uid, orderNew, orderNewUsn, usn, needSendObject FROM Tasks ORDER BY uid");
    EXPECT_EQ(rows[0], (DbRow{{"uid", "a"}, {"orderNew", 1.0}, {"orderNewUsn", 2}, {"usn", 0}, {"needSendObject", 1}}));
    EXPECT_EQ(rows[1]["orderNew"], DbValue(2.0));
    EXPECT_EQ(rows[2]["orderNew"], DbValue(0.0));
    EXPECT_EQ(rows[3], (DbRow{{"uid", "z"}, {"orderNew", 1.0}, {"orderNewUsn", 1}, {"usn", 9}, {"needSendObject", 0}}));
    EXPECT_EQ(vel::test::waitFor(svc.getOrderForNewTask(true, "me")), 0.0);
    EXPECT_EQ(vel::test::waitFor(svc.getOrderForNewTask(false, "me")), 2.0);
}

TEST_F(DbTest, CanShowTaskClimbsParents) {
    open();
    task("a", "b");
    task("b", "a");
    task("orphan", "missing");
    task("done", "", 1);
    task("sub", "done");
    task("mine", "", 5, "other@x.io", "me@x.io");
    task("self", "self");
    EXPECT_FALSE(vel::test::waitFor(svc.canShowTask("a", "me@x.io")));
    EXPECT_TRUE(vel::test::waitFor(svc.canShowTask("orphan", "me@x.io")));
    EXPECT_FALSE(vel::test::waitFor(svc.canShowTask("sub", "me@x.io")));
    EXPECT_FALSE(vel::test::waitFor(svc.canShowTask("mine", "me@x.io")));
    EXPECT_FALSE(vel::test::waitFor(svc.canShowTask("self", "me@x.io")));
    EXPECT_TRUE(vel::test::waitFor(svc.canShowTask("unknown", "me@x.io")));
}

TEST_F(DbTest, RelatedElementsDepthFirstAndCycleSafe) {
    open();
    task("r");
    task("c1", "r");
    task("c2", "r");
    task("g1", "c1");
    task("x", "y");
    task("y", "x");
    const DbRows rows = SqfliteService::getRelatedElements("r", db());
    QStringList uids;
    for (const auto &r : rows) uids << r["uid"].textOr();
    EXPECT_EQ(uids.size(), 4);
    EXPECT_EQ(uids.front(), "r");
    EXPECT_LT(uids.indexOf("c1"), uids.indexOf("g1"));
    // A subtree is complete before its next sibling.
    EXPECT_TRUE(uids.indexOf("g1") == uids.indexOf("c1") + 1);
    EXPECT_EQ(SqfliteService::getRelatedElements("x", db()).size(), 2u);
    EXPECT_TRUE(SqfliteService::getRelatedElements("nope", db()).empty());
}

} // namespace

namespace {

// A queue torn down with jobs in it: the running one finishes on its own (its write is whole),
// the waiting ones never run, and no caller goes on: each ends with async::Abandoned.
TEST_F(DbTest, QueueDestroyedWhileAJobIsSuspendedLetsTheJobFinishAndAbandonsEveryCaller) {
    open();
    sqlite::Connection conn(file());
    Gate gate;
    bool firstRan = false;
    std::optional<QCoro::Task<>> first, second;
    {
        WriteQueue q(conn);
        first.emplace(q.add([&, gate](sqlite::Connection &db) -> QCoro::Task<> {
            Gate wait = gate; // named: see the co_await rule
            co_await wait;
            db.exec("INSERT INTO Tasks (uid) VALUES ('late')");
            firstRan = true;
        }));
        second.emplace(q.add([](sqlite::Connection &db) { db.exec("INSERT INTO Tasks (uid) VALUES ('never')"); }));
        ASSERT_EQ(gate.waiting(), 1);
    }
    EXPECT_EQ(log->count(LogLevel::Error, "DB Queue: queue destroyed while a job runs"), 1);
    EXPECT_THROW(vel::test::waitFor(std::move(*second)), async::Abandoned);
    gate.open(); // the job and then its loop resume with the queue gone
    EXPECT_THROW(vel::test::waitFor(std::move(*first)), async::Abandoned);
    EXPECT_TRUE(firstRan);
    EXPECT_EQ(conn.scalar("SELECT group_concat(uid) FROM Tasks"), DbValue("late"));
}

// A service torn down while a job of its queue runs (suspended in the loop, or its body on the
// database thread) keeps its connection until the job has ended and written, but the caller runs
// none of its code after the await: what it would go on with (a service's helpers, a holder)
// went with the service. It ends with async::Abandoned and its frame is freed.
TEST_F(DbTest, ServiceDestroyedWhileAJobRunsFinishesTheJobButItsCallerDoesNotGoOn) {
    struct Frame {
        int *freed;
        ~Frame() { ++*freed; }
    };
    for (const bool offLoop : {false, true}) {
        SCOPED_TRACE(offLoop ? "body on the database thread" : "job suspended in the loop");
        Gate gate;
        std::atomic<bool> started{false}, release{false};
        bool wentOn = false, abandoned = false;
        int freed = 0;
        auto mine = std::make_unique<SqfliteService>();
        mine->setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        vel::test::waitFor(mine->initDatabase(dir));
        vel::test::waitFor(mine->queue().add([](sqlite::Connection &db) { db.exec("DELETE FROM Tasks"); }));
        auto caller = [&]() -> QCoro::Task<> {
            Frame frame{&freed};
            std::optional<QCoro::Task<qint64>> job;
            if (offLoop) {
                job.emplace(mine->queue().addOffLoop([&](sqlite::Connection &db) {
                    started = true;
                    while (!release) QThread::yieldCurrentThread();
                    return db.execute("INSERT INTO Tasks (uid) VALUES ('after')");
                }));
            } else {
                job.emplace(mine->queue().add([&, gate](sqlite::Connection &db) -> QCoro::Task<qint64> {
                    started = true;
                    Gate wait = gate; // named: see the co_await rule
                    co_await wait;
                    co_return db.execute("INSERT INTO Tasks (uid) VALUES ('after')");
                }));
            }
            try {
                (void)co_await std::move(*job);
            } catch (const async::Abandoned &) {
                abandoned = true;
                throw;
            }
            wentOn = true;
        };
        // Nobody holds the caller's task: its frame lives only as long as its wait.
        (void)caller();
        while (!started) QThread::yieldCurrentThread();
        mine.reset();
        release = true;
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return freed == 1; })) << "the caller's frame is freed";
        EXPECT_TRUE(abandoned);
        EXPECT_FALSE(wentOn);
        sqlite::Connection check(file());
        EXPECT_EQ(check.scalar("SELECT count(*) FROM Tasks"), DbValue(1)) << "the job wrote before it ended";
    }
}

// The queue gives the event loop a turn between short jobs: a timer keeps ticking while a long
// run of jobs is worked through (each job holds the thread for 2 ms).
TEST_F(DbTest, ALongRunOfJobsLetsTheLoopTurn) {
    open();
    // The jobs queue up behind one that waits, so they run from the loop, not inside add().
    Gate gate;
    std::vector<QCoro::Task<>> jobs;
    jobs.push_back(svc.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> {
        Gate wait = gate;
        co_await wait;
    }));
    for (int i = 0; i < 30; ++i)
        jobs.push_back(svc.queue().add([](sqlite::Connection &) {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 2) {}
        }));
    LoopWatch watch(1);
    gate.open();
    for (auto &j : jobs) vel::test::waitFor(std::move(j));
    EXPECT_GE(watch.ticks(), 3);
}

} // namespace

namespace {

// The main connection works on a database thread of its own: a plain job added off the loop and a
// read run there while the loop goes on turning, the caller goes on in the loop, and the job is
// one unit towards every other use of the connection. A job added plainly runs at once, as ever.
TEST_F(DbTest, PlainJobsAndReadsOfTheMainConnectionRunOnItsDatabaseThread) {
    open();
    ASSERT_NE(svc.queue().thread(), nullptr);
    QThread *main = QThread::currentThread();
    std::atomic<QThread *> ranOn{nullptr};
    std::atomic<bool> started{false};
    // Long enough for the loop to turn many times meanwhile.
    const QString slow = QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) SELECT count(*) FROM c");
    auto job = svc.queue().addOffLoop([&](sqlite::Connection &db) {
        ranOn = QThread::currentThread();
        return db.scalar(slow).intOr();
    });
    {
        LoopWatch watch(2);
        EXPECT_EQ(vel::test::waitFor(std::move(job)), 3000000);
        EXPECT_GE(watch.ticks(), 3) << "the loop stood still while the job ran";
    }
    EXPECT_NE(ranOn.load(), main);

    // A direct look at the connection waits for a running job: it never sees half of it.
    auto pair = svc.queue().addOffLoop([&](sqlite::Connection &db) {
        db.transaction([&] {
            db.exec("INSERT INTO Tasks (uid) VALUES ('first')");
            started = true;
            db.scalar(slow);
            db.exec("INSERT INTO Tasks (uid) VALUES ('second')");
        });
    });
    while (!started) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(svc.database().scalar("SELECT count(*) FROM Tasks"), DbValue(2));
    vel::test::waitFor(std::move(pair));

    // A plain job runs where it is added.
    std::atomic<QThread *> plainOn{nullptr};
    auto plain = svc.queue().add([&](sqlite::Connection &) { plainOn = QThread::currentThread(); });
    vel::test::waitFor(std::move(plain));
    EXPECT_EQ(plainOn.load(), main);

    // A read runs there too, after the jobs queued before it, and answers in the loop.
    auto write =
            svc.queue().addOffLoop([](sqlite::Connection &db) { db.exec("INSERT INTO Tasks (uid) VALUES ('third')"); });
    std::atomic<QThread *> readOn{nullptr};
    QThread *resumedOn = nullptr;
    auto reader = [&]() -> QCoro::Task<qint64> {
        auto read = svc.read([&](sqlite::Connection &db) {
            readOn = QThread::currentThread();
            return db.scalar("SELECT count(*) FROM Tasks").intOr();
        });
        const qint64 n = co_await std::move(read);
        resumedOn = QThread::currentThread();
        co_return n;
    };
    EXPECT_EQ(vel::test::waitFor(reader()), 3);
    vel::test::waitFor(std::move(write));
    EXPECT_EQ(readOn.load(), ranOn.load());
    EXPECT_EQ(resumedOn, main);
    auto failing = svc.read([](sqlite::Connection &db) { return db.query("SELECT * FROM Nope"); });
    EXPECT_THROW(vel::test::waitFor(std::move(failing)), sqlite::SqliteError);
}

} // namespace

namespace {

// A read whose service is torn down before its answer comes back to the loop runs none of its
// caller's code after the await: what the caller would go on with (a service's helpers, a holder)
// goes with the service. The await ends with async::Abandoned instead, so the caller and every
// coroutine awaiting it unwind and free their frames: nothing is left suspended for ever.
TEST_F(DbTest, AReadWhoseServiceIsGoneBeforeItsAnswerUnwindsItsCallersWithoutGoingOn) {
    struct Frame {
        int *freed;
        ~Frame() { ++*freed; }
    };
    std::atomic<bool> ran{false};
    bool resumed = false, abandoned = false, outerWentOn = false;
    int freed = 0;
    {
        SqfliteService mine;
        mine.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        vel::test::waitFor(mine.initDatabase(dir));
        ASSERT_NE(mine.queue().thread(), nullptr);
        auto reader = [&]() -> QCoro::Task<> {
            Frame frame{&freed};
            auto read = mine.read([&](sqlite::Connection &db) {
                ran = true;
                return db.scalar("SELECT count(*) FROM Tasks").intOr();
            });
            try {
                (void)co_await std::move(read);
            } catch (const async::Abandoned &) {
                abandoned = true;
                throw;
            }
            resumed = true;
        };
        auto outer = [&]() -> QCoro::Task<> {
            Frame frame{&freed};
            auto inner = reader();
            co_await std::move(inner);
            outerWentOn = true;
        };
        // Nobody holds the outer task: its frame lives only as long as its wait.
        (void)outer();
        // The read runs on the database thread; its answer is posted to the loop, which has not
        // turned yet when the service goes.
        while (!ran) QThread::msleep(1);
        EXPECT_EQ(freed, 0);
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(outerWentOn);
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(freed, 2) << "both frames of the chain are freed";
}

} // namespace
