// The PC's character shapes, this program's own drawing: 8x8 cells for the colour adapter
// (its text modes and the BIOS's characters in graphics modes), 9x14 for the monochrome one.
#pragma once

#include <array>
#include <cstdint>

namespace machine::font {

constexpr int cga_cell_width = 8;
constexpr int cga_cell_height = 8;
constexpr int mda_cell_width = 9;
constexpr int mda_cell_height = 14;

// Row `row` (0 at the top) of `code` in the 8x8 font, the leftmost pixel in bit 7.
uint8_t cga_row(uint8_t code, int row);
// The whole 8x8 glyph, top row first, as the BIOS copies it into display memory.
const std::array<uint8_t, cga_cell_height>& cga_glyph(uint8_t code);

// Row `row` of `code` in the 9x14 font, the leftmost pixel in bit 8.
uint16_t mda_row(uint8_t code, int row);

} // namespace machine::font
