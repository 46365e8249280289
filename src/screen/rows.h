// The screen layout: 200 interlaced rows of 80 bytes, and the two row tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int16_t screen_rows = 200;
constexpr int16_t row_bytes = 80;
constexpr int16_t odd_bank = 8192;
// A picture buffer: the 16,384 bytes of a screen and 8 more.
constexpr std::size_t picture_bytes = 16'392;

// Offset of each row within any surface in screen layout.
extern std::array<int32_t, screen_rows> row_offset;
// Address of each row in display memory.
extern std::array<uint8_t*, screen_rows> screen_row;

void INIT_ROWS();
