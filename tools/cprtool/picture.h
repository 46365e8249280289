// A 640x200 two-colour picture and the orders its bytes are kept in.
#pragma once

#include "machine/cga_layout.h"
#include "picture/format.h"
#include "screen/rows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cprtool {

// The tool's names for the picture's size in pixels and for the show's picture buffer.
constexpr int picture_width = static_cast<int>(machine::cga_pixels_per_row);
constexpr int picture_height = static_cast<int>(machine::cga_rows);
constexpr std::size_t buffer_size = picture_bytes;

// The picture as the screen shows it: 200 rows of 80 bytes from the top, eight pixels a
// byte with the leftmost in bit 7; a 1 bit is a lit (white) pixel, a 0 bit is black.
using Picture = std::array<uint8_t, picture_format::picture_size>;

// Pixels one byte each, row by row from the top: nonzero is lit.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> lit;
};

// The picture's bytes in the stream's order: byte column 0 from row 0 down, then column 1.
std::vector<uint8_t> stream_order(const Picture& picture);
// The reverse; bytes past the end of `bytes` are 0.
Picture from_stream_order(std::span<const uint8_t> bytes);

// The picture bytes of a buffer in screen layout.
Picture from_screen_layout(std::span<const uint8_t, buffer_size> buffer);

// A 640x200 bitmap only.
Picture from_bitmap(const Bitmap& bitmap);
Bitmap to_bitmap(const Picture& picture);

} // namespace cprtool
