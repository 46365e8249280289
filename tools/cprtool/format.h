// The operations of the compressed picture format, as the encoder and the checker see them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cprtool {

// A picture: 200 rows of 80 bytes, listed by the stream column by column.
constexpr int picture_width = 640;
constexpr int picture_height = 200;
constexpr std::size_t row_bytes = 80;
constexpr std::size_t picture_size = 16'000;
// The show's picture buffer in screen layout: 16,384 bytes and 8 more.
constexpr std::size_t buffer_size = 16'392;
constexpr std::size_t odd_bank = 8'192;

// Bits 7-5 of an operation byte.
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

constexpr std::size_t short_literal_max = 31;
constexpr std::size_t literal_max = 255;
constexpr std::size_t long_literal_max = 65'535;
constexpr std::size_t run_repeats_max = 255;
constexpr std::size_t long_run_repeats_max = 65'535;
constexpr std::size_t pattern_max = 15;

} // namespace cprtool
