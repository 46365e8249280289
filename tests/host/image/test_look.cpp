// The drawing of a look: the CRT look's scan lines, the same bytes with or without the
// processor's vectors, and the changed rows alone the same bytes as the whole.
#include "host/image/look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using host::Size;

host::TubeLight field(Size picture, double level) {
    host::TubeLight light;
    light.width = picture.width;
    light.height = picture.height;
    light.light.assign(static_cast<std::size_t>(picture.width) * picture.height,
                       static_cast<uint16_t>(std::lround(level * host::TubeLight::full_light)));
    return light;
}

int brightness(const host::RgbImage& image, int x, int y) {
    const uint8_t* p = image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
    return std::max({p[0], p[1], p[2]});
}

// The output row whose middle is nearest `line` (a source row's centre at n + 0.5).
int row_at(double line, Size picture, Size size) {
    return static_cast<int>(std::lround(line * size.height / picture.height - 0.5));
}

TEST(CrtLook, EveryScanLineIsBrighterThanTheGapBelowIt) {
    struct Case {
        Size picture, size;
    };
    for (Case c : {Case{{640, 200}, {1280, 960}}, Case{{640, 200}, {640, 480}},
                   Case{{720, 350}, {1440, 1080}}, Case{{640, 200}, {2560, 800}}}) {
        for (double level : {1.0, 0.5, 0.05}) {
            host::RgbImage image = host::LookRenderer().draw(field(c.picture, level), c.size);
            int flat = static_cast<int>(std::lround(std::sqrt(level) * 255));
            int wrong = 0;
            for (int line = 0; line + 1 < c.picture.height && wrong == 0; ++line) {
                int middle = row_at(line + 0.5, c.picture, c.size);
                int gap = row_at(line + 1.0, c.picture, c.size);
                for (int x = 16; x < c.size.width - 16 && wrong == 0; ++x) {
                    int lit = brightness(image, x, middle), dark = brightness(image, x, gap);
                    // The beam's light gathered into its line: brighter there than the flat
                    // look, darker between.
                    if (!(lit > dark && lit >= flat && dark < flat)) {
                        ADD_FAILURE() << c.size.width << "x" << c.size.height << " at " << level
                                      << " of full light, line " << line << " column " << x
                                      << ": line " << lit << ", gap " << dark << ", flat " << flat;
                        ++wrong;
                    }
                }
            }
        }
    }
}

// The drawing's inner loops are built for AVX2 and for any processor; both give the same
// bytes, so a recording is the same on every machine (and the page's, built without them).
TEST(CrtLook, DrawsTheSameBytesWithOrWithoutTheProcessorsVectors) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "this processor has no AVX2: both draw with the baseline's loops";
    }
#else
    GTEST_SKIP() << "built without the AVX2 loops";
#endif
    struct Case {
        Size picture, size;
        int channels;
        bool patches; // light in patches with dark between, else everywhere
    };
    for (Case c : {Case{{640, 200}, {1280, 960}, 1, false}, Case{{640, 200}, {1280, 960}, 3, false},
                   Case{{720, 350}, {1001, 743}, 1, false}, Case{{640, 200}, {2560, 800}, 3, false},
                   Case{{640, 200}, {1280, 960}, 3, true}, Case{{720, 351}, {1001, 743}, 3, true},
                   Case{{720, 350}, {1001, 743}, 1, true}}) {
        host::TubeLight light;
        light.width = c.picture.width;
        light.height = c.picture.height;
        light.channels = c.channels;
        light.tint = {255, 176, 0};
        // Every level, full and none included, in no order.
        uint32_t seed = 12345;
        light.light.resize(static_cast<std::size_t>(c.picture.width) * c.picture.height *
                           c.channels);
        for (std::size_t i = 0; i < light.light.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t pick = seed >> 16;
            int x = static_cast<int>(i / c.channels % c.picture.width);
            int y = static_cast<int>(i / c.channels / c.picture.width);
            bool dark = c.patches && (x / 37 + y / 9) % 3 != 0;
            light.light[i] = dark || pick % 7 == 0 ? 0
                             : pick % 7 == 1       ? host::TubeLight::full_light
                                                   : static_cast<uint16_t>(pick);
        }
        host::RgbImage vectors = host::LookRenderer(true).draw(light, c.size);
        host::RgbImage baseline = host::LookRenderer(false).draw(light, c.size);
        EXPECT_TRUE(vectors.rgb == baseline.rgb)
            << c.size.width << "x" << c.size.height << ", " << c.channels << " channels"
            << (c.patches ? ", in patches" : "");
    }
}

// A row is drawn span by span where its lines are dark, and where only one of them is; the
// light of a patch must not change with where those spans begin (nor, with the halo summed
// afresh at each dot, with what lies further along its row). Across 640 to 1280 the columns
// repeat every two, so a dot further right is the same picture two columns further right.
TEST(CrtLook, APatchDrawsTheSameWhereverItFallsAmongTheSpansOfItsRow) {
    constexpr Size picture{640, 200}, size{1280, 960};
    constexpr uint16_t full = host::TubeLight::full_light;
    for (int channels : {1, 3}) {
        // The upper line lit further left than the ones below it, each channel over its own
        // columns: a row between them has spans lit from above, from below, and from both.
        auto patch = [&](int left) {
            host::TubeLight light;
            light.width = picture.width;
            light.height = picture.height;
            light.channels = channels;
            light.tint = {255, 176, 0};
            light.light.assign(static_cast<std::size_t>(picture.width) * picture.height * channels,
                               0);
            for (int line = 100; line < 106; ++line) {
                for (int c = 0; c < channels; ++c) {
                    int first = left + (line == 100 ? 0 : 30) + 7 * c;
                    int last = left + (line == 100 ? 40 : 110) - 5 * c;
                    for (int x = first; x < last; ++x) {
                        light
                            .light[(static_cast<std::size_t>(line) * picture.width + x) * channels +
                                   c] = full;
                    }
                }
            }
            return light;
        };
        for (bool vectors : {true, false}) {
            host::LookRenderer renderer(vectors);
            const host::RgbImage first = renderer.draw(patch(100), size);
            // Every start of the spans' blocks against the patch, and more.
            for (int shift = 1; shift <= 40; ++shift) {
                const host::RgbImage moved = renderer.draw(patch(100 + shift), size);
                int wrong = 0;
                for (int y = 0; y < size.height && wrong == 0; ++y) {
                    for (int x = 0; x + 2 * shift < size.width - 16 && wrong == 0; ++x) {
                        for (int c = 0; c < 3; ++c) {
                            std::size_t at = (static_cast<std::size_t>(y) * size.width + x) * 3;
                            uint8_t was = first.rgb[at + c];
                            uint8_t now = moved.rgb[at + 6 * static_cast<std::size_t>(shift) + c];
                            if (was != now) {
                                ADD_FAILURE()
                                    << channels << " channels, vectors " << vectors << ", moved "
                                    << shift << " dots: row " << y << " column " << x << " byte "
                                    << c << " was " << int{was} << ", now " << int{now};
                                ++wrong;
                            }
                        }
                    }
                }
            }
            // The patch is drawn: lit at its middle, black far from it.
            EXPECT_GT(brightness(first, 2 * 150, row_at(102.5, picture, size)), 100);
            EXPECT_EQ(brightness(first, 2 * 300, row_at(102.5, picture, size)), 0);
            EXPECT_EQ(brightness(first, 2 * 150, row_at(60.5, picture, size)), 0);
        }
    }
}

// Only the rows a change reaches are drawn again, and they come out as a whole draw does, in
// three bytes a pixel or packed in a window's four:
// changes of a few lines anywhere (the top and bottom lines, next to the lines changed just
// before, whose rows take their neighbours'), nothing changed, then another tint and another
// size, each drawn whole.
TEST(CrtLook, DrawsTheRowsAChangeReachesAsAWholeDrawDoes) {
    struct Case {
        Size picture, size;
        int channels;
    };
    for (Case c : {Case{{640, 200}, {640, 480}, 1}, Case{{640, 200}, {1280, 960}, 3},
                   Case{{720, 350}, {1001, 743}, 1}, Case{{720, 351}, {1001, 743}, 3}}) {
        const std::size_t line_values = static_cast<std::size_t>(c.picture.width) * c.channels;
        host::TubeLight light;
        light.width = c.picture.width;
        light.height = c.picture.height;
        light.channels = c.channels;
        light.tint = {51, 255, 0};
        light.light.assign(line_values * c.picture.height, 0);
        uint32_t seed = 777;
        auto random = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        // Lines `first` to `last` given new light, in patches with dark between.
        auto change = [&](int first, int last) {
            for (int y = first; y <= last; ++y) {
                for (std::size_t i = 0; i < line_values; ++i) {
                    bool dark = (i / c.channels / 29 + random() % 3) % 2 == 0;
                    light.light[static_cast<std::size_t>(y) * line_values + i] =
                        dark ? 0 : static_cast<uint16_t>(random());
                }
            }
        };
        change(0, c.picture.height - 1);
        host::LookRenderer renderer;
        std::vector<uint8_t> rgb(static_cast<std::size_t>(c.size.width) * c.size.height * 3);
        std::vector<uint8_t> before = rgb;
        // And a window's pixels, with the baseline's loops, its rows wider than the picture:
        // what lies beyond the picture is never written.
        host::LookRenderer packer(false);
        const std::size_t pitch = static_cast<std::size_t>(c.size.width) + 3;
        constexpr uint32_t beyond = 0xDEADBEEF;
        std::vector<uint32_t> pixels(pitch * c.size.height, beyond);
        int step = 0;
        auto check = [&](bool whole, bool some) {
            host::LookRenderer::Rows rows = renderer.draw_changed(light, c.size, rgb);
            host::LookRenderer::Rows packed_rows =
                packer.draw_changed(light, c.size, pixels.data(), pitch);
            host::RgbImage expected = host::LookRenderer().draw(light, c.size);
            ASSERT_TRUE(rgb == expected.rgb) << c.size.width << "x" << c.size.height << ", "
                                             << c.channels << " channels, step " << step;
            EXPECT_EQ(packed_rows.first, rows.first);
            EXPECT_EQ(packed_rows.count, rows.count);
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                std::size_t x = i % pitch, at = (i / pitch * c.size.width + x) * 3;
                uint32_t want = x >= static_cast<std::size_t>(c.size.width)
                                    ? beyond
                                    : uint32_t{expected.rgb[at]} << 16 |
                                          uint32_t{expected.rgb[at + 1]} << 8 |
                                          expected.rgb[at + 2];
                ASSERT_EQ(pixels[i], want) << "packed, step " << step << ", pixel " << i;
            }
            if (whole) {
                EXPECT_EQ(rows.first, 0);
                EXPECT_EQ(rows.count, c.size.height);
            } else if (some) {
                EXPECT_GT(rows.count, 0);
                EXPECT_LT(rows.count, c.size.height / 3) << "step " << step;
            } else {
                EXPECT_EQ(rows.count, 0);
            }
            // The rows said are all that changed.
            std::size_t row_bytes = static_cast<std::size_t>(c.size.width) * 3;
            for (int y = 0; y < c.size.height; ++y) {
                if (y < rows.first || y >= rows.first + rows.count) {
                    ASSERT_TRUE(std::equal(rgb.begin() + y * row_bytes,
                                           rgb.begin() + (y + 1) * row_bytes,
                                           before.begin() + y * row_bytes))
                        << "step " << step << ", row " << y;
                }
            }
            before = rgb;
            ++step;
        };
        check(true, true);
        const int last = c.picture.height - 1;
        for (std::array<int, 2> lines : {std::array<int, 2>{50, 50},
                                         {53, 53},
                                         {0, 0},
                                         {last, last},
                                         {last - 4, last - 2},
                                         {100, 104},
                                         {105, 105},
                                         {1, 2}}) {
            change(lines[0], lines[1]);
            check(false, true);
        }
        check(false, false);
        light.tint = {255, 176, 0};
        check(c.channels == 1, c.channels == 1);
        light.light.assign(light.light.size(), 0);
        c.size.height -= 1;
        rgb.resize(static_cast<std::size_t>(c.size.width) * c.size.height * 3);
        before = rgb;
        pixels.resize(pitch * c.size.height);
        check(true, true);
        // A window that was cleared: forgotten, it is drawn whole.
        std::fill(pixels.begin(), pixels.end(), beyond);
        packer.forget();
        renderer.forget();
        check(true, true);
    }
}

} // namespace
