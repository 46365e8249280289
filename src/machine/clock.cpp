// The virtual clock's rates.
#include "clock.h"

#include <cmath>

namespace machine {

// Turns a CPU rate and bus timing into the fixed-point steps that Clock::advance multiplies by.
uint64_t Clock::fixed_point(double reference_cycles) {
    return static_cast<uint64_t>(std::llround(std::ldexp(reference_cycles, fraction_bits)));
}

Clock::Clock(double cpu_hz, BusTiming bus)
    : step_(fixed_point(static_cast<double>(reference_hz) / cpu_hz / bus.cpu_share)),
      display_step_(fixed_point(bus.display_wait / bus.cpu_share)) {
    // A step rounded to zero would let CPU cycles pass without moving time.
    if (step_ == 0) {
        step_ = 1;
    }
}

Clock clock_of(Cpu cpu, double cpu_hz) {
    BusTiming bus = bus_of(cpu);
    if (cpu == Cpu::i8088) {
        // At 9,545,454 Hz, twice the reference rate, the 5.8 wait halves to 2.9.
        bus.display_wait *= static_cast<double>(Clock::reference_hz) / cpu_hz;
    }
    return Clock(cpu_hz, bus);
}

} // namespace machine
