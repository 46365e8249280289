// Reading a picture of any common format and size onto the 640x200 screen (libvips).
#pragma once

#include "fit.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cprtool {

// Pictures with more pixels than this are refused before they are decoded.
constexpr uint64_t max_picture_pixels = 100'000'000;

// The picture as the screen will show it: 640x200, three bytes a pixel (8-bit RGB).
struct ScreenRgb {
    std::vector<uint8_t> rgb;
    bool shaded = false;               // some pixel is neither pure black nor pure white
    std::vector<std::string> warnings; // libvips's, about a picture it could read
};

// Decodes `file`, the whole of a picture file (PNG, JPEG, WebP, GIF, BMP, TIFF, PNM and
// whatever else libvips knows), lays any transparency over black and places it by
// `sizing`. Returns the reason it cannot, beginning with `name`, or an empty string.
std::string read_picture(std::span<const uint8_t> file, const std::string& name, Sizing sizing,
                         ScreenRgb& screen);

// The same for a picture already decoded: grey levels, one byte a pixel.
std::string place_grey(const std::string& name, int width, int height,
                       const std::vector<uint8_t>& grey, Sizing sizing, ScreenRgb& screen);

} // namespace cprtool
