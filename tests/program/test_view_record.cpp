// Recording the whole show as video: each format plays for the show's length, and a
// recording that cannot be made stops mode6 before the show with one clear line.
#include "harness/process.h"
#include "harness/recording.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace harness;

// Recording paths in `args` are relative, so what a run writes lands in `cwd`. `set` holds
// environment pairs such as PATH and is empty unless the caller gives some.
Ended mode6(const std::vector<std::string>& args, const fs::path& cwd,
            std::vector<std::pair<std::string, std::string>> set = {}) {
    Launch launch;
    launch.args = args;
    launch.cwd = cwd;
    launch.set = std::move(set);
    launch.timeout_seconds = 240;
    return run(launch);
}

// `name` is the path given to --record, and its extension is all that tells the formats apart.
// `codec` is what ffprobe must report; it also names the scratch directory and the test case, so
// each value must differ.
struct Video {
    const char* name;
    const char* codec;
};

class VideoOfTheShow : public testing::TestWithParam<Video> {};

TEST_P(VideoOfTheShow, LastsAsLongAsTheShow) {
    if (on_path("ffmpeg").empty() || on_path("ffprobe").empty()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    Scratch dir(std::string("video-show-") + GetParam().codec);
    make_pattern_pictures(dir.path());
    Ended frames = mode6({"--display", "none", "--record", "frames"}, dir.path());
    ASSERT_EQ(frames.status, 0) << frames.err;
    std::vector<Listed> listed = read_index(dir.path() / "frames");
    ASSERT_FALSE(listed.empty());

    Ended recorded = mode6({"--display", "none", "--record", GetParam().name}, dir.path());
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.err.find("ffmpeg"), std::string::npos) << recorded.err;
    Ended probe = run(
        command({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:format=duration",
                 "-of", "default=noprint_wrappers=1", (dir.path() / GetParam().name).string()}));
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.out.find(std::string("codec_name=") + GetParam().codec), std::string::npos)
        << probe.out;
    std::size_t at = probe.out.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.out;
    // The show ends a refresh or two after its last change, the text mode.
    double duration = std::stod(probe.out.substr(at + 9));
    EXPECT_GE(duration, listed.back().seconds);
    EXPECT_LE(duration, listed.back().seconds + 3.0 / 60);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoOfTheShow,
                         testing::Values(Video{"show.mp4", "h264"}, Video{"show.webm", "vp9"},
                                         Video{"show.mkv", "ffv1"}),
                         [](const testing::TestParamInfo<Video>& info) {
                             // The codec serves as the case name because GoogleTest does not allow
                             // the dot in a file name there.
                             return std::string(info.param.codec);
                         });

// `path` is relative to the scratch directory, and `says` is text that standard error must
// contain.
struct Refusal {
    const char* name;
    std::string path;
    bool hide_ffmpeg;
    const char* says;
};

class RecordingRefused : public testing::TestWithParam<Refusal> {};

TEST_P(RecordingRefused, BeforeTheShowWithOneLine) {
    Scratch dir("refused");
    // Made in every case, so that the listing at the end is the same for all.
    fs::create_directories(dir.path() / "empty-bin");
    std::vector<std::pair<std::string, std::string>> set;
    if (GetParam().hide_ffmpeg) {
        set.push_back({"PATH", (dir.path() / "empty-bin").string()});
    }
    Ended result = mode6({"--display", "none", "--record", GetParam().path}, dir.path(), set);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, ""); // the show never started
    EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;
    // Neither a partial recording nor a newly made "missing" directory may be left behind.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"empty-bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RecordingRefused,
    testing::Values(Refusal{"NoFfmpeg", "show.mp4", true, "ffmpeg"},
                    Refusal{"NoDirectoryForGif", "missing/show.gif", false, "missing"},
                    Refusal{"NoDirectoryForVideo", "missing/show.webm", false, "missing"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
