// Log masking runs on every log line and on request texts; gzip runs on every sync body.
#include "core/http_client/app_interceptor.h"
#include "core/http_client/gzip.h"
#include "core/http_client/http_types.h"
#include "core/utils/logger/secret_mask.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

// Times secret masking, request log text, gzip in both directions and JSON parsing. Apart from the
// fixed log line, inputs are generated from the benchmark's size argument before the loop starts,
// so the figures cover only the call under test.
QString plainLine() {
    return QStringLiteral(
            "[SYNC] ProcessAll finished in 412 ms: 37 tasks added, 4 changed, 0 removed, next run at 10:42:05");
}

// A ProcessAll-like body of n task records, with the session id and a password at the top.
nlohmann::ordered_json syncBody(int n) {
    // The ordered type keeps keys as inserted; plain nlohmann json would sort list_tasks ahead of
    // password. Starting from array() also gives [] rather than null when n is 0.
    nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
    for (int i = 0; i < n; ++i)
        tasks.push_back({{"uid", "7f3c2a10-0000-4000-8000-" + std::to_string(100000000000 + i)},
                         {"name", "Call the supplier about order " + std::to_string(i)},
                         {"comment", "Ask for the new price list, \"urgent\""},
                         {"usn", std::to_string(i)},
                         {"status", "1"}});
    return {{"str_uid_session", "S-123"}, {"password", "p"}, {"list_tasks", tasks}};
}

// The line holds no session id or password field, so this is the price of a scan over ordinary
// text.
void BM_MaskSecrets_PlainLogLine(benchmark::State &state) {
    const QString line = plainLine();
    for (auto _ : state) benchmark::DoNotOptimize(vel::maskSecrets(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MaskSecrets_PlainLogLine);

void BM_MaskSecrets_IndentedSyncBody_Tasks(benchmark::State &state) {
    // An indent of 2 spreads the body over many lines, unlike the compact dump used for the gzip
    // benchmarks.
    const QString text = QString::fromStdString(syncBody(static_cast<int>(state.range(0))).dump(2));
    for (auto _ : state) benchmark::DoNotOptimize(vel::maskSecrets(text));
    // QString stores UTF-16, so each code unit counts as two bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_MaskSecrets_IndentedSyncBody_Tasks)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RequestLogText_GzipSyncBody_Tasks(benchmark::State &state) {
    vel::HttpRequest request;
    request.method = QStringLiteral("POST");
    request.url = QStringLiteral("https://sync.example/ver2/api.ashx?action=ProcessAll");
    // Compressed ahead of the loop, so packing is not part of the figure.
    request.body = vel::gzipCompress(QByteArray::fromStdString(syncBody(static_cast<int>(state.range(0))).dump()));
    for (auto _ : state) benchmark::DoNotOptimize(vel::requestLogText(request));
}
BENCHMARK(BM_RequestLogText_GzipSyncBody_Tasks)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Gzip_SyncBody_Tasks(benchmark::State &state) {
    const QByteArray body = QByteArray::fromStdString(syncBody(static_cast<int>(state.range(0))).dump());
    for (auto _ : state) benchmark::DoNotOptimize(vel::gzipCompress(body));
    // The rate is over the uncompressed size.
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_Gzip_SyncBody_Tasks)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Gunzip_SyncBody_Tasks(benchmark::State &state) {
    const QByteArray packed =
            vel::gzipCompress(QByteArray::fromStdString(syncBody(static_cast<int>(state.range(0))).dump()));
    for (auto _ : state) benchmark::DoNotOptimize(vel::gzipDecompress(packed));
    // The rate is over the packed size, so it cannot be compared directly with the one from
    // BM_Gzip_SyncBody_Tasks.
    state.SetBytesProcessed(state.iterations() * packed.size());
}
BENCHMARK(BM_Gunzip_SyncBody_Tasks)->Arg(10000)->Unit(benchmark::kMillisecond);

// An answer that is one object of n keys, read with key order kept: the time grows with n, not n².
void BM_AnswerJson_ObjectKeys(benchmark::State &state) {
    std::string text = "{";
    for (int i = 0; i < state.range(0); ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Replaces the last comma with the closing brace: for two keys, {"key0":0,"key1":1, becomes
    // {"key0":0,"key1":1}. This relies on at least one key.
    text.back() = '}';
    vel::HttpResponse response;
    response.statusCode = 200;
    response.body = QByteArray::fromStdString(text);
    for (auto _ : state) benchmark::DoNotOptimize(response.json());
    // Gives the library the n for its linear fit.
    state.SetComplexityN(state.range(0));
}
// Runs with 1 000, 10 000 and 100 000 keys; the fit needs several sizes to show how the time
// grows.
BENCHMARK(BM_AnswerJson_ObjectKeys)
        ->RangeMultiplier(10)
        ->Range(1000, 100000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
