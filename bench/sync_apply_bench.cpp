// Workload: a ProcessAll answer of 10 000 tasks with 200 projects, 100 tags and 10 000 task
// messages (about 20 MB of JSON, as the server writes it: numbers as texts).
//  - Decode: the fast reader (simdjson into the records) beside the ordinary JSON parser, in MB/s.
//  - Apply: decode and apply through the sync appliers into a fresh local database (guarded
//    updates, one batch per table through the write queue), in rows per second, beside raw
//    prepared inserts of the same rows in one transaction.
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

QString uid(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QChar('0')).arg(i, 12, 10, QChar('0'));
}

template <class R>
Json record(const QString &id, int i) {
    Json j = Json::object();
    const proto::FieldInfo *f = R::fields();
    for (int k = 0; k < R::fieldCount; ++k) {
        const std::string key = f[k].key;
        switch (f[k].kind) {
        case proto::WireKind::IntText: j[key] = std::to_string((i * 7 + k) % 50); break;
        case proto::WireKind::RealText: j[key] = std::to_string(i) + ".5"; break;
        case proto::WireKind::List: j[key] = Json::array(); break;
        default: {
            const bool date = key.find("Time") != std::string::npos || key.find("Term") != std::string::npos ||
                    key.find("Date") != std::string::npos || key == "Reminder" || key == "SeriesEnd";
            j[key] = date ? "10.03.2025 09:30:00" : "text of " + key + " " + std::to_string(i);
        }
        }
    }
    j["UID"] = id.toStdString();
    return j;
}

template <class R>
Json section(int kind, int n) {
    Json s{{"list_delete_objects", Json::array()},
           {"list_send_objects", Json::array()},
           {"list_process_deleted", Json::array()},
           {"list_add_objects", Json::array()}};
    for (int i = 0; i < n; ++i) s["list_add_objects"].push_back(record<R>(uid(kind, i), i));
    return s;
}

const QByteArray &answerBody() {
    static const QByteArray body = [] {
        const Json empty{{"list_delete_objects", Json::array()},
                         {"list_send_objects", Json::array()},
                         {"list_process_deleted", Json::array()},
                         {"list_add_objects", Json::array()}};
        const Json photos{{"list_send_objects", Json::array()},
                          {"list_need_download_objects", Json::array()},
                          {"list_new_objects", Json::array()}};
        Json a = Json::object();
        a["prjs"] = section<ProjectResponse>(1, kProjects);
        a["tasks"] = section<TaskResponse>(2, kTasks);
        a["tags"] = section<TagResponse>(3, kTags);
        a["markers"] = empty;
        a["task_msgs"] = section<TaskMessageResponse>(4, kMessages);
        for (const char *k : {"task_files", "emps", "boards", "cards", "card_files", "card_msgs"}) a[k] = empty;
        a["boards_fotos"] = photos;
        a["emps_fotos"] = photos;
        a["users_fotos"] = photos;
        a["files"] = {{"list_send_objects", Json::array()},
                      {"list_delete_objects", Json::array()},
                      {"list_process_deleted", Json::array()}};
        a["users_groups"] = empty;
        const std::string text = a.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    }();
    return body;
}

template <class T>
T run(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        out.emplace(co_await std::move(task));
        done = true;
    }();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return std::move(*out);
}

void run(QCoro::Task<> task) {
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }();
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

struct FreshDatabase {
    QTemporaryDir dir;
    SqfliteService db;
    std::optional<TaskSyncSession> session;
    FreshDatabase() {
        db.setLegacyDatabasesFolder(dir.filePath(QStringLiteral("legacy")));
        run(db.initDatabase(dir.filePath(QStringLiteral("db"))));
        TaskSyncSession::bindSync(db.database(), QStringLiteral("bench@example.com"));
        session = TaskSyncSession::captureSync(db.database(), QStringLiteral("bench@example.com"));
    }
};

void BM_DecodeAndApply(benchmark::State &state) {
    const QByteArray &body = answerBody();
    FastAnswerDecoder decoder;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshDatabase>();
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
        auto fresh = std::make_unique<FreshDatabase>();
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
