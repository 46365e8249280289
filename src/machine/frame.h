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

// One refresh of the display: display memory and the registers that say how to show it.
struct Frame {
    uint64_t number = 0; // refreshes since the program started; 0 is the first
    double seconds = 0;  // virtual time of this refresh since the program started
    uint8_t mode = mode_text_80x25_colour;
    uint8_t mode_control = 0;  // CGA register 3D8h
    uint8_t colour_select = 0; // CGA register 3D9h
    bool last = false;         // the display as the program left it
    // The part of the program under way (the latest machine::mark), or none before the
    // first; the name is the program's own static string.
    const char* effect = nullptr;
    std::array<uint8_t, display_bytes> memory{};
};

// Where frames go. Called on the thread that runs the program, once per refresh.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void frame(const Frame& frame) = 0;
};

} // namespace machine
