// Writing palette PNG files with libpng, at the smallest bit depth the palette allows.
#include "png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

struct PngError {
    char text[256] = "";
};

void on_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

int bit_depth(std::size_t colours) {
    if (colours <= 2) {
        return 1;
    }
    return colours <= 16 ? 4 : 8;
}

// Nothing with a destructor may live between setjmp and a longjmp back to it, so the
// palette comes ready-made.
bool write_rows(std::FILE* file, const IndexedImage& image, const std::vector<png_color>& palette,
                std::optional<PixelAspect> aspect, PngError& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (png == nullptr) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error.text[0] == '\0') {
            std::snprintf(error.text, sizeof error.text, "out of memory");
        }
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), bit_depth(image.palette.size()),
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (aspect) {
        png_set_pHYs(png, info, aspect->x, aspect->y, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    png_set_packing(png); // one index a byte in, packed to the bit depth out
    for (int row = 0; row < image.height; ++row) {
        png_write_row(
            png,
            &image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width)]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string check(const IndexedImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return "the image's size does not match its pixels";
    }
    if (image.palette.empty() || image.palette.size() > 256) {
        return "the palette needs 1 to 256 colours";
    }
    for (uint8_t pixel : image.pixels) {
        if (pixel >= image.palette.size()) {
            return "a pixel's index is outside the palette";
        }
    }
    return {};
}

} // namespace

std::string write_png(const std::filesystem::path& path, const IndexedImage& image,
                      std::optional<PixelAspect> aspect) {
    if (std::string problem = check(image); !problem.empty()) {
        return path.string() + ": " + problem;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return path.string() + ": " + std::strerror(errno);
    }
    std::vector<png_color> palette;
    for (const Rgb& colour : image.palette) {
        palette.push_back(png_color{colour.r, colour.g, colour.b});
    }
    PngError error;
    bool written = write_rows(file, image, palette, aspect, error);
    int write_errno = std::ferror(file) ? errno : 0;
    bool closed = std::fclose(file) == 0;
    if (!closed && write_errno == 0) {
        write_errno = errno;
    }
    if (!written || write_errno != 0 || !closed) {
        std::remove(path.c_str());
        if (write_errno != 0) {
            return path.string() + ": " + std::strerror(write_errno);
        }
        return path.string() + ": " + (error.text[0] ? error.text : "cannot write the PNG");
    }
    return {};
}

std::string png_bytes(const IndexedImage& image, std::vector<uint8_t>& bytes,
                      std::optional<PixelAspect> aspect) {
    if (std::string problem = check(image); !problem.empty()) {
        return problem;
    }
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = ::open_memstream(&data, &size);
    if (file == nullptr) {
        return std::strerror(errno);
    }
    std::vector<png_color> palette;
    for (const Rgb& colour : image.palette) {
        palette.push_back(png_color{colour.r, colour.g, colour.b});
    }
    PngError error;
    bool written = write_rows(file, image, palette, aspect, error);
    bool closed = std::fclose(file) == 0; // data and size are final only now
    if (written && closed) {
        bytes.assign(data, data + size);
    }
    std::free(data);
    if (!written || !closed) {
        return error.text[0] ? error.text : "out of memory";
    }
    return {};
}

} // namespace host
