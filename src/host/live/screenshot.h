// F12: the frame on show saved as a PNG under a fresh name.
#pragma once

#include "host/image/image.h"

#include <filesystem>
#include <string>

namespace host {

// Claims the first free name mode6-0001.png, mode6-0002.png, ... in `dir` (created empty, so
// two savers never share one); empty when none could be made, with `error` saying why.
std::filesystem::path claim_screenshot_path(const std::filesystem::path& dir, std::string& error);

// Saves the image on show (640x200) with its 4:3 pixel shape in the PNG; returns the line
// to tell the user: where it went, or why it did not.
std::string save_screenshot(const IndexedImage& image, const std::filesystem::path& dir = ".");

} // namespace host
