// SIGINT and SIGTERM as a quit request to the running machine.
#pragma once

#include "machine/machine.h"

namespace host {

// From now on SIGINT and SIGTERM ask `machine` to quit with 128 + the signal's number. A
// second signal of either kind ends the process at once, for a show that no longer
// answers.
void catch_quit_signals(machine::Machine& machine);

// Puts the signals back as they were; the machine is no longer asked.
void release_quit_signals();

// The status a caught signal asks for (130, 143), or -1 when none came.
int quit_signal_status();

} // namespace host
