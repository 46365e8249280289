// SIGINT, SIGTERM and SIGHUP as a quit request to the running machine; Ctrl-Z kept on the
// display's thread.
#pragma once

#include "machine/machine.h"

#include <signal.h>

namespace host {

// From now on SIGINT, SIGTERM and SIGHUP (the terminal closed under a recording) are a
// request to quit with 128 + the signal's number. First in main: one that comes while the
// start-up makes its recording and display waits for the machine and ends the show at its
// start, instead of killing mode6 with a recording or the terminal half set up. A second
// signal within two seconds of the first is the same request; a later one ends the process
// at once, for a program that no longer answers (a start-up stuck on a display server).
void catch_quit_signals();

// Passes the request to `machine` from now on, one made before included.
void send_quit_signals_to(machine::Machine& machine);

// Puts the signals back as they were; the machine is no longer asked.
void release_quit_signals();

// The status a caught signal asks for (130, 143, 129), or -1 when none came.
int quit_signal_status();

// How many quit signals have been caught so far.
int quit_signal_count();

// Ctrl-Z (SIGTSTP) belongs to the thread that runs the display, which gives the terminal back
// between two of its writes. While one of these lives, the calling thread holds SIGTSTP back;
// a thread started meanwhile keeps it held for good.
class HoldStops {
  public:
    HoldStops();
    ~HoldStops();
    HoldStops(const HoldStops&) = delete;
    HoldStops& operator=(const HoldStops&) = delete;

  private:
    sigset_t before_{};
};

} // namespace host
