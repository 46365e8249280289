// The look's inner loops (look.cpp), built for AVX2 and for any processor, which give the
// same bytes: the pair the processor runs best, or the baseline to compare it with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A loop written once and compiled into each function that calls it: one built for AVX2
// (`__attribute__((target("avx2")))`) and one for any processor.
#define MODE6_LOOP inline __attribute__((always_inline))

namespace host {

struct LookLoops {
    // Two scan lines' light through their profiles `a` and `b` (or with no `below`, the line
    // above's alone), as the brightness of `n` pixels in `tint`: one channel shaded to three
    // bytes a pixel, or three channels side by side; `packed`, a pixel's three bytes as one
    // 0x00RRGGBB.
    void (*lit)(const float* above, const float* below, const std::array<float, 3>& a,
                const std::array<float, 3>& b, std::size_t n, const std::array<float, 3>& tint,
                int channels, bool packed, uint8_t* out);
    // `n` sums of four taps `weight`, `apart` values apart, each `step` values on.
    void (*spread)(const float* from, int step, int apart, const std::array<float, 4>& weight,
                   std::size_t n, float* out);
    // `n` values of a line's `dots` (light as sixteen bits of `unit`) with `share` of each
    // taken from its `halo` instead.
    void (*mix)(const uint16_t* dots, const float* halo, float unit, float share, std::size_t n,
                float* out);
    // For each block of `block` of a line's `n` values, whether all of them are no light.
    void (*dark)(const float* line, std::size_t n, std::size_t block, uint8_t* out);
    // The halo across: each of `n` values the mean of the box of values from it, `apart`
    // values apart, in a line `padded` with dark at its ends.
    void (*across)(const float* padded, std::size_t n, std::size_t apart, float share, float* out);
    // The halo down: each of `n` values the mean of a line's and the lines' above and below.
    void (*down)(const float* above, const float* line, const float* below, std::size_t n,
                 float share, float* out);
};

// Whether the processor has AVX2, asked on first use: not by the loader through an ifunc
// resolver, which runs before a sanitizer's runtime is ready and ends the program at once.
bool processor_has_avx2();

// With `vectors`, the AVX2 loops where the processor has them, else the baseline's.
const LookLoops& look_loops(bool vectors = true);

} // namespace host
