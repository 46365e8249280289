// What /proc says of a process: its children, its state, its threads; and ending a tree.
#pragma once

#include "harness/recording.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

inline std::vector<pid_t> children_of(pid_t pid) {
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
inline void kill_descendants(pid_t pid) {
    for (pid_t child : children_of(pid)) {
        kill_descendants(child);
        ::kill(child, SIGKILL);
    }
}

// The state letter of a process (R, S, T, …), or '-' once it is gone.
inline char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t name_end = line.rfind(')'); // the name may hold spaces and parentheses
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '-' : line[name_end + 2];
}

// Each thread of a process: its state, where it waits and the system call it is in, to say
// where a process that does not go on is stuck.
inline std::string threads_of(pid_t pid) {
    std::string said;
    std::error_code error;
    std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        pid_t id = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        std::string wchan = slurp(task.path() / "wchan");
        std::string call = slurp(task.path() / "syscall");
        said += " [" + std::to_string(id) + " " + state_of(id) + " " + wchan + " syscall " +
                call.substr(0, call.find(' ')) + "]";
    }
    return said;
}

} // namespace harness
