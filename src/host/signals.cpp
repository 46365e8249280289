// Catching SIGINT and SIGTERM: the handler only stores to atomics.
#include "signals.h"

#include <atomic>
#include <csignal>
#include <signal.h>

namespace host {

namespace {

std::atomic<machine::Machine*> quit_target{nullptr};
std::atomic<int> quit_status{-1};
struct sigaction previous_int {};
struct sigaction previous_term {};

static_assert(std::atomic<machine::Machine*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void on_quit_signal(int number) {
    int status = 128 + number;
    if (quit_status.exchange(status, std::memory_order_relaxed) >= 0) {
        std::signal(number, SIG_DFL); // asked twice: the default way out, at once
        std::raise(number);
        return;
    }
    // request_quit is one relaxed atomic store: safe here.
    if (machine::Machine* target = quit_target.load(std::memory_order_relaxed)) {
        target->request_quit(status);
    }
}

} // namespace

void catch_quit_signals(machine::Machine& machine) {
    quit_target.store(&machine, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previous_int);
    sigaction(SIGTERM, &action, &previous_term);
}

void release_quit_signals() {
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
    quit_target.store(nullptr, std::memory_order_relaxed);
}

int quit_signal_status() {
    return quit_status.load(std::memory_order_relaxed);
}

} // namespace host
