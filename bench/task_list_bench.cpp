// Workload: 10 000 and 100 000 tasks of one user in a real database file: groups of four nested
// three levels deep (a root, its child, grandchild and great-grandchild), every third task in
// one of 10 projects, every fourth with one or two of 20 tags, 5 % repeating every day, 30 %
// completed, terms spread over a year around today (5 % today). Each list load (Today, one
// project, all visible tasks: statement, joined names, elements, sub-tree descents, nesting) is
// printed beside a raw SELECT t.* of exactly the rows the load reads (the statement's own and
// those its descents add) on the same file, both on a connection opened as the list worker
// opens its own (read only, memory-mapped); the ratio is the figure, which BM_LoadOverRaw takes
// with the two in turns. The tree assembly of all tasks alone is timed on its own.
// BM_WorkerLoadLoopGap loads the same lists through the task service's worker under the
// main-loop probe ("max_hold_ms": what a user would feel as a frozen window) beside the wall
// time of the load; the finished list is handed to a pool thread to be freed, as a holder
// replacing its list does.
#include "bench_filled_file.h"
#include "bench_main_loop.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_list_release.h"
#include "data/services/tasks_service/task_list_worker.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "platform/preferences/json_preferences_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

using namespace vel;

namespace {

using bench::file;
using bench::Filled;
using bench::wallNow;
const QString &kLogin = bench::kListLogin;

TaskListRequest request(std::optional<TaskArgument> arg) {
    TaskListRequest r;
    r.argument = std::move(arg);
    r.login = kLogin;
    r.canShowTask = 1;
    r.now = wallNow();
    return r;
}

std::optional<TaskArgument> listOf(int which) {
    switch (which) {
    case 0: return TaskArgument(TaskType::today);
    case 1: return TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P3")});
    default: return std::nullopt; // every visible task
    }
}

void BM_LoadTasks(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    const TaskListRequest r = request(listOf(int(state.range(1))));
    sqlite::Connection db = openTaskListConnection(f.svc.databaseFile());
    qsizetype loaded = 0;
    for (auto _ : state) {
        std::optional<TaskListResult> result;
        {
            TaskRowReader reader(db);
            result = getTasksByFilter(reader, r);
        }
        loaded = result->flat.size();
        benchmark::DoNotOptimize(*result);
        // A holder frees the list it replaces off its thread: that is no part of the load.
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = double(loaded);
    state.SetItemsProcessed(state.iterations() * loaded);
}

// Exactly the rows the load reads, every column of Tasks, nothing built: the statement's own rows,
// then the rows its descents read besides them (found by one load before the timing), by uid.
class RawRead {
public:
    RawRead(sqlite::Connection &db, const TaskListRequest &r) : _db(db) {
        const auto statement = buildTaskListStatement({r.argument, r.login, r.canShowTask, false, std::nullopt, r.now});
        _sql = statement->list.sql;
        _sql.replace(taskSelectFrom(true), QStringLiteral("SELECT t.* FROM Tasks t WHERE "));
        _params = statement->list.params;
        QSet<QString> listed;
        sqlite::Statement st = db.prepare(_sql);
        st.bindAll(_params);
        while (st.step()) listed.insert(st.column(QStringLiteral("uid")).textOr());
        TaskRowReader reader(db);
        QStringList more;
        for (const TaskElement &e : getTasksByFilter(reader, r).flat)
            if (!listed.contains(e.uid)) more << QLatin1Char('"') + e.uid + QLatin1Char('"');
        _besides = QLatin1Char('[') + more.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Reads the rows; returns how many.
    qsizetype run() {
        static const QString besidesSql =
                QStringLiteral("SELECT t.* FROM Tasks t WHERE t.uid IN (SELECT value FROM json_each(?))");
        qsizetype rows = 0;
        for (int part = 0; part < 2; ++part) {
            sqlite::Statement st = _db.prepare(part == 0 ? _sql : besidesSql);
            if (part == 0) st.bindAll(_params);
            else st.bind(1, _besides);
            std::vector<DbValue> values(size_t(st.columnCount()));
            while (st.step()) {
                for (int c = 0; c < st.columnCount(); ++c) values[size_t(c)] = st.column(c);
                ++rows;
            }
            benchmark::DoNotOptimize(values);
        }
        return rows;
    }

private:
    sqlite::Connection &_db;
    QString _sql, _besides;
    sqlite::DbParams _params;
};

void BM_RawSelect(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    const TaskListRequest r = request(listOf(int(state.range(1))));
    sqlite::Connection db = openTaskListConnection(f.svc.databaseFile());
    RawRead raw(db, r);
    qsizetype rows = 0;
    for (auto _ : state) rows = raw.run();
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

// The load and the raw read of the same rows taken in turns, so that the ratio of the two holds
// while the machine's speed drifts: "ratio" is the load's time over the raw read's.
void BM_LoadOverRaw(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    const TaskListRequest r = request(listOf(int(state.range(1))));
    sqlite::Connection db = openTaskListConnection(f.svc.databaseFile());
    RawRead raw(db, r);
    qint64 loadNs = 0, rawNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::optional<TaskListResult> result;
        {
            TaskRowReader reader(db);
            result = getTasksByFilter(reader, r);
        }
        benchmark::DoNotOptimize(*result);
        loadNs += clock.nsecsElapsed();
        // The raw read runs beside the list, as BM_RawSelect runs on a settled heap; the next
        // load follows the freeing of this list, as in BM_LoadTasks.
        clock.restart();
        benchmark::DoNotOptimize(raw.run());
        rawNs += clock.nsecsElapsed();
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["load_ms"] = double(loadNs) / n / 1e6;
    state.counters["raw_ms"] = double(rawNs) / n / 1e6;
    state.counters["ratio"] = rawNs > 0 ? double(loadNs) / double(rawNs) : 0.0;
}

void BM_TreeAssembly(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    TaskRowReader reader(f.svc.database());
    SqlQuery all;
    all.add(taskSelectFrom(true)).add(QStringLiteral("1 ORDER BY t.orderNew"));
    const QList<TaskElement> flat = reader.read(all, kLogin, wallNow());
    for (auto _ : state) {
        auto roots = removeNestedDuplicateRoots(sortElements(flat));
        benchmark::DoNotOptimize(roots);
    }
    state.SetItemsProcessed(state.iterations() * flat.size());
}

// The worker's load seen from the main loop: the longest pause between two ticks of a 2 ms timer.
void BM_WorkerLoadLoopGap(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    auto prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings(prefs);
    TasksServiceImpl service(f.svc, settings);
    LoadTasksRequest request;
    request.useWorker = true;
    request.argument = listOf(int(state.range(1)));
    request.login = kLogin;
    request.hideCompleted = false;
    bench::Hold longest;
    qsizetype loaded = 0;
    for (auto _ : state) {
        bool done = false;
        std::optional<QCoro::Task<>> runner;
        // The closure outlives its coroutine, which reads the captures after each await.
        auto loading = [&]() -> QCoro::Task<> {
            auto load = service.loadTasks(request);
            TaskListResult result = co_await std::move(load);
            loaded = result.flat.size();
            // As a holder replacing its list does: the old one is freed off the main thread.
            releaseTaskListOffThread(std::move(result));
            done = true;
        };
        longest.add(bench::probe([&] { runner.emplace(loading()); }, [&] { return done; }));
        QThreadPool::globalInstance()->waitForDone();
    }
    longest.report(state);
    state.counters["elements"] = double(loaded);
}

// Arguments: tasks in the file, list (0 Today, 1 one project, 2 all visible tasks).
void lists(benchmark::internal::Benchmark *b) {
    for (int n : {10000, 100000})
        for (int list : {0, 1, 2}) b->Args({n, list});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadTasks)->Apply(lists);
BENCHMARK(BM_RawSelect)->Apply(lists);
BENCHMARK(BM_LoadOverRaw)->Apply(lists);
BENCHMARK(BM_TreeAssembly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerLoadLoopGap)->Apply(lists)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
