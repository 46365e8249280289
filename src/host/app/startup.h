// The program as one object: its command line and standard streams in, its exit status out.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace host {

// Where the program writes.
struct Streams {
    int out = STDOUT_FILENO; // the help, the version and the show's messages
    bool out_closed = false; // standard output was closed when the program started
    std::FILE* err = stderr; // the program's own messages
};

// Sets up the emulated PC and the host around it, runs the show and hands back its exit
// status. The first word of `command_line` is the program's name, as in argv.
class StartUp {
  public:
    StartUp(std::vector<std::string> command_line, Streams streams);
    int run();

  private:
    int start();
    std::vector<std::string> command_line_;
    Streams streams_;
};

} // namespace host
