// Choosing the show's directory and checking its pictures before the show starts.
#include "pictures.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

namespace {

// Decides which directory the show reads its pictures from and explains in words why a directory
// or picture cannot be used. executable_directory locates the program, bundled_directories derives
// the candidates from that, and choose_directory picks among them and the working directory by
// presence alone. Whether the pictures can be read is a separate question for picture_problems,
// which returns messages.
std::string file_kind(mode_t mode) {
    if (S_ISDIR(mode)) {
        return std::strerror(EISDIR);
    }
    if (S_ISFIFO(mode)) {
        return "is not a regular file (named pipe)";
    }
    if (S_ISSOCK(mode)) {
        return "is not a regular file (socket)";
    }
    if (S_ISCHR(mode)) {
        return "is not a regular file (character device)";
    }
    if (S_ISBLK(mode)) {
        return "is not a regular file (block device)";
    }
    return "is not a regular file";
}

// Why the show could not read `path`, or empty when it can.
std::string problem(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Saved first because the lstat below may overwrite errno. stat follows a link and lstat
        // does not, so ENOENT from the first with success from the second means the link's target
        // is gone.
        int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
            return "is a broken symbolic link";
        }
        return std::strerror(error);
    }
    if (!S_ISREG(info.st_mode)) {
        return file_kind(info.st_mode);
    }
    // Opened only after the regular-file test, since opening a named pipe for reading would wait
    // for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    return {};
}

} // namespace

// Falls back to argv0 only if it contains a slash, because a bare name was found through PATH and
// says nothing about the place. An empty result means unknown.
fs::path executable_directory(const char* argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty()) {
        return self.parent_path();
    }
    if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr) {
        fs::path given = fs::absolute(argv0, error);
        if (!error) {
            return given.parent_path();
        }
    }
    return {};
}

std::vector<fs::path> bundled_directories(const fs::path& executable) {
    if (executable.empty()) {
        return {MODE6_INSTALL_PICTURES};
    }
    // A binary still in its build tree plays the pictures of the source tree it was built
    // from; an installed one only its own, found from where it is so that a prefix may move.
    std::error_code error;
    if (fs::equivalent(executable, MODE6_BUILD_TREE, error)) {
        return {MODE6_SOURCE_PICTURES};
    }
    return {(executable / MODE6_PICTURES_FROM_BINARY).lexically_normal()};
}

bool holds_pictures(const fs::path& directory) {
    for (std::string_view name : picture_names) {
        std::error_code error;
        // symlink_status does not follow links, so a broken link counts as held: its directory is
        // still chosen, and picture_problems can report the link.
        if (fs::exists(fs::symlink_status(directory / name, error))) {
            return true;
        }
    }
    return false;
}

fs::path choose_directory(const fs::path& working, const std::vector<fs::path>& bundled) {
    if (holds_pictures(working)) {
        return working;
    }
    for (const auto& directory : bundled) {
        if (holds_pictures(directory)) {
            return directory;
        }
    }
    // With no pictures anywhere the working directory stands, so the problems reported name paths
    // there.
    return working;
}

std::string check_directory(const fs::path& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        return directory.string() + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return directory.string() + ": is not a directory";
    }
    return {};
}

std::vector<std::string> picture_problems(const fs::path& directory) {
    std::vector<std::string> problems;
    for (std::string_view name : picture_names) {
        fs::path path = directory / name;
        if (std::string reason = problem(path); !reason.empty()) {
            problems.push_back(path.string() + ": " + reason);
        }
    }
    return problems;
}

} // namespace host
