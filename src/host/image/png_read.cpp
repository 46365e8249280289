// Reading PNG files through libpng's simplified API, which does every conversion to RGB.
#include "png_read.h"

#include <png.h>

#include <cstring>

namespace host {

namespace {

// Far more than any picture this program reads; a larger header is a damaged file.
constexpr std::size_t largest_pixels = std::size_t{1} << 26;

std::string failed(const std::string& name, const char* reason) {
    return name + ": " + reason;
}

} // namespace

bool is_png(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

namespace {

// The read begun on `png`, finished; `name` is the file for messages.
std::string finish_read(png_image& png, const std::string& name, RgbImage& image) {
    std::size_t pixels = std::size_t{png.width} * png.height;
    if (pixels > largest_pixels) {
        png_image_free(&png);
        return failed(name, "the picture is too large");
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    png_color black{0, 0, 0};
    if (png_image_finish_read(&png, &black, rgb.data(), 0, nullptr) == 0) {
        std::string error = failed(name, png.message);
        png_image_free(&png);
        return error;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(rgb);
    return "";
}

} // namespace

std::string read_png(const std::filesystem::path& path, RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        std::string error = failed(path.string(), png.message);
        png_image_free(&png);
        return error;
    }
    return finish_read(png, path.string(), image);
}

std::string read_png(std::span<const uint8_t> bytes, const std::string& name, RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        std::string error = failed(name, png.message);
        png_image_free(&png);
        return error;
    }
    return finish_read(png, name, image);
}

} // namespace host
