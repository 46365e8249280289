// The optimal encoder, one whole picture at a time.
#include "picture_scenes.h"

#include "cprtool/encoder.h"

#include <benchmark/benchmark.h>

namespace {

void encode(benchmark::State& state, const cprtool::Picture& picture) {
    std::size_t size = 0;
    for (auto _ : state) {
        size = cprtool::encode_picture(picture).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["stream_bytes"] = static_cast<double>(size);
}

void BM_EncodeScene(benchmark::State& state) {
    encode(state, bench_pictures::scene());
}
void BM_EncodeNoise(benchmark::State& state) {
    encode(state, bench_pictures::noise());
}
void BM_EncodeAllZero(benchmark::State& state) {
    encode(state, cprtool::Picture{});
}

} // namespace

BENCHMARK(BM_EncodeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeAllZero)->Unit(benchmark::kMillisecond);
