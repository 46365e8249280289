// A terminal of fixed size that a test can read back: a tmux server of its own with one
// detached session running one command, gone with the object.
#pragma once

#include "harness/process.h"
#include "harness/procfs.h"
#include "harness/recording.h"

#include <string>
#include <vector>

namespace harness {

class Tmux {
  public:
    Tmux(const fs::path& dir, const std::string& command, int columns = 100, int rows = 40)
        : dir_(dir) {
        socket_ = "mode6-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
        spit(dir / "tmux.conf", "set -g default-terminal tmux-256color\n");
        Ended started = tmux({"new-session", "-d", "-s", "show", "-x", std::to_string(columns),
                              "-y", std::to_string(rows), "-c", dir.string(), command});
        ok_ = started.status == 0;
        error_ = started.err;
    }
    // Whatever the pane still runs is ended first: a program stopped or stuck there would
    // outlive the server.
    ~Tmux() {
        if (pid_t pane = std::atoi(value("#{pane_pid}").c_str()); pane > 0) {
            kill_descendants(pane);
        }
        tmux({"kill-server"});
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    Ended tmux(std::vector<std::string> args) const {
        std::vector<std::string> argv{"tmux",  "-u", "-L",
                                      socket_, "-f", (dir_ / "tmux.conf").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        Launch launch = command(argv);
        launch.timeout_seconds = 20;
        return run(launch);
    }

    // A value of the session's pane, by tmux's format ("#{pane_pid}").
    std::string value(const std::string& format) const {
        std::string out = tmux({"display-message", "-p", "-t", "show", format}).out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    // Keys typed at the pane, in tmux's names ("C-z", "Enter") or as text.
    void keys(std::vector<std::string> keys) const {
        std::vector<std::string> args{"send-keys", "-t", "show"};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }

    // The pane's lines as they stand.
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

    // The rest of the first line of the pane that begins with `prefix`, waiting up to
    // `limit` seconds for one; "(none)" if none came.
    std::string wait_for_line(const std::string& prefix, double limit) const {
        std::string found = "(none)";
        wait_until(
            [&] {
                for (const std::string& line : screen()) {
                    if (line.rfind(prefix, 0) == 0) {
                        found = line.substr(prefix.size());
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

  private:
    static inline int count_ = 0;
    fs::path dir_;
    std::string socket_;
    bool ok_ = false;
    std::string error_;
};

} // namespace harness
