// Workload: one channel message shaped like a settings map (100 entries of text, numbers, lists),
// encoded and decoded by the standard codec. Prints bytes per second.
#include "engine/standard_codec.h"

#include <benchmark/benchmark.h>

using namespace engine;

// Times the standard codec in both directions on one shared sample map, which is built before each
// loop so that only encoding or decoding is measured.
static EncodableValue sampleMessage() {
    EncodableMap map;
    for (int i = 0; i < 100; ++i) {
        // From i = 1 the shifted number (8 589 934 592) no longer fits in 32 bits, while i = 0
        // stays zero.
        map.emplace_back(
                EncodableValue("key" + std::to_string(i)),
                EncodableValue(EncodableList{EncodableValue(int64_t(i) << 33), EncodableValue(i * 0.5),
                                             EncodableValue(std::string(40, 'x')), EncodableValue(i % 2 == 0)}));
    }
    return EncodableValue(std::move(map));
}

static void BM_Encode100EntryMap(benchmark::State &state) {
    const EncodableValue v = sampleMessage();
    size_t bytes = 0;
    for (auto _ : state) {
        auto out = StandardMessageCodec::encode(v);
        // Adds up the real output sizes, so the rate needs no assumed message length.
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Encode100EntryMap);

static void BM_Decode100EntryMap(benchmark::State &state) {
    // The decoder's input is encoded once, outside the timed loop.
    const std::string encoded = StandardMessageCodec::encode(sampleMessage());
    for (auto _ : state) benchmark::DoNotOptimize(StandardMessageCodec::decode(encoded));
    state.SetBytesProcessed(int64_t(state.iterations() * encoded.size()));
}
BENCHMARK(BM_Decode100EntryMap);

BENCHMARK_MAIN();
