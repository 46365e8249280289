// Hidden partial names for recordings, and the checks before one starts.
#include "partial_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

// Keeps the partial in the final file's own directory, so the later rename stays within one
// directory. With process id 1234, out/show.mp4 becomes out/.show.mp4.partial-1234.
fs::path partial_path(const fs::path& final_path) {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string name = std::string(".")
                           .append(final_path.filename().string())
                           .append(".partial-")
                           .append(std::to_string(static_cast<long>(::getpid())));
    return final_path.parent_path() / name;
}

// Returns an empty string when a recording may start, otherwise the reason it may not. An existing
// regular file passes.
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
    // A bare name such as show.mp4 has an empty parent, which the checks below would reject.
    if (dir.empty()) {
        dir = ".";
    }
    if (!fs::is_directory(dir, error)) {
        return where + ": no directory " + dir.string();
    }
    // Creating or renaming an entry takes both write and search permission on the directory.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return where + ": " + std::strerror(errno);
    }
    return {};
}

std::string complete_partial(const fs::path& partial, const fs::path& final_path) {
    std::error_code error;
    // Replaces an existing file at the final path in one step.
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
        // A failed removal must neither throw nor hide the failure being returned.
        std::error_code ignored;
        fs::remove(partial, ignored);
        return failure;
    }
    return complete_partial(partial, final_path);
}

} // namespace host
