// Refreshes of a blank mode-6 screen as the machine publishes them, for the tests of what
// takes frames: numbered, at the clock's time for their number, lit pixels white.
#pragma once

#include "machine/clock.h"
#include "machine/frame.h"

#include <cstdint>

namespace host_test {

inline machine::Frame graphics_frame(uint64_t number) {
    machine::Frame frame;
    frame.number = number;
    frame.seconds = machine::Clock::refresh_seconds(number);
    frame.mode = machine::mode_graphics_640x200;
    frame.colour_select = 0x0F;
    return frame;
}

} // namespace host_test
