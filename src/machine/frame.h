// What the machine shows the host: one refresh of the adapter as a value.
#pragma once

#include "cga_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace machine {

// BIOS video modes the machine knows.
constexpr uint8_t mode_text_80x25_colour = 3;
constexpr uint8_t mode_graphics_640x200 = 6;
constexpr uint8_t mode_text_mda = 7;

// Every text mode has 25 rows of cells, each a character byte and then its attribute, page
// 0 from offset 0; the BIOS's characters in a graphics mode take 8x8 cells, 25 rows of them.
constexpr int text_screen_rows = 25;

// One refresh of the display: display memory and the registers that say how to show it.
struct Frame {
    uint64_t number = 0; // refreshes since the program started; 0 is the first
    double seconds = 0;  // virtual time of this refresh since the program started
    uint8_t mode = mode_text_80x25_colour;
    uint8_t mode_control = 0;  // CGA register 3D8h
    uint8_t colour_select = 0; // CGA register 3D9h
    bool last = false;         // the display as the program left it
    uint8_t cursor_column = 0; // the cursor's cell, which a text mode shows
    uint8_t cursor_row = 0;
    // The display (memory, mode, either register or the cursor) differs from the refresh before;
    // the first refresh is always a change. The machine fills it; a frame made by hand is a change
    // unless it says otherwise.
    bool changed = true;
    // The part of the program under way (the latest machine::mark), or none before the
    // first; the name is the program's own static string.
    const char* effect = nullptr;
    std::array<uint8_t, display_bytes> memory{};
};

// Where frames go. Called on the thread that runs the program, once per refresh. The frame
// is the machine's own and lasts only for the call: a sink that keeps one copies it.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void frame(const Frame& frame) = 0;
};

} // namespace machine
