// The shifted copy: a rectangle of bytes moved right by 0 to 3 x units on the way.
#pragma once

#include <cstdint>

// A null source or destination stands for display memory. Layout flags 0: both surfaces
// in screen layout.
void SHIFT_COPY(const uint8_t* source, uint8_t* destination, int16_t source_x, int16_t source_y,
                int16_t destination_x, int16_t destination_y, int16_t width, int16_t height,
                int16_t layout_flags);
