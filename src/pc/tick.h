// The timer tick hook and the tick wait.
#pragma once

#include "machine/services.h"

#include <atomic>
#include <cstdint>

namespace tick_state {
extern int16_t tick_installed;
// Shared with the tick handler, which may run between any two steps of the show.
extern std::atomic<int16_t> tick_flag;
extern machine::InterruptRoutine old_tick_vector;
// No hook installed and no tick seen. A hook a previous show left went with its machine.
void reset();
} // namespace tick_state

void INSTALL_TICK();
void REMOVE_TICK();
void WAIT_TICKS(uint16_t count);
void TICK_HANDLER();
