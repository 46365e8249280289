// Reading and writing portable bitmaps.
#include "pbm.h"

#include <cctype>
#include <cstdio>

namespace cprtool {

namespace {

constexpr long largest_side = 1 << 16;
constexpr long largest_picture = 1 << 24;

struct Reader {
    std::span<const uint8_t> file;
    std::size_t at = 0;

    bool done() const { return at >= file.size(); }
    // Whitespace and comments, which run from '#' to the end of the line.
    void skip_space() {
        while (!done()) {
            if (file[at] == '#') {
                while (!done() && file[at] != '\n' && file[at] != '\r') {
                    ++at;
                }
            } else if (std::isspace(file[at])) {
                ++at;
            } else {
                return;
            }
        }
    }
    // A decimal number after optional space; -1 when there is none or it is too large.
    long number() {
        skip_space();
        long value = -1;
        while (!done() && std::isdigit(file[at])) {
            value = (value < 0 ? 0 : value * 10) + (file[at++] - '0');
            if (value > largest_side) {
                return -1;
            }
        }
        return value;
    }
};

} // namespace

bool looks_like_pbm(std::span<const uint8_t> file) {
    return file.size() >= 2 && file[0] == 'P' && (file[1] == '1' || file[1] == '4');
}

std::string read_pbm(std::span<const uint8_t> file, Bitmap& bitmap) {
    if (!looks_like_pbm(file)) {
        return "not a PBM file (P1 or P4)";
    }
    bool binary = file[1] == '4';
    Reader in{file, 2};
    long width = in.number();
    long height = in.number();
    if (width <= 0 || height <= 0) {
        return "PBM header has no valid width and height";
    }
    if (width * height > largest_picture) {
        char reason[80];
        std::snprintf(reason, sizeof reason, "PBM picture of %ldx%ld is too large", width, height);
        return reason;
    }
    bitmap = Bitmap{static_cast<int>(width), static_cast<int>(height),
                    std::vector<uint8_t>(static_cast<std::size_t>(width * height))};
    if (binary) {
        if (in.done() || !std::isspace(file[in.at])) {
            return "PBM header does not end in whitespace";
        }
        ++in.at;
        std::size_t stride = static_cast<std::size_t>((width + 7) / 8);
        if (file.size() - in.at < stride * static_cast<std::size_t>(height)) {
            return "PBM raster is shorter than its header says";
        }
        for (long y = 0; y < height; ++y) {
            for (long x = 0; x < width; ++x) {
                uint8_t byte = file[in.at + static_cast<std::size_t>(y) * stride +
                                    static_cast<std::size_t>(x / 8)];
                bitmap.lit[static_cast<std::size_t>(y * width + x)] =
                    ((byte >> (7 - x % 8)) & 1) == 0;
            }
        }
        return "";
    }
    for (uint8_t& pixel : bitmap.lit) {
        in.skip_space();
        if (in.done() || (file[in.at] != '0' && file[in.at] != '1')) {
            return "PBM raster is shorter than its header says";
        }
        pixel = file[in.at++] == '0';
    }
    return "";
}

std::vector<uint8_t> write_pbm(const Picture& picture) {
    char header[32];
    int length = std::snprintf(header, sizeof header, "P4\n%d %d\n", picture_width, picture_height);
    std::vector<uint8_t> file(header, header + length);
    for (uint8_t byte : picture) {
        file.push_back(static_cast<uint8_t>(~byte));
    }
    return file;
}

} // namespace cprtool
