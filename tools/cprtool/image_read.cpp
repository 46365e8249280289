// libvips behind one call: load, flatten, convert to sRGB, crop, scale with the CGA's
// pixel shape, and centre on the screen. libvips keeps its errors in a buffer of lines;
// a user sees the first one, after the file's name.
#include "image_read.h"

#include "picture.h"

#include <vips/vips.h>

#include <cstring>
#include <memory>

namespace cprtool {

namespace {

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;
using Source = std::unique_ptr<VipsSource, Unref>;

bool started() {
    static const bool ok = VIPS_INIT("cprtool") == 0;
    return ok;
}

// Warnings of libvips (a truncated file, a bad profile) are kept, one line each, and said
// only when the picture could be read after all; otherwise its error says enough.
std::vector<std::string>* warnings = nullptr;

void on_warning(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message,
                gpointer /*data*/) {
    std::string text = message != nullptr ? message : "";
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    if (warnings != nullptr && !text.empty()) {
        warnings->push_back(text);
    }
}

std::string vips_failure(const std::string& name, const std::string& doing) {
    std::string buffer = vips_error_buffer();
    vips_error_clear();
    std::string line = buffer.substr(0, buffer.find('\n'));
    // "VipsForeignLoad: "x" is not a known file format": the class is of no use to a user.
    if (std::size_t colon = line.find(": ");
        colon != std::string::npos && line.compare(0, 4, "Vips") == 0) {
        line = line.substr(colon + 2);
    }
    return name + ": " + doing + (line.empty() ? "" : ": " + line);
}

// Runs one libvips operation on `image`, replacing it; false when it failed.
template <typename Operation>
bool step(Image& image, Operation operation) {
    VipsImage* out = nullptr;
    if (operation(image.get(), &out) != 0) {
        return false;
    }
    image.reset(out);
    return true;
}

std::string to_screen(const std::string& name, Image image, Sizing sizing, ScreenRgb& screen) {
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > max_picture_pixels) {
        return name + ": the picture is " + std::to_string(width) + "x" + std::to_string(height) +
               ", more than " + std::to_string(max_picture_pixels / 1'000'000) + " megapixels";
    }
    if (sizing == Sizing::exact && (width != picture_width || height != picture_height)) {
        return name + ": the picture is " + std::to_string(width) + "x" + std::to_string(height) +
               "; it must be 640x200 (or give --fit or --fill)";
    }
    // Over black, before scaling: the same as scaling with the alpha premultiplied.
    if (vips_image_hasalpha(image.get()) && !step(image, [](VipsImage* in, VipsImage** out) {
            return vips_flatten(in, out, nullptr);
        })) {
        return vips_failure(name, "cannot lay the picture over black");
    }
    if (!step(image,
              [](VipsImage* in, VipsImage** out) {
                  return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
              }) ||
        !step(image,
              [](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); })) {
        return vips_failure(name, "cannot convert the picture to RGB");
    }
    const Placement p = cprtool::place(width, height, sizing);
    if ((p.crop_w != width || p.crop_h != height) &&
        !step(image, [&](VipsImage* in, VipsImage** out) {
            return vips_extract_area(in, out, p.crop_x, p.crop_y, p.crop_w, p.crop_h, nullptr);
        })) {
        return vips_failure(name, "cannot crop the picture");
    }
    if ((p.out_w != p.crop_w || p.out_h != p.crop_h) &&
        !step(image, [&](VipsImage* in, VipsImage** out) {
            return vips_resize(in, out, static_cast<double>(p.out_w) / p.crop_w, "vscale",
                               static_cast<double>(p.out_h) / p.crop_h, nullptr);
        })) {
        return vips_failure(name, "cannot scale the picture");
    }
    // The scaler may round a side to one pixel more or less: cut to size and centre.
    const int got_w = vips_image_get_width(image.get()), got_h = vips_image_get_height(image.get());
    const int keep_w = std::min(got_w, p.out_w), keep_h = std::min(got_h, p.out_h);
    if ((keep_w != got_w || keep_h != got_h) && !step(image, [&](VipsImage* in, VipsImage** out) {
            return vips_extract_area(in, out, (got_w - keep_w) / 2, (got_h - keep_h) / 2, keep_w,
                                     keep_h, nullptr);
        })) {
        return vips_failure(name, "cannot crop the picture");
    }
    if ((keep_w != picture_width || keep_h != picture_height) &&
        !step(image, [&](VipsImage* in, VipsImage** out) {
            return vips_embed(in, out, p.at_x + (p.out_w - keep_w) / 2,
                              p.at_y + (p.out_h - keep_h) / 2, picture_width, picture_height,
                              "extend", VIPS_EXTEND_BLACK, nullptr);
        })) {
        return vips_failure(name, "cannot place the picture");
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(image.get(), &size);
    if (pixels == nullptr) {
        return vips_failure(name, "cannot read the picture");
    }
    std::unique_ptr<void, decltype(&g_free)> owned(pixels, g_free);
    if (size != static_cast<std::size_t>(picture_width) * picture_height * 3) {
        return name + ": cannot read the picture: " + std::to_string(size) +
               " bytes of pixels, not three a pixel";
    }
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    screen.rgb.assign(bytes, bytes + size);
    screen.shaded = false;
    for (std::size_t i = 0; i < size; i += 3) {
        bool black = bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0;
        bool white = bytes[i] == 255 && bytes[i + 1] == 255 && bytes[i + 2] == 255;
        screen.shaded = screen.shaded || !(black || white);
    }
    return {};
}

} // namespace

std::string read_picture(std::span<const uint8_t> file, const std::string& name, Sizing sizing,
                         ScreenRgb& screen) {
    if (!started()) {
        return name + ": libvips does not start: " + vips_error_buffer();
    }
    screen.warnings.clear();
    warnings = &screen.warnings;
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, on_warning, nullptr);
    // libvips picks its loader by the bytes, never by a name: standard input has none. Its
    // own loaders read from a source, which reads the PNM header as libvips does; those that
    // go through ImageMagick (BMP's) read only a buffer.
    // Only the header is read here; the pixels are decoded once the size is known to be sane.
    // A picture cut short is refused rather than shown with a grey end. `file` outlives the
    // image, which reads from it without a copy.
    Image image;
    Source source(vips_source_new_from_memory(file.data(), file.size()));
    if (source && vips_foreign_find_load_source(source.get()) != nullptr) {
        image.reset(vips_image_new_from_source(source.get(), "", "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                               nullptr));
    } else if (vips_error_clear(); vips_foreign_find_load_buffer(file.data(), file.size())) {
        image.reset(vips_image_new_from_buffer(file.data(), file.size(), "", "fail_on",
                                               VIPS_FAIL_ON_TRUNCATED, nullptr));
    } else {
        vips_error_clear();
        return name + ": not a picture in a format cprtool reads (PNG, JPEG, WebP, GIF, BMP, "
                      "TIFF, PBM, PGM, PPM, ...)";
    }
    if (!image) {
        return vips_failure(name, "cannot read the picture");
    }
    return to_screen(name, std::move(image), sizing, screen);
}

std::string place_grey(const std::string& name, int width, int height,
                       const std::vector<uint8_t>& grey, Sizing sizing, ScreenRgb& screen) {
    if (!started()) {
        return name + ": libvips does not start: " + vips_error_buffer();
    }
    Image image(vips_image_new_from_memory_copy(grey.data(), grey.size(), width, height, 1,
                                                VIPS_FORMAT_UCHAR));
    if (!image) {
        return vips_failure(name, "cannot read the picture");
    }
    image->Type = VIPS_INTERPRETATION_B_W;
    return to_screen(name, std::move(image), sizing, screen);
}

} // namespace cprtool
