// The terminal display in a real terminal (a detached tmux pane of fixed size): it draws
// in symbols during the show, follows a resize, and gives the terminal back however the
// show ends.
#include "program/view_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using view_test::Clock;

// A tmux server of our own, with one session running one command.
class Tmux {
  public:
    Tmux(const fs::path& dir, const std::string& command) : dir_(dir) {
        socket_ = "mode6-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
        std::ofstream(dir / "tmux.conf") << "set -g default-terminal tmux-256color\n";
        view_test::Output started =
            tmux({"new-session", "-d", "-s", "show", "-x", "100", "-y", "40", command});
        ok_ = started.status == 0;
        error_ = started.err;
    }
    ~Tmux() { tmux({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    view_test::Output tmux(std::vector<std::string> args) const {
        std::vector<std::string> argv{"tmux",  "-u", "-L",
                                      socket_, "-f", (dir_ / "tmux.conf").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        view_test::RunOptions options;
        options.unset = {"TMUX"};
        options.timeout_seconds = 20;
        return view_test::run(argv, options);
    }

    std::string value(const std::string& format) const {
        std::string out = tmux({"display-message", "-p", "-t", "show", format}).out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    std::vector<std::string> screen() const {
        std::string text = tmux({"capture-pane", "-p", "-t", "show"}).out;
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    // What the pane's shell said after mode6 ended ("mode6-status=N"), waiting for it.
    std::string wait_status(double seconds) const {
        auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            for (const std::string& line : screen()) {
                if (line.rfind("mode6-status=", 0) == 0) {
                    return line.substr(13);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "(none)";
    }

  private:
    static inline int count_ = 0;
    fs::path dir_;
    std::string socket_;
    bool ok_ = false;
    std::string error_;
};

// Whether the line holds a block element (U+2580..U+259F) or a braille pattern
// (U+2800..U+28FF), as UTF-8.
bool has_symbols(const std::string& line) {
    for (std::size_t i = 0; i + 2 < line.size(); ++i) {
        auto lead = static_cast<unsigned char>(line[i]);
        auto second = static_cast<unsigned char>(line[i + 1]);
        auto third = static_cast<unsigned char>(line[i + 2]);
        bool block = lead == 0xE2 && second == 0x96 && third >= 0x80 && third <= 0x9F;
        bool braille = lead == 0xE2 && second >= 0xA0 && second <= 0xA3;
        if (block || braille) {
            return true;
        }
    }
    return false;
}

int rows_with_symbols(const std::vector<std::string>& lines) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), has_symbols));
}

enum class Ending { show_ends, sigterm, key_q };

struct Case {
    const char* name;
    Ending ending;
    int status;
};

class TerminalInTmux : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (view_test::find_program("tmux").empty()) {
            GTEST_SKIP() << "tmux is not installed: the terminal display cannot be tested";
        }
        view_test::make_pattern_pictures(dir_.path());
        view_test::RunOptions options;
        options.cwd = dir_.path();
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        view_test::Output recorded =
            view_test::run({MODE6_BINARY, "--display", "none", "--record", "plain"}, options);
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        pause_ = view_test::find_pause(view_test::read_index(dir_.path() / "plain"));
        ASSERT_GT(pause_.end - pause_.start, 3.0) << "no pause of the show found";
    }

    view_test::TempDir dir_{"terminal-" + std::to_string(static_cast<int>(GetParam().ending))};
    view_test::Pause pause_;
};

TEST_P(TerminalInTmux, DrawsAndGivesTheTerminalBack) {
    // The shell stays on after mode6, so the terminal can be seen as mode6 left it.
    std::string command = "cd '" + dir_.path().string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 '" + MODE6_BINARY +
                          "' --display terminal 2>stderr.txt; echo mode6-status=$?; "
                          "exec sleep 600";
    Clock::time_point start = Clock::now();
    Tmux tmux(dir_.path(), command);
    ASSERT_TRUE(tmux.ok()) << tmux.error();
    auto at = [&](double seconds) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(seconds)));
    };

    at(pause_.at(0.3));
    EXPECT_EQ(tmux.value("#{alternate_on} #{cursor_flag}"), "1 0");
    // At 4:3 in cells twice as tall as wide, N columns take 3/8 N rows: 37.5 of the 40.
    std::vector<std::string> lines = tmux.screen();
    EXPECT_EQ(rows_with_symbols(lines), 38);

    switch (GetParam().ending) {
    case Ending::show_ends: {
        tmux.tmux({"resize-window", "-t", "show", "-x", "60", "-y", "40"});
        at(pause_.at(0.7));
        EXPECT_EQ(rows_with_symbols(tmux.screen()), 23) << "the picture did not follow";
        break;
    }
    case Ending::sigterm: {
        // mode6 is the child of the pane's shell.
        std::string shell = tmux.value("#{pane_pid}");
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        pid_t pid = 0;
        ASSERT_TRUE(children >> pid) << "no mode6 under the pane's shell";
        ::kill(pid, SIGTERM);
        break;
    }
    case Ending::key_q:
        tmux.tmux({"send-keys", "-t", "show", "q"});
        break;
    }
    EXPECT_EQ(tmux.wait_status(pause_.end + 30), std::to_string(GetParam().status));
    EXPECT_EQ(tmux.value("#{alternate_on} #{cursor_flag}"), "0 1");
    if (GetParam().ending != Ending::show_ends) {
        // Ended at once, not at the end of the show.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), pause_.end);
    }
    std::ifstream said(dir_.path() / "stderr.txt");
    std::string err((std::istreambuf_iterator<char>(said)), {});
    EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalInTmux,
                         testing::Values(Case{"ShowEnds", Ending::show_ends, 0},
                                         Case{"SigTerm", Ending::sigterm, 143},
                                         Case{"KeyQ", Ending::key_q, 0}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
