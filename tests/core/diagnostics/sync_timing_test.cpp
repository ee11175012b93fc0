/*
 * Checks the step logger against a stopwatch that the tests move by hand, so each expected time is
 * an exact number of microseconds. A test opens and closes named steps while raising t, then takes
 * the result through finish or finishInto. Local time goes to the innermost open step; network and
 * waiting time stay out of it.
 */
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vel;

namespace {

struct TimingTest : ::testing::Test {
    qint64 t = 0;
    bool throwNext = false;
    // The lambda reads t and throwNext through this, so both are declared, and so initialised,
    // before the logger that calls it.
    SyncTimingLogger log{[this] {
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("stopwatch");
        }
        return t;
    }};
    static TimingStepOptions network() {
        TimingStepOptions o;
        o.isNetwork = true;
        return o;
    }
    static TimingStepOptions table(const QString &name) {
        TimingStepOptions o;
        o.table = name;
        o.group = QStringLiteral("sqlWrite");
        return o;
    }
    // Matches name and table together; with tab left out, only a step without a table fits. The
    // pointer leads into s, which must outlive it.
    const DiagnosticTimingStep *find(const SyncTimingSnapshot &s, const QString &name,
                                     std::optional<QString> tab = {}) {
        for (const auto &x : s.steps)
            if (x.name == name && x.table == tab) return &x;
        return nullptr;
    }
};

} // namespace

TEST_F(TimingTest, NestedLocalStepsKeepExclusiveSelfTime) {
    log.startStep(QStringLiteral("A"));
    t += 100;
    // B pauses A: A keeps 100 + 50 = 150, B gets 300, and the local total is 450.
    log.startStep(QStringLiteral("B"));
    t += 300;
    log.completeStep(QStringLiteral("B"), 4, 10);
    t += 50;
    log.completeStep(QStringLiteral("A"));
    // This lookup reports whole milliseconds, and A's time is under one.
    EXPECT_EQ(log.getInfoByString(QStringLiteral("A")),
              (std::vector<std::pair<QString, qint64>>{{QStringLiteral("A"), 0}}));
    const auto snap = log.finish();
    EXPECT_EQ(snap.local, Micros(450));
    EXPECT_EQ(find(snap, "A")->elapsed, Micros(150));
    EXPECT_EQ(find(snap, "B")->elapsed, Micros(300));
    EXPECT_EQ(find(snap, "B")->count, 4);
    EXPECT_EQ(find(snap, "B")->inputCount, 10);
    EXPECT_FALSE(find(snap, "A")->count);
    EXPECT_EQ(find(snap, "A")->group, QStringLiteral("local"));
    EXPECT_EQ(find(snap, "A")->label, QStringLiteral("A"));
    // A second finish gives nothing.
    const auto again = log.finish();
    EXPECT_EQ(again.local, Micros(0));
    EXPECT_TRUE(again.steps.empty());
}

TEST_F(TimingTest, NetworkAndWaitingTimeGoNowhereLocal) {
    log.startStep(QStringLiteral("C"), network());
    // D has no network option but runs inside C, so its 5000 count as network time too: 5000 +
    // 2000 = 7000, with nothing left as local time.
    log.startStep(QStringLiteral("D"));
    t += 5000;
    log.completeStep(QStringLiteral("D"));
    t += 2000;
    log.completeStep(QStringLiteral("C"));
    auto info = log.getInfoByString(QStringLiteral("C"));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].second, 7);
    TimingStepOptions wait;
    wait.isWaiting = true;
    // Waiting time enters neither total: the 9000 leave network at 7000 and local at 0.
    log.startStep(QStringLiteral("W"), wait);
    t += 9000;
    log.completeStep();
    const auto snap = log.finish();
    EXPECT_EQ(snap.network, Micros(7000));
    EXPECT_EQ(snap.local, Micros(0));
    EXPECT_EQ(find(snap, "C")->elapsed, Micros(0));
    EXPECT_EQ(find(snap, "D")->elapsed, Micros(0));
    EXPECT_EQ(find(snap, "W")->elapsed, Micros(0));
}

TEST_F(TimingTest, CompletingAnOuterStepClosesInnerOnesAndUnknownNamesDoNothing) {
    log.startStep(QStringLiteral("A"));
    log.startStep(QStringLiteral("B"));
    t += 10;
    log.completeStep(QStringLiteral("missing"));
    t += 10;
    // Closes B along with A; the count of 3 belongs to A alone.
    log.completeStep(QStringLiteral("A"), 3);
    const auto snap = log.finish();
    EXPECT_EQ(find(snap, "A")->count, 3);
    EXPECT_FALSE(find(snap, "B")->count);
    EXPECT_EQ(find(snap, "B")->elapsed, Micros(20)); // the time before the unknown name still went to B
}

TEST_F(TimingTest, TheSameStepOverTwoTablesKeepsTwoEntries) {
    for (const char *tab : {"Tasks", "Tasks", "Projects"}) {
        log.startStep(QStringLiteral("write"), table(QString::fromLatin1(tab)));
        t += 100;
        // The two runs on Tasks add up to 200 microseconds and a count of 4; Projects gets its own
        // entry after them.
        log.completeStep(QStringLiteral("write"), 2);
    }
    const auto snap = log.finish();
    ASSERT_EQ(snap.steps.size(), 2u);
    EXPECT_EQ(snap.steps[0].table, QStringLiteral("Tasks"));
    EXPECT_EQ(snap.steps[0].elapsed, Micros(200));
    EXPECT_EQ(snap.steps[0].count, 4);
    EXPECT_EQ(snap.steps[1].table, QStringLiteral("Projects"));
}

TEST_F(TimingTest, TimeClosesItsNetworkStepAlsoOnFailure) {
    auto fails = []() -> QCoro::Task<int> {
        throw std::runtime_error("down");
        // Not reached, but it makes the lambda a coroutine: the exception then surfaces where time
        // awaits the task, not at the call to fails.
        co_return 0;
    };
    EXPECT_THROW(test::waitFor(log.time(QStringLiteral("request"), fails())), std::runtime_error);
    auto ok = []() -> QCoro::Task<int> { co_return 7; };
    EXPECT_EQ(test::waitFor(log.time(QStringLiteral("request"), ok())), 7);
    EXPECT_EQ(log.getInfoByString(QStringLiteral("req")).size(), 1u);
    EXPECT_TRUE(log.finish().steps.size() == 1);
}

TEST_F(TimingTest, MergesIntoTheReportAndSwitchesOffAfterAFailure) {
    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    log.startStep(QStringLiteral("A"));
    t += 1000;
    log.completeStep();
    log.finishInto(*report);
    log.startStep(QStringLiteral("B"));
    t += 500;
    log.completeStep();
    // Adds to what the report already holds: 1000 + 500 = 1500.
    log.finishInto(*report);
    EXPECT_EQ(report->localElapsed, Micros(1500));
    EXPECT_EQ(report->networkElapsed, Micros(0));
    EXPECT_EQ(report->timingSteps.size(), 2u);
    EXPECT_FALSE(report->incomplete);

    throwNext = true;
    // Starting a step reads the stopwatch; its exception does not reach the caller but turns the
    // logger off.
    log.startStep(QStringLiteral("C"));
    EXPECT_TRUE(log.hasFailed());
    // The stopwatch works again, yet the logger stays off and records nothing of D.
    log.startStep(QStringLiteral("D"));
    t += 500;
    log.completeStep();
    auto next = DiagnosticReport::create(DiagnosticOperation::sync);
    log.finishInto(*next);
    EXPECT_TRUE(next->incomplete);
    EXPECT_TRUE(next->timingSteps.empty());
    EXPECT_FALSE(next->localElapsed);
}
