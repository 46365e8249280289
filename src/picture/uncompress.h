// The decoder of the compressed picture format.
#pragma once

#include "screen/rows.h"

#include <array>
#include <cstdint>
#include <span>

constexpr int16_t picture_total = 16'000;

extern std::array<uint8_t*, screen_rows> decode_row;

// Decodes `source` into the picture buffer `buffer` (16,392 bytes, screen layout) and
// returns the running count. Never reads past the end of `source`; a null buffer or an
// empty source decodes nothing.
int16_t UNCOMPRESS(std::span<const uint8_t> source, uint8_t* buffer);
