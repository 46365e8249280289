// The compressed picture format: its operations, their fields and limits, and the picture
// a whole stream declares. The decoder and the authoring tool both take them from here.
#pragma once

#include "machine/cga_layout.h"

#include <cstddef>
#include <cstdint>

namespace picture_format {

// A picture is the screen's 200 rows of 80 bytes, listed column by column; a complete
// stream declares exactly its 16,000 bytes.
constexpr std::size_t picture_rows = machine::cga_rows;
constexpr std::size_t picture_columns = machine::cga_bytes_per_row;
constexpr std::size_t picture_size = picture_rows * picture_columns;

// Bits 7-5 of an operation byte give its kind.
constexpr uint8_t kind_mask = 0xE0;
constexpr uint8_t op_end = 0x00;
constexpr uint8_t op_illegal_low = 0x20;
constexpr uint8_t op_literal = 0x40;
constexpr uint8_t op_long_literal = 0x60;
constexpr uint8_t op_run = 0x80;
constexpr uint8_t op_long_run = 0xA0;
constexpr uint8_t op_short_literal = 0xC0;
constexpr uint8_t op_illegal_high = 0xE0;

// A short literal's n is bits 4-0; a run's pattern length L is bits 3-0 (bit 4 is ignored).
constexpr uint8_t short_literal_mask = 0x1F;
constexpr uint8_t pattern_mask = 0x0F;

// Literals and runs give their count in one byte, long ones in two (low byte first).
constexpr std::size_t short_literal_max = 31;
constexpr std::size_t literal_max = 255;
constexpr std::size_t long_literal_max = 65'535;
constexpr std::size_t run_repeats_max = 255;
constexpr std::size_t long_run_repeats_max = 65'535;
constexpr std::size_t pattern_max = 15;

} // namespace picture_format
