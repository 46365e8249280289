// The whole program as a user runs it: exit statuses, what goes to which stream, the
// recording it leaves, how long it takes and what it costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Result {
    int status = -1; // the exit status, or -1 when ended by a signal
    int killed_by = 0;
    std::string out;
    std::string err;
    double wall_seconds = 0;
    double cpu_seconds = 0;
    double after_signal_seconds = 0; // from the signal sent to the exit
};

struct Signal {
    int number;
    double after_seconds;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs mode6 with `args` in `cwd`, without a display server in its environment unless
// `environment` gives one.
Result run(const std::vector<std::string>& args, const fs::path& cwd,
           std::optional<Signal> signal = std::nullopt, const Environment& environment = {}) {
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        if (::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(MODE6_BINARY)};
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(MODE6_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    Result result;
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> into{&result.out, &result.err};
    int open_pipes = 2;
    std::optional<Clock::time_point> signal_at;
    if (signal) {
        signal_at = start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(signal->after_seconds));
    }
    std::optional<Clock::time_point> signalled;
    while (open_pipes > 0) {
        int timeout = -1;
        if (signal_at && !signalled) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*signal_at - Clock::now());
            timeout = std::max<int>(0, static_cast<int>(left.count()));
        }
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready == 0 && signal_at && !signalled) {
            ::kill(child, signal->number);
            signalled = Clock::now();
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    into[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
    }
    int wait_status = 0;
    rusage usage{};
    ::wait4(child, &wait_status, 0, &usage);
    auto end = Clock::now();
    result.wall_seconds = std::chrono::duration<double>(end - start).count();
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (signalled) {
        result.after_signal_seconds = std::chrono::duration<double>(end - *signalled).count();
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.killed_by = WTERMSIG(wait_status);
    }
    return result;
}

struct IndexLine {
    long frame;
    double seconds;
    int mode;
};

std::vector<IndexLine> read_index(const fs::path& directory) {
    std::ifstream in(directory / "index.tsv");
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "frame\tseconds\tmode");
    std::vector<IndexLine> lines;
    IndexLine line{};
    while (in >> line.frame >> line.seconds >> line.mode) {
        lines.push_back(line);
    }
    return lines;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bundled pictures copied in, when there are any, so that a test's runs all see the same
// pictures even while they are being rebuilt.
void copy_pictures(const fs::path& to) {
    for (const char* name : {"k1.cpr", "k5.cpr"}) {
        fs::path from = fs::path(MODE6_SOURCE_DIR) / "art" / name;
        std::error_code error;
        fs::copy_file(from, to / name, fs::copy_options::overwrite_existing, error);
    }
}

int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A sanitizer slows the program several times over; the speed goal is the plain build's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double recording_share = 0.5;
#else
constexpr double recording_share = 0.05;
#endif

class Mode6 : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("mode6-program-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Mode6, WithoutGraphicsTheShowSaysSoAndDrawsNothing) {
    Result result = run({"--adapter", "mda", "--display", "none", "--record", "out"}, dir_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "This program needs a graphics adapter.\n");
    auto index = read_index(dir_ / "out");
    ASSERT_FALSE(index.empty());
    for (const auto& line : index) {
        EXPECT_NE(line.mode, 6);
    }
}

TEST_F(Mode6, ARecordingRendersFarFasterThanTheShowAndEndsInTextMode) {
    fs::create_directory(dir_ / "run");
    copy_pictures(dir_ / "run");
    Result result = run({"--display", "none", "--record", "out", "--raw", "-C", "run"}, dir_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    auto index = read_index(dir_ / "out");
    ASSERT_GE(index.size(), 2u);
    EXPECT_EQ(index.front().frame, 0);
    EXPECT_EQ(index.back().mode, 3);
    auto last_graphics = std::find_if(index.rbegin(), index.rend(),
                                      [](const IndexLine& line) { return line.mode == 6; });
    ASSERT_NE(last_graphics, index.rend()) << "no mode 6 frame";
    for (auto line = last_graphics; line != index.rend() && line->mode == 6; ++line) {
        char name[16];
        std::snprintf(name, sizeof name, "%06ld", line->frame);
        EXPECT_EQ(fs::file_size(dir_ / "out" / (std::string(name) + ".bin")), 16384u);
        EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / (std::string(name) + ".png")));
    }
    for (std::size_t i = 1; i < index.size(); ++i) {
        EXPECT_EQ(index[i].frame, static_cast<long>(i));
        EXPECT_GT(index[i].seconds, index[i - 1].seconds);
    }
    double show_seconds = index.back().seconds;
    EXPECT_GT(show_seconds, 1.0);
    EXPECT_LT(result.wall_seconds, recording_share * show_seconds);
    // Nothing but the recording is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    // The same frames at the same times on every run; the show's arguments change nothing.
    Result again = run(
        {"--display", "none", "--record", "again", "--raw", "-C", "run", "--", "x", "-y"}, dir_);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(dir_ / "again" / "index.tsv"), read_file(dir_ / "out" / "index.tsv"));
    char last[16];
    std::snprintf(last, sizeof last, "%06ld.bin", last_graphics->frame);
    EXPECT_EQ(read_file(dir_ / "again" / last), read_file(dir_ / "out" / last));
}

TEST_F(Mode6, PlayingWithNothingToShowKeepsThePCsPaceAndSleeps) {
    // The show's length on the PC, from a recording (which takes no time).
    Result recorded = run({"--display", "none", "--record", "out"}, dir_);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    double show_seconds = read_index(dir_ / "out").back().seconds;

    Result result = run({"--display", "none"}, dir_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_GT(result.wall_seconds, show_seconds - 0.05);
    EXPECT_LT(result.wall_seconds, show_seconds + 1.5);
    EXPECT_LT(result.cpu_seconds, 0.05 * result.wall_seconds);
}

TEST_F(Mode6, WithoutADisplayOrTerminalItChoosesNone) {
    Result result = run({"--adapter", "mda"}, dir_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "This program needs a graphics adapter.\n");
}

struct BadLine {
    std::vector<std::string> args;
    const char* names; // what the one line must mention
};

void PrintTo(const BadLine& line, std::ostream* out) {
    for (const auto& arg : line.args) {
        *out << arg << ' ';
    }
}

class BadCommandLine : public Mode6, public testing::WithParamInterface<BadLine> {};

TEST_P(BadCommandLine, ExitsTwoWithOneLine) {
    Result result = run(GetParam().args, dir_);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(count_lines(result.err), 1) << result.err;
    EXPECT_EQ(result.err.rfind("mode6: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(GetParam().names), std::string::npos) << result.err;
}

std::string line_name(const testing::TestParamInfo<BadLine>& info) {
    std::string name = std::to_string(info.index);
    for (char c : info.param.args.front()) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Lines, BadCommandLine,
                         testing::Values(BadLine{{"--frobnicate"}, "--frobnicate"},
                                         BadLine{{"--display", "none", "--record"}, "--record"},
                                         BadLine{{"--speed", "fast"}, "'fast'"},
                                         BadLine{{"--memory", "-3"}, "'-3'"},
                                         BadLine{{"-C", "no-such-directory"}, "no-such-directory"},
                                         BadLine{{"--display", "hologram"}, "'hologram'"},
                                         BadLine{{"--adapter=vga"}, "'vga'"},
                                         BadLine{{"picture.cpr"}, "picture.cpr"}),
                         line_name);

struct QuitSignal {
    int number;
    int status;
};

void PrintTo(const QuitSignal& quit, std::ostream* out) {
    *out << "signal " << quit.number;
}

class Quit : public Mode6, public testing::WithParamInterface<QuitSignal> {};

TEST_P(Quit, ASignalDuringTheWaitEndsTheShowPromptly) {
    Result result = run({"--display", "none"}, dir_, Signal{GetParam().number, 0.5});
    EXPECT_EQ(result.killed_by, 0);
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_LT(result.after_signal_seconds, 1.0);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Quit,
                         testing::Values(QuitSignal{SIGINT, 130}, QuitSignal{SIGTERM, 143}),
                         [](const testing::TestParamInfo<QuitSignal>& info) {
                             return info.param.number == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST_F(Mode6, HelpTellsEveryOption) {
    Result result = run({"--help"}, dir_);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* option : {"-C", "--directory", "--display", "--record", "--raw", "--speed",
                               "--monitor", "--scale", "--fullscreen", "--no-aspect", "--loop",
                               "--adapter", "--memory", "--help", "--version", "Exit status"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    Result version = run({"--version"}, dir_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("mode6 ", 0), 0u) << version.out;
}

TEST_F(Mode6, MissingPicturesAreWarnedAboutAndTheShowGoesOn) {
    fs::create_directory(dir_ / "pics");
    fs::create_directory(dir_ / "pics" / "k5.cpr");
    Result result = run({"-C", "pics", "--adapter", "mda", "--display", "none"}, dir_);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "This program needs a graphics adapter.\n");
    EXPECT_NE(result.err.find("mode6: warning: pics/k1.cpr: No such file or directory\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("mode6: warning: pics/k5.cpr: is a directory\n"), std::string::npos)
        << result.err;
}

TEST_F(Mode6, ARecordingThatCannotBeMadeIsRefusedBeforeTheShow) {
    Result result = run({"--display", "none", "--record", "missing/frames"}, dir_);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(count_lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("missing/frames"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(dir_));
}

// An X server of our own to open windows on, for the live paths.
class VirtualScreen {
  public:
    VirtualScreen() {
        int ready[2];
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(ready[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(ready[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Empty when no X server could be started.
    const std::string& display() const { return display_; }
    Environment environment(const fs::path& scratch) const {
        // The software OpenGL and the D-Bus client under SDL are not built for the
        // sanitizers: their threads' locks and their allocations at exit are not ours.
        fs::path suppressions = scratch / "tsan-suppressions.txt";
        std::ofstream(suppressions) << "race:swrast_dri.so\n";
        return {{"DISPLAY", display_},
                {"TSAN_OPTIONS", "suppressions=" + suppressions.string()},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST_F(Mode6, ALiveWindowRecordsTheSameFramesAndQuitsOnASignal) {
    VirtualScreen screen;
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to open a window on";
    }
    fs::create_directory(dir_ / "run");
    copy_pictures(dir_ / "run");
    Environment environment = screen.environment(dir_);
    Result live = run({"--display", "window", "--record", "live", "--speed", "1000"}, dir_ / "run",
                      std::nullopt, environment);
    ASSERT_EQ(live.status, 0) << live.err;
    Result alone = run({"--display", "none", "--record", "alone", "--speed", "1000"}, dir_ / "run");
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "run" / "alone")) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir_ / "run" / "live"), fs::directory_iterator()),
        static_cast<std::ptrdiff_t>(names.size()));
    for (const auto& name : names) {
        EXPECT_EQ(read_file(dir_ / "run" / "live" / name), read_file(dir_ / "run" / "alone" / name))
            << name;
    }
    // Played live the show keeps its pace: the window takes as long as the show.
    EXPECT_GT(live.wall_seconds, read_index(dir_ / "run" / "alone").back().seconds - 0.05);

    // Interrupted, it still leaves a complete recording of what was shown.
    Result stopped = run({"--display", "window", "--record", "stopped"}, dir_ / "run",
                         Signal{SIGINT, 1.0}, environment);
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_LT(stopped.after_signal_seconds, 1.0);
    auto index = read_index(dir_ / "run" / "stopped");
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index.front().frame, 0);
    for (const auto& entry : fs::directory_iterator(dir_ / "run")) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "live" || name == "alone" || name == "stopped" ||
                    entry.path().extension() == ".cpr")
            << name << " left behind";
    }
}

} // namespace
