// The whole show when its pictures or its memory fail it: no crash, the show's own
// messages, and the exit status of each way out.
#include "harness/process.h"
#include "harness/recording.h"

#include <gtest/gtest.h>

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
    std::vector<int> modes; // the recorded frames' video modes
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
    for (const Listed& listed : read_index(frames)) {
        outcome.modes.push_back(listed.mode);
    }
    return outcome;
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

TEST_F(ShowFaults, HeapTooSmallEndsInTheShapeTableWithStatusOne) {
    bundled("k1.cpr");
    bundled("k5.cpr");
    // 1 KB has no room for the pictures or the title band; 60 KB fails at the panels.
    for (const char* memory : {"1", "60"}) {
        Outcome outcome = play(dir, {"--memory", memory});
        EXPECT_EQ(outcome.status, 1) << memory;
        EXPECT_EQ(outcome.out, "Error: INIT_SHAPE ( _fmalloc returned NULL )\n") << memory;
        ASSERT_FALSE(outcome.modes.empty());
        EXPECT_EQ(outcome.modes.back(), 6) << memory; // a fatal stop leaves the graphics mode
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
