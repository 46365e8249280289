// Writing to standard output and keeping the first failure there.
#include "standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

namespace host {

namespace {

std::atomic<bool> closed_at_start{false};
std::atomic<int> first_failure{0}; // the show's thread writes, the start-up reads

ssize_t console_write(void* /*cookie*/, const char* data, std::size_t size) {
    write_standard_output(std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

} // namespace

void standard_output_was_closed() {
    closed_at_start.store(true);
}

int write_standard_output(std::string_view text) {
    if (int failed = first_failure.load(); failed != 0) {
        return failed;
    }
    int error = 0;
    if (closed_at_start.load()) {
        error = text.empty() ? 0 : EBADF;
    }
    while (error == 0 && !text.empty()) {
        ssize_t wrote = ::write(STDOUT_FILENO, text.data(), text.size());
        if (wrote > 0) {
            text.remove_prefix(static_cast<std::size_t>(wrote));
        } else if (wrote == 0) {
            error = EIO;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error != 0) {
        int none = 0;
        first_failure.compare_exchange_strong(none, error);
    }
    return error;
}

int standard_output_failure() {
    return first_failure.load();
}

ConsoleStream::ConsoleStream()
    : file_(::fopencookie(nullptr, "w",
                          cookie_io_functions_t{nullptr, console_write, nullptr, nullptr})) {}

ConsoleStream::~ConsoleStream() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

} // namespace host
