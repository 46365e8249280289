// The interrupt vector table and the timer's path through it: PIT channel 0 raises
// int 08h, whose BIOS routine counts the tick and calls int 1Ch.
#pragma once

#include "services.h"

#include <array>
#include <cstdint>

namespace machine {

class Interrupts {
  public:
    Interrupts();

    InterruptRoutine vector(uint8_t number) const { return vectors_[number]; }
    void set_vector(uint8_t number, InterruptRoutine routine);

    // A hardware timer interrupt. One that falls while an interrupt routine runs is held
    // until that routine has returned, as the 8259 holds it while the CPU has interrupts off.
    void raise_timer();

    // The BIOS tick count at 0040:006Ch.
    uint32_t bios_ticks() const { return bios_ticks_; }
    void count_tick() { ++bios_ticks_; }

  private:
    std::array<InterruptRoutine, 256> vectors_{};
    uint32_t bios_ticks_ = 0;
    bool in_interrupt_ = false;
    uint32_t pending_ = 0;
};

} // namespace machine
