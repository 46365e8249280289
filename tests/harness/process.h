// Running a program from a test as a user would (mode6 by default, or any tool on PATH): its
// own process group or pseudo-terminal, a chosen environment and standard streams, its
// output read while it runs, signalled or typed at, and never left running.
#pragma once

#include "harness/procfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace harness {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t nobody = 65534;

// How long a test waits for a sign that a run is where it should be: live play falls far
// behind the wall clock with every core busy under a sanitizer, so only a fault takes this.
constexpr double patience = 120;

inline double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline Clock::duration seconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

// Waits until `ready` holds or `limit` seconds pass, asking again every `every` seconds;
// whether it held.
inline bool wait_until(const std::function<bool()>& ready, double limit, double every = 0.05) {
    auto until = Clock::now() + seconds(limit);
    while (Clock::now() < until) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(seconds(every));
    }
    return ready();
}

// Holding a running program still: SIGSTOP, and back once every thread of it has stopped
// (false if it is gone first). Live play does not rush through more than a moment of the
// time it was held: the show goes on from where it stood, so whatever a test does meanwhile
// (a key pressed through another program, a screen grabbed) takes next to none of the
// show's time, however busy the machine.
inline bool hold(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) {
        return false;
    }
    auto gone = [&] {
        char state = state_of(pid);
        return state == '-' || state == 'Z' || state == 'X';
    };
    return wait_until([&] { return all_stopped(pid) || gone(); }, patience, 0.001) &&
           all_stopped(pid);
}

inline void resume(pid_t pid) {
    ::kill(pid, SIGCONT);
}

// Asks `ready` of a program held still (`hold`), letting it run (`resume`) a moment between
// two asks, until it holds, and leaves the program held then; false if the program went or
// `limit` seconds passed, and it is left running. What `ready` looks at (a window, a pane)
// may take the program a while to show on a busy machine, and a look may take long itself:
// the show's time runs only in the moments between, so a still part of the show lasting
// seconds outlasts any number of looks.
inline bool hold_until(const std::function<bool()>& hold, const std::function<void()>& resume,
                       const std::function<bool()>& ready, double limit = patience) {
    auto until = Clock::now() + seconds(limit);
    for (;;) {
        if (!hold()) {
            return false;
        }
        if (ready()) {
            return true;
        }
        resume();
        if (Clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline bool hold_until(pid_t pid, const std::function<bool()>& ready, double limit = patience) {
    return hold_until([&] { return hold(pid); }, [&] { resume(pid); }, ready, limit);
}

// The full path of `name` on PATH, or empty; a name with a slash is taken as it is.
inline std::string on_path(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

inline bool running_as_root() {
    return ::geteuid() == 0;
}

// Gives `path` to the user an unprivileged run becomes, so it may write there.
inline void give_to_unprivileged(const fs::path& path) {
    if (running_as_root() && ::chown(path.c_str(), nobody, nobody) != 0) {
        ADD_FAILURE() << "chown " << path;
    }
}

struct Launch {
    std::vector<std::string> args;                        // after the program's name
    fs::path cwd;                                         // empty: the test's
    std::vector<std::pair<std::string, std::string>> set; // added to the environment
    // Dropped from the environment: a test's run never finds the desktop or tmux it was
    // started from.
    std::vector<std::string> unset = {"DISPLAY", "WAYLAND_DISPLAY", "TMUX"};
    bool unprivileged = false;               // run as nobody when the suite runs as root
    bool terminal = false;                   // stdin and stdout a pseudo-terminal that it controls
    bool error_on_terminal = false;          // with `terminal`, stderr there too
    unsigned short columns = 100, rows = 40; // the terminal's size
    double timeout_seconds = 2 * patience;   // then it is killed: only a fault gets there
    std::string program = MODE6_BINARY;      // a name without a slash is looked up on PATH
    std::vector<int> closed;                 // standard streams it starts without
    std::vector<std::pair<int, fs::path>> files; // standard streams opened on a file instead
    // The most bytes it may write into a file (RLIMIT_FSIZE), with SIGXFSZ ignored: a write
    // past it fails with EFBIG, as one fails on a full disk, on any machine and without root.
    std::optional<rlim_t> file_size_limit;
};

// A launch of `argv`: its first word the program, the rest its arguments.
inline Launch command(std::vector<std::string> argv) {
    Launch launch;
    launch.program = argv.at(0);
    launch.args.assign(argv.begin() + 1, argv.end());
    return launch;
}

struct Ended {
    int status = -1;   // the exit status, or -1
    int killed_by = 0; // the signal that ended it, or 0
    bool timed_out = false;
    std::string out, err; // with a terminal, `out` is all it wrote there
    double seconds = 0;   // from the start to the exit
    double cpu_seconds = 0;
    long max_rss_kb = 0;
    rusage usage{};
    termios before{}, after{}; // the terminal's settings, with a terminal
};

// One run of a program. Its output is read on a thread of its own, so the test may wait,
// signal or type while it runs. The destructor kills its whole group.
class Process {
  public:
    explicit Process(const Launch& launch) : timeout_(launch.timeout_seconds) {
        std::string program = on_path(launch.program);
        if (program.empty()) {
            ended_.status = 127;
            ended_.err = launch.program + ": not found";
            return;
        }
        int err_pipe[2];
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        int out_pipe[2] = {-1, -1};
        int slave = -1;
        if (launch.terminal) {
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
                ADD_FAILURE() << "no pseudo-terminal";
                return;
            }
            slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
            winsize size{};
            size.ws_col = launch.columns;
            size.ws_row = launch.rows;
            ::ioctl(slave, TIOCSWINSZ, &size);
            ::tcgetattr(slave, &ended_.before);
            slave_ = slave;
        } else if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }

        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string text = *entry;
            std::string name = text.substr(0, text.find('='));
            bool dropped =
                std::find(launch.unset.begin(), launch.unset.end(), name) != launch.unset.end();
            for (const auto& [set, value] : launch.set) {
                dropped = dropped || set == name;
            }
            if (!dropped) {
                env.push_back(text);
            }
        }
        for (const auto& [name, value] : launch.set) {
            env.push_back(name + "=" + value);
        }
        std::vector<char*> env_pointers;
        for (std::string& entry : env) {
            env_pointers.push_back(entry.data());
        }
        env_pointers.push_back(nullptr);
        std::vector<std::string> args{launch.program};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> arg_pointers;
        for (std::string& arg : args) {
            arg_pointers.push_back(arg.data());
        }
        arg_pointers.push_back(nullptr);
        std::vector<std::pair<int, std::string>> files;
        for (const auto& [fd, path] : launch.files) {
            files.emplace_back(fd, path.string());
        }
        bool drop = launch.unprivileged && running_as_root();

        // Closed in the child by its exec (or its end): until then the child is still the
        // harness's, with a sanitizer's signal mask of the fork, and maybe no group yet.
        int exec_pipe[2];
        if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        start_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (launch.terminal) {
                ::setsid();
                ::ioctl(slave, TIOCSCTTY, 0);
                ::dup2(slave, STDIN_FILENO);
                ::dup2(slave, STDOUT_FILENO);
            } else {
                ::setpgid(0, 0); // a group of its own, as a shell's job
                ::dup2(null, STDIN_FILENO);
                ::dup2(out_pipe[1], STDOUT_FILENO);
            }
            ::dup2(launch.terminal && launch.error_on_terminal ? slave : err_pipe[1],
                   STDERR_FILENO);
            for (const auto& [fd, path] : files) {
                int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
                int file = ::open(path.c_str(), flags, 0644);
                if (file < 0) {
                    ::_exit(126);
                }
                ::dup2(file, fd);
            }
            for (int fd : launch.closed) {
                ::close(fd);
            }
            for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
                ::signal(number, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) {
                ::_exit(126);
            }
            if (drop &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
                ::_exit(125);
            }
            if (launch.file_size_limit) {
                rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
                ::signal(SIGXFSZ, SIG_IGN); // kept across exec, as ignored signals are
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    ::_exit(124);
                }
            }
            ::execve(program.c_str(), arg_pointers.data(), env_pointers.data());
            ::_exit(127);
        }
        // The program runs (or the child has ended) once the pipe reads as ended: a test that
        // looks at it, or signals its group, meets the program itself.
        ::close(exec_pipe[1]);
        char none;
        while (::read(exec_pipe[0], &none, 1) < 0 && errno == EINTR) {
        }
        ::close(exec_pipe[0]);
        ::close(err_pipe[1]);
        err_ = err_pipe[0];
        if (launch.terminal) {
            out_ = master_;
        } else {
            ::close(out_pipe[1]);
            out_ = out_pipe[0];
        }
        for (int fd : {out_, err_}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        reader_ = std::thread([this] { read_until_exit(); });
    }

    ~Process() {
        signal(SIGKILL, true);
        if (reader_.joinable()) {
            reader_.join();
        }
        for (int fd : {out_ == master_ ? -1 : out_, err_, master_, slave_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0 && reader_.joinable(); }
    pid_t pid() const { return pid_; }
    Clock::time_point start_time() const { return start_; }
    bool exited() {
        std::lock_guard lock(mutex_);
        return reaped_ || pid_ <= 0;
    }

    // Sends `number` to the program, or to its whole group as a terminal's Ctrl-C does;
    // nothing once it has ended.
    void signal(int number, bool group = false) {
        std::lock_guard lock(mutex_);
        if (pid_ > 0 && !reaped_) {
            ::kill(group ? -pid_ : pid_, number);
        }
    }

    // Keys typed at the terminal (^C is "\x03").
    void type(std::string_view keys) {
        if (master_ >= 0) {
            [[maybe_unused]] ssize_t wrote = ::write(master_, keys.data(), keys.size());
        }
    }

    // Waits until `ready` holds or the program ends or `limit` seconds pass; whether it
    // held.
    bool wait_until(const std::function<bool()>& ready, double limit = patience) {
        auto until = Clock::now() + seconds(limit);
        while (Clock::now() < until && !exited()) {
            if (ready()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return ready();
    }

    // Whether the program's main thread has `number` in the signal set `field` of
    // /proc/PID/status: "SigBlk" (held back), "SigCgt" (caught), "ShdPnd" (sent, not yet
    // taken).
    bool has_signal_in(std::string_view field, int number) const {
        return (signals_in(field) & (uint64_t{1} << (number - 1))) != 0;
    }
    bool has_quit_signals_in(std::string_view field) const {
        return has_signal_in(field, SIGINT) && has_signal_in(field, SIGTERM);
    }

    // Holds the program still (`harness::hold`) until `resume`, and returns once all it wrote
    // before has been read: what it said so far is then all it said. False once it has ended.
    bool hold() {
        if (exited() || !harness::hold(pid_)) {
            return false;
        }
        held_ = true;
        // Nothing left in the pipes, then two whole rounds of the reader: what it read before
        // is taken in.
        auto unread = [](int fd) {
            int count = 0;
            return fd >= 0 && ::ioctl(fd, FIONREAD, &count) == 0 && count > 0;
        };
        harness::wait_until([&] { return !unread(out_) && !unread(err_); }, patience, 0.001);
        uint64_t round = rounds_.load();
        harness::wait_until([&] { return rounds_.load() >= round + 2; }, patience, 0.001);
        return true;
    }
    void resume() {
        held_ = false;
        signal(SIGCONT);
    }
    // `harness::hold_until` of this program, holding it as `hold` does.
    bool hold_until(const std::function<bool()>& ready, double limit = patience) {
        return harness::hold_until([&] { return hold(); }, [&] { resume(); }, ready, limit);
    }

    // Waits for the end of the program (killing it at its time limit) and says how it went.
    Ended finish() {
        if (held_) {
            resume();
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        std::lock_guard lock(mutex_);
        return ended_;
    }

    std::string output_so_far() {
        std::lock_guard lock(mutex_);
        return ended_.out;
    }
    std::string errors_so_far() {
        std::lock_guard lock(mutex_);
        return ended_.err;
    }

  private:
    uint64_t signals_in(std::string_view field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(std::string(field) + ":", 0) == 0) {
                return std::strtoull(line.c_str() + field.size() + 1, nullptr, 16);
            }
        }
        return 0;
    }

    void drain(int fd, std::string& into) {
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                into.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
    }

    // Reads the master until no slave is left open, or, as a program's child may still
    // hold one, until it has been quiet for a while (or has not stopped talking).
    void drain_terminal() {
        if (master_ < 0) {
            return;
        }
        char buffer[65536];
        auto until = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < until) {
            pollfd readable{master_, POLLIN, 0};
            if (::poll(&readable, 1, 200) == 0) {
                return;
            }
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                ended_.out.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                return; // EIO: every slave is closed and all they wrote is read
            }
        }
    }

    void read_until_exit() {
        auto deadline = start_ + seconds(timeout_);
        for (;;) {
            std::array<pollfd, 2> fds{{{out_, POLLIN, 0}, {err_, POLLIN, 0}}};
            ::poll(fds.data(), fds.size(), 5);
            drain(out_, ended_.out);
            drain(err_, ended_.err);
            int status = 0;
            rusage usage{};
            bool done = false;
            {
                std::lock_guard lock(mutex_);
                if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                    reaped_ = true;
                    done = true;
                    ended_.seconds = since(start_);
                    ended_.usage = usage;
                    ended_.cpu_seconds =
                        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
                    ended_.max_rss_kb = usage.ru_maxrss;
                    if (WIFEXITED(status)) {
                        ended_.status = WEXITSTATUS(status);
                    } else if (WIFSIGNALED(status)) {
                        ended_.killed_by = WTERMSIG(status);
                    }
                } else if (Clock::now() > deadline && !ended_.timed_out) {
                    ended_.timed_out = true;
                    ::kill(-pid_, SIGKILL);
                    ::kill(pid_, SIGKILL);
                }
            }
            rounds_.fetch_add(1);
            if (done) {
                // What is still in the pipes. A terminal's last words may still be on their
                // way to the master after the program has gone: its settings are taken and
                // the harness's slave let go, so that the master's end says all has come.
                if (slave_ >= 0) {
                    std::lock_guard lock(mutex_);
                    ::tcgetattr(slave_, &ended_.after);
                    ::close(slave_);
                    slave_ = -1;
                }
                drain_terminal();
                drain(out_, ended_.out);
                drain(err_, ended_.err);
                return;
            }
        }
    }

    double timeout_;
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, master_ = -1, slave_ = -1;
    Clock::time_point start_;
    std::thread reader_;
    std::mutex mutex_;
    bool reaped_ = false;
    bool held_ = false;
    std::atomic<uint64_t> rounds_{0}; // of the reader's loop
    Ended ended_;
};

inline Ended run(const Launch& launch) {
    Process process(launch);
    return process.finish();
}

// A failure message for an ending that is not the given status.
// On a pseudo-terminal that chafa draws with symbols, whatever the terminal running the tests
// can do: the same pane on every machine.
inline void on_symbol_terminal(Launch& launch) {
    launch.terminal = true;
    launch.set = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"MODE6_TERMINAL_GRAPHICS", "symbols"}};
}

inline testing::AssertionResult exited_with(const Ended& ended, int status) {
    if (ended.timed_out) {
        return testing::AssertionFailure() << "still running after its time: killed";
    }
    if (ended.killed_by != 0) {
        return testing::AssertionFailure()
               << "ended by signal " << ended.killed_by << "; stderr: " << ended.err;
    }
    if (ended.status != status) {
        return testing::AssertionFailure()
               << "exit status " << ended.status << ", not " << status << "; stderr: " << ended.err;
    }
    return testing::AssertionSuccess();
}

inline int count_lines(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The widest line of `text` in columns: UTF-8 characters, not bytes.
inline std::size_t widest_line(std::string_view text) {
    std::size_t widest = 0, width = 0;
    for (char c : text) {
        if (c == '\n') {
            width = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            widest = std::max(widest, ++width);
        }
    }
    return widest;
}

} // namespace harness
