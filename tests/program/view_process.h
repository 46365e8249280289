// Running helper programs from the tests (mode6, ffmpeg, Xvfb, tmux): with a chosen
// environment and directory, output captured, never left running.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace view_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct RunOptions {
    fs::path cwd;                                         // empty: this one
    std::vector<std::pair<std::string, std::string>> set; // variables to set
    std::vector<std::string> unset;                       // variables to drop
    double timeout_seconds = 240;
};

struct Output {
    int status = -1; // exit status, or -1
    int signal = 0;  // the signal that ended it, or 0
    bool timed_out = false;
    std::string out, err;
};

// The program's full path from PATH, or empty.
inline fs::path find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? fs::path(name) : fs::path();
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

inline std::vector<std::string> environment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const std::string& drop : options.unset) {
            dropped = dropped || drop == name;
        }
        for (const auto& [set, value] : options.set) {
            dropped = dropped || set == name;
        }
        if (!dropped) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : options.set) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// Starts `argv` with stdin from /dev/null and stdout/stderr to the given descriptors
// (-1: /dev/null). The pid, or -1.
inline pid_t start(const std::vector<std::string>& argv, const RunOptions& options, int out_fd = -1,
                   int err_fd = -1, int in_fd = -1) {
    fs::path program = find_program(argv.at(0));
    if (program.empty()) {
        return -1;
    }
    std::vector<std::string> env = environment(options);
    std::vector<char*> env_pointers, arg_pointers;
    for (std::string& entry : env) {
        env_pointers.push_back(entry.data());
    }
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string& arg : args) {
        arg_pointers.push_back(arg.data());
    }
    arg_pointers.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(in_fd >= 0 ? in_fd : null, STDIN_FILENO);
        ::dup2(out_fd >= 0 ? out_fd : null, STDOUT_FILENO);
        ::dup2(err_fd >= 0 ? err_fd : null, STDERR_FILENO);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(program.c_str(), arg_pointers.data(), env_pointers.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for `pid` at most `timeout_seconds`, then kills it.
inline Output wait(pid_t pid, double timeout_seconds) {
    Output output;
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(timeout_seconds));
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return output;
        }
        if (Clock::now() > until) {
            output.timed_out = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) {
        output.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        output.signal = WTERMSIG(status);
    }
    return output;
}

// Runs `argv` to its end, capturing what it writes.
inline Output run(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        return {};
    }
    pid_t pid = start(argv, options, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    Output captured;
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        captured.err = "cannot start " + argv.at(0);
        return captured;
    }
    std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> into{&captured.out, &captured.err};
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(options.timeout_seconds));
    int open_pipes = 2;
    while (open_pipes > 0 && Clock::now() < until) {
        if (::poll(fds.data(), fds.size(), 100) <= 0) {
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[65536];
                ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    into[i]->append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    double left = std::chrono::duration<double>(until - Clock::now()).count();
    Output ended = wait(pid, std::max(left, 1.0));
    ended.out = std::move(captured.out);
    ended.err = std::move(captured.err);
    return ended;
}

// Gives `dir` a k1.cpr and a k5.cpr of busy, asymmetric two-colour patterns (encoded by
// cprtool), so every part of the show draws something a wrong pixel would show in. False
// when cprtool is not there; the show then plays its bundled pictures.
inline bool make_pattern_pictures(const fs::path& dir) {
    fs::path cprtool = CPRTOOL_BINARY;
    if (::access(cprtool.c_str(), X_OK) != 0) {
        return false;
    }
    for (int picture : {1, 5}) {
        std::string pbm = "P1\n640 200\n";
        uint32_t noise = 12345u * static_cast<uint32_t>(picture);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 640; ++x) {
                noise = noise * 1103515245u + 12345u;
                bool checker = ((x / (8 + 8 * picture) + y / (5 + picture)) % 2) == 0;
                bool disc =
                    (x - 100 * picture) * (x - 100 * picture) + 9 * (y - 60) * (y - 60) < 90000;
                bool speck = (noise >> 16) % 50 == 0;
                pbm += (checker != disc) != speck ? '1' : '0';
            }
            pbm += '\n';
        }
        // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
        std::string stem = std::string("k").append(std::to_string(picture));
        fs::path source = dir / (stem + ".pbm");
        if (std::FILE* file = std::fopen(source.c_str(), "w")) {
            std::fwrite(pbm.data(), 1, pbm.size(), file);
            std::fclose(file);
        }
        Output encoded =
            run({cprtool.string(), "encode", source.string(), (dir / (stem + ".cpr")).string()});
        fs::remove(source);
        if (encoded.status != 0) {
            return false;
        }
    }
    return true;
}

// A frame directory's index.tsv: one line per frame in which the display changed.
struct Listed {
    int number = 0;
    double seconds = 0;
    int mode = 0;
};

inline std::vector<Listed> read_index(const fs::path& dir) {
    std::vector<Listed> frames;
    std::FILE* file = std::fopen((dir / "index.tsv").c_str(), "r");
    if (!file) {
        return frames;
    }
    char header[256];
    if (std::fgets(header, sizeof header, file)) {
        Listed listed;
        while (std::fscanf(file, "%d %lf %d", &listed.number, &listed.seconds, &listed.mode) == 3) {
            frames.push_back(listed);
        }
    }
    std::fclose(file);
    return frames;
}

// The show's pause: the longest stretch in mode 6 without a change, and the frame it shows
// (its place in the index, so NNNNNN.png).
struct Pause {
    std::size_t frame = 0;
    double start = 0, end = 0;
    double at(double fraction) const { return start + (end - start) * fraction; }
};

inline Pause find_pause(const std::vector<Listed>& listed) {
    Pause pause;
    for (std::size_t i = 0; i + 1 < listed.size(); ++i) {
        double gap = listed[i + 1].seconds - listed[i].seconds;
        if (listed[i].mode == 6 && gap > pause.end - pause.start) {
            pause = {i, listed[i].seconds, listed[i + 1].seconds};
        }
    }
    return pause;
}

// A fresh empty directory under the system's temporary one, removed with the object.
class TempDir {
  public:
    explicit TempDir(const std::string& name)
        : path_(fs::temp_directory_path() / ("mode6-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

} // namespace view_test
