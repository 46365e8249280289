// Turning the adapter's memory and registers into pixels: mode 6 bit by bit, text modes
// through the adapter's character generator.
#include "render.h"

#include "machine/font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

namespace host {

namespace {

// The CGA's sixteen RGBI colours as a colour monitor shows them (colour 6 is brown).
constexpr std::array<Rgb, 16> cga_colours{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The phosphor at full brightness.
constexpr Rgb white_phosphor{0xF0, 0xF4, 0xFF};
constexpr Rgb green_phosphor{0x33, 0xFF, 0x66};
constexpr Rgb amber_phosphor{0xFF, 0xB0, 0x00};

constexpr uint8_t colour_bits = 0x0F;
constexpr uint8_t blink_enable = 0x20; // mode control: attribute bit 7 blinks
constexpr int text_columns_wide = 80;
// The cursor's scan lines as the BIOS sets them at a mode set: 6-7 of the colour
// adapter's 8, 11-12 of the monochrome adapter's 14.
constexpr int cga_cursor_first = 6, cga_cursor_last = 7;
constexpr int mda_cursor_first = 11, mda_cursor_last = 12;
// The monochrome adapter's underline, on its last lit scan line.
constexpr int mda_underline_line = 12;
// Palette entries of the monochrome adapter's three brightnesses (see mda_palette).
constexpr uint8_t mda_black = 0, mda_normal = 7, mda_intense = 15;

std::atomic<uint64_t> rendered{0};

Rgb phosphor(Monitor monitor) {
    switch (monitor) {
    case Monitor::white:
        return white_phosphor;
    case Monitor::green:
        return green_phosphor;
    case Monitor::amber:
        return amber_phosphor;
    case Monitor::colour:
        break;
    }
    return cga_colours[15];
}

// A single-colour monitor shows an RGBI colour as a brightness of its phosphor.
Rgb shade(Rgb tint, Rgb colour) {
    double luminance = (0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b) / 255.0;
    auto scale = [&](uint8_t channel) {
        return static_cast<uint8_t>(std::lround(channel * luminance));
    };
    return {scale(tint.r), scale(tint.g), scale(tint.b)};
}

Rgb monitor_colour(uint8_t rgbi, Monitor monitor) {
    Rgb colour = cga_colours[rgbi & colour_bits];
    return monitor == Monitor::colour ? colour : shade(phosphor(monitor), colour);
}

// The monochrome adapter's monitor: black, normal and bright; a colour choice shows the
// green of its usual monitor.
std::vector<Rgb> mda_palette(Monitor monitor) {
    Rgb bright = monitor == Monitor::colour ? green_phosphor : phosphor(monitor);
    Rgb normal = shade(bright, cga_colours[7]);
    std::vector<Rgb> palette(16, normal);
    palette[0] = palette[8] = Rgb{};
    for (int i = 9; i < 16; ++i) {
        palette[static_cast<std::size_t>(i)] = bright;
    }
    return palette;
}

void draw_graphics(const machine::Frame& frame, IndexedImage& image) {
    for (int row = 0; row < frame_height; ++row) {
        std::size_t offset = machine::cga_row_start(static_cast<std::size_t>(row));
        uint8_t* out = &image.pixels[static_cast<std::size_t>(row) * frame_width];
        for (std::size_t byte = 0; byte < machine::cga_bytes_per_row; ++byte) {
            uint8_t bits = frame.memory[offset + byte];
            for (int bit = 0; bit < 8; ++bit) {
                *out++ = static_cast<uint8_t>((bits >> (7 - bit)) & 1); // MSB leftmost
            }
        }
    }
}

// Modes 4 and 5: the background the colour-select register gives, then one of the three
// sets of three colours.
std::vector<Rgb> four_colour_palette(const machine::Frame& frame, Monitor monitor) {
    bool intense = (frame.colour_select & 0x10) != 0;
    bool cyan_set = (frame.colour_select & 0x20) != 0;
    bool black_and_white = (frame.mode_control & 0x04) != 0; // mode 5: cyan, red, white
    std::array<uint8_t, 3> colours = black_and_white ? std::array<uint8_t, 3>{3, 4, 7}
                                     : cyan_set      ? std::array<uint8_t, 3>{3, 5, 7}
                                                     : std::array<uint8_t, 3>{2, 4, 6};
    std::vector<Rgb> palette{monitor_colour(frame.colour_select & colour_bits, monitor)};
    for (uint8_t colour : colours) {
        palette.push_back(monitor_colour(colour | (intense ? 8 : 0), monitor));
    }
    return palette;
}

// 320x200 in four colours (modes 4 and 5), each pixel drawn two wide.
void draw_four_colour(const machine::Frame& frame, IndexedImage& image) {
    for (int row = 0; row < frame_height; ++row) {
        std::size_t offset = machine::cga_row_start(static_cast<std::size_t>(row));
        uint8_t* out = &image.pixels[static_cast<std::size_t>(row) * frame_width];
        for (std::size_t byte = 0; byte < machine::cga_bytes_per_row; ++byte) {
            uint8_t bits = frame.memory[offset + byte];
            for (int pixel = 0; pixel < 4; ++pixel) {
                uint8_t index = static_cast<uint8_t>((bits >> (6 - 2 * pixel)) & 3);
                *out++ = index;
                *out++ = index;
            }
        }
    }
}

// The colour adapter's text: each cell its glyph in the attribute's foreground (bits 0-3)
// over its background (bits 4-6, and 7 unless the mode control register makes it blink).
// Blinking characters are drawn steady.
void draw_cga_text(const machine::Frame& frame, int columns, IndexedImage& image) {
    int cell_width = frame_width / columns;
    int stretch = cell_width / machine::font::cga_cell_width;
    uint8_t background_mask = (frame.mode_control & blink_enable) ? 0x07 : 0x0F;
    for (int row = 0; row < machine::text_screen_rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::size_t cell = static_cast<std::size_t>(row * columns + column) * 2;
            uint8_t code = frame.memory[cell];
            uint8_t attribute = frame.memory[cell + 1];
            uint8_t foreground = attribute & colour_bits;
            uint8_t background = static_cast<uint8_t>((attribute >> 4) & background_mask);
            bool cursor = frame.cursor_row == row && frame.cursor_column == column;
            for (int line = 0; line < machine::font::cga_cell_height; ++line) {
                uint8_t bits = machine::font::cga_row(code, line);
                if (cursor && line >= cga_cursor_first && line <= cga_cursor_last) {
                    bits = 0xFF;
                }
                uint8_t* out = &image.pixels[static_cast<std::size_t>(
                                                 row * machine::font::cga_cell_height + line) *
                                                 frame_width +
                                             static_cast<std::size_t>(column * cell_width)];
                for (int x = 0; x < cell_width; ++x) {
                    *out++ = (bits & (0x80 >> (x / stretch))) ? foreground : background;
                }
            }
        }
    }
}

// How the monochrome adapter shows an attribute: nothing for foreground and background 0
// (00h, 08h, 80h, 88h), black on normal for background 7 over foreground 0 (70h: reverse),
// else the foreground normal or, with bit 3, intense on black, underlined when its
// colour bits are 001. Bit 7 blinks (drawn steady).
struct MdaLook {
    uint8_t foreground = mda_normal;
    uint8_t background = mda_black;
    bool underline = false;
};

MdaLook mda_look(uint8_t attribute) {
    uint8_t fore = attribute & 0x07;
    uint8_t back = (attribute >> 4) & 0x07;
    if (fore == 0 && back == 0) {
        return {mda_black, mda_black, false};
    }
    if (fore == 0 && back == 0x07) {
        return {mda_black, mda_normal, false};
    }
    return {(attribute & 0x08) ? mda_intense : mda_normal, mda_black, fore == 1};
}

void draw_mda_text(const machine::Frame& frame, IndexedImage& image) {
    constexpr int cell_width = machine::font::mda_cell_width;
    constexpr int cell_height = machine::font::mda_cell_height;
    for (int row = 0; row < machine::text_screen_rows; ++row) {
        for (int column = 0; column < text_columns_wide; ++column) {
            std::size_t cell = static_cast<std::size_t>(row * text_columns_wide + column) * 2;
            uint8_t code = frame.memory[cell];
            MdaLook look = mda_look(frame.memory[cell + 1]);
            bool cursor = frame.cursor_row == row && frame.cursor_column == column;
            for (int line = 0; line < cell_height; ++line) {
                uint16_t bits = machine::font::mda_row(code, line);
                if (look.underline && line == mda_underline_line) {
                    bits = 0x1FF;
                }
                uint8_t foreground = look.foreground;
                if (cursor && line >= mda_cursor_first && line <= mda_cursor_last) {
                    bits = 0x1FF;
                    foreground = look.foreground == mda_black ? mda_normal : look.foreground;
                }
                uint8_t* out = &image.pixels[static_cast<std::size_t>(row * cell_height + line) *
                                                 mda_frame_width +
                                             static_cast<std::size_t>(column * cell_width)];
                for (int x = 0; x < cell_width; ++x) {
                    *out++ = (bits & (0x100 >> x)) ? foreground : look.background;
                }
            }
        }
    }
}

} // namespace

std::array<Rgb, 2> mode6_palette(const machine::Frame& frame, Monitor monitor) {
    return {Rgb{}, monitor_colour(frame.colour_select & colour_bits, monitor)};
}

std::vector<Rgb> frame_palette(const machine::Frame& frame, Monitor monitor) {
    if (frame.mode == machine::mode_graphics_640x200) {
        auto palette = mode6_palette(frame, monitor);
        return {palette.begin(), palette.end()};
    }
    if (frame.mode == 4 || frame.mode == 5) {
        return four_colour_palette(frame, monitor);
    }
    if (frame.mode == machine::mode_text_mda) {
        return mda_palette(monitor);
    }
    std::vector<Rgb> palette;
    for (uint8_t colour = 0; colour < 16; ++colour) {
        palette.push_back(monitor_colour(colour, monitor));
    }
    return palette;
}

IndexedImage frame_image(const machine::Frame& frame, Monitor monitor) {
    rendered.fetch_add(1, std::memory_order_relaxed);
    IndexedImage image;
    bool mda = frame.mode == machine::mode_text_mda;
    image.width = mda ? mda_frame_width : frame_width;
    image.height = mda ? mda_frame_height : frame_height;
    image.pixels.assign(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
    image.palette = frame_palette(frame, monitor);
    if (mda) {
        draw_mda_text(frame, image);
    } else if (frame.mode == machine::mode_graphics_640x200) {
        draw_graphics(frame, image);
    } else if (frame.mode == 4 || frame.mode == 5) {
        draw_four_colour(frame, image);
    } else {
        // Modes 0 and 1 are 40 columns wide; the show itself only ever uses 3 and 6.
        int columns = frame.mode <= 1 ? text_columns_wide / 2 : text_columns_wide;
        draw_cga_text(frame, columns, image);
    }
    return image;
}

PixelAspect pixel_aspect_of(int width, int height) {
    // Each pixel is (4 / width) wide by (3 / height) high: 4 x height to 3 x width.
    uint32_t x = 4 * static_cast<uint32_t>(height);
    uint32_t y = 3 * static_cast<uint32_t>(width);
    uint32_t common = std::gcd(x, y);
    return common == 0 ? PixelAspect{} : PixelAspect{x / common, y / common};
}

uint64_t frame_images_rendered() {
    return rendered.load(std::memory_order_relaxed);
}

} // namespace host
