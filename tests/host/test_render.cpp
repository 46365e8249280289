// Rendering frames: the colours the registers select, where each bit of display memory
// lands, and text modes in the adapter's font with the cursor.
#include "host/image/render.h"
#include "machine/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using host::Monitor;
using host::Rgb;

machine::Frame mode6_frame(uint8_t colour_select = 0x3F) {
    machine::Frame frame;
    frame.mode = machine::mode_graphics_640x200;
    frame.mode_control = 0x1E;
    frame.colour_select = colour_select;
    return frame;
}

uint8_t pixel(const host::IndexedImage& image, int x, int y) {
    return image
        .pixels[static_cast<std::size_t>(y) * host::frame_width + static_cast<std::size_t>(x)];
}

// RGBI as a CGA colour monitor shows it: two thirds for a colour bit, a third for
// intensity, and colour 6 with its green halved to brown.
Rgb rgbi(unsigned colour) {
    auto level = [&](unsigned bit) {
        return static_cast<uint8_t>(((colour >> bit) & 1) * 0xAA + ((colour >> 3) & 1) * 0x55);
    };
    Rgb rgb{level(2), level(1), level(0)};
    if (colour == 6) {
        rgb.g = 0x55;
    }
    return rgb;
}

TEST(Render, ForegroundIsTheColourSelectLowNibbleForEveryValue) {
    for (unsigned select = 0; select < 256; ++select) {
        auto palette =
            host::mode6_palette(mode6_frame(static_cast<uint8_t>(select)), Monitor::colour);
        EXPECT_EQ(palette[0], (Rgb{0, 0, 0})) << select;
        EXPECT_EQ(palette[1], rgbi(select & 0x0F)) << select;
    }
}

TEST(Render, PhosphorMonitorsShowBlackAndTheirTint) {
    struct Case {
        Monitor monitor;
        bool (*tinted)(Rgb);
    };
    for (Case c :
         {Case{Monitor::green, [](Rgb c) { return c.g > c.r && c.g > c.b; }},
          Case{Monitor::amber, [](Rgb c) { return c.r > c.g && c.g > c.b; }},
          Case{Monitor::white, [](Rgb c) { return c.r > 0xC0 && c.g > 0xC0 && c.b > 0xC0; }}}) {
        auto bright = host::mode6_palette(mode6_frame(0x0F), c.monitor);
        EXPECT_EQ(bright[0], (Rgb{0, 0, 0}));
        EXPECT_TRUE(c.tinted(bright[1]));
        // A dimmer colour is a dimmer shade of the same phosphor; black stays black.
        auto dim = host::mode6_palette(mode6_frame(0x01), c.monitor);
        EXPECT_LT(dim[1].r + dim[1].g + dim[1].b, bright[1].r + bright[1].g + bright[1].b);
        EXPECT_EQ(host::mode6_palette(mode6_frame(0x30), c.monitor)[1], (Rgb{0, 0, 0}));
    }
}

TEST(Render, EachBitLandsOnItsPixel) {
    struct Case {
        std::size_t offset;
        uint8_t bits;
        int x, y;
    };
    auto at = [](std::size_t row, std::size_t byte) { return machine::cga_row_start(row) + byte; };
    // Within a byte the top bit is leftmost.
    for (Case c :
         {Case{at(0, 0), 0x80, 0, 0}, Case{at(0, 0), 0x01, 7, 0}, Case{at(0, 1), 0x40, 9, 0},
          Case{at(1, 0), 0x80, 0, 1}, Case{at(2, 0), 0x20, 2, 2}, Case{at(3, 0), 0x10, 3, 3},
          Case{at(0, 79), 0x01, 639, 0}, Case{at(198, 0), 0x80, 0, 198},
          Case{at(199, 79), 0x01, 639, 199}}) {
        machine::Frame frame = mode6_frame();
        frame.memory[c.offset] = c.bits;
        host::IndexedImage image = host::frame_image(frame, Monitor::colour);
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 200);
        ASSERT_EQ(image.palette.size(), 2u);
        int set = 0;
        for (uint8_t p : image.pixels) {
            set += p;
        }
        EXPECT_EQ(set, 1) << c.offset;
        EXPECT_EQ(pixel(image, c.x, c.y), 1) << c.offset;
    }
}

TEST(Render, BytesBetweenTheBanksAreNotShown) {
    machine::Frame frame = mode6_frame();
    constexpr std::size_t bank_rows_bytes = machine::cga_rows / 2 * machine::cga_bytes_per_row;
    for (std::size_t bank : {std::size_t{0}, machine::cga_odd_bank_offset}) {
        for (std::size_t gap = bank + bank_rows_bytes; gap < bank + machine::cga_odd_bank_offset;
             ++gap) {
            frame.memory[gap] = 0xFF;
        }
    }
    host::IndexedImage image = host::frame_image(frame, Monitor::colour);
    for (uint8_t p : image.pixels) {
        ASSERT_EQ(p, 0);
    }
}

machine::Frame blank_text(uint8_t mode, uint8_t mode_control) {
    machine::Frame frame;
    frame.mode = mode;
    frame.mode_control = mode_control;
    for (std::size_t i = 0; i < 4000; i += 2) {
        frame.memory[i] = 0x20;
        frame.memory[i + 1] = 0x07;
    }
    frame.cursor_row = 24; // out of the way of the cells under test
    frame.cursor_column = 79;
    return frame;
}

// The pixel at (x, y) of a cell is lit when the font says so.
bool lit(uint8_t code, int x, int y) {
    return (machine::font::cga_row(code, y) & (0x80 >> x)) != 0;
}

TEST(Render, ColourTextShowsEachCharacterInItsAttributesColours) {
    machine::Frame frame = blank_text(3, 0x29); // blink on: bit 7 blinks
    frame.memory[0] = 'M';
    frame.memory[1] = 0x1E;                      // yellow on blue
    frame.memory[(24 * 80 + 78) * 2] = 'q';      // row 24, column 78
    frame.memory[(24 * 80 + 78) * 2 + 1] = 0xC2; // bit 7, red background, green
    host::IndexedImage image = host::frame_image(frame, Monitor::colour);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 200);
    ASSERT_EQ(image.palette.size(), 16u);
    for (unsigned colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(image.palette[colour], rgbi(colour));
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(pixel(image, x, y), lit('M', x, y) ? 14 : 1) << x << "," << y;
            ASSERT_EQ(pixel(image, 624 + x, 192 + y), lit('q', x, y) ? 2 : 4) << x << "," << y;
            ASSERT_EQ(pixel(image, 8 + x, y), 0); // a blank cell is its black background
        }
    }
    frame.mode_control = 0x09; // blink off: sixteen backgrounds
    EXPECT_EQ(pixel(host::frame_image(frame, Monitor::colour), 631, 199), 12);

    // Forty columns: each cell 16 pixels wide, its glyph drawn two pixels a dot.
    frame.mode = 1;
    frame.memory[2] = 'W';
    frame.memory[3] = 0x0F;
    host::IndexedImage wide = host::frame_image(frame, Monitor::colour);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(pixel(wide, 16 + x, y), lit('W', x / 2, y) ? 15 : 0) << x << "," << y;
        }
    }
}

// The cursor is a steady underline on the cell's last two scan lines in its foreground.
TEST(Render, TheCursorUnderlinesItsCellInTextModesOnly) {
    machine::Frame frame = blank_text(3, 0x29);
    frame.cursor_row = 2;
    frame.cursor_column = 5;
    frame.memory[(2 * 80 + 5) * 2 + 1] = 0x0C;
    host::IndexedImage image = host::frame_image(frame, Monitor::colour);
    for (int x = 40; x < 48; ++x) {
        EXPECT_EQ(pixel(image, x, 21), 0);
        EXPECT_EQ(pixel(image, x, 22), 12);
        EXPECT_EQ(pixel(image, x, 23), 12);
    }
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 0), 640 * 200 - 16);

    machine::Frame graphics = mode6_frame();
    graphics.cursor_row = 2;
    graphics.cursor_column = 5;
    host::IndexedImage none = host::frame_image(graphics, Monitor::colour);
    EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0), 640 * 200);
}

// The monochrome adapter: 720x350 in 9x14 cells, each attribute as the adapter shows it.
TEST(Render, MonochromeTextShowsTheAdaptersAttributes) {
    machine::Frame frame = blank_text(machine::mode_text_mda, 0x29);
    struct Case {
        uint8_t attribute;
        uint8_t foreground, background;
        bool underline;
    };
    const Case cases[] = {
        {0x07, 7, 0, false}, {0x0F, 15, 0, false}, {0x01, 7, 0, true},
        {0x09, 15, 0, true}, {0x70, 0, 7, false},  {0xF0, 0, 7, false},
        {0x00, 0, 0, false}, {0x88, 0, 0, false},  {0x87, 7, 0, false}, // blinking, drawn steady
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        frame.memory[i * 2] = 'H';
        frame.memory[i * 2 + 1] = cases[i].attribute;
    }
    host::IndexedImage image = host::frame_image(frame, Monitor::green);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 350);
    auto at = [&](int x, int y) {
        return image.pixels[static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x)];
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 9; ++x) {
                bool on = (machine::font::mda_row('H', y) & (0x100 >> x)) != 0 ||
                          (c.underline && y == 12);
                ASSERT_EQ(at(static_cast<int>(i) * 9 + x, y), on ? c.foreground : c.background)
                    << std::hex << int{c.attribute} << " at " << std::dec << x << "," << y;
            }
        }
    }
    EXPECT_EQ(image.palette[7], image.palette[1]);
    EXPECT_NE(image.palette[7], image.palette[15]);
    EXPECT_EQ(image.palette[0], (Rgb{0, 0, 0}));
    // The cursor: scan lines 11 and 12 of the last cell.
    EXPECT_EQ(at(711, 24 * 14 + 10), 0);
    EXPECT_EQ(at(711, 24 * 14 + 11), 7);
    EXPECT_EQ(at(719, 24 * 14 + 12), 7);
    EXPECT_EQ(at(711, 24 * 14 + 13), 0);
}

TEST(Render, PixelShapeOfEachDisplayAtFourToThree) {
    struct Case {
        int width, height;
        uint32_t x, y;
    };
    for (Case c : {Case{640, 200, 5, 12}, Case{720, 350, 35, 54}, Case{640, 480, 1, 1},
                   Case{320, 200, 5, 6}}) {
        host::PixelAspect aspect = host::pixel_aspect_of(c.width, c.height);
        EXPECT_EQ(aspect.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(aspect.y, c.y) << c.width << "x" << c.height;
    }
}

TEST(Render, FourColourModeUsesTwoBitsAPixelDrawnTwoWide) {
    machine::Frame frame;
    frame.mode = 4;
    frame.mode_control = 0x0A;
    frame.colour_select = 0x31; // background blue, cyan set, intense
    frame.memory[0] = 0b00'01'10'11;
    host::IndexedImage image = host::frame_image(frame, Monitor::colour);
    ASSERT_EQ(image.palette.size(), 4u);
    EXPECT_EQ(image.palette[0], rgbi(1));
    EXPECT_EQ(image.palette[1], rgbi(11));
    EXPECT_EQ(image.palette[3], rgbi(15));
    const uint8_t expected[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(image, x, 0), expected[x]) << x;
    }
}

// The web page renders once and colours the indices for whichever monitor is chosen: the
// indices must not depend on the monitor, and the palette must be the image's.
TEST(Render, OneImageServesEveryMonitorThroughItsPalette) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{4}, uint8_t{6}, uint8_t{7}}) {
        machine::Frame frame;
        frame.mode = mode;
        frame.colour_select = 0x2B;
        for (std::size_t i = 0; i < frame.memory.size(); ++i) {
            frame.memory[i] = static_cast<uint8_t>(i * 37 + i / 80);
        }
        host::IndexedImage colour = host::frame_image(frame, Monitor::colour);
        for (Monitor monitor : {Monitor::colour, Monitor::white, Monitor::green, Monitor::amber}) {
            host::IndexedImage image = host::frame_image(frame, monitor);
            EXPECT_EQ(image.pixels, colour.pixels) << int{mode};
            EXPECT_EQ(host::frame_palette(frame, monitor), image.palette) << int{mode};
        }
    }
}

} // namespace
