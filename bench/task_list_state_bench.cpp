// Workloads of the task list holder on a real local database:
//  - a 250-uid sync merge (titles changed in the store) into a loaded list of 5 000 and of 50 000
//    tasks (a tenth of them sub-tasks);
//  - a one-task merge into a loaded list of 50 000 tasks, the task leaving the list or not shown;
//  - a full reload of a list of 5 000 and of 50 000 tasks, until the replaced list is let go;
//  - an in-place update of one task of a 5 000-task list;
//  - a sort by name of a 5 000-task list (snapshot, sort, renumber, store, emit).
// Each reports its time and max_hold_ms, the longest stretch the main loop was held (the 2 ms probe
// of bench_main_loop.h), and max_hold_cpu_ms, the main thread's CPU time in that stretch.
#include "bench_task_list_world.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace vel;

namespace {

using bench::Hold;
using bench::probe;
using World = bench::TaskListWorld;

// range(1) = 1: one of the 250 tasks also gets a new order, so its tree is reloaded and
// re-inserted (the merge's tree path).
void BM_SyncMerge250(benchmark::State &st) {
    World world(int(st.range(0)));
    Hold worst;
    int round = 0;
    for (auto _ : st) {
        ++round;
        DataChangedEvent change;
        change.entityTypes = {EntityType::tasks};
        for (int i = 0; i < 250; ++i) change.taskUids << QStringLiteral("T%1").arg(i * 10);
        world.db.database().execute(
                QStringLiteral("UPDATE Tasks SET name = 'r%1 ' || uid WHERE CAST(substr(uid, 2) AS INTEGER) % 10 = 0 "
                               "AND CAST(substr(uid, 2) AS INTEGER) < 2500")
                        .arg(round));
        if (st.range(1))
            world.db.database().execute(
                    QStringLiteral("UPDATE Tasks SET orderNew = orderNew + 0.5 WHERE uid = 'T1230'"));
        const TaskListStatePtr before = world.bloc->state();
        worst.add(probe(
                [&] {
                    world.bloc->add(HandleSyncDataChangedEvent{{}, change});
                },
                [&] { return world.bloc->state() != before; }));
    }
    worst.report(st);
    st.counters["tasks"] = double(world.state().flatMap.size());
}

// A packet of one task, as a read mark or another device's edit brings: range(1) = 0, a shown
// root leaves the list (unfocused here, read in the unread list), so its tree is reloaded and taken
// out; 1, a task that the list does not show changes (it stays out). The merge of one task into
// a list of range(0) tasks.
void BM_SyncMergeOne(benchmark::State &st) {
    World world(int(st.range(0)));
    const bool shown = st.range(1) == 0;
    if (!shown) world.db.database().execute(QStringLiteral("UPDATE Tasks SET isFocused = 0 WHERE uid = 'T5'"));
    Hold worst;
    int round = 0;
    for (auto _ : st) {
        ++round;
        const QString uid = shown ? QStringLiteral("T%1").arg(round * 10) : QStringLiteral("T5");
        world.db.database().execute(shown ? QStringLiteral("UPDATE Tasks SET isFocused = 0 WHERE uid = ?")
                                          : QStringLiteral("UPDATE Tasks SET name = name || '.' WHERE uid = ?"),
                                    {uid});
        DataChangedEvent change;
        change.entityTypes = {EntityType::tasks};
        change.taskUids << uid;
        const TaskListStatePtr before = world.bloc->state();
        QElapsedTimer since;
        since.start();
        worst.add(probe(
                [&] {
                    world.bloc->add(HandleSyncDataChangedEvent{{}, change});
                },
                // A task that stays out may change nothing shown: the probe watches half a second.
                [&] { return shown ? world.bloc->state() != before : since.elapsed() > 500; }));
    }
    worst.report(st);
    st.counters["tasks"] = double(world.state().flatMap.size());
}

// A full reload that replaces the shown list (what a large packet or a changed setting asks
// for), counted until the replaced list has been let go.
void BM_Reload(benchmark::State &st) {
    World world(int(st.range(0)));
    Hold worst;
    for (auto _ : st) {
        const TaskListState *before = world.bloc->state().get();
        int turnsAfter = 0;
        worst.add(probe(
                [&] {
                    LoadTaskListByParameterEvent e;
                    e.argument = world.argument;
                    e.replaceState = true;
                    e.inWorker = true;
                    world.bloc->add(e);
                },
                [&] { return world.bloc->state().get() != before && ++turnsAfter > 10; }));
    }
    worst.report(st);
}

void BM_InPlaceUpdate(benchmark::State &st) {
    World world(5000);
    TaskElement t = world.state().flatMap.value(QStringLiteral("T2500"))->element();
    Hold worst;
    int round = 0;
    for (auto _ : st) {
        t.name = QStringLiteral("renamed %1").arg(++round);
        const TaskListStatePtr before = world.bloc->state();
        worst.add(probe(
                [&] {
                    world.bloc->add(UpdateTaskListByUidEvent{{}, t, false, false});
                },
                [&] { return world.bloc->state() != before; }));
    }
    worst.report(st);
}

void BM_SortByName(benchmark::State &st) {
    World world(5000);
    Hold worst;
    for (auto _ : st) {
        const TaskListStatePtr before = world.bloc->state();
        worst.add(probe(
                [&] {
                    world.bloc->add(SortTaskListEvent{{}, SortTaskType::name});
                },
                [&] { return world.bloc->state() != before && !world.bloc->isSorting(); }));
    }
    worst.report(st);
}

} // namespace

BENCHMARK(BM_SyncMerge250)
        ->Args({5000, 0})
        ->Args({50000, 0})
        ->Args({5000, 1})
        ->Args({50000, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
BENCHMARK(BM_SyncMergeOne)->Args({50000, 0})->Args({50000, 1})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Reload)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InPlaceUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
