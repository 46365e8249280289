// Where the colour adapter keeps its picture: display memory and the interlaced rows of
// its 200-line graphics modes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

// Display memory: 16 KB at B800:0000.
constexpr uint16_t cga_segment = 0xB800;
constexpr std::size_t display_bytes = 16'384;

// The graphics modes scan 200 rows of 80 bytes (640 pixels at one bit in mode 6, 320 at
// two bits in modes 4 and 5). Even rows fill the first bank from offset 0, odd rows the
// second from 0x2000; each bank leaves its last 192 bytes unshown.
constexpr std::size_t cga_rows = 200;
constexpr std::size_t cga_bytes_per_row = 80;
constexpr std::size_t cga_pixels_per_row = cga_bytes_per_row * 8;
constexpr std::size_t cga_odd_bank_offset = 0x2000;

// Offset of graphics row `row` (0 at the top) in display memory, or in any buffer laid out
// like it.
constexpr std::size_t cga_row_start(std::size_t row) {
    return row / 2 * cga_bytes_per_row + (row % 2) * cga_odd_bank_offset;
}

} // namespace machine
