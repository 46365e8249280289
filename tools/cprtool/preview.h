// The screen at the show's pause for a pair of pictures, as the show itself draws it.
#pragma once

#include "host/image/render.h"
#include "machine/frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cprtool {

// One of the show's pictures: what its loader reads of the file, and the file's name.
struct ShowPicture {
    std::span<const uint8_t> block;
    std::string name;
};

// Plays the show on an emulated PC of its own, unpaced, with `k1` and `k5` as its pictures,
// and gives the display of its pause: the longest stretch in mode 6 without a change. The
// show's own messages (a damaged picture's) go to standard error. Empty with `error` set
// when the show never came to a pause.
std::optional<machine::Frame> pause_frame(const ShowPicture& k1, const ShowPicture& k5,
                                          std::string& error);

// A frame as the monitor shows it at 4:3 (640x480, rows repeated), as a PNG file's bytes;
// returns the reason it cannot, or an empty string.
std::string preview_png(const machine::Frame& frame, host::Monitor monitor,
                        std::vector<uint8_t>& png);

} // namespace cprtool
