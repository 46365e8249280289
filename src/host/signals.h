// SIGINT and SIGTERM as a quit request to the running machine.
#pragma once

#include "machine/machine.h"

namespace host {

// Holds SIGINT and SIGTERM back while the start-up makes its recording and display: one
// that comes meanwhile waits for catch_quit_signals and then ends the show at its start,
// instead of killing mode6 with a recording or the terminal half set up. First in main.
void hold_quit_signals();

// From now on SIGINT and SIGTERM ask `machine` to quit with 128 + the signal's number. A
// second signal of either kind within two seconds of the first is the same request; a later
// one ends the process at once, for a show that no longer answers.
void catch_quit_signals(machine::Machine& machine);

// Puts the signals back as they were; the machine is no longer asked.
void release_quit_signals();

// The status a caught signal asks for (130, 143), or -1 when none came.
int quit_signal_status();

} // namespace host
