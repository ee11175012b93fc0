// Workload: 10 000 and 100 000 task rows of 30 columns written into a fresh local database
// through the serial write queue (jobs of 400 rows, each job one transaction, statements built
// and checked by the generic insert) and read back by getModels (chunks of 400 uids); beside each,
// the same work in raw prepared statements in one transaction. The ratio of the pairs is the
// cost of the queue and the generic layer. Last, the start-up's quick check of such a file.
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/sqflite_service.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QTemporaryDir>

using namespace vel;

namespace {

DbRow taskRow(int i) {
    DbRow r;
    r.set("uid", QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')));
    r.set("parentUid", QString());
    r.set("orderInt", i);
    r.set("orderNew", double(i) + 0.5);
    r.set("collapsed", 0);
    r.set("name", QString("Задача номер %1").arg(i));
    r.set("name_lc", QString("задача номер %1").arg(i));
    r.set("comment", QString("A comment of a typical length for task %1").arg(i));
    r.set("comment_lc", QString("a comment of a typical length for task %1").arg(i));
    r.set("status", i % 9);
    r.set("termBegin", "10.03.2025 09:30:00");
    r.set("termEnd", "11.03.2025 18:00:00");
    r.set("performerEmail", "performer@example.com");
    r.set("customerEmail", "customer@example.com");
    r.set("projectUid", "");
    r.set("markerUid", "");
    r.set("isReaded", 1);
    r.set("isPerformerReaded", 0);
    r.set("createdTime", "01.03.2025 12:00:00");
    r.set("tagUidsStr", "");
    r.set("usn", 1000 + i);
    r.set("nameUsn", 1);
    r.set("statusUsn", 1);
    r.set("termUsn", 1);
    r.set("intTermBegin", qint64(1741599000000));
    r.set("intTermEnd", qint64(1741716000000));
    r.set("canShowTask", 1);
    r.set("notifyDetails", "");
    r.set("notifyDetailsUsn", 0);
    r.set("checkList", "");
    return r;
}

template <class T>
T runSync(QCoro::Task<T> task) {
    // Jobs of this benchmark never suspend, so every task is complete when it returns.
    std::optional<T> out;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); };
    auto runner = runnerBody();
    if (!out) throw std::runtime_error("task did not complete synchronously");
    return std::move(*out);
}

struct Fresh {
    QTemporaryDir dir;
    SqfliteService svc;
    Fresh() {
        svc.setLegacyDatabasesFolder({});
        auto t = svc.initDatabase(dir.path());
        if (!t.isReady()) throw std::runtime_error("open did not complete");
    }
};

void BM_QueueInsertTasks(benchmark::State &state) {
    const int n = int(state.range(0));
    DbRows rows;
    for (int i = 0; i < n; ++i) rows.push_back(taskRow(i));
    for (auto _ : state) {
        state.PauseTiming();
        Fresh f;
        state.ResumeTiming();
        std::vector<QCoro::Task<int>> jobs;
        for (int from = 0; from < n; from += sql::kChunkSize) {
            jobs.push_back(f.svc.queue().add([&rows, from, n](sqlite::Connection &db) {
                db.transaction([&] {
                    for (int i = from; i < std::min(n, from + sql::kChunkSize); ++i)
                        db.execute(sql::insertSql("Tasks", rows[size_t(i)]), sql::rowParams(rows[size_t(i)]));
                });
                return 0;
            }));
        }
        for (auto &j : jobs) runSync(std::move(j));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RawInsertTasks(benchmark::State &state) {
    const int n = int(state.range(0));
    DbRows rows;
    for (int i = 0; i < n; ++i) rows.push_back(taskRow(i));
    for (auto _ : state) {
        state.PauseTiming();
        Fresh f;
        state.ResumeTiming();
        auto &db = f.svc.database();
        db.transaction([&] {
            auto st = db.prepare(sql::insertSql("Tasks", rows[0]));
            for (const auto &r : rows) {
                int k = 1;
                for (const auto &e : r) st.bind(k++, e.second);
                st.execute();
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * n);
}

struct Filled {
    Fresh f;
    QStringList uids;
    explicit Filled(int n) {
        auto &db = f.svc.database();
        DbRows rows;
        db.transaction([&] {
            for (int i = 0; i < n; ++i) {
                const DbRow r = taskRow(i);
                db.execute(sql::insertSql("Tasks", r), sql::rowParams(r));
                uids << r.value("uid").textOr();
            }
        });
    }
};

void BM_GetModelsTasks(benchmark::State &state) {
    const int n = int(state.range(0));
    Filled data(n);
    for (auto _ : state) {
        DbRows rows = runSync(data.f.svc.getModels(data.uids));
        if (int(rows.size()) != n) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RawSelectTasks(benchmark::State &state) {
    const int n = int(state.range(0));
    Filled data(n);
    auto &db = data.f.svc.database();
    for (auto _ : state) {
        DbRows rows;
        db.transaction([&] {
            auto st = db.prepare("SELECT * FROM Tasks WHERE uid = ?");
            for (const auto &u : data.uids) {
                st.bind(1, u);
                while (st.step()) rows.push_back(st.row());
                st.reset();
            }
        });
        if (int(rows.size()) != n) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The start-up's check of an existing file (every page read once), on a worker thread.
void BM_QuickCheckAtStart(benchmark::State &state) {
    const int n = int(state.range(0));
    Filled data(n);
    const QString file = data.f.svc.databaseFile();
    for (auto _ : state) SqfliteService::requireIntact(file);
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_QuickCheckAtStart)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueueInsertTasks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawInsertTasks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GetModelsTasks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSelectTasks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
