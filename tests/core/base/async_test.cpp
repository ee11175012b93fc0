// The shared coroutine helpers: a detached task's failure reaches the log instead of vanishing,
// a yield goes on from the event loop, within() gives up on a slow task at its limit, a delay
// whose timer source goes away or a signal wait whose sender goes away unwinds its waiter, and a
// worker's value reaches its caller whole while what the work captured is freed on the worker,
// a value let go of on a worker is freed there, once, values let go of in slices go a budget
// per turn, the free memory of a burst of work goes back
// once after it, and a walk in slices covers its range once.
#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/async/release.h"
#include "core/async/signal_wait.h"
#include "core/async/slices.h"
#include "core/async/worker_thread.h"
#include "support/fake_clock.h"
#include "support/gate.h"
#include "support/wait.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <algorithm>
#include <numeric>
#include <chrono>
#include <thread>
#include <vector>

using namespace vel;

namespace {

struct Lines : LogSink {
    std::mutex m;
    std::vector<LogRecord> records;
    void write(const LogRecord &r) override {
        std::lock_guard lock(m);
        records.push_back(r);
    }
};

QCoro::Task<int> failsAfter(test::Gate gate) {
    co_await gate;
    throw NotFoundError(QStringLiteral("no such task"));
    co_return 0;
}

QCoro::Task<int> valueAfter(test::Gate gate, int value) {
    co_await gate;
    co_return value;
}

QCoro::Task<> yieldThenMark(std::vector<QString> *order) {
    co_await async::yieldToLoop();
    order->push_back("after yield");
}

TEST(Async, ADetachedTasksFailureIsLoggedWithWhatItWas) {
    auto lines = std::make_shared<Lines>();
    logger().setConsoleEnabled(false);
    logger().addSink(lines);
    test::Gate gate;
    async::detach(failsAfter(gate), QStringLiteral("Saving the draft"));
    async::detach(valueAfter(gate, 1), QStringLiteral("Counting"));
    EXPECT_TRUE(lines->records.empty()) << "nothing is logged while the tasks run";
    gate.open();
    logger().removeSink(lines);
    ASSERT_EQ(lines->records.size(), 1u);
    EXPECT_EQ(lines->records[0].level, LogLevel::Error);
    EXPECT_EQ(lines->records[0].message, "Saving the draft failed");
    EXPECT_EQ(lines->records[0].error, "no such task");
}

// A detached chain whose source goes away (its timer source here, the database at a sign-out) ends
// there normally: one debug line naming the source, no error line for the error log.
TEST(Async, ADetachedChainWhoseSourceGoesEndsWithADebugLineNamingIt) {
    auto lines = std::make_shared<Lines>();
    logger().setConsoleEnabled(false);
    logger().addSink(lines);
    bool wentOn = false;
    {
        test::FakeTimerSource timers;
        TimerSource::setInstance(&timers);
        auto chain = [](bool *wentOn) -> QCoro::Task<> {
            auto wait = TimerSource::instance().delay(1000);
            co_await std::move(wait);
            *wentOn = true;
        };
        async::detach(chain(&wentOn), QStringLiteral("Reminder pass"));
        TimerSource::setInstance(nullptr);
    }
    logger().removeSink(lines);
    EXPECT_FALSE(wentOn);
    ASSERT_EQ(lines->records.size(), 1u);
    EXPECT_EQ(lines->records[0].level, LogLevel::Debug);
    EXPECT_EQ(lines->records[0].message, "Reminder pass ended: its timer source went away");
}

TEST(Async, AYieldGoesOnFromTheLoopNotFromTheCaller) {
    std::vector<QString> order;
    auto task = yieldThenMark(&order);
    order.push_back("caller");
    test::waitFor(std::move(task));
    EXPECT_EQ(order, (std::vector<QString>{"caller", "after yield"}));
}

TEST(Async, WithinGivesUpAtTheLimitAndKeepsAFastValue) {
    test::FakeTimerSource timers;
    TimerSource::setInstance(&timers);
    test::Gate slow, fast;
    auto late = async::within(valueAfter(slow, 7), 1000);
    auto early = async::within(valueAfter(fast, 8), 1000);
    fast.open();
    timers.advance(1000);
    EXPECT_EQ(test::waitFor(std::move(late)), std::nullopt);
    EXPECT_EQ(test::waitFor(std::move(early)), std::optional<int>(8));
    slow.open(); // the slow task still finishes on its own
    TimerSource::setInstance(nullptr);
}

// A delay whose timer source goes away before it fires ends with Abandoned: the waiter runs none
// of its code after the await, and its frame is freed although nobody holds its task.
TEST(Async, ADelayWhoseTimerSourceGoesAwayUnwindsItsWaiter) {
    struct Frame {
        int *freed;
        ~Frame() { ++*freed; }
    };
    int freed = 0;
    bool abandoned = false, wentOn = false;
    {
        test::FakeTimerSource timers;
        TimerSource::setInstance(&timers);
        auto waiter = [&]() -> QCoro::Task<> {
            Frame frame{&freed};
            try {
                auto wait = TimerSource::instance().delay(1000);
                co_await std::move(wait);
            } catch (const async::Abandoned &) {
                abandoned = true;
                throw;
            }
            wentOn = true;
        };
        (void)waiter();
        TimerSource::setInstance(nullptr);
        timers.advance(999);
        EXPECT_EQ(freed, 0) << "still waiting while its source lives";
    }
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(wentOn);
    EXPECT_EQ(freed, 1);
}

// A wait for a signal goes on from the loop after the emit; when the sender goes away first, the
// wait ends with Abandoned and the waiter's frame is freed although nobody holds its task.
TEST(Async, ASignalWaitGoesOnAfterTheSignalAndUnwindsWhenItsSenderGoes) {
    struct Frame {
        int *freed;
        ~Frame() { ++*freed; }
    };
    for (const bool senderGoes : {false, true}) {
        SCOPED_TRACE(senderGoes ? "sender goes" : "signal");
        int freed = 0;
        bool abandoned = false, wentOn = false;
        auto sender = std::make_unique<QObject>();
        auto waiter = [&]() -> QCoro::Task<> {
            Frame frame{&freed};
            try {
                auto wait = async::nextSignal(sender.get(), &QObject::objectNameChanged);
                co_await std::move(wait);
            } catch (const async::Abandoned &) {
                abandoned = true;
                throw;
            }
            wentOn = true;
        };
        (void)waiter();
        if (senderGoes) sender.reset();
        else sender->setObjectName(QStringLiteral("now"));
        EXPECT_EQ(freed, 0) << "goes on from the loop, not inside the emit";
        ASSERT_TRUE(test::waitUntil([&] { return freed == 1; }));
        EXPECT_EQ(abandoned, senderGoes);
        EXPECT_EQ(wentOn, !senderGoes);
    }
}

// A worker's value is moved to the caller, never copied (a copy would share its containers, and
// the caller's first change would copy them whole on the loop); what the work captured is freed
// on the worker; a failure is rethrown to the caller.
TEST(Async, AWorkersValueIsHandedOverWholeAndItsCapturesFreedOnTheWorker) {
    struct Held {
        std::shared_ptr<std::atomic<QThread *>> freedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        Held() = default;
        Held(const Held &) = default;
        Held(Held &&other) noexcept : freedOn(other.freedOn) { other.freedOn.reset(); }
        ~Held() {
            if (freedOn) freedOn->store(QThread::currentThread());
        }
    };
    Held held;
    const auto freedOn = held.freedOn;
    const void *madeAt = nullptr;
    auto work = [&madeAt, held = std::move(held)] {
        QList<int> rows(1000, 7);
        madeAt = rows.constData();
        return rows;
    };
    QList<int> rows = test::waitFor(async::onWorkerThread(std::move(work)));
    EXPECT_EQ(rows.size(), 1000);
    EXPECT_EQ(rows.constData(), madeAt) << "the very list made on the worker";
    EXPECT_TRUE(rows.isDetached()) << "nothing else holds it";
    ASSERT_NE(freedOn->load(), nullptr);
    EXPECT_NE(freedOn->load(), QThread::currentThread());

    auto failing = [] {
        throw NotFoundError(QStringLiteral("no such row"));
        return 0;
    };
    EXPECT_THROW(test::waitFor(async::onWorkerThread(failing)), NotFoundError);
}

// Workers run side by side, however many are started at once (twelve that each wait until all
// twelve have begun can only end so), and on threads that are kept: in a second round each worker
// finds what its thread kept from the first.
TEST(Async, WorkersRunSideBySideOnThreadsThatAreKept) {
    static constexpr int kWorkers = 12;
    struct Ran {
        std::thread::id thread;
        int runsOnThread = 0;
    };
    const auto round = [] {
        auto begun = std::make_shared<std::atomic<int>>(0);
        std::vector<QCoro::Task<Ran>> tasks;
        for (int i = 0; i < kWorkers; ++i)
            tasks.push_back(async::onWorkerThread([begun] {
                thread_local int runs = 0;
                ++*begun;
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (begun->load() < kWorkers && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
                return Ran{std::this_thread::get_id(), ++runs};
            }));
        std::vector<Ran> ran;
        for (auto &t : tasks) ran.push_back(test::waitFor(std::move(t)));
        EXPECT_EQ(begun->load(), kWorkers);
        return ran;
    };
    const std::vector<Ran> first = round();
    std::vector<std::thread::id> threads;
    for (const Ran &r : first) threads.push_back(r.thread);
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << "each worker on a thread of its own";
    EXPECT_EQ(std::find(threads.begin(), threads.end(), std::this_thread::get_id()), threads.end());
    // Once the first round's threads are back in the pool, none is made anew.
    ASSERT_TRUE(test::waitUntil([] { return async::workerPool().activeThreadCount() == 0; }));
    for (const Ran &r : round()) EXPECT_GE(r.runsOnThread, 2) << "a thread of the first round";
}

// What a large answer shares with copies kept on the loop stays theirs; the rest is freed on a
// pool thread, once.
TEST(Async, AValueLetGoOfOnAWorkerIsFreedThereOnceAndWhatItSharesStays) {
    struct Tracked {
        std::shared_ptr<std::atomic<int>> frees = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<QThread *>> freedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        QList<int> shared;
        Tracked() = default;
        Tracked(Tracked &&other) noexcept
            : frees(std::move(other.frees)), freedOn(std::move(other.freedOn)), shared(std::move(other.shared)) {}
        ~Tracked() {
            if (!frees) return;
            freedOn->store(QThread::currentThread());
            ++*frees;
        }
    };
    Tracked value;
    value.shared = QList<int>(100000, 3);
    const QList<int> kept = value.shared;
    const auto frees = value.frees;
    const auto freedOn = value.freedOn;
    async::releaseOnWorker(std::move(value));
    ASSERT_TRUE(test::waitUntil([&] { return frees->load() == 1; }));
    EXPECT_NE(freedOn->load(), QThread::currentThread());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(frees->load(), 1);
    EXPECT_EQ(kept.size(), 100000);
    EXPECT_TRUE(kept.isDetached()) << "the copy kept on the loop is the last holder";
}

// Values let go of in slices wait for the loop's next turn, and each turn frees them for about its
// budget only: values that take a millisecond each go over several turns, in their order.
TEST(Async, ValuesLetGoOfInSlicesGoOverLaterTurnsABudgetAtATime) {
    struct Slow {
        std::shared_ptr<std::vector<int>> freed;
        int n = 0;
        Slow() = default;
        Slow(std::shared_ptr<std::vector<int>> f, int i) : freed(std::move(f)), n(i) {}
        Slow(Slow &&o) noexcept : freed(std::move(o.freed)), n(o.n) {}
        Slow &operator=(Slow &&o) noexcept {
            release();
            freed = std::move(o.freed);
            n = o.n;
            return *this;
        }
        ~Slow() { release(); }
        void release() {
            if (!freed) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            freed->push_back(n);
            freed.reset();
        }
    };
    auto freed = std::make_shared<std::vector<int>>();
    std::vector<Slow> items;
    for (int i = 0; i < 40; ++i) items.emplace_back(freed, i);
    const int before = async::slicedReleasesPending();
    async::releaseInSlices(std::move(items), 4);
    EXPECT_TRUE(freed->empty()) << "nothing goes in the calling turn";
    EXPECT_EQ(async::slicedReleasesPending(), before + 40);
    std::vector<size_t> perTurn;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { perTurn.push_back(freed->size()); });
    turn.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return freed->size() == 40; }));
    turn.stop();
    EXPECT_EQ(async::slicedReleasesPending(), before);
    // A turn frees at most a budget's worth (4 ms at a millisecond each, and one more begun).
    size_t last = 0, turns = 0;
    for (size_t seen : perTurn) {
        EXPECT_LE(seen - last, 6u);
        if (seen > last) ++turns;
        last = seen;
    }
    EXPECT_GE(turns, 5u);
    std::vector<int> inOrder(40);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(*freed, inOrder);
}

// A large block gives back only the whole pages inside the range it names, so the bytes around
// the range (another part of the same block, or another block) keep their values; a large text is
// emptied, and one shared with a copy leaves the copy's bytes as they were.
TEST(Async, PagesGivenBackStayInsideTheirRangeAndASharedTextKeepsItsBytes) {
    const size_t size = size_t(12) << 20, from = 100, length = size_t(8) << 20;
    std::vector<char> block(size, 'x');
    async::givePagesBack(block.data() + from, length);
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const auto at = [&](size_t i) { return block[i]; };
    EXPECT_EQ(std::count(block.begin(), block.begin() + from, 'x'), long(from));
    EXPECT_EQ(at(from), 'x') << "a page only partly inside the range is kept";
    EXPECT_EQ(at(from + length), 'x');
    EXPECT_EQ(at(size - 1), 'x');
    EXPECT_EQ(std::count(block.begin() + from + length, block.end(), 'x'), long(size - from - length));
    EXPECT_EQ(at(from + page * 2), 0) << "a page inside the range reads as zeros";
    EXPECT_EQ(at(from + length - page - 1), 0);
    // Below the size worth it, nothing is given back.
    std::vector<char> small(size_t(1) << 20, 'y');
    async::givePagesBack(small.data(), small.size());
    EXPECT_EQ(std::count(small.begin(), small.end(), 'y'), long(small.size()));

    QByteArray alone(qsizetype(size), 'a');
    async::freeGently(alone);
    EXPECT_TRUE(alone.isEmpty());
    QByteArray text(qsizetype(size), 'b');
    const QByteArray copy = text;
    async::freeGently(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(copy.count('b'), qsizetype(size)) << "the copy's bytes are untouched";
    static const char outside[] = "not owned";
    QByteArray raw = QByteArray::fromRawData(outside, sizeof outside);
    async::freeGently(raw);
    EXPECT_STREQ(outside, "not owned");

    // Handed to a pool thread, a text is freed there; a copy kept on the loop keeps its bytes.
    QByteArray answer(qsizetype(size), 'c');
    const QByteArray kept = answer;
    async::releaseOnWorker(std::move(answer));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(kept.count('c'), qsizetype(size));
    EXPECT_TRUE(kept.isDetached()) << "the copy kept on the loop is the last holder";
}

// The pieces of a long answer give their pages back whatever their size, each inside its own bytes,
// and a piece shared with a copy kept elsewhere keeps them.
TEST(Async, AnAnswersPiecesGiveTheirPagesBackAndASharedPieceKeepsItsBytes) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<char> small(size_t(1) << 20, 'y');
    async::givePagesBack(small.data() + 1, small.size() - 2, 0);
    EXPECT_EQ(small[page * 2], 0) << "a megabyte gives its pages back when asked to from any size";
    EXPECT_EQ(small.front(), 'y');
    EXPECT_EQ(small.back(), 'y');

    QList<QByteArray> pieces;
    for (int i = 0; i < 8; ++i) pieces.append(QByteArray(qsizetype(1) << 20, char('a' + i)));
    const QByteArray kept = pieces[3];
    async::freePiecesGently(pieces);
    EXPECT_TRUE(pieces.isEmpty());
    EXPECT_EQ(kept.count('d'), qsizetype(1) << 20) << "the kept copy's bytes are untouched";

    QList<QByteArray> answer{QByteArray(qsizetype(1) << 20, 'e'), QByteArray(qsizetype(1) << 20, 'f')};
    const QByteArray second = answer[1];
    async::releaseOnWorker(std::move(answer));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(second.count('f'), qsizetype(1) << 20);
    EXPECT_TRUE(second.isDetached()) << "the copy kept on the loop is the last holder";
}

TEST(Async, FreeMemoryGoesBackOnceAfterABurstOfWorkAskedForFromAnyThread) {
    const int before = async::quietGiveBacks();
    async::giveFreeMemoryBackWhenQuiet(300);
    std::thread([] { async::giveFreeMemoryBackWhenQuiet(300); }).join();
    async::giveFreeMemoryBackWhenQuiet(300);
    ASSERT_TRUE(vel::test::waitUntil([&] { return async::quietGiveBacks() > before; }));
    QThreadPool::globalInstance()->waitForDone();
    vel::test::pump(600);
    EXPECT_EQ(async::quietGiveBacks(), before + 1) << "one give-back for the whole burst";
}

} // namespace

// A walk in slices covers every record once, in consecutive ranges side by side (the first on the
// caller's thread, the others wherever a thread is free first), and a slice's failure reaches the
// caller after every slice is done.
TEST(Async, SlicesCoverTheRangeOnceSideBySideAndAFailureReachesTheCaller) {
    struct Case {
        size_t count, slices;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 4}, Case{10, 1}, Case{10001, 4}, Case{9, 3}, Case{100, 40}}) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.slices);
        std::vector<int> seen(c.count, 0);
        std::vector<std::pair<size_t, size_t>> ranges(c.slices, {0, 0});
        std::vector<std::thread::id> threads(c.slices);
        async::inSlices(c.count, c.slices, [&](size_t slice, size_t from, size_t to) {
            ranges[slice] = {from, to};
            threads[slice] = std::this_thread::get_id();
            for (size_t i = from; i < to; ++i) ++seen[i];
        });
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), qsizetype(c.count));
        EXPECT_EQ(threads[0], std::this_thread::get_id());
        EXPECT_EQ(ranges[0].first, 0u);
        const size_t used = std::min(c.slices, std::max<size_t>(c.count, 1));
        for (size_t s = 1; s < used; ++s) EXPECT_EQ(ranges[s].first, ranges[s - 1].second);
        EXPECT_EQ(ranges[used - 1].second, c.count);
    }

    // Side by side: three slices that each wait until all three have begun can only end when they
    // run on three threads at once (the pool has two helpers at the least).
    {
        std::atomic<int> begun = 0;
        std::vector<std::thread::id> threads(3);
        async::inSlices(3, 3, [&](size_t slice, size_t, size_t) {
            threads[slice] = std::this_thread::get_id();
            ++begun;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (begun.load() < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        });
        EXPECT_EQ(begun.load(), 3);
        std::sort(threads.begin(), threads.end());
        EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << "each slice on a thread of its own";
    }
    EXPECT_EQ(async::slicesFor(100), 1u);
    EXPECT_EQ(async::slicesFor(20000), 2u);
    EXPECT_EQ(async::slicesFor(1000000), 4u);

    std::atomic<int> done = 0;
    try {
        async::inSlices(40, 4, [&](size_t slice, size_t, size_t) {
            if (slice == 2) throw std::runtime_error("slice 2 failed");
            ++done;
        });
        FAIL() << "the failure should reach the caller";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "slice 2 failed");
    }
    EXPECT_EQ(done, 3);
}
