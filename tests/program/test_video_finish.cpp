// A video recording ended early keeps what was shown; finishing it says so, and on a
// terminal shows its progress on one line.
#include "harness/process.h"
#include "harness/recording.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace harness;

const std::string art = (fs::path(MODE6_SOURCE_DIR) / "art").string();

bool have_ffmpeg() {
    return !on_path("ffmpeg").empty() && !on_path("ffprobe").empty();
}

double duration_of(const fs::path& video) {
    Ended probe = run(command({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                               "default=noprint_wrappers=1:nokey=1", video.string()}));
    EXPECT_EQ(probe.status, 0) << probe.err;
    return probe.status == 0 ? std::stod(probe.out) : 0;
}

// Ctrl-C in the middle of the show: the file holds every frame shown until then, however
// far the encoder had got.
TEST(VideoStopped, HoldsEveryFrameShown) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    Scratch scratch("video-stopped");
    Launch launch;
    launch.cwd = scratch.path();
    launch.args = {"-C",       art,       "--display", "terminal", "--record",
                   "show.mkv", "--scale", "1",         "-v"};
    harness::on_symbol_terminal(launch);
    Process process(launch);
    ASSERT_TRUE(process.wait_until([&] { return has_shown(process, 3.0); }, patience))
        << "the show never got to 3 s: " << process.errors_so_far();
    std::vector<Listed> seen = frames_said(process.errors_so_far());
    process.signal(SIGINT, true);
    Ended ended = process.finish();
    EXPECT_TRUE(exited_with(ended, 130));
    ASSERT_TRUE(fs::exists(scratch / "show.mkv")) << ended.err;
    EXPECT_GE(duration_of(scratch / "show.mkv"), seen.back().seconds);
}

// An ffmpeg first on PATH in `scratch` that waits for the test to let it go through the
// fifo `gate`: the encode, not the check.
void hold_ffmpeg(const Scratch& scratch, const fs::path& gate) {
    fs::create_directory(scratch / "bin");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    std::string real = on_path("ffmpeg");
    spit(scratch / "bin" / "ffmpeg", "#!/bin/sh\ncase \"$*\" in *-encoders*) exec '" + real +
                                         "' \"$@\";; esac\nread go < '" + gate.string() +
                                         "'\nexec '" + real + "' \"$@\"\n");
    fs::permissions(scratch / "bin" / "ffmpeg", fs::perms::owner_all);
}

// Lets the held ffmpeg go, once it waits.
void release_ffmpeg(Process& process, const fs::path& gate) {
    int go = -1;
    ASSERT_TRUE(process.wait_until([&] {
        go = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return go >= 0;
    }));
    ASSERT_EQ(::write(go, "go\n", 3), 3);
    ::close(go);
}

// Standard error on a pipe, as in a script or a log: the note still comes, once, and no
// progress line with it.
TEST(VideoFinishing, SaysSoOnceWhereStandardErrorIsNoTerminal) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    Scratch scratch("video-finishing-log");
    fs::path gate = scratch / "gate";
    hold_ffmpeg(scratch, gate);
    const char* path = std::getenv("PATH");
    Launch launch;
    launch.cwd = scratch.path();
    launch.args = {"-C",       art,       "--display", "none",       "--record",
                   "show.mkv", "--scale", "1",         "--no-aspect"};
    launch.set = {{"PATH", (scratch / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
    Process process(launch);
    ASSERT_TRUE(process.wait_until([&] {
        return process.errors_so_far().find("mode6: finishing show.mkv...\n") != std::string::npos;
    })) << "no note: "
        << process.errors_so_far();
    release_ffmpeg(process, gate);
    Ended ended = process.finish();
    EXPECT_TRUE(exited_with(ended, 0));
    EXPECT_EQ(ended.err, "mode6: finishing show.mkv...\n");
    EXPECT_GT(duration_of(scratch / "show.mkv"), 11.0);
}

// The recording cannot finish before the terminal has shown the note and the progress line.
TEST(VideoFinishing, SaysSoAndShowsProgressOnATerminal) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    Scratch scratch("video-finishing");
    fs::path gate = scratch / "gate";
    hold_ffmpeg(scratch, gate);
    const char* path = std::getenv("PATH");
    Launch launch;
    launch.cwd = scratch.path();
    launch.args = {"-C",       art,       "--display", "none",       "--record",
                   "show.mkv", "--scale", "1",         "--no-aspect"};
    launch.terminal = true;
    launch.error_on_terminal = true;
    launch.set = {{"PATH", (scratch / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
    Process process(launch);
    ASSERT_TRUE(process.wait_until([&] {
        std::string out = process.output_so_far();
        return out.find("mode6: finishing show.mkv...") != std::string::npos &&
               out.find("\rmode6: show.mkv: ") != std::string::npos;
    })) << "no note or progress line: "
        << process.output_so_far();
    release_ffmpeg(process, gate);
    Ended ended = process.finish();
    EXPECT_TRUE(exited_with(ended, 0));
    // The note once; the line is taken away at the end, and nothing else is said.
    std::size_t note = ended.out.find("mode6: finishing show.mkv...");
    EXPECT_EQ(ended.out.find("mode6: finishing", note + 1), std::string::npos) << ended.out;
    EXPECT_TRUE(ended.out.ends_with("\r\033[K")) << ended.out;
    EXPECT_EQ(ended.out.find("error"), std::string::npos) << ended.out;
    EXPECT_GT(duration_of(scratch / "show.mkv"), 11.0);
}

} // namespace
