// Workload: the visibility pass after a sort's sync. A file of 100 000 tasks in trees of four
// (bench_filled_file.h) whose flags a first pass has settled; the sync's answer gave back 50 001
// tasks of the first 15 001 trees as they were stored, so the pass is handed them as held marks
// (in a shuffled answer order) and decides those trees again: 50 001 marked, 15 001 roots, 60 004
// decided and no flag written, as in the program after sorting its longest list.
#include "bench_filled_file.h"

#include "data/repository/database/helpers/task_visibility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace vel;

namespace {

QString uidOf(int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

void BM_VisibilityAfterSort(benchmark::State &state) {
    const int n = int(state.range(0));
    bench::Filled &f = bench::file(n);
    sqlite::Connection &db = f.svc.database();
    TaskSyncSession::bindSync(db, bench::kListLogin);
    const auto session = TaskSyncSession::captureSync(db, bench::kListLogin);
    if (!session) {
        state.SkipWithError("no session");
        return;
    }
    // The flags settled once (a kept file is settled already).
    if (db.scalar(QStringLiteral("SELECT count(*) FROM Tasks WHERE status = 1 AND canShowTask = 1")).intOr() > 0) {
        db.exec(QStringLiteral("UPDATE Tasks SET canShowTask = -1"));
        updateTaskVisibilitySync(db, bench::kListLogin, *session);
    }

    const int trees = std::min(15001, n / 4);
    std::vector<int> order(std::size_t(trees) * 4);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::mt19937 random(95);
    std::shuffle(order.begin(), order.end(), random);
    QStringList held;
    for (int k = 0; k < trees * 10 / 3 + 1 && k < int(order.size()); ++k) held << uidOf(order[std::size_t(k)]);

    for (auto _ : state) {
        const QStringList result = updateTaskVisibilitySync(db, bench::kListLogin, *session, false, false, held);
        benchmark::DoNotOptimize(result);
    }
    const auto changed = db.scalar(QStringLiteral("SELECT count(*) FROM Tasks WHERE canShowTask NOT IN (0, 1)"));
    if (changed.intOr() != 0) state.SkipWithError("flags left unsettled");
    state.SetItemsProcessed(state.iterations() * held.size());
}

} // namespace

BENCHMARK(BM_VisibilityAfterSort)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_MAIN();
