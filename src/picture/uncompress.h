// The decoder of the compressed picture format.
#pragma once

#include "screen/rows.h"

#include <array>
#include <cstdint>
#include <span>

namespace decode_state {
// Where each row of the picture buffer being decoded starts.
extern std::array<uint8_t*, screen_rows> decode_row;
// No buffer being decoded.
void reset();
} // namespace decode_state

// Decodes `source` into the picture buffer `buffer` (picture_bytes, screen layout) and
// returns the running count. Never reads past the end of `source`; a null buffer or an
// empty source decodes nothing.
int16_t UNCOMPRESS(std::span<const uint8_t> source, uint8_t* buffer);
