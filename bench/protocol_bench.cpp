// Protocol records at 10 000 tasks: decoding a ProcessAll answer and encoding a PutAll request,
// each beside a plain ordered_json parse or dump of the same text (the ratio is the figure).

#include "domain/models/auth/verify_user/verify_user_response.h"
#include "domain/models/process_all_response/process_all_sections.h"
#include "domain/models/put_all_request/put_all_request.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vel;

// Builds one synthetic server answer and one client request of kTasks tasks, then times decoding
// the first and encoding the second. Both come from serverTask, so the two directions carry the
// same task values. The builders run before each timing loop, so their cost stays out of the
// figures. Each direction has a plain Json baseline over the same text, and throughput is counted
// in bytes of that text, which keeps the rates comparable.
constexpr int kTasks = 10000;

// One task as the server writes it: every number a text, dates and uids of realistic length.
Json serverTask(int i) {
    // Walks the record's own field table, so a field added there appears in the test data without
    // a change here. Values depend only on i and f, which makes every run use the same text: task
    // 3, field 2 as IntText gives (21 + 2) % 1000 = "23".
    Json t = Json::object();
    for (int f = 0; f < TaskResponse::fieldCount; ++f) {
        const auto &info = TaskResponse::fields()[f];
        switch (info.kind) {
        case proto::WireKind::IntText: t[info.key] = std::to_string((i * 7 + f) % 1000); break;
        case proto::WireKind::RealText: t[info.key] = std::to_string(i) + ".25"; break;
        default: {
            const std::string key = info.key;
            // Dates are tested before uids, so a key that matches both gets a date. The match is
            // case-sensitive.
            if (key.find("Time") != std::string::npos || key.find("Term") != std::string::npos || key == "Reminder" ||
                key == "SeriesEnd")
                t[info.key] = "05.03.2024 14:30:00";
            else if (key.find("UID") != std::string::npos || key.find("Uid") != std::string::npos)
                t[info.key] = "0f8fad5b-d9cb-469f-a165-" + std::to_string(100000000000LL + i);
            else if (key == "Name") t[info.key] = "Prepare the quarterly report " + std::to_string(i);
            else t[info.key] = "";
        }
        }
    }
    return t;
}

// Only the prjs and tasks sections are built with error_string; the others pass false.
Json emptySection(bool withError) {
    Json s = Json::object();
    s["list_delete_objects"] = Json::array();
    s["list_send_objects"] = Json::array();
    s["list_process_deleted"] = Json::array();
    s["list_add_objects"] = Json::array();
    if (withError) s["error_string"] = "";
    return s;
}

std::string processAllAnswerText() {
    Json a = Json::object();
    a["prjs"] = emptySection(true);
    Json tasks = emptySection(true);
    for (int i = 0; i < kTasks; ++i) tasks["list_add_objects"].push_back(serverTask(i));
    a["tasks"] = tasks;
    for (const char *key :
         {"tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards", "card_files", "card_msgs"})
        a[key] = emptySection(false);
    const Json photos =
            Json::parse(R"({"list_send_objects":[],"list_need_download_objects":[],"list_new_objects":[]})");
    a["boards_fotos"] = photos;
    a["emps_fotos"] = photos;
    a["users_fotos"] = photos;
    a["files"] = Json::parse(R"({"list_send_objects":[],"list_delete_objects":[],"list_process_deleted":[]})");
    a["users_groups"] = emptySection(false);
    a["users_groups"]["list_add_objects"] = Json::array();
    return a.dump();
}

// The text is built on the first call and kept until exit, so the returned reference stays valid
// and repeated entries into the benchmarks don't rebuild it.
const std::string &answerText() {
    static const std::string text = processAllAnswerText();
    return text;
}

PutAllRequest putAll() {
    Json s = Json::object();
    for (int i = 0; i < Settings::fieldCount; ++i) {
        const auto &f = Settings::fields()[i];
        // Every key of the table gets a value of a fitting JSON type: a string for Text, the
        // number 1 for the rest.
        if (f.kind == proto::WireKind::Text) s[f.key] = "";
        else s[f.key] = 1;
    }
    PutAllRequest r{.sessionUid = "S", .settings = Settings::fromJson(s)};
    r.tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) r.tasks.push_back(TaskResponse::fromJson(serverTask(i)));
    return r;
}

void BM_OrderedJsonParse_ProcessAllAnswer_10000Tasks(benchmark::State &state) {
    const std::string &text = answerText();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_DecodeResponseProcessAll_FromText_10000Tasks(benchmark::State &state) {
    const std::string &text = answerText();
    // Parsing, record building and destruction of the temporaries all fall inside the timed
    // iteration.
    for (auto _ : state) benchmark::DoNotOptimize(ResponseProcessAll::fromJson(Json::parse(text)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_DecodeResponseProcessAll_RecordsOnly_10000Tasks(benchmark::State &state) {
    const std::string &text = answerText();
    // Parsed once outside the loop, so only the step from Json to records is timed.
    const Json parsed = Json::parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(ResponseProcessAll::fromJson(parsed));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_OrderedJsonDump_PutAll_10000Tasks(benchmark::State &state) {
    const Json json = putAll().toJson();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string s = json.dump();
        bytes = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_EncodePutAllRequest_ToText_10000Tasks(benchmark::State &state) {
    const PutAllRequest request = putAll();
    size_t bytes = 0;
    for (auto _ : state) {
        // The Json tree is rebuilt in each iteration, unlike the dump baseline, so the gap between
        // the two is roughly the cost of toJson.
        const std::string s = request.toJson().dump();
        bytes = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

BENCHMARK(BM_OrderedJsonParse_ProcessAllAnswer_10000Tasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeResponseProcessAll_FromText_10000Tasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeResponseProcessAll_RecordsOnly_10000Tasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedJsonDump_PutAll_10000Tasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePutAllRequest_ToText_10000Tasks)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
