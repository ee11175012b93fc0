// Workloads of the statistics screen's holder on a fresh local database of 10 000 tasks spread over
// 40 days (a third completed, a third ready for approval, half of them given to a colleague):
//  - one full refresh pass (four counts, both charts and, for the week, the heat map) for the
//    week and for the month, measured from the request to the emitted figures;
//  - a bulk edit of 1 000 tasks announced as 1 000 task events during a pass: the passes it
//    causes (counter "passes", at most two).
// Each prints its tasks per second (items_per_second).
#include "bench_user_storage.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/statistic_service/statistic_service_impl.h"
#include "domain/cubit/statistics/statistic_cubit.h"
#include "domain/models/elements/elements.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/json_preferences_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace vel;

namespace {

constexpr int kTasks = 10000;

struct World {
    QTemporaryDir dir;
    SqfliteService db;
    std::shared_ptr<bench::Storage> users = std::make_shared<bench::Storage>();
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<StatisticServiceImpl> stats;
    World() {
        db.setLegacyDatabasesFolder({});
        auto open = db.initDatabase(dir.path());
        bool done = false;
        // The closure outlives the coroutine, which reads its captures after each await.
        auto runnerBody = [&]() -> QCoro::Task<> {
            co_await std::move(open);
            done = true;
        };
        auto runner = runnerBody();
        spinUntil(done);
        prefs = std::make_shared<JsonPreferencesStore>(dir.filePath(QStringLiteral("prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        const QDate today = QDate::currentDate();
        db.database().transaction([&] {
            for (int i = 0; i < kTasks; ++i) {
                const QDate d = today.addDays(-(i % 40));
                const QString when =
                        rowmodel::formatDate(rowmodel::wallClock(d.year(), d.month(), d.day(), 8 + i % 12, i % 60));
                db.database().execute(
                        QStringLiteral("INSERT INTO Tasks (uid, parentUid, status, customerEmail, performerEmail, "
                                       "createdTime, completeTime, usn) VALUES (?, '', ?, ?, ?, ?, ?, 1)"),
                        {QStringLiteral("S%1").arg(i), i % 3 == 0 ? 1 : (i % 3 == 1 ? 5 : 0), bench::kLogin,
                         i % 2 ? bench::kLogin : QStringLiteral("other@x.com"), when, i % 3 == 2 ? QString() : when});
            }
        });
        stats = std::make_unique<StatisticServiceImpl>(db, users, [] { return QStringLiteral("08:00-20:00"); });
    }
    static void spinUntil(const bool &done) {
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // Sleeps in the loop until the database thread answers (the overload with a time limit would
    // spin), so the CPU column counts the work and not the waiting.
    static void waitWhileLoading(const StatisticCubit &c) {
        while (c.state().isLoading)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
};

World &world() {
    static World w;
    return w;
}

void BM_StatisticsPass(benchmark::State &state) {
    World &w = world();
    const auto period = StatisticPeriod(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<StatisticCubit> c;
        if (period == StatisticPeriod::month) {
            // The week's first pass is not part of the month's figure.
            state.PauseTiming();
            c = std::make_unique<StatisticCubit>(*w.settings, *w.stats, nullptr);
            World::waitWhileLoading(*c);
            state.ResumeTiming();
            auto change = c->changePeriod(period);
            bool done = false;
            // The closure outlives the coroutine, which reads its captures after each await.
            auto runnerBody = [&]() -> QCoro::Task<> {
                co_await std::move(change);
                done = true;
            };
            auto runner = runnerBody();
            World::spinUntil(done);
        } else {
            c = std::make_unique<StatisticCubit>(*w.settings, *w.stats, nullptr);
            World::waitWhileLoading(*c);
        }
        benchmark::DoNotOptimize(c->state().completedByMe);
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
// CPU time of the whole process: the database thread's work is in it, not only the main loop's.
BENCHMARK(BM_StatisticsPass)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->MeasureProcessCPUTime()
        ->UseRealTime();

void BM_StatisticsBulkEdit(benchmark::State &state) {
    World &w = world();
    int passes = 0;
    for (auto _ : state) {
        StatisticCubit c(*w.settings, *w.stats, nullptr);
        // The edit lands while the first pass is still being requested.
        auto task = std::make_shared<const TaskElement>();
        for (int i = 0; i < 1000; ++i) TasksEventBus::instance().fire<TaskPropertiesUpdatedEvent>(task);
        while (c.state().isLoading || c.passes() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        World::waitWhileLoading(c);
        passes = c.passes();
    }
    state.counters["passes"] = passes;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StatisticsBulkEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
