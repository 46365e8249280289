// The two direct video BIOS calls: set mode and select palette.
#pragma once

#include <cstdint>

namespace video_bios_state {
extern int16_t last_mode;
// No mode set yet.
void reset();
} // namespace video_bios_state

// Returns the mode of the previous call, 0 for the first.
int16_t SET_MODE(int16_t mode);
void SET_PALETTE(int16_t palette);
