// Standard output, where the help, the version and the show's messages go: every write to it
// passes here, and the first that failed is kept to be told once.
#pragma once

#include <cstdio>
#include <string_view>

namespace host {

// Standard output was closed when the program started (its number now holds /dev/null, so
// that no file opened later takes it): what is written there fails as on a closed stream.
void standard_output_was_closed();

// Writes all of `text` to standard output; 0, or the errno of the write that failed. After
// a failure nothing more is written: what came out stays the start of what was meant.
int write_standard_output(std::string_view text);

// The errno of the first write to standard output that failed, or 0.
int standard_output_failure();

// The show's console on standard output, as a stream whose writes always succeed for the
// writer: a DOS program went on when its redirected output filled the disk. What failed is
// in standard_output_failure().
class ConsoleStream {
  public:
    ConsoleStream();
    ~ConsoleStream();
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;
    std::FILE* file() const { return file_ != nullptr ? file_ : stdout; }

  private:
    std::FILE* file_;
};

} // namespace host
