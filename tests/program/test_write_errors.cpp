// Standard output that cannot be written (a full disk, a closed stream, a reader gone) for
// every command that writes there, and the status of the keys that end the show.
#include "harness/process.h"
#include "harness/recording.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace harness;

const fs::path art = fs::path(MODE6_SOURCE_DIR) / "art";

// Where the program's standard output goes.
enum class Out { pipe, full, closed, broken };

// A pipe whose reader has already gone, on a descriptor a shell can name (0 to 9).
class BrokenPipe {
  public:
    BrokenPipe() {
        int ends[2];
        if (::pipe(ends) != 0) {
            return;
        }
        ::close(ends[0]);
        for (int fd = 9; fd > STDERR_FILENO && fd_ < 0; --fd) {
            if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::dup2(ends[1], fd) == fd) {
                fd_ = fd;
            }
        }
        ::close(ends[1]);
    }
    ~BrokenPipe() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BrokenPipe(const BrokenPipe&) = delete;
    BrokenPipe& operator=(const BrokenPipe&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// `launch` run through a shell that first points its standard output at `target` (a
// redirection's right-hand side, as "&9").
Launch redirected(Launch launch, const std::string& target) {
    std::vector<std::string> args{"-c", "exec \"$@\" >" + target, "sh", launch.program};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    launch.args = args;
    launch.program = "/bin/sh";
    return launch;
}

struct Writer {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    bool show = false; // the show with a damaged picture, whose decoder prints a message
    int failed = 1;    // the status when standard output cannot be written
    std::string said;  // in what it writes to a pipe
};

const Writer writers[] = {
    {"Mode6Help", MODE6_BINARY, {"--help"}, false, 1, "Usage: mode6"},
    {"Mode6Version", MODE6_BINARY, {"--version"}, false, 1, "mode6 "},
    {"CprtoolHelp", CPRTOOL_BINARY, {"--help"}, false, 2, "usage: cprtool"},
    {"CprtoolCheckHelp", CPRTOOL_BINARY, {"check", "--help"}, false, 2, "usage: cprtool check"},
    {"CprtoolCheck",
     CPRTOOL_BINARY,
     {"check", (art / "k1.cpr").string()},
     false,
     2,
     "complete picture"},
    {"ShowMessage",
     MODE6_BINARY,
     {"--display", "none", "--record", "frames"},
     true,
     1,
     "UNCOMPRESS: Illegal data format"},
};

void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

void PrintTo(Out out, std::ostream* to) {
    static const char* const names[] = {"pipe", "full", "closed", "broken"};
    *to << names[static_cast<int>(out)];
}

class WriteError : public testing::TestWithParam<std::tuple<Writer, Out>> {};

TEST_P(WriteError, IsToldAndFailsTheRun) {
    const auto& [writer, out] = GetParam();
    Scratch scratch("write");
    Launch launch;
    launch.program = writer.program;
    launch.args = writer.args;
    launch.cwd = scratch.path();
    if (writer.show) {
        spit(scratch / "k1.cpr", "\xE0");
        spit(scratch / "k5.cpr", slurp(art / "k5.cpr"));
    }
    std::string frames_as_shown;
    if (writer.show) {
        Launch shown = launch;
        shown.args = {"--display", "none", "--record", "shown"};
        ASSERT_TRUE(exited_with(run(shown), 0));
        frames_as_shown = slurp(scratch / "shown" / "index.tsv");
        ASSERT_FALSE(frames_as_shown.empty());
    }

    BrokenPipe broken;
    switch (out) {
    case Out::pipe:
        break;
    case Out::full:
        if (!fs::exists("/dev/full")) {
            GTEST_SKIP() << "no /dev/full to give as a full standard output";
        }
        launch.files = {{STDOUT_FILENO, "/dev/full"}};
        break;
    case Out::closed:
        launch.closed = {STDOUT_FILENO};
        break;
    case Out::broken:
        ASSERT_GE(broken.fd(), 0) << "no descriptor from 3 to 9 free for the pipe";
        launch = redirected(launch, "&" + std::to_string(broken.fd()));
        break;
    }
    Ended ended = run(launch);

    switch (out) {
    case Out::pipe:
        EXPECT_TRUE(exited_with(ended, 0));
        EXPECT_NE(ended.out.find(writer.said), std::string::npos) << ended.out;
        EXPECT_EQ(ended.err.find("standard output"), std::string::npos) << ended.err;
        break;
    case Out::full:
    case Out::closed: {
        EXPECT_TRUE(exited_with(ended, writer.failed));
        std::string reason = out == Out::full ? "No space left on device" : "Bad file descriptor";
        std::string program = writer.program == MODE6_BINARY ? "mode6" : "cprtool";
        std::string told = program + ": standard output: " + reason + "\n";
        EXPECT_NE(ended.err.find(told), std::string::npos) << ended.err;
        EXPECT_EQ(ended.err.find(told), ended.err.rfind(told)) << "told twice: " << ended.err;
        break;
    }
    case Out::broken:
        // Quietly, as coreutils end: by SIGPIPE, or for the show, which never noticed, as
        // though nothing had happened.
        if (writer.show) {
            EXPECT_TRUE(exited_with(ended, 0));
        } else {
            EXPECT_EQ(ended.killed_by, SIGPIPE) << "status " << ended.status;
        }
        EXPECT_EQ(ended.err.find("standard output"), std::string::npos) << ended.err;
        break;
    }
    if (writer.show) {
        EXPECT_EQ(slurp(scratch / "frames" / "index.tsv"), frames_as_shown)
            << "the show did not go on as it does with its messages written";
    }
}

std::string writer_case_name(const testing::TestParamInfo<std::tuple<Writer, Out>>& info) {
    static const char* const outs[] = {"Pipe", "Full", "Closed", "Broken"};
    return std::string(std::get<0>(info.param).name) +
           outs[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteError,
                         testing::Combine(testing::ValuesIn(writers),
                                          testing::Values(Out::pipe, Out::full, Out::closed,
                                                          Out::broken)),
                         writer_case_name);

// Esc and Q are the user's own way to stop, as in a media player: status 0, the terminal
// given back, the recording complete as far as the show got.
class QuitKey : public testing::TestWithParam<const char*> {};

TEST_P(QuitKey, EndsTheShowWithZero) {
    Scratch scratch("quit-key");
    Launch whole;
    whole.args = {"-C", art.string(), "--display", "none", "--record", "whole"};
    whole.cwd = scratch.path();
    ASSERT_TRUE(exited_with(run(whole), 0));
    int whole_frames = count_lines(slurp(scratch / "whole" / "index.tsv"));

    Launch launch;
    launch.args = {"-C", art.string(), "--display", "terminal", "--record", "frames"};
    launch.cwd = scratch.path();
    harness::on_symbol_terminal(launch);
    Process process(launch);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(process.wait_until([&] {
        return process.output_so_far().find("\x1b[?1049h") != std::string::npos;
    })) << "the terminal display did not take the screen";
    process.type(GetParam());
    Ended ended = process.finish();
    EXPECT_TRUE(exited_with(ended, 0));
    EXPECT_NE(ended.out.find("\x1b[?1049l"), std::string::npos) << "the screen was not given back";
    int frames = count_lines(slurp(scratch / "frames" / "index.tsv"));
    EXPECT_GT(frames, 1) << "no frame recorded";
    EXPECT_LT(frames, whole_frames) << "the show played to its end: the key did not end it";
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKey, testing::Values("q", "Q", "\x1b"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 0x1b ? "Esc" : info.param);
                         });

} // namespace
