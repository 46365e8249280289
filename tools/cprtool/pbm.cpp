// Reading and writing portable bitmaps.
#include "pbm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cprtool {

namespace {

// Both limits are inclusive: a side may be 65536 pixels, and a picture may hold 16777216 in all,
// one byte each once decoded.
constexpr long largest_side = 1 << 16;
constexpr long largest_picture = 1 << 24;

// A cursor over the file that moves only forward. `at` is the offset of the next unread byte,
// counted from 0, and the messages report that same offset.
struct Reader {
    std::span<const uint8_t> file;
    std::size_t at = 0;

    bool done() const { return at >= file.size(); }
    // Whitespace and comments, which run from '#' to the end of the line.
    void skip_space() {
        while (!done()) {
            if (file[at] == '#') {
                // Stops on the line end without taking it; the whitespace branch takes it on the
                // next pass. A comment may also run to the end of the file.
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
    // The digits of a decimal number after optional space; empty when there is none.
    std::string number() {
        skip_space();
        std::string digits;
        while (!done() && std::isdigit(file[at])) {
            digits += static_cast<char>(file[at++]);
        }
        return digits;
    }
    // What is at the reader, for a message: "'x' at byte 7", or "the end of the file".
    std::string found() const {
        if (done()) {
            return "the end of the file";
        }
        // The longest text, the hexadecimal form with a 20-digit offset, takes 38 bytes with its
        // terminator.
        char text[40];
        uint8_t c = file[at];
        if (std::isprint(c)) {
            std::snprintf(text, sizeof text, "'%c' at byte %zu", c, at);
        } else {
            std::snprintf(text, sizeof text, "byte %02Xh at byte %zu", c, at);
        }
        return text;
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
    std::string width_digits = in.number();
    if (width_digits.empty()) {
        return "PBM header has " + in.found() + " where the width should be";
    }
    std::string height_digits = in.number();
    if (height_digits.empty()) {
        return "PBM header has " + in.found() + " where the height should be";
    }
    // Past a side's limit the value only has to stay too large: the message gives the digits.
    auto value = [](const std::string& digits) {
        long v = 0;
        for (char c : digits) {
            // Clamping after every digit keeps a long run of digits from overflowing: 70000 goes
            // 7, 70, 700, 7000, 65537, and any further digit leaves it at 65537.
            v = std::min(v * 10 + (c - '0'), largest_side + 1);
        }
        return v;
    };
    long width = value(width_digits);
    long height = value(height_digits);
    std::string size = width_digits + "x" + height_digits;
    if (width == 0 || height == 0) {
        return "PBM picture of " + size + " has no pixels";
    }
    if (width > largest_side || height > largest_side || width * height > largest_picture) {
        return "PBM picture of " + size + " is too large (at most " + std::to_string(largest_side) +
               " pixels a side and " + std::to_string(largest_picture) + " in all)";
    }
    // From here on a failure leaves `bitmap` resized and perhaps partly filled, while a header
    // error leaves it untouched. Its contents count only when the result is empty.
    bitmap = Bitmap{static_cast<int>(width), static_cast<int>(height),
                    std::vector<uint8_t>(static_cast<std::size_t>(width * height))};
    if (binary) {
        // Exactly one whitespace byte ends a P4 header. skip_space would be wrong here, since the
        // first raster bytes may themselves have the value of a space or a '#'.
        if (in.done() || !std::isspace(file[in.at])) {
            return "PBM header has " + in.found() + " where whitespace should end it";
        }
        ++in.at;
        // Each P4 row is padded to a whole byte: 10 pixels take (10 + 7) / 8 = 2 bytes.
        std::size_t stride = static_cast<std::size_t>((width + 7) / 8);
        std::size_t needed = stride * static_cast<std::size_t>(height);
        if (file.size() - in.at < needed) {
            return "PBM raster is shorter than its header says: " +
                   std::to_string(file.size() - in.at) + " bytes where " + size + " needs " +
                   std::to_string(needed);
        }
        for (long y = 0; y < height; ++y) {
            for (long x = 0; x < width; ++x) {
                uint8_t byte = file[in.at + static_cast<std::size_t>(y) * stride +
                                    static_cast<std::size_t>(x / 8)];
                // The leftmost pixel is in bit 7, so x = 10 is bit 5 of the row's second byte. The
                // comparison with 0 turns PBM's black 1 into an unlit pixel.
                bitmap.lit[static_cast<std::size_t>(y * width + x)] =
                    ((byte >> (7 - x % 8)) & 1) == 0;
            }
        }
        return "";
    }
    for (std::size_t i = 0; i < bitmap.lit.size(); ++i) {
        // P1 pixels are single characters, so "0110" is four of them; space and comments between
        // them are optional.
        in.skip_space();
        if (in.done()) {
            return "PBM raster is shorter than its header says: " + std::to_string(i) +
                   " pixels where " + size + " has " + std::to_string(bitmap.lit.size());
        }
        if (file[in.at] != '0' && file[in.at] != '1') {
            return "PBM raster has " + in.found() + " where a pixel, 0 or 1, should be";
        }
        bitmap.lit[i] = file[in.at++] == '0';
    }
    return "";
}

std::vector<uint8_t> write_pbm(const Picture& picture) {
    char header[32];
    int length = std::snprintf(header, sizeof header, "P4\n%d %d\n", picture_width, picture_height);
    std::vector<uint8_t> file(header, header + length);
    for (uint8_t byte : picture) {
        // A Picture is already packed as P4 wants, with the leftmost pixel in bit 7 and no padding
        // at 640 pixels a row, so only the colours need inverting.
        file.push_back(static_cast<uint8_t>(~byte));
    }
    return file;
}

} // namespace cprtool
