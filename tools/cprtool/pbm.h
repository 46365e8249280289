// Portable bitmaps (PBM, P1 and P4): in PBM a 1 bit is black, the opposite of the screen.
#pragma once

#include "picture.h"

#include <span>
#include <string>
#include <vector>

namespace cprtool {

// True when `file` starts like a PBM file.
bool looks_like_pbm(std::span<const uint8_t> file);

// Reads a P1 or P4 file of any size into `bitmap`; returns the reason it cannot, or an
// empty string.
std::string read_pbm(std::span<const uint8_t> file, Bitmap& bitmap);

// The picture as a P4 file.
std::vector<uint8_t> write_pbm(const Picture& picture);

} // namespace cprtool
