// Hidden partial names for recordings, and the checks before one starts.
#include "partial_file.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace host {

namespace fs = std::filesystem;

fs::path partial_path(const fs::path& final_path) {
    std::string name = "." + final_path.filename().string() + ".partial-" +
                       std::to_string(static_cast<long>(::getpid()));
    return final_path.parent_path() / name;
}

namespace {

constexpr std::string_view partial_mark = ".partial-";

// The process a name of `final_name`'s partial pattern was made by, or 0 for another name.
pid_t partial_owner(std::string_view name, const std::string& final_name) {
    std::string prefix = "." + final_name + std::string(partial_mark);
    if (!name.starts_with(prefix)) {
        return 0;
    }
    std::string_view digits = name.substr(prefix.size());
    long pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Exactly as partial_path writes a number: no sign, no leading zero, nothing after.
    if (error != std::errc{} || end != digits.data() + digits.size() || pid <= 0 ||
        pid != static_cast<pid_t>(pid) || digits.front() == '0') {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// A process that may be asked about but not signalled (another user's) still runs.
bool is_running(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

void remove_abandoned_partials(const fs::path& final_path) {
    std::string final_name = final_path.filename().string();
    fs::path dir = final_path.parent_path();
    // Names first, removals after: a directory is not changed under its reader.
    std::vector<std::pair<std::string, pid_t>> abandoned;
    std::error_code error;
    fs::directory_iterator entry(dir.empty() ? fs::path(".") : dir, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().string();
        pid_t pid = partial_owner(name, final_name);
        // A name of our own number is ours to write over.
        if (pid != 0 && pid != ::getpid() && !is_running(pid)) {
            abandoned.emplace_back(std::move(name), pid);
        }
    }
    for (const auto& [name, pid] : abandoned) {
        fs::path partial = dir / name;
        struct stat status {};
        // Only what a recording makes, and only the user's own.
        if (::lstat(partial.c_str(), &status) != 0 ||
            !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) || status.st_uid != ::geteuid()) {
            continue;
        }
        std::error_code removed;
        fs::remove_all(partial, removed); // never follows a link inside
        if (removed) {
            std::fprintf(stderr,
                         "mode6: warning: cannot remove a partial recording left by process "
                         "%ld: %s: %s\n",
                         static_cast<long>(pid), partial.c_str(), removed.message().c_str());
        } else {
            std::fprintf(stderr, "mode6: removed a partial recording left by process %ld: %s\n",
                         static_cast<long>(pid), partial.c_str());
        }
    }
}

std::string check_destination(const fs::path& final_path) {
    std::string where = final_path.string();
    if (final_path.filename().empty()) {
        return where + ": not a file name";
    }
    std::error_code error;
    if (fs::is_directory(final_path, error)) {
        return where + ": it is a directory";
    }
    fs::path dir = final_path.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    if (!fs::is_directory(dir, error)) {
        return where + ": no directory " + dir.string();
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return where + ": " + std::strerror(errno);
    }
    return {};
}

std::string complete_partial(const fs::path& partial, const fs::path& final_path) {
    std::error_code error;
    fs::rename(partial, final_path, error);
    if (error) {
        fs::remove(partial, error);
        return final_path.string() + ": " + error.message();
    }
    return {};
}

std::string end_partial(const fs::path& partial, const fs::path& final_path,
                        const std::string& failure) {
    if (!failure.empty()) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return failure;
    }
    return complete_partial(partial, final_path);
}

} // namespace host
