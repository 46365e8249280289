// Where a recording lives until it is complete: a hidden name beside its final one.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// `dir/.NAME.partial-PID` for `dir/NAME`: never taken for a finished recording.
std::filesystem::path partial_path(const std::filesystem::path& final_path);

// Removes what runs killed before they could clean up left beside `final_path`: its own
// partial names (`.NAME.partial-PID`, files and directories, never a symbolic link) whose
// process is gone, each with a note on standard error.
void remove_abandoned_partials(const std::filesystem::path& final_path);

// Whether a file can be made at `final_path` (its directory exists and is writable, and the
// path is not a directory): an error text, or empty.
std::string check_destination(const std::filesystem::path& final_path);

// Moves the finished file to its final name; an error text, or empty.
std::string complete_partial(const std::filesystem::path& partial,
                             const std::filesystem::path& final_path);

// Ends a recording: on `failure` removes the partial file and returns the failure, else
// moves it to its final name.
std::string end_partial(const std::filesystem::path& partial,
                        const std::filesystem::path& final_path, const std::string& failure);

} // namespace host
