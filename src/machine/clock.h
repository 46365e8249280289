// The virtual clock: CPU cycles at the speed profile's rate, display-memory waits at the
// adapter's, and the two real-time events that never scale with either, the timer tick and
// the display refresh.
//
// Time is kept in reference cycles, the cycles of a 4.77 MHz 8088 (a quarter of the PIT's
// 1,193,182 Hz input), as a fixed-point count with 24 fractional bits. At that rate a
// timer tick (65,536 PIT clocks) is exactly 262,144 reference cycles and a CGA refresh
// (912 dots by 262 lines of the 14.318 MHz dot clock, a third of it per cycle) exactly
// 79,648. A faster CPU charges its own cycles, each worth fewer reference cycles; a
// display-memory access waits the same reference cycles on any CPU. The DRAM refresh takes
// its share of the bus from both, so each is stretched by the share it leaves.
#pragma once

#include "costs.h"

#include <cstdint>

namespace machine {

class Clock {
  public:
    static constexpr uint64_t reference_hz = 4'772'727;
    static constexpr uint64_t tick_reference_cycles = 262'144;
    static constexpr uint64_t refresh_reference_cycles = 79'648;

    // A CPU at `cpu_hz` with the whole bus and no display waits: a bare rate.
    explicit Clock(double cpu_hz) : Clock(cpu_hz, BusTiming{1.0, 0.0}) {}
    // `bus.display_wait` is in reference cycles and is not scaled by `cpu_hz`.
    Clock(double cpu_hz, BusTiming bus);

    void advance(uint64_t cycles, uint64_t display_accesses = 0) {
        cycles_ += cycles;
        display_accesses_ += display_accesses;
        now_ += cycles * step_ + display_accesses * display_step_;
    }
    void advance(Cost cost) { advance(cost.cycles, cost.display); }

    // How many passes of `pass` reach the next tick or refresh: at least one.
    uint64_t passes_to_next_event(Cost pass) const {
        uint64_t next = next_tick_ < next_refresh_ ? next_tick_ : next_refresh_;
        uint64_t per_pass = uint64_t{pass.cycles} * step_ + uint64_t{pass.display} * display_step_;
        if (next <= now_ || per_pass == 0) {
            return 1;
        }
        return (next - now_ + per_pass - 1) / per_pass;
    }

    uint64_t cycles() const { return cycles_; }
    uint64_t display_accesses() const { return display_accesses_; }
    double seconds() const { return seconds_at(now_); }

    // The next event that has fallen due, in time order; each is taken once.
    bool tick_due() const { return next_tick_ <= now_; }
    bool refresh_due() const { return next_refresh_ <= now_; }
    bool tick_before_refresh() const { return next_tick_ <= next_refresh_; }
    void take_tick() {
        next_tick_ += tick_reference_cycles << fraction_bits;
        ++ticks_;
    }
    // Returns the number of the refresh taken; refresh n falls at n refresh periods.
    uint64_t take_refresh() {
        next_refresh_ += refresh_reference_cycles << fraction_bits;
        return refreshes_++;
    }

    uint64_t ticks() const { return ticks_; }
    uint64_t refreshes() const { return refreshes_; }
    static constexpr double refresh_seconds(uint64_t number) {
        return static_cast<double>(number * refresh_reference_cycles) / reference_hz;
    }
    static constexpr double tick_seconds() {
        return static_cast<double>(tick_reference_cycles) / reference_hz;
    }

  private:
    static constexpr int fraction_bits = 24;
    static uint64_t fixed_point(double reference_cycles);
    static double seconds_at(uint64_t t) {
        return static_cast<double>(t) / static_cast<double>(uint64_t{1} << fraction_bits) /
               reference_hz;
    }

    uint64_t step_;         // reference cycles per CPU cycle, fixed point
    uint64_t display_step_; // reference cycles per display access, fixed point
    uint64_t now_ = 0;
    uint64_t cycles_ = 0;
    uint64_t display_accesses_ = 0;
    uint64_t next_tick_ = tick_reference_cycles << fraction_bits;
    uint64_t next_refresh_ = 0;
    uint64_t ticks_ = 0;
    uint64_t refreshes_ = 0;
};

// The clock of a PC with `cpu` at `cpu_hz`. The 286 is the AT. An 8088 at any other rate
// is a whole XT that much faster or slower, its adapter's waits and its refresh included,
// so a factor scales every cost of the 8088's table alike.
Clock clock_of(Cpu cpu, double cpu_hz);

} // namespace machine
