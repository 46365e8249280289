// The whole show when its pictures or its memory fail it: no crash, the show's own
// messages, and the exit status of each way out.
#include "harness/process.h"
#include "harness/recording.h"
#include "machine/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace harness;

struct Outcome {
    int status = -1;
    std::string out, err;
    std::vector<int> modes;           // the recorded frames' video modes
    std::vector<std::string> screens; // with --raw: each recorded frame's display memory
};

Outcome play(const fs::path& dir, const std::vector<std::string>& options) {
    fs::path frames = dir / "frames";
    fs::remove_all(frames);
    Launch launch;
    launch.args = {"--display", "none", "-C", dir.string(), "--record", frames.string()};
    launch.args.insert(launch.args.end(), options.begin(), options.end());
    Ended ended = run(launch);
    EXPECT_FALSE(ended.timed_out) << "mode6 still running after its time: killed";
    Outcome outcome;
    outcome.status = ended.status;
    outcome.out = ended.out;
    outcome.err = ended.err;
    bool raw = std::find(options.begin(), options.end(), "--raw") != options.end();
    for (const Listed& listed : read_index(frames)) {
        outcome.modes.push_back(listed.mode);
        if (raw) {
            char name[16];
            std::snprintf(name, sizeof name, "%06d.bin", listed.number);
            outcome.screens.push_back(slurp(frames / name));
        }
    }
    return outcome;
}

// Character row `row` of recorded frame `frame` as the mode-6 screen shows it.
std::string screen(const Outcome& outcome, std::size_t frame, int row) {
    const std::string& memory = outcome.screens.at(frame);
    return screen_text::graphics_row(
        {reinterpret_cast<const uint8_t*>(memory.data()), memory.size()}, row);
}

class ShowFaults : public ::testing::Test {
  protected:
    void bundled(const char* name) { fs::copy_file(art / name, dir / name); }
    void write(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    Scratch scratch{"faults"};
    const fs::path& dir = scratch.path();
    const fs::path art = fs::path(MODE6_SOURCE_DIR) / "art";
};

TEST_F(ShowFaults, MissingPictureIsNamedAndTheShowGoesOn) {
    bundled("k1.cpr");
    Outcome outcome = play(dir, {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("k5.cpr"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("k1.cpr"), std::string::npos) << outcome.err;
    ASSERT_FALSE(outcome.modes.empty());
    EXPECT_EQ(outcome.modes.back(), 3);
}

TEST_F(ShowFaults, DamagedPicturesPrintTheDecodersMessage) {
    write("k1.cpr", std::string("\xC2\x11\x22\x20", 4)); // two bytes, then an illegal operation
    write("k5.cpr", std::string("\x41", 1));             // ends inside a literal's count
    Outcome outcome = play(dir, {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "UNCOMPRESS: Illegal data format count = 2\n");
    EXPECT_EQ(outcome.modes.back(), 3);
}

// The decoder's message goes through the console onto the graphics screen, at the top
// left where the cursor is, before the tile wipe; the wipe of an empty picture covers it.
TEST_F(ShowFaults, TheDecodersMessageIsOnTheGraphicsScreenUntilTheWipe) {
    write("k1.cpr", "\xE0");
    bundled("k5.cpr");
    Outcome outcome = play(dir, {"--raw"});
    EXPECT_EQ(outcome.status, 0);
    const std::string message = "UNCOMPRESS: Illegal data format count = 0";
    EXPECT_EQ(outcome.out, message + "\n");
    ASSERT_EQ(outcome.screens.size(), outcome.modes.size());
    std::size_t shown = 0;
    while (shown < outcome.screens.size() &&
           (outcome.modes[shown] != 6 || screen(outcome, shown, 0) != message)) {
        ++shown;
    }
    ASSERT_LT(shown, outcome.screens.size()) << "no frame shows the whole message";
    const std::string& memory = outcome.screens[shown];
    for (std::size_t at = 0; at < memory.size(); ++at) {
        std::size_t row = (at % machine::cga_odd_bank_offset) / 80 * 2 +
                          at / machine::cga_odd_bank_offset; // graphics row of the byte
        if (row >= 8 || at % machine::cga_odd_bank_offset % 80 >= message.size()) {
            ASSERT_EQ(memory[at], 0) << "byte " << at << " outside the message";
        }
    }
    // The wipe's tiles then cover it, a few cells at each change, until none is left; the
    // message is never drawn again.
    std::size_t covered = shown + 1;
    while (covered < outcome.screens.size() && screen(outcome, covered, 0) != "") {
        EXPECT_NE(screen(outcome, covered, 0), message) << "frame " << covered;
        ++covered;
    }
    ASSERT_LT(covered, outcome.screens.size()) << "the wipe never covers the message";
    EXPECT_EQ(outcome.modes[covered], 6);
}

TEST_F(ShowFaults, HeapTooSmallEndsInTheShapeTableWithStatusOne) {
    bundled("k1.cpr");
    bundled("k5.cpr");
    const std::string message = "Error: INIT_SHAPE ( _fmalloc returned NULL )";
    // 1 KB has no room for the pictures or the title band; 60 KB fails at the panels.
    for (const char* memory : {"1", "60"}) {
        Outcome outcome = play(dir, {"--memory", memory, "--raw"});
        EXPECT_EQ(outcome.status, 1) << memory;
        EXPECT_EQ(outcome.out, message + "\n") << memory;
        ASSERT_FALSE(outcome.modes.empty());
        EXPECT_EQ(outcome.modes.back(), 6) << memory; // a fatal stop leaves the graphics mode
        // ... so the message is on the graphics screen, over whatever the show drew.
        EXPECT_EQ(screen(outcome, outcome.screens.size() - 1, 0).substr(0, message.size()), message)
            << memory;
    }
}

TEST_F(ShowFaults, PicturesThatAreNotFilesAreRefusedWithoutHanging) {
    fs::create_directory(dir / "k1.cpr");
    fs::create_symlink(dir / "nowhere", dir / "k5.cpr");
    Outcome outcome = play(dir, {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.err.find("k1.cpr"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("k5.cpr"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.modes.back(), 3);
}

} // namespace
