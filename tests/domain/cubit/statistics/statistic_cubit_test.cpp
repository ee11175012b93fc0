// The statistics holder over a statistics service whose passes the test holds and releases, and a
// real settings file for the working hours: how requests fold into passes, which results are
// dropped, the period switch, and what sync events and closing do.

#include "../../../data/settings/settings_fixture.h"

#include "core/async/shared_task.h"
#include "data/services/statistic_service/statistic_service.h"
#include "domain/cubit/statistics/statistic_cubit.h"
#include "domain/models/elements/elements.h"
#include "domain/stream/event_buses.h"
#include "support/fake_sync_service.h"

using namespace vel;
using namespace vel::test;

namespace statistic_cubit_test {

// Figures that say which pass made them (the created count is the pass number).
class HeldStatistics : public StatisticService {
public:
    // Goes up when a pass begins, before that pass can be held, so a test can wait for the start
    // of a pass that is still suspended.
    int passes = 0;
    int heatmaps = 0;
    // Read once as a pass starts: switching it on holds later passes, and one already waiting
    // leaves only through release().
    bool hold = false;
    bool fail = false;
    // Opens only the latches waiting now. The list is moved out first, so a pass that starts while
    // the loop runs adds its latch to the emptied member and not to the list being walked. hold
    // stays as it was, so that new pass needs a release of its own.
    void release() {
        auto gates = std::move(_gates);
        for (auto &g : gates) g->open();
    }
    QCoro::Task<int> getCreatedByMeCount(StatisticPeriod) override {
        // Kept in a local because the member may move on while this pass waits; a pass held as
        // number 1 still answers 1 after number 2 has begun.
        const int pass = ++passes;
        if (hold) {
            // Shared between the list and this coroutine, so the latch outlives the list that
            // release() throws away.
            auto gate = std::make_shared<async::Latch>();
            _gates.push_back(gate);
            auto waiting = gate->wait();
            co_await waiting;
        }
        // Looked at after the latch, so a test can still decide on failure while the pass is held.
        // The pass has been counted by then, which makes a failed pass visible in passes.
        if (fail) throw std::runtime_error("the query failed");
        co_return pass;
    }
    QCoro::Task<int> getCompletedByMeCount(StatisticPeriod) override { co_return 2; }
    QCoro::Task<int> getAssignedByMeCompletedCount(StatisticPeriod) override { co_return 3; }
    QCoro::Task<int> getAssignedToMeCompletedCount(StatisticPeriod) override { co_return 4; }
    QCoro::Task<QList<StatisticChartPoint>> getCompletionChartData(StatisticPeriod p) override { co_return points(p); }
    QCoro::Task<QList<StatisticChartPoint>> getCreateChartData(StatisticPeriod p) override { co_return points(p); }
    // Seven rows of two hours, with the row number in the first column: row 3 is {3, 0}. The
    // breakdowns have the same shape, so both can be indexed alike.
    QCoro::Task<StatisticWeekHeatmapData> getWeekHeatmapData() override {
        ++heatmaps;
        StatisticWeekHeatmapData d;
        d.hours = {9, 10};
        for (int r = 0; r < 7; ++r) {
            d.counts << QList<int>{r, 0};
            d.breakdowns << QList<StatisticTaskBreakdown>(2);
        }
        co_return d;
    }

private:
    static QList<StatisticChartPoint> points(StatisticPeriod p) {
        QList<StatisticChartPoint> out;
        // The length tells the periods apart: 7 points for the week and 30 for anything else, the
        // days running from 1 March 2026 to 30 March at most.
        const int n = p == StatisticPeriod::week ? 7 : 30;
        for (int i = 0; i < n; ++i) out << StatisticChartPoint{QDate(2026, 3, 1).addDays(i), i, {}};
        return out;
    }
    std::vector<std::shared_ptr<async::Latch>> _gates;
};

// The service and the sync double live in the fixture while the holder is a local of each test, so
// the holder is destroyed before what it was given.
class StatisticHolder : public SettingsFixture {
protected:
    // Every state the holder emits, in order.
    void record(StatisticCubit &c) {
        // The subscription is stored because the listener writes to seen. _subs is declared after
        // seen and is therefore destroyed before it.
        _subs.push_back(c.listen([this](const StatisticState &s) { seen.push_back(s); }));
    }
    // For checks that something did not happen, where waitUntil would have no condition to wait
    // for.
    void settle() { pump(40); }
    HeldStatistics stats;
    FakeSyncService sync;
    std::vector<StatisticState> seen;
    std::vector<state::Subscription> _subs;
};

TEST_F(StatisticHolder, StartsLoadingWithZerosThenShowsTheWeek) {
    // Without the hold the first pass could finish before the loading state is looked at.
    stats.hold = true;
    StatisticCubit c(settings(), stats, &sync);
    EXPECT_TRUE(c.state().isLoading);
    EXPECT_EQ(c.state().selectedPeriod, StatisticPeriod::week);
    EXPECT_EQ(c.state().createdByMe, 0);
    stats.release();
    waitUntil([&] { return !c.state().isLoading; });
    const StatisticState &s = c.state();
    // The created count is the pass number, so 1 means the first pass; 2, 3 and 4 are fixed
    // answers that would expose swapped fields.
    EXPECT_EQ(s.createdByMe, 1);
    EXPECT_EQ(s.completedByMe, 2);
    EXPECT_EQ(s.completedAssignedByMe, 3);
    EXPECT_EQ(s.completedAssignedToMe, 4);
    EXPECT_EQ(s.chartPoints.size(), 7);
    EXPECT_EQ(s.createChartPoints.size(), 7);
    EXPECT_EQ(s.weekHeatmapData.counts.size(), 7);
    EXPECT_TRUE(s.toString().startsWith(QStringLiteral("StatisticState(selectedPeriod: week")));
}

TEST_F(StatisticHolder, ThreeTaskEventsDuringAPassCauseOneMorePassAndDropItsFigures) {
    stats.hold = true;
    StatisticCubit c(settings(), stats, &sync);
    record(c);
    // The events must arrive while a pass is running, so the test first waits until pass 1 stands
    // at its latch. Counting and storing the latch happen without a suspension between them, so
    // once the count is visible, release() will find the latch.
    waitUntil([&] { return stats.passes == 1; });
    auto task = std::make_shared<const TaskElement>();
    TasksEventBus::instance().fire<TaskPropertiesUpdatedEvent>(task);
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(QStringList{QStringLiteral("T1")});
    // Gives the three events time to be handled while pass 1 is still held.
    settle();
    stats.release(); // the first pass ends overtaken
    waitUntil([&] { return stats.passes == 2; });
    // hold is still on, so the follow-up pass stopped at a fresh latch that the first release did
    // not cover.
    stats.release();
    waitUntil([&] { return !c.state().isLoading; });
    settle();
    // Three events and one initial load give 2 passes, not 4: requests made during a pass fold
    // into a single repeat.
    EXPECT_EQ(stats.passes, 2);
    EXPECT_EQ(c.state().createdByMe, 2);
    for (const StatisticState &s : seen) EXPECT_NE(s.createdByMe, 1) << "the overtaken pass was shown";
    EXPECT_EQ(c.refreshSource(), QStringLiteral("tasks"));
}

TEST_F(StatisticHolder, SwitchingToTheMonthKeepsTheOldFiguresWhileLoading) {
    StatisticCubit c(settings(), stats, &sync);
    waitUntil([&] { return !c.state().isLoading; });
    // Set after the week has loaded, so only the month's pass is held.
    stats.hold = true;
    record(c);
    // The task is kept and not awaited yet, so the checks below see the state as it is right after
    // the call, with the period already switched and the figures still old.
    auto change = c.changePeriod(StatisticPeriod::month);
    EXPECT_EQ(c.state().selectedPeriod, StatisticPeriod::month);
    EXPECT_TRUE(c.state().isLoading);
    EXPECT_EQ(c.state().chartPoints.size(), 7); // the week's figures until the month's arrive
    EXPECT_EQ(c.state().createdByMe, 1);
    // Nothing runs the event loop between the call and this line, so the month's pass must have
    // reached its latch inside changePeriod itself. A pass starting later would be held with
    // nobody left to release it.
    stats.release();
    waitFor(std::move(change));
    EXPECT_FALSE(c.state().isLoading);
    EXPECT_EQ(c.state().chartPoints.size(), 30);
    EXPECT_TRUE(c.state().weekHeatmapData.hours.isEmpty());
    EXPECT_EQ(stats.heatmaps, 1); // only the week's pass asked for it
    // The same period again: nothing emitted, nothing asked.
    settle();
    // Both counts are taken after settling, so late emissions of the first switch are not blamed
    // on the second call.
    const int passes = stats.passes;
    const std::size_t states = seen.size();
    waitFor(c.changePeriod(StatisticPeriod::month));
    settle();
    EXPECT_EQ(stats.passes, passes);
    EXPECT_EQ(seen.size(), states);
}

TEST_F(StatisticHolder, SyncEventsRefreshOnlyForTaskChangesOrNewWorkingHours) {
    StatisticCubit c(settings(), stats, &sync);
    waitUntil([&] { return !c.state().isLoading; });
    sync.publish(SyncFinishedEvent{});
    sync.publish(DataChangedEvent{{EntityType::mainData}, {}, {}, {}, {}});
    // The lists' re-announcement after a sync merge is not a local change.
    TasksEventBus::instance().fire<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(), nullptr, true);
    settle();
    // Still the initial pass: a finished sync with unchanged hours, a change of mainData alone and
    // the re-announced task each started nothing.
    EXPECT_EQ(stats.passes, 1);
    // No entity type is named here; the single task id in the second list is enough to ask for a
    // refresh.
    sync.publish(DataChangedEvent{{}, {QStringLiteral("T1")}, {}, {}, {}});
    // Both conditions are needed, because isLoading is also false before the new pass begins.
    waitUntil([&] { return stats.passes == 2 && !c.state().isLoading; });
    EXPECT_EQ(c.refreshSource(), QStringLiteral("sync"));
    waitFor(settings().updateParameter(SettingsArgument::calWorkTime, SettingValue(QStringLiteral("09:00-18:00")),
                                       false));
    // The same event was ignored at the top of the test. It starts a pass now because the stored
    // working hours differ from those used before.
    sync.publish(SyncFinishedEvent{});
    waitUntil([&] { return stats.passes == 3 && !c.state().isLoading; });
    EXPECT_EQ(c.refreshSource(), QStringLiteral("work-time"));
}

TEST_F(StatisticHolder, NewWorkingHoursDuringAPassDropItAndComputeAgain) {
    stats.hold = true;
    StatisticCubit c(settings(), stats, &sync);
    record(c);
    waitUntil([&] { return stats.passes == 1; });
    // Changed while pass 1 is held and with no sync event published, so the repeat must come from
    // the holder noticing the new hours by itself when the pass ends.
    waitFor(settings().updateParameter(SettingsArgument::calWorkTime, SettingValue(QStringLiteral("10:00-16:00")),
                                       false));
    stats.release();
    waitUntil([&] { return stats.passes == 2; });
    EXPECT_EQ(c.refreshSource(), QStringLiteral("work-time"));
    stats.release();
    waitUntil([&] { return !c.state().isLoading; });
    for (const StatisticState &s : seen) EXPECT_NE(s.createdByMe, 1);
}

TEST_F(StatisticHolder, AFailingQueryKeepsTheFiguresAndEndsLoading) {
    StatisticCubit c(settings(), stats, &sync);
    waitUntil([&] { return !c.state().isLoading; });
    stats.fail = true;
    TasksEventBus::instance().fire<TaskListUpdatedEvent>();
    // Waiting for the second pass first matters: isLoading is still false from the first one and
    // would satisfy the next wait at once.
    waitUntil([&] { return stats.passes == 2; });
    waitUntil([&] { return !c.state().isLoading; });
    // The failed pass was number 2, so a 1 here shows that the earlier figures stayed.
    EXPECT_EQ(c.state().createdByMe, 1);
    EXPECT_TRUE(logs->contains(QStringLiteral("Error refreshing productivity [StatisticCubit]")));
}

TEST_F(StatisticHolder, AfterCloseNothingStartsAndARunningPassEmitsNothing) {
    stats.hold = true;
    StatisticCubit c(settings(), stats, &sync);
    waitUntil([&] { return stats.passes == 1; });
    record(c);
    // The pass is still held at this point, so close() has to complete without waiting for it; the
    // latch opens only on the next line.
    waitFor(c.close());
    stats.release();
    sync.publish(DataChangedEvent{{EntityType::tasks}, {}, {}, {}, {}});
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    waitFor(c.changePeriod(StatisticPeriod::month));
    settle();
    EXPECT_EQ(stats.passes, 1);
    // Recording began after the pass had started, so an empty list covers the released pass, both
    // events and the period change.
    EXPECT_TRUE(seen.empty());
}

} // namespace statistic_cubit_test
