// A read of the database service runs after every write queued before it: it never sees the value
// a queued write is about to replace, whichever kind of job holds the queue meanwhile.

#include "db_fixture.h"

#include "support/gate.h"
#include "support/wait.h"

#include <atomic>

namespace vel::test {
namespace read_order_test {

const QString kUid = QStringLiteral("0E000000-0000-4000-8000-000000000001");

class ReadAfterQueuedWrite : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        open();
        ASSERT_TRUE(svc.queue().thread()) << "the reads under test run on the database thread";
        db().execute(QStringLiteral("INSERT INTO Tasks (uid, name, usn) VALUES (?, 'W0', 1)"), {kUid});
    }
    QCoro::Task<QString> readName() {
        auto r = svc.read([](sqlite::Connection &c) {
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        co_return co_await std::move(r);
    }
};

// What holds the queue while the write waits behind it.
enum class Ahead { offLoopJob, suspendedJob, nothing };

class ReadAfterQueuedWriteTable : public ReadAfterQueuedWrite, public ::testing::WithParamInterface<Ahead> {};

TEST_P(ReadAfterQueuedWriteTable, SeesTheWrite) {
    Gate gate;
    std::optional<QCoro::Task<>> ahead;
    if (GetParam() == Ahead::suspendedJob) {
        ahead.emplace(svc.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> { co_await Gate(gate); }));
    } else if (GetParam() == Ahead::offLoopJob) {
        // A long statement of another job on the database thread.
        ahead.emplace(svc.queue().addOffLoop([](sqlite::Connection &c) {
            c.scalar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                    "200000) SELECT count(*) FROM n"));
        }));
    }
    auto write = svc.queue().addOffLoop([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
    });
    bool readDone = false;
    QString seen;
    auto reader = [&]() -> QCoro::Task<> {
        auto r = readName();
        seen = co_await std::move(r);
        readDone = true;
    };
    auto reading = reader();
    if (GetParam() == Ahead::suspendedJob) {
        pump(20);
        EXPECT_FALSE(readDone) << "the read waits for the jobs queued before it";
        gate.open();
    }
    test::waitFor(std::move(write));
    ASSERT_TRUE(test::waitUntil([&] { return readDone; }));
    EXPECT_EQ(seen, QStringLiteral("W1"));
    if (ahead) test::waitFor(std::move(*ahead));
}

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

TEST_F(ReadAfterQueuedWrite, ReadOfAJobsOwnStepsDoesNotWaitForItself) {
    QString seen;
    auto job = svc.queue().add([&](sqlite::Connection &) -> QCoro::Task<> {
        auto update = svc.readInJob([](sqlite::Connection &c) {
            c.execute(QStringLiteral("UPDATE Tasks SET name = 'W2' WHERE uid = ?"), {kUid});
        });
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
    Gate gate;
    auto ahead = svc.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> { co_await Gate(gate); });
    std::atomic<int> runs{0};
    auto ask = [&]() -> QCoro::Task<QString> {
        auto r = svc.sharedRead(QStringLiteral("name"), [&runs](sqlite::Connection &c) {
            ++runs;
            return c.scalar(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {kUid}).textOr();
        });
        co_return co_await std::move(r);
    };
    auto first = ask();
    auto second = ask();
    auto write = svc.queue().addOffLoop([](sqlite::Connection &c) {
        c.execute(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = ?"), {kUid});
    });
    auto third = ask();
    auto fourth = ask();
    gate.open();
    const QString a = test::waitFor(std::move(first)), b = test::waitFor(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(test::waitFor(std::move(third)), QStringLiteral("W1"));
    EXPECT_EQ(test::waitFor(std::move(fourth)), QStringLiteral("W1"));
    EXPECT_EQ(runs.load(), 2);
    test::waitFor(std::move(write));
    test::waitFor(std::move(ahead));
    // Once a read has begun, a new asker reads again.
    runs = 0;
    EXPECT_EQ(test::waitFor(ask()), QStringLiteral("W1"));
    EXPECT_EQ(test::waitFor(ask()), QStringLiteral("W1"));
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(ReadAfterQueuedWrite, FailedOrDisposedJobsLetTheReadGo) {
    auto failing = svc.queue().addOffLoop([](sqlite::Connection &c) { c.exec(QStringLiteral("NOT SQL")); });
    auto after = readName();
    EXPECT_THROW(test::waitFor(std::move(failing)), std::exception);
    EXPECT_EQ(test::waitFor(std::move(after)), QStringLiteral("W0"));
}

} // namespace read_order_test
} // namespace vel::test
