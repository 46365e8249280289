// The progress line of a GIF or frame directory that takes a while without a live display:
// drawn on a terminal as the frames come, taken away at the end.
#include "harness/process.h"
#include "harness/recording.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>

namespace {

namespace fs = std::filesystem;
using namespace harness;

const std::string art = (fs::path(MODE6_SOURCE_DIR) / "art").string();

class RecordProgress : public testing::TestWithParam<const char*> {};

// At a hundredth of the XT's speed the show has a hundred times the refreshes to record, so
// the recording lasts well past the line's half-second delay. Once the line is there the
// show is stopped: the recording then finishes, and the line must go with it.
TEST_P(RecordProgress, IsDrawnOnATerminalAndTakenAwayAtTheEnd) {
    const std::string name = GetParam();
    const std::string shown = name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
    Scratch scratch("record-progress");
    Launch launch;
    launch.cwd = scratch.path();
    launch.args = {"-C", art, "--display", "none", "--speed", "0.01", "--record", name};
    launch.terminal = true;
    launch.error_on_terminal = true;
    Process process(launch);
    ASSERT_TRUE(process.wait_until([&] {
        return process.output_so_far().find("\rmode6: " + shown + ": ") != std::string::npos;
    })) << "no progress line: "
        << process.output_so_far();
    process.signal(SIGINT);
    Ended ended = process.finish();
    EXPECT_TRUE(exited_with(ended, 130));
    EXPECT_TRUE(ended.out.ends_with("\r\033[K")) << ended.out.substr(ended.out.size() - 200);
    EXPECT_NE(ended.out.find(" frames, "), std::string::npos);
    EXPECT_TRUE(fs::exists(scratch / name)) << "the stopped recording is kept";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordProgress, testing::Values("show.gif", "frames/"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 's' ? "Gif" : "FrameDirectory");
                         });

} // namespace
