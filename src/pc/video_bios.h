// The two direct video BIOS calls: set mode and select palette.
#pragma once

#include <cstdint>

extern int16_t last_mode;

// Returns the mode of the previous call, 0 for the first.
int16_t SET_MODE(int16_t mode);
void SET_PALETTE(int16_t palette);
