// The show's own pictures, art/k1.cpr and art/k5.cpr, for the benchmarks: as stored and
// as the pictures they decode to, and in display memory as a frame.
#pragma once

#include "cprtool/picture.h"
#include "cprtool/stream_check.h"
#include "machine/frame.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench_pictures {

inline std::vector<uint8_t> bundled_stream(const char* name) {
    std::ifstream in(std::filesystem::path(MODE6_SOURCE_DIR) / "art" / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline cprtool::Picture bundled_picture(const char* name) {
    std::vector<uint8_t> decoded;
    cprtool::check_stream(bundled_stream(name), &decoded);
    return cprtool::from_stream_order(decoded);
}

// The first bundled picture in display memory, in mode 6 with a white foreground.
inline machine::Frame picture_frame() {
    machine::Frame frame;
    frame.mode = machine::mode_graphics_640x200;
    frame.colour_select = 0x0F;
    cprtool::Picture picture = bundled_picture("k1.cpr");
    constexpr std::size_t row_bytes = machine::cga_bytes_per_row;
    for (std::size_t row = 0; row < machine::cga_rows; ++row) {
        std::memcpy(frame.memory.data() + machine::cga_row_start(row),
                    picture.data() + row * row_bytes, row_bytes);
    }
    return frame;
}

} // namespace bench_pictures
