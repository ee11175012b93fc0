// Workload: a ProcessAll answer of 10 000 tasks with 200 projects, 100 tags and 10 000 task
// messages (about 20 MB of JSON, as the server writes it: numbers as texts).
//  - Decode: the fast reader (simdjson into the records) beside the ordinary JSON parser, in MB/s.
//  - Apply: decode and apply through the sync appliers into a fresh local database (guarded
//    updates, one batch per table through the write queue), in rows per second, beside raw
//    prepared inserts of the same rows in one transaction.
#include "bench_answers.h"
#include "bench_sync_database.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace vel;

namespace {

constexpr int kTasks = 10'000, kProjects = 200, kTags = 100, kMessages = 10'000;

const QByteArray &answerBody() {
    static const QByteArray body = bench::processAllAnswer({kTasks, kProjects, kTags, kMessages});
    return body;
}

template <class T>
T run(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> {
        out.emplace(co_await std::move(task));
        done = true;
    };
    auto runner = runnerBody();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return std::move(*out);
}

void run(QCoro::Task<> task) {
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto runner = runnerBody();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

constexpr int kRows = kTasks + kProjects + kTags + kMessages;

void BM_DecodeFast(benchmark::State &state) {
    const QByteArray &body = answerBody();
    FastAnswerDecoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.processAll(body));
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["rows/s"] =
            benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFast)->Unit(benchmark::kMillisecond);

void BM_DecodeJsonParser(benchmark::State &state) {
    const QByteArray &body = answerBody();
    JsonAnswerDecoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.processAll(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeJsonParser)->Unit(benchmark::kMillisecond);

void BM_DecodeAndApply(benchmark::State &state) {
    const QByteArray &body = answerBody();
    FastAnswerDecoder decoder;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<bench::FreshSyncDatabase>([](QCoro::Task<> t) { run(std::move(t)); });
        SyncDatabaseHelper helper(fresh->db);
        state.ResumeTiming();
        const ResponseProcessAll answer = decoder.processAll(body);
        run(helper.syncDbFromProcessAll(nullptr, answer, fresh->session, nullptr, QStringLiteral("bench@example.com"),
                                        QStringLiteral("00000000-0000-4000-8000-000000000000")));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
            benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndApply)->Unit(benchmark::kMillisecond);

void BM_RawPreparedInserts(benchmark::State &state) {
    // The same rows, converted once, then inserted with one prepared statement per table.
    const ResponseProcessAll answer = FastAnswerDecoder().processAll(answerBody());
    std::vector<std::pair<QString, DbRow>> rows;
    for (const auto &r : answer.projectsResponse.listAddObjects.value())
        rows.emplace_back("Projects", Project::fromResponse(r).toMap());
    for (const auto &r : answer.tasksResponse.listAddObjects.value())
        rows.emplace_back("Tasks", Task::fromResponse(r).toMap());
    for (const auto &r : answer.tagsResponse.listAddObjects) rows.emplace_back("Tags", Tag::fromResponse(r).toMap());
    for (const auto &r : answer.taskMessagesResponse.listAddObjects)
        rows.emplace_back("Task_messages", TaskMessage::fromResponse(r).toMap());
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<bench::FreshSyncDatabase>([](QCoro::Task<> t) { run(std::move(t)); });
        state.ResumeTiming();
        auto &c = fresh->db.database();
        c.transaction([&] {
            QString table;
            sqlite::Statement stmt;
            for (const auto &[t, row] : rows) {
                if (t != table) {
                    table = t;
                    stmt = c.prepare(sql::insertSql(t, row));
                }
                stmt.reset();
                stmt.bindAll(sql::rowParams(row));
                stmt.execute();
            }
        });
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
            benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawPreparedInserts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
