// F12: the frame on show saved as a PNG under a fresh name.
#pragma once

#include "machine/frame.h"
#include "render.h"

#include <filesystem>
#include <string>

namespace host {

// Claims the first free name mode6-0001.png, mode6-0002.png, ... in `dir` (created empty, so
// two savers never share one); empty when none could be made, with `error` saying why.
std::filesystem::path claim_screenshot_path(const std::filesystem::path& dir, std::string& error);

// Saves `frame` as 640x200 with its 4:3 pixel shape in the PNG; returns the line to tell the
// user: where it went, or why it did not.
std::string save_screenshot(const machine::Frame& frame, Monitor monitor,
                            const std::filesystem::path& dir = ".");

// Whether two frames show the same picture.
bool same_picture(const machine::Frame& a, const machine::Frame& b);

} // namespace host
