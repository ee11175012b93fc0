// Workload: one million short log lines ("sync step 123 done", level info) from four threads
// through the global logger into the daily log files (general log, buffered), plus one million
// from one thread for comparison. Prints lines per second.
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

using namespace vel;

namespace {

// Measures how fast the global logger takes lines and brings them through a file sink. main points
// the cache and home directories at a temporary one, attaches the observer below as a sink, and
// runs both benchmarks against that one logger. Each iteration calls logLines, which starts its
// threads, joins them and flushes inside the timed region.
std::shared_ptr<VelObserver> g_observer;

void logLines(int threads, int totalLines) {
    std::vector<std::thread> pool;
    // Integer division: 1,000,000 over 4 threads gives 250,000 each, and thread 3 logs numbers
    // 750000 to 999999. A thread count that leaves a remainder would log fewer lines than the
    // counters report.
    const int perThread = totalLines / threads;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([perThread, t] {
            const QString prefix = QStringLiteral("sync step ");
            for (int i = 0; i < perThread; ++i)
                logger().info(prefix + QString::number(t * perThread + i) + QStringLiteral(" done"));
        });
    }
    for (auto &th : pool) th.join();
    logger().flush();
}

void BM_Log1MShortLines_4Threads(benchmark::State &state) {
    for (auto _ : state) logLines(4, 1'000'000);
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.counters["lines_per_second"] =
            benchmark::Counter(double(state.iterations()) * 1'000'000, benchmark::Counter::kIsRate);
}
// Wall time is needed for the rates: the benchmark's own thread mostly waits in join, so its CPU
// time would leave out the logging threads' work.
BENCHMARK(BM_Log1MShortLines_4Threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Log1MShortLines_1Thread(benchmark::State &state) {
    for (auto _ : state) logLines(1, 1'000'000);
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.counters["lines_per_second"] =
            benchmark::Counter(double(state.iterations()) * 1'000'000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Log1MShortLines_1Thread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    logger().setConsoleEnabled(false);
    g_observer = std::make_shared<VelObserver>();
    g_observer->prepareLogSinkNow();
    logger().addSink(g_observer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Detached before it is disposed, and both happen before dir's destructor removes the
    // directory.
    logger().removeSink(g_observer);
    g_observer->disposeLogSinkNow();
    return 0;
}
