// Ctrl-Z under a shell with job control: while mode6 is stopped the shell has the terminal
// back, on its main screen with the cursor shown; `fg` brings the show back, and it plays on
// to its end.
#include "program/test_hardening_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace hardening;

// Time enough for any one step on a loaded machine or under a sanitizer; only a fault
// reaches it.
constexpr double step_limit_seconds = 60;

std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    pid_t child = 0;
    while (list >> child) {
        children.push_back(child);
    }
    return children;
}

// Kills every process under `pid` (not `pid` itself), deepest first.
void kill_descendants(pid_t pid) {
    for (pid_t child : children_of(pid)) {
        kill_descendants(child);
        ::kill(child, SIGKILL);
    }
}

// The state letter of a process (R, S, T, …), or '-' once it is gone.
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t name_end = line.rfind(')'); // the name may hold spaces and parentheses
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '-' : line[name_end + 2];
}

// Each thread of a process: its state, where it waits and the system call it is in, to say
// where a job that does not go on is stuck.
std::string threads_of(pid_t pid) {
    std::string said;
    std::error_code error;
    fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        pid_t id = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        std::string wchan = slurp(task.path() / "wchan");
        std::string call = slurp(task.path() / "syscall");
        said += " [" + std::to_string(id) + " " + state_of(id) + " " + wchan + " syscall " +
                call.substr(0, call.find(' ')) + "]";
    }
    return said;
}

// Waits until `ready` holds, looking every 50 ms for at most `limit` seconds; whether it
// held.
bool eventually(const std::function<bool()>& ready, double limit = step_limit_seconds) {
    auto until = Clock::now() + seconds(limit);
    while (!ready()) {
        if (Clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A tmux server of its own with one window, in which an interactive bash runs; whatever the
// pane still runs is ended with it, since a program stopped or stuck there would outlive the
// server.
class Tmux {
  public:
    explicit Tmux(std::string tmux) : tmux_(std::move(tmux)) {
        static std::atomic<int> made{0};
        socket_ = "mode6-suspend-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    }
    ~Tmux() {
        if (pid_t shell = shell_pid(); shell > 0) {
            kill_descendants(shell);
        }
        run({"kill-server"});
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    Ended run(std::vector<std::string> args) const {
        Launch launch;
        launch.program = tmux_;
        launch.args = {"-L", socket_, "-f", "/dev/null"};
        launch.args.insert(launch.args.end(), args.begin(), args.end());
        launch.timeout_seconds = 20;
        return hardening::run(launch);
    }

    std::string ask(const std::string& format) const {
        std::string answer = run({"display-message", "-p", "-t", "show", format}).out;
        return answer.substr(0, answer.find('\n'));
    }

    // "1 0" while a program holds the alternate screen with the cursor hidden, "0 1" on the
    // main screen with the cursor shown.
    std::string screen() const { return ask("#{alternate_on} #{cursor_flag}"); }
    std::string pane() const { return run({"capture-pane", "-p", "-t", "show"}).out; }
    pid_t shell_pid() const { return static_cast<pid_t>(std::atoi(ask("#{pane_pid}").c_str())); }
    void keys(std::vector<std::string> keys) const {
        std::vector<std::string> args{"send-keys", "-t", "show"};
        args.insert(args.end(), keys.begin(), keys.end());
        run(args);
    }

  private:
    std::string tmux_;
    std::string socket_;
};

// The status the job printed on a line of its own, or -1 while there is none. The command
// line, echoed above it, says "$?" there instead.
int printed_status(const std::string& pane) {
    static const std::regex line("(^|\n)mode6-status=([0-9]+)");
    std::smatch found;
    return std::regex_search(pane, found, line) ? std::stoi(found[2]) : -1;
}

// How the job is stopped: Ctrl-Z typed at the terminal, which the show reads as a key, or
// SIGTSTP sent to the job's process group as the terminal itself would send it (a terminal
// that does not leave the key to the show, or another program). The shell learns of a signal
// at the moment the show does and may write before the show has left the alternate screen, so
// only after the key is its message sure to be on the main screen.
struct Stop {
    const char* name;
    bool key;
};

void PrintTo(const Stop& stop, std::ostream* out) {
    *out << stop.name;
}

class Suspend : public testing::TestWithParam<Stop> {};

TEST_P(Suspend, GivesTheTerminalBackUntilTheShowResumes) {
    std::string tmux = on_path("tmux"), bash = on_path("bash");
    if (tmux.empty() || bash.empty()) {
        GTEST_SKIP() << "tmux and bash are needed for a shell with job control";
    }
    Scratch scratch("suspend");
    Tmux server(tmux);
    ASSERT_EQ(server
                  .run({"new-session", "-d", "-s", "show", "-x", "100", "-y", "40", "-c",
                        scratch.path().string(),
                        "env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 "
                        "MODE6_TERMINAL_GRAPHICS=symbols PS1='ready$ ' " +
                            bash + " --norc --noprofile -i"})
                  .status,
              0);
    ASSERT_TRUE(eventually([&] { return server.pane().find("ready$") != std::string::npos; }))
        << "the shell never prompted:\n"
        << server.pane();
    pid_t shell = server.shell_pid();
    ASSERT_GT(shell, 0);

    // One job of the shell, stopped and resumed whole, whose `sh` waits for mode6 and then
    // says how it ended.
    server.keys({"sh -c '" + std::string(MODE6_BINARY) + " --display terminal -C " +
                     (fs::path(MODE6_SOURCE_DIR) / "art").string() + "; echo mode6-status=$?'",
                 "Enter"});
    pid_t sh = -1, mode6 = -1;
    auto describe = [&] {
        std::ostringstream out;
        out << "screen \"" << server.screen() << "\", sh " << sh << " " << state_of(sh)
            << ", mode6 " << mode6 << threads_of(mode6) << "; the pane:\n"
            << server.pane();
        return out.str();
    };
    ASSERT_TRUE(eventually([&] {
        std::vector<pid_t> jobs = children_of(shell);
        std::vector<pid_t> shows = jobs.size() == 1 ? children_of(jobs[0]) : std::vector<pid_t>{};
        if (shows.size() != 1) {
            return false;
        }
        sh = jobs[0];
        mode6 = shows[0];
        return server.screen() == "1 0";
    })) << "the show never took the terminal: "
        << describe();

    if (GetParam().key) {
        server.keys({"C-z"});
    } else {
        ::kill(-sh, SIGTSTP);
    }
    ASSERT_TRUE(eventually([&] {
        return state_of(sh) == 'T' && state_of(mode6) == 'T' && server.screen() == "0 1" &&
               (!GetParam().key || server.pane().find("Stopped") != std::string::npos);
    })) << "the stop did not stop the job and give the shell its terminal: "
        << describe();

    server.keys({"fg", "Enter"});
    ASSERT_TRUE(eventually([&] {
        return state_of(sh) != 'T' && state_of(mode6) != 'T' && server.screen() == "1 0";
    })) << "after fg the show did not take the terminal again: "
        << describe();

    ASSERT_TRUE(eventually([&] { return printed_status(server.pane()) >= 0; }))
        << "the job never ended: " << describe();
    EXPECT_EQ(printed_status(server.pane()), 0) << describe();
    EXPECT_EQ(server.screen(), "0 1") << describe();
}

INSTANTIATE_TEST_SUITE_P(Stops, Suspend,
                         testing::Values(Stop{"CtrlZ", true}, Stop{"SignalToTheJob", false}),
                         [](const testing::TestParamInfo<Stop>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
