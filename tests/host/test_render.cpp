// Rendering frames: the colours the registers select, where each bit of display memory
// lands, and text mode as its cells' backgrounds.
#include "host/image/render.h"

#include <gtest/gtest.h>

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

TEST(Render, TextModeShowsEachCellsBackground) {
    machine::Frame frame; // mode 3
    for (std::size_t i = 0; i < 4000; i += 2) {
        frame.memory[i] = 0x20;
        frame.memory[i + 1] = 0x07;
    }
    frame.memory[1] = 0x1F;                      // row 0, column 0: blue
    frame.memory[(24 * 80 + 79) * 2 + 1] = 0xC7; // row 24, column 79: bit 7 and red
    frame.memory[(3 * 80 + 5) * 2] = 'A';        // a character changes nothing

    frame.mode_control = 0x29; // blink on: bit 7 blinks, the background is 4
    host::IndexedImage image = host::frame_image(frame, Monitor::colour);
    ASSERT_EQ(image.palette.size(), 16u);
    for (unsigned colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(image.palette[colour], rgbi(colour));
    }
    EXPECT_EQ(pixel(image, 0, 0), 1);
    EXPECT_EQ(pixel(image, 7, 7), 1);
    EXPECT_EQ(pixel(image, 8, 0), 0);
    EXPECT_EQ(pixel(image, 0, 8), 0);
    EXPECT_EQ(pixel(image, 632, 192), 4);
    EXPECT_EQ(pixel(image, 639, 199), 4);
    EXPECT_EQ(pixel(image, 631, 199), 0);
    EXPECT_EQ(pixel(image, 5 * 8 + 3, 3 * 8 + 3), 0);

    frame.mode_control = 0x09; // blink off: sixteen backgrounds
    EXPECT_EQ(pixel(host::frame_image(frame, Monitor::colour), 639, 199), 12);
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
