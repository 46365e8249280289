// Reading back a palette PNG for the tests: header, palette, pHYs and the indices.
#pragma once

#include "host/image/png_write.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace test_png {

// Decodes a PNG through libpng into the same IndexedImage the host's image code uses, so a test
// can compare palette and pixels directly. ok becomes true only after the file has been read to
// its end; until then the other fields may be partly filled. aspect stays empty when the file has
// no pHYs chunk.
struct Read {
    bool ok = false;
    int bit_depth = 0;
    int colour_type = 0;
    host::IndexedImage image;
    std::optional<host::PixelAspect> aspect;
};

inline Read read_png(const std::filesystem::path& path) {
    Read result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handler jumps back to this point, so a failure in any of the reads
    // below ends here, where both the structures and the file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        result.ok = false;
        return result;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Depth and colour type are taken before png_read_update_info, so they describe the file and
    // not the unpacked rows.
    result.bit_depth = png_get_bit_depth(png, info);
    result.colour_type = png_get_color_type(png, info);
    result.image.width = static_cast<int>(png_get_image_width(png, info));
    result.image.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp palette = nullptr;
    int colours = 0;
    if (png_get_PLTE(png, info, &palette, &colours) != 0) {
        for (int i = 0; i < colours; ++i) {
            result.image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0) {
        result.aspect = host::PixelAspect{x, y};
    }
    // Spreads pixels of less than 8 bits over one byte each. At 4 bits, a row of 640 pixels takes
    // 320 bytes in the file and fills 640 here, as the buffer of width times height expects.
    png_set_packing(png);
    png_read_update_info(png, info);
    result.image.pixels.resize(static_cast<std::size_t>(result.image.width) *
                               static_cast<std::size_t>(result.image.height));
    for (int row = 0; row < result.image.height; ++row) {
        png_read_row(png,
                     &result.image.pixels[static_cast<std::size_t>(row) *
                                          static_cast<std::size_t>(result.image.width)],
                     nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    result.ok = true;
    return result;
}

} // namespace test_png
