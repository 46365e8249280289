// Where the show finds its pictures: choosing its current directory and saying what is
// missing there.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {

constexpr std::array<std::string_view, 2> picture_names{"k1.cpr", "k5.cpr"};

// The directory this program was started from (/proc/self/exe, else argv[0]); empty when
// neither says.
std::filesystem::path executable_directory(const char* argv0);

// The directories of the bundled pictures, in the order they are looked at: for a binary in
// its build tree the source tree's, else the installed ones beside the executable (the
// configured install directory when the executable's is not known).
std::vector<std::filesystem::path> bundled_directories(const std::filesystem::path& executable);

// Whether `directory` holds k1.cpr or k5.cpr (of any kind: a warning says what is wrong).
bool holds_pictures(const std::filesystem::path& directory);

// The show's directory when none is given: `working` if it holds a picture, else the first
// bundled directory that does, else `working` (and the warnings say what is missing).
std::filesystem::path choose_directory(const std::filesystem::path& working,
                                       const std::vector<std::filesystem::path>& bundled);

// For -C: an error text when `directory` is not a directory, or empty.
std::string check_directory(const std::filesystem::path& directory);

// One text per picture of `directory` that the show cannot read: "PATH: REASON".
std::vector<std::string> picture_problems(const std::filesystem::path& directory);

} // namespace host
