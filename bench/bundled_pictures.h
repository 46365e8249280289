// The show's own pictures, art/k1.cpr and art/k5.cpr, for the benchmarks: as stored and
// as the pictures they decode to.
#pragma once

#include "cprtool/picture.h"
#include "cprtool/stream_check.h"

#include <cstdint>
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

} // namespace bench_pictures
