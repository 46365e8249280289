// The decoder on the show's pictures, a drawn one and its worst cases, beside memset and memcpy of
// a picture's 16,000 bytes as the limit.
#include "bundled_pictures.h"
#include "picture_scenes.h"
#include "stream_label.h"

#include "cprtool/encoder.h"
#include "machine/machine.h"
#include "picture/format.h"
#include "picture/uncompress.h"
#include "screen/rows.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using picture_format::picture_size;

// Times the decoder alone: the machine, its binding and the row setup are made once before the
// loop, and each pass decodes the same stream over the same buffer. The machine is declared before
// the binding so that it outlives it.
void decode(benchmark::State& state, const Bytes& stream) {
    machine::Machine pc{machine::Config{}};
    machine::Bind bind(pc);
    INIT_ROWS();
    // The decoder writes in display memory layout, which has unused bytes after each bank's 100
    // rows, so the buffer must be larger than the 16,000 picture bytes.
    std::vector<uint8_t> buffer(picture_bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(UNCOMPRESS(stream, buffer.data()));
        benchmark::ClobberMemory();
    }
    // The rate counts decoded bytes, not stream bytes, so it compares directly with memset and
    // memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture_size));
    state.SetLabel(bench_pictures::stream_label(stream.size()));
}

Bytes all_literals() {
    // The count is stored low byte first: 0x3E80 is 16,000. With the data the stream is 16,003
    // bytes long.
    Bytes s{0x60, 0x80, 0x3E};
    for (std::size_t i = 0; i < picture_size; ++i) {
        s.push_back(static_cast<uint8_t>(i));
    }
    return s;
}

// Spends three stream bytes on each picture byte, 48,000 in all, so the decoder starts a new run
// for every byte it writes.
Bytes one_byte_runs() {
    Bytes s;
    for (std::size_t i = 0; i < picture_size; ++i) {
        s.insert(s.end(), {0x81, 0x01, static_cast<uint8_t>(i)});
    }
    return s;
}

// 1,066 runs of one fifteen-byte pattern each, then ten bytes.
Bytes fifteen_byte_runs() {
    Bytes s;
    for (int i = 0; i < 1'066; ++i) {
        s.insert(s.end(), {0x8F, 0x01});
        for (int k = 0; k < 15; ++k) {
            s.push_back(static_cast<uint8_t>(i + k));
        }
    }
    // 1,066 runs of 15 bytes give 15,990, so ten more bytes complete the 16,000.
    s.push_back(0xCA);
    s.insert(s.end(), 10, 0x55);
    return s;
}

// One long run of a fifteen-byte pattern over the whole picture, then ten bytes.
Bytes fifteen_byte_pattern() {
    // 1,066 is 0x042A, stored as 0x2A, 0x04. The whole stream takes 3 + 15 + 11 = 29 bytes.
    Bytes s{0xAF, 1'066 & 0xFF, 1'066 >> 8};
    for (int k = 0; k < 15; ++k) {
        // Gives fifteen different bytes, 0x00, 0x11 and so on to 0xEE, so the pattern has no
        // shorter repeat inside it.
        s.push_back(static_cast<uint8_t>(k * 17));
    }
    s.push_back(0xCA);
    s.insert(s.end(), 10, 0x55);
    return s;
}

void BM_UncompressK1(benchmark::State& state) {
    decode(state, bench_pictures::bundled_stream("k1.cpr"));
}
void BM_UncompressK5(benchmark::State& state) {
    decode(state, bench_pictures::bundled_stream("k5.cpr"));
}
// The scene is encoded while the argument is built, before the timed loop, so the encoder's work
// stays out of the result.
void BM_UncompressScene(benchmark::State& state) {
    decode(state, cprtool::encode_picture(bench_pictures::scene()));
}
void BM_UncompressAllLiterals(benchmark::State& state) {
    decode(state, all_literals());
}
void BM_UncompressOneByteRuns(benchmark::State& state) {
    decode(state, one_byte_runs());
}
void BM_UncompressFifteenByteRuns(benchmark::State& state) {
    decode(state, fifteen_byte_runs());
}
void BM_UncompressFifteenBytePattern(benchmark::State& state) {
    decode(state, fifteen_byte_pattern());
}

void BM_Memset16000(benchmark::State& state) {
    std::vector<uint8_t> buffer(picture_size);
    uint8_t value = 0;
    for (auto _ : state) {
        // The fill value changes on each pass and wraps from 255 to 0.
        std::memset(buffer.data(), value++, buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture_size));
}

void BM_Memcpy16000(benchmark::State& state) {
    std::vector<uint8_t> from(picture_size, 0x5A), to(picture_size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture_size));
}

} // namespace

BENCHMARK(BM_UncompressK1);
BENCHMARK(BM_UncompressK5);
BENCHMARK(BM_UncompressScene);
BENCHMARK(BM_UncompressAllLiterals);
BENCHMARK(BM_UncompressOneByteRuns);
BENCHMARK(BM_UncompressFifteenByteRuns);
BENCHMARK(BM_UncompressFifteenBytePattern);
BENCHMARK(BM_Memset16000);
BENCHMARK(BM_Memcpy16000);
