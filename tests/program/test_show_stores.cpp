// The recorded show against a model of its stores: every mode-6 frame must be the display as
// it stands after some number of the show's stores, taken in their order.
//
// The model is written from the script alone (positions, sizes, the generator, the order of
// each routine's stores) and knows nothing of the routines that draw; only the decoded
// pictures come from the decoder, which has tests of its own.
#include "harness/process.h"
#include "harness/recording.h"
#include "machine/cga_layout.h"
#include "machine/clock.h"
#include "machine/machine.h"
#include "picture/uncompress.h"
#include "screen/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Screen = std::array<uint8_t, machine::display_bytes>;
using Picture = std::vector<uint8_t>; // picture_bytes in screen layout

std::size_t at(int row, int column) {
    return machine::cga_row_start(static_cast<std::size_t>(row)) + static_cast<std::size_t>(column);
}

struct Store {
    uint32_t offset;
    uint8_t value;
};

// The show's stores into display memory, in order, with the count at each effect's end.
struct Model {
    std::vector<Store> stores;
    Screen screen{};
    std::size_t after_wipe = 0, after_title = 0, after_lines = 0, after_panels = 0;

    void store(std::size_t offset, uint8_t value) {
        stores.push_back({static_cast<uint32_t>(offset), value});
        screen[offset] = value;
    }
};

std::vector<int16_t> shuffled_cells() {
    std::vector<int16_t> cells(8'000);
    for (int i = 0; i < 8'000; ++i) {
        cells[i] = static_cast<int16_t>(i);
    }
    uint32_t state = 1;
    auto next = [&] {
        state = state * 214'013u + 2'531'011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    for (int i = 0; i < 8'000; ++i) {
        int a = next() % 8'000;
        int b = next() % 8'000;
        std::swap(cells[a], cells[b]);
    }
    return cells;
}

// Replaces `width` bytes' worth of bits of a screen row from bit 2r of byte column
// `column` on, as the shifted copy leaves them, and stores the changed bytes in the order
// the copy writes them: a line pair at a time, upper line first in each column, edges last.
void shifted_copy(Model& model, const Picture& source, int source_column, int source_row, int x,
                  int row, int width, int height) {
    int column = x / 4, shift = 2 * (x % 4);
    auto line = [&](int k) {
        std::vector<uint8_t> bytes(width + 1);
        for (int j = 0; j <= width; ++j) {
            bytes[j] = model.screen[at(row + k, column + j)];
        }
        for (int bit = 0; bit < 8 * width; ++bit) {
            int from = 7 - bit % 8;
            int value = source[at(source_row + k, source_column + bit / 8)] >> from & 1;
            int to_bit = shift + bit;
            uint8_t mask = static_cast<uint8_t>(0x80 >> (to_bit % 8));
            bytes[to_bit / 8] = value ? (bytes[to_bit / 8] | mask) : (bytes[to_bit / 8] & ~mask);
        }
        return bytes;
    };
    auto pair = [&](std::vector<int> lines) {
        std::vector<std::vector<uint8_t>> results;
        for (int k : lines) {
            results.push_back(line(k));
        }
        for (int j = 0; j < width; ++j) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                model.store(at(row + lines[i], column + j), results[i][j]);
            }
        }
        if (shift != 0) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                model.store(at(row + lines[i], column + width), results[i][width]);
            }
        }
    };
    for (int p = 0; p < height / 2; ++p) {
        pair({2 * p, 2 * p + 1});
    }
    if (height % 2) {
        pair({height - 1});
    }
}

void draw(Model& model, const Picture& picture, int source_column, int source_row, int width,
          int height, int column, int row) {
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            model.store(at(row + i, column + j), picture[at(source_row + i, source_column + j)]);
        }
    }
}

Model show_model(const Picture& one, const Picture& two) {
    Model model;
    std::vector<int16_t> cells = shuffled_cells();
    // The tile wipe: bands from the bottom, left to right first.
    for (int band = 9; band >= 0; --band) {
        bool left_to_right = band % 2 == 1;
        for (int i = 0; i < 20; ++i) {
            int column = left_to_right ? 4 * i : 76 - 4 * i;
            draw(model, one, 0, 0, 4, 20, column, band * 20);
        }
    }
    model.after_wipe = model.stores.size();
    // The title band in the shuffled order of its bytes.
    for (int16_t v : cells) {
        if (v < 4'960) {
            model.store(at(5 + v / 80, v % 80), one[at(v / 80, v % 80)]);
        }
    }
    model.after_title = model.stores.size();
    // The scan lines, one pixel at a time in colour 0.
    auto clear = [&](int x, int y) {
        if (y <= 199) {
            std::size_t offset = at(y, x / 8);
            model.store(offset, model.screen[offset] & ~(0x80 >> (x % 8)));
        }
    };
    for (int x = 85; x <= 554; ++x) {
        for (int y : {74, 104, 134, 164, 194}) {
            clear(x, y);
            clear(639 - x, y + 15);
        }
    }
    model.after_lines = model.stores.size();
    // Panel A, the five frames over it, then panels B, C and D.
    draw(model, two, 0, 89, 32, 105, 23, 89);
    const int frames[5][3] = {
        {0, 123, 124}, {13, 124, 124}, {26, 124, 124}, {39, 124, 123}, {52, 124, 123}};
    for (const auto& f : frames) {
        shifted_copy(model, two, f[0], 0, f[1], f[2], 13, 42);
    }
    draw(model, two, 44, 89, 36, 107, 21, 89);
    draw(model, one, 0, 89, 36, 107, 21, 89);
    draw(model, one, 44, 89, 36, 107, 21, 89);
    model.after_panels = model.stores.size();
    // The dissolve to black, top half and bottom half in step.
    for (int16_t v : cells) {
        model.store(at(v / 80, v % 80), 0);
        model.store(at(v / 80 + 100, v % 80), 0);
    }
    return model;
}

Picture decode(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    machine::Machine pc{machine::Config{}};
    machine::Bind bind(pc);
    INIT_ROWS();
    Picture picture(picture_bytes, 0);
    UNCOMPRESS(bytes, picture.data());
    return picture;
}

// A picture as a stream of one long literal: every byte differs from its neighbours.
Picture write_random_picture(const fs::path& file, uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture(picture_bytes, 0);
    std::vector<uint8_t> stream{0x60, 0x80, 0x3E};
    for (int column = 0; column < 80; ++column) {
        for (int row = 0; row < 200; ++row) {
            uint8_t byte = static_cast<uint8_t>(random());
            picture[at(row, column)] = byte;
            stream.push_back(byte);
        }
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<long>(stream.size()));
    return picture;
}

struct Recorded {
    double seconds;
    int mode;
    Screen memory;
};

std::vector<Recorded> record(const fs::path& pictures, const fs::path& out,
                             const std::string& speed = "xt") {
    fs::remove_all(out);
    harness::Launch launch;
    launch.args = {"--display", "none", "--raw",    "-C",        pictures.string(),
                   "--speed",   speed,  "--record", out.string()};
    EXPECT_TRUE(harness::exited_with(harness::run(launch), 0));
    std::vector<Recorded> frames;
    for (const harness::Listed& listed : harness::read_index(out)) {
        Recorded frame{listed.seconds, listed.mode, {}};
        char name[16];
        std::snprintf(name, sizeof name, "%06d.bin", listed.number);
        std::ifstream bin(out / name, std::ios::binary);
        bin.read(reinterpret_cast<char*>(frame.memory.data()), machine::display_bytes);
        EXPECT_EQ(bin.gcount(), machine::display_bytes) << name;
        frames.push_back(frame);
    }
    return frames;
}

// When each effect was first seen under way and first seen complete, in seconds.
struct Phase {
    double started = -1, ended = -1;
};

// `least_frames`: how many changed mode-6 frames a whole show makes at the least; the AT's
// is over in fewer refreshes.
std::array<Phase, 6> expect_frames_follow_the_model(const std::vector<Recorded>& frames,
                                                    const Model& model, int least_frames = 100) {
    std::array<std::size_t, 7> bounds{0,
                                      model.after_wipe,
                                      model.after_title,
                                      model.after_lines,
                                      model.after_panels,
                                      model.after_panels,
                                      model.stores.size()};
    // A store that leaves its byte as it was cannot be seen: each effect is seen to start
    // with its first visible store and to end with its last.
    std::vector<std::size_t> visible;
    Screen replay{};
    Screen pause{};
    for (std::size_t i = 0; i < model.stores.size(); ++i) {
        if (i == model.after_panels) {
            pause = replay;
        }
        if (replay[model.stores[i].offset] != model.stores[i].value) {
            visible.push_back(i);
        }
        replay[model.stores[i].offset] = model.stores[i].value;
    }
    auto first_visible_from = [&](std::size_t b) {
        return *std::lower_bound(visible.begin(), visible.end(), b);
    };
    auto after_last_visible_before = [&](std::size_t b) {
        return *(std::lower_bound(visible.begin(), visible.end(), b) - 1) + 1;
    };
    std::array<Phase, 6> phases;
    Screen screen{};
    std::size_t done = 0;
    bool saw_pause = false;
    int mode6_frames = 0;
    for (const Recorded& frame : frames) {
        if (frame.mode != 6) {
            continue;
        }
        ++mode6_frames;
        while (screen != frame.memory && done < model.stores.size()) {
            screen[model.stores[done].offset] = model.stores[done].value;
            ++done;
        }
        EXPECT_EQ(screen, frame.memory)
            << "the frame at " << frame.seconds << " s is no state of the show";
        if (screen != frame.memory) {
            return phases;
        }
        saw_pause = saw_pause || screen == pause;
        for (std::size_t p = 0; p < phases.size(); ++p) {
            bool under_way = p == 4 ? done >= after_last_visible_before(bounds[p])
                                    : done > first_visible_from(bounds[p]);
            if (under_way && phases[p].started < 0) {
                phases[p].started = frame.seconds;
            }
            bool complete = p == 4 ? done > first_visible_from(bounds[p + 1])
                                   : done >= after_last_visible_before(bounds[p + 1]);
            if (complete && phases[p].ended < 0) {
                phases[p].ended = frame.seconds;
            }
        }
    }
    EXPECT_GE(mode6_frames, least_frames);
    EXPECT_TRUE(saw_pause) << "no frame shows the pause";
    EXPECT_EQ(done, model.stores.size()) << "the last mode-6 frame is not all black";
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(frames.back().mode, 3);
    return phases;
}

TEST(ShowStores, ModelKeepsTheScriptsBoundaries) {
    harness::Scratch scratch("model");
    const fs::path& dir = scratch.path();
    Picture one = write_random_picture(dir / "k1.cpr", 1);
    Picture two = write_random_picture(dir / "k5.cpr", 2);
    Model model = show_model(one, two);
    // Replay to each boundary and look at the screen there.
    Screen screen{};
    std::size_t done = 0;
    auto replay_to = [&](std::size_t end) {
        for (; done < end; ++done) {
            screen[model.stores[done].offset] = model.stores[done].value;
        }
    };
    replay_to(model.after_wipe);
    for (int row = 0; row < 200; ++row) {
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(screen[at(row, column)], one[at(row % 20, column % 4)]);
        }
    }
    Screen before = screen;
    replay_to(model.after_title);
    for (int row = 0; row < 200; ++row) {
        for (int column = 0; column < 80; ++column) {
            uint8_t expected =
                (row >= 5 && row <= 66) ? one[at(row - 5, column)] : before[at(row, column)];
            ASSERT_EQ(screen[at(row, column)], expected);
        }
    }
    before = screen;
    replay_to(model.after_lines);
    for (int row = 0; row < 200; ++row) {
        bool line = row >= 74 && (row - 74) % 15 == 0;
        for (int x = 0; x < 640; ++x) {
            int bit = screen[at(row, x / 8)] >> (7 - x % 8) & 1;
            int was = before[at(row, x / 8)] >> (7 - x % 8) & 1;
            ASSERT_EQ(bit, (line && x >= 85 && x <= 554) ? 0 : was) << row << "," << x;
        }
    }
    replay_to(model.after_panels);
    for (int row = 89; row <= 195; ++row) {
        for (int column = 21; column <= 56; ++column) {
            ASSERT_EQ(screen[at(row, column)], one[at(row, column + 23)]);
        }
    }
}

TEST(ShowStores, EveryFrameOfAnAsymmetricShowIsAStateOfTheShow) {
    harness::Scratch scratch("model");
    const fs::path& dir = scratch.path();
    Picture one = write_random_picture(dir / "k1.cpr", 11);
    Picture two = write_random_picture(dir / "k5.cpr", 12);
    expect_frames_follow_the_model(record(dir, dir / "frames"), show_model(one, two));
}

// The README's table of the show's pace: per effect, when it starts and how long it lasts
// at each speed, in the order of the columns.
struct PaceRow {
    std::string effect;
    std::vector<double> seconds; // xt starts, xt lasts, at starts, at lasts
};

std::vector<PaceRow> readme_pace_table() {
    std::ifstream readme(fs::path(MODE6_SOURCE_DIR) / "README.md");
    std::vector<PaceRow> rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("| effect |")) {
            in_table = true;
            continue;
        }
        if (!in_table || line.starts_with("|---")) {
            continue;
        }
        if (!line.starts_with("|")) {
            break;
        }
        std::istringstream cells(line.substr(1));
        PaceRow row;
        std::getline(cells, row.effect, '|');
        for (std::string cell; std::getline(cells, cell, '|');) {
            row.seconds.push_back(std::strtod(cell.c_str(), nullptr));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ShowStores, EveryFrameOfTheBundledShowIsAStateOfTheShowAtBothSpeeds) {
    fs::path art = fs::path(MODE6_SOURCE_DIR) / "art";
    ASSERT_TRUE(fs::exists(art / "k1.cpr") && fs::exists(art / "k5.cpr"));
    // The black screen, the six effects of the model.
    const std::vector<PaceRow> readme = readme_pace_table();
    ASSERT_EQ(readme.size(), 7u) << "README.md: the table of the show's pace";
    for (const PaceRow& row : readme) {
        ASSERT_EQ(row.seconds.size(), 4u) << "README.md: " << row.effect;
    }
    const Model model = show_model(decode(art / "k1.cpr"), decode(art / "k5.cpr"));
    harness::Scratch scratch("model");
    std::array<std::array<Phase, 6>, 2> at_speed;
    for (std::size_t s = 0; s < 2; ++s) {
        const std::string speed = s == 0 ? "xt" : "at";
        std::vector<Recorded> frames = record(art, scratch / speed, speed);
        at_speed[s] = expect_frames_follow_the_model(frames, model, s == 0 ? 100 : 30);
        // From the first frame that shows an effect under way to the first that shows it
        // complete, within two refreshes; the black screen lasts until the tile wipe.
        const auto first_mode6 = std::find_if(frames.begin(), frames.end(),
                                              [](const Recorded& f) { return f.mode == 6; });
        ASSERT_NE(first_mode6, frames.end());
        const PaceRow& black = readme[0];
        EXPECT_NEAR(first_mode6->seconds, black.seconds[2 * s], 0.034) << black.effect << speed;
        EXPECT_NEAR(at_speed[s][0].started - first_mode6->seconds, black.seconds[2 * s + 1], 0.034)
            << black.effect << speed;
        for (std::size_t p = 0; p < at_speed[s].size(); ++p) {
            const PaceRow& row = readme[p + 1];
            const Phase& phase = at_speed[s][p];
            EXPECT_NEAR(phase.started, row.seconds[2 * s], 0.034) << row.effect << speed;
            EXPECT_NEAR(phase.ended - phase.started, row.seconds[2 * s + 1], 0.034)
                << row.effect << speed;
        }
    }
    // The 286 runs the show's code several times faster, though display memory does not get
    // faster with it; the pause is timer ticks on both, 99 to 100 of them, seen to within a
    // refresh at either end.
    const Phase& xt_pause = at_speed[0][4];
    const Phase& at_pause = at_speed[1][4];
    EXPECT_GE(xt_pause.started, 2 * at_pause.started);
    const double refresh = machine::Clock::refresh_seconds(1);
    for (const Phase& pause : {xt_pause, at_pause}) {
        const double lasted = pause.ended - pause.started;
        EXPECT_GE(lasted, 99 * machine::Clock::tick_seconds() - refresh);
        EXPECT_LE(lasted, 100 * machine::Clock::tick_seconds() + refresh);
    }
}

} // namespace
