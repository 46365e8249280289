// The program frame and the show script it runs.
#pragma once

#include <cstdint>

int16_t SHOW(int argc, char** argv, char** envp);
void SHOW_SCRIPT();

namespace script_state {
// No pictures, file blocks or cell list: a file that does not open leaves its block empty
// rather than pointing into a previous show's heap.
void reset();
} // namespace script_state

// Every table, flag and pointer of the show's routines as they are when the program
// starts. SHOW calls it first, so each show in a process starts as the first did.
void reset_show_state();
