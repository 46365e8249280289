// The optimal encoder, one whole picture at a time.
#include "bundled_pictures.h"
#include "picture_scenes.h"
#include "stream_label.h"

#include "cprtool/encoder.h"

#include <benchmark/benchmark.h>

namespace {

// Encodes the same picture on each pass and labels the result with the last stream's size. The
// callers make the picture before the timed loop starts, so loading or drawing it is not measured.
void encode(benchmark::State& state, const cprtool::Picture& picture) {
    std::size_t size = 0;
    for (auto _ : state) {
        size = cprtool::encode_picture(picture).size();
        benchmark::DoNotOptimize(size);
    }
    state.SetLabel(bench_pictures::stream_label(size));
}

void BM_EncodeK1(benchmark::State& state) {
    encode(state, bench_pictures::bundled_picture("k1.cpr"));
}
void BM_EncodeK5(benchmark::State& state) {
    encode(state, bench_pictures::bundled_picture("k5.cpr"));
}
void BM_EncodeScene(benchmark::State& state) {
    encode(state, bench_pictures::scene());
}
// The generator behind noise() has a fixed seed, so each run encodes the same bytes.
void BM_EncodeNoise(benchmark::State& state) {
    encode(state, bench_pictures::noise());
}
// The empty braces zero the whole picture, which makes it one unbroken repeat.
void BM_EncodeAllZero(benchmark::State& state) {
    encode(state, cprtool::Picture{});
}

} // namespace

BENCHMARK(BM_EncodeK1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeK5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeAllZero)->Unit(benchmark::kMillisecond);
