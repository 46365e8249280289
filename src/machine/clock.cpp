// The virtual clock's rate.
#include "clock.h"

#include <cmath>

namespace machine {

Clock::Clock(double cpu_hz)
    : step_(static_cast<uint64_t>(std::llround(static_cast<double>(uint64_t{1} << fraction_bits) *
                                               reference_hz / cpu_hz))) {
    if (step_ == 0) {
        step_ = 1;
    }
}

} // namespace machine
