// Converting a picture between row order, stream order, screen layout and pixels.
#include "picture.h"

namespace cprtool {

namespace {
constexpr std::size_t rows = machine::cga_rows;
constexpr std::size_t row_bytes = machine::cga_bytes_per_row;
} // namespace

std::vector<uint8_t> stream_order(const Picture& picture) {
    std::vector<uint8_t> bytes;
    bytes.reserve(picture.size());
    for (std::size_t column = 0; column < row_bytes; ++column) {
        for (std::size_t row = 0; row < rows; ++row) {
            bytes.push_back(picture[row * row_bytes + column]);
        }
    }
    return bytes;
}

Picture from_stream_order(std::span<const uint8_t> bytes) {
    Picture picture{};
    for (std::size_t k = 0; k < bytes.size() && k < picture.size(); ++k) {
        // Undoes stream_order: the remainder is the row and the quotient the byte column. With 200
        // rows, k = 201 is row 1, column 1, which is picture byte 81. Input beyond the picture's
        // size is ignored.
        picture[(k % rows) * row_bytes + k / rows] = bytes[k];
    }
    return picture;
}

Picture from_screen_layout(std::span<const uint8_t, buffer_size> buffer) {
    Picture picture{};
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < row_bytes; ++column) {
            // The buffer's rows need not follow one another, so each row's start is looked up;
            // within a row the bytes are consecutive.
            picture[row * row_bytes + column] = buffer[machine::cga_row_start(row) + column];
        }
    }
    return picture;
}

Picture from_bitmap(const Bitmap& bitmap) {
    Picture picture{};
    // The bitmap's width and height are not consulted, so rows of another width would run
    // together. The bounds only keep the indexes inside both arrays.
    for (std::size_t i = 0; i < picture.size() * 8 && i < bitmap.lit.size(); ++i) {
        if (bitmap.lit[i] != 0) {
            // Pixel 643 sets 0x80 >> 3 = 0x10 in byte 80.
            picture[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
    return picture;
}

Bitmap to_bitmap(const Picture& picture) {
    Bitmap bitmap{picture_width, picture_height, std::vector<uint8_t>(picture.size() * 8)};
    for (std::size_t i = 0; i < bitmap.lit.size(); ++i) {
        bitmap.lit[i] = (picture[i / 8] >> (7 - i % 8)) & 1;
    }
    return bitmap;
}

} // namespace cprtool
