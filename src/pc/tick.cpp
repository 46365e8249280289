// The timer tick hook: raises tick_flag on every BIOS user tick and passes the tick on.
#include "tick.h"

#include "machine/costs.h"

namespace tick_state {

int16_t tick_installed = 0;
std::atomic<int16_t> tick_flag{0};
machine::InterruptRoutine old_tick_vector = nullptr;

void reset() {
    tick_installed = 0;
    tick_flag.store(0, std::memory_order_relaxed);
    old_tick_vector = nullptr;
}

} // namespace tick_state

using tick_state::old_tick_vector;
using tick_state::tick_flag;
using tick_state::tick_installed;

void TICK_HANDLER() {
    tick_flag.store(1, std::memory_order_relaxed);
    // The previous routine runs as though the tick had called it, and returns for us.
    machine::chain_interrupt(old_tick_vector);
}

void INSTALL_TICK() {
    if (tick_installed != 0) {
        return; // saving TICK_HANDLER as its own predecessor would loop for ever
    }
    old_tick_vector = machine::dos_get_vector(machine::int_user_tick);
    machine::dos_set_vector(machine::int_user_tick, TICK_HANDLER);
    tick_installed = 1;
}

void REMOVE_TICK() {
    if (tick_installed == 0) {
        return;
    }
    machine::dos_set_vector(machine::int_user_tick, old_tick_vector);
    tick_installed = 0;
}

void WAIT_TICKS(uint16_t count) {
    if (tick_installed == 0) {
        return; // only the hook ever raises the flag
    }
    tick_flag.store(0, std::memory_order_relaxed);
    while (count != 0) {
        // Each pass is time on the PC; a tick that falls due is raised inside the charge.
        machine::charge_idle(machine::costs().wait_ticks_pass);
        if (tick_flag.load(std::memory_order_relaxed) != 0) {
            tick_flag.store(0, std::memory_order_relaxed);
            --count;
        }
    }
}
