// The screen layout as the show uses it: 200 interlaced rows of 80 bytes, and the two
// row tables.
#pragma once

#include "machine/cga_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int16_t screen_rows = static_cast<int16_t>(machine::cga_rows);
constexpr int16_t row_bytes = static_cast<int16_t>(machine::cga_bytes_per_row);
// A picture buffer: the bytes of a screen and 8 more.
constexpr std::size_t picture_bytes = machine::display_bytes + 8;

namespace rows_state {
// Offset of each row within any surface in screen layout.
extern std::array<int32_t, screen_rows> row_offset;
// Address of each row in display memory.
extern std::array<uint8_t*, screen_rows> screen_row;
// Both tables empty, as before INIT_ROWS.
void reset();
} // namespace rows_state

void INIT_ROWS();
