// The screen at the show's pause for a pair of pictures, as the show itself draws it.
#pragma once

#include "host/render.h"
#include "machine/frame.h"

#include <filesystem>
#include <optional>
#include <string>

namespace cprtool {

// Plays the show on an emulated PC of its own, unpaced, with `k1` and `k5` as its pictures,
// and gives the display of its pause: the longest stretch in mode 6 without a change. The
// show's own messages (a damaged picture's) go to standard error. Empty with `error` set
// when the show never came to a pause.
std::optional<machine::Frame> pause_frame(const std::filesystem::path& k1,
                                          const std::filesystem::path& k5, std::string& error);

// A frame as the monitor shows it at 4:3 (640x480, rows repeated), into a PNG; returns the
// reason it cannot, naming the file, or an empty string.
std::string write_preview(const machine::Frame& frame, const std::filesystem::path& out,
                          host::Monitor monitor);

} // namespace cprtool
