// The frame directory writing one changed frame (a PNG, and with --raw the display memory,
// and its index line), with the allocations the writing makes: every operator new in the
// program is counted, and libpng and zlib get their memory through it.
#include "bundled_pictures.h"

#include "host/image/publish.h"
#include "host/image/render.h"
#include "host/record/recorder.h"
#include "machine/frame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace {

std::atomic<uint64_t> allocations{0};

} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* memory = nullptr;
    std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (::posix_memalign(&memory, align, size == 0 ? 1 : size) == 0) {
        return memory;
    }
    throw std::bad_alloc();
}

// The deletes that match: malloc's memory goes back to free. GCC takes a replaced delete
// calling free for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}

namespace {

void BM_FrameDirectoryFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path root =
        fs::temp_directory_path() / ("mode6-bench-frames-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    host::RecordOptions options;
    options.path = root / "frames";
    options.raw = state.range(0) != 0;
    auto recorder = host::make_frame_directory_recorder(options);
    if (std::string error = recorder->open(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine::Frame frame = bench_pictures::picture_frame();
    host::Published published{frame, true,
                              std::make_shared<const host::IndexedImage>(
                                  host::frame_image(frame, host::Monitor::colour))};
    recorder->take(published); // the first frame sets up the buffers
    uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        ++frame.number;
        frame.seconds += 1.0 / 60;
        recorder->take(published);
    }
    uint64_t made = allocations.load(std::memory_order_relaxed) - before;
    if (std::string error = recorder->failure(); !error.empty()) {
        state.SkipWithError(error.c_str());
    }
    recorder->abandon();
    fs::remove_all(root);
    state.counters["allocations_per_frame"] =
        static_cast<double>(made) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_FrameDirectoryFrame)->ArgName("raw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
