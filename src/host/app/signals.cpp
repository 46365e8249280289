// Catching SIGINT, SIGTERM and SIGHUP: the handler only stores to atomics. Holding SIGTSTP
// off a thread.
#include "signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <signal.h>

namespace host {

namespace {

std::atomic<machine::Machine*> quit_target{nullptr};
std::atomic<int> quit_status{-1};
std::atomic<int> quit_count{0};
struct sigaction previous_int {};
struct sigaction previous_term {};
struct sigaction previous_hup {};
bool caught = false;

// A repeat this soon after the first signal is the same request again (a second Ctrl-C
// while the display closes and the recording is completed, which a forced end would leave
// half done); a later one means the program no longer answers, and ends it at once.
constexpr int64_t repeat_grace_ns = 2'000'000'000;
std::atomic<int64_t> first_signal_ns{0};

static_assert(std::atomic<machine::Machine*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

int64_t monotonic_ns() {
    timespec now{}; // clock_gettime is safe in a signal handler
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void on_quit_signal(int number) {
    quit_count.fetch_add(1, std::memory_order_relaxed);
    int status = 128 + number;
    int none = -1;
    if (!quit_status.compare_exchange_strong(none, status, std::memory_order_relaxed)) {
        int64_t first = first_signal_ns.load(std::memory_order_relaxed);
        if (first == 0 || monotonic_ns() - first < repeat_grace_ns) {
            return;
        }
        std::signal(number, SIG_DFL); // asked again: the default way out, at once
        std::raise(number);
        return;
    }
    first_signal_ns.store(monotonic_ns(), std::memory_order_relaxed);
    // request_quit is one relaxed atomic store: safe here.
    if (machine::Machine* target = quit_target.load(std::memory_order_relaxed)) {
        target->request_quit(status);
    }
}

} // namespace

void catch_quit_signals() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previous_int);
    sigaction(SIGTERM, &action, &previous_term);
    sigaction(SIGHUP, &action, &previous_hup);
    caught = true;
}

void send_quit_signals_to(machine::Machine& machine) {
    quit_target.store(&machine, std::memory_order_relaxed);
    // A signal before the machine was there; asking twice does no harm.
    if (int status = quit_status.load(std::memory_order_relaxed); status >= 0) {
        machine.request_quit(status);
    }
}

void release_quit_signals() {
    if (caught) {
        sigaction(SIGINT, &previous_int, nullptr);
        sigaction(SIGTERM, &previous_term, nullptr);
        sigaction(SIGHUP, &previous_hup, nullptr);
        caught = false;
    }
    quit_target.store(nullptr, std::memory_order_relaxed);
}

int quit_signal_status() {
    return quit_status.load(std::memory_order_relaxed);
}

int quit_signal_count() {
    return quit_count.load(std::memory_order_relaxed);
}

HoldStops::HoldStops() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, &before_);
}

HoldStops::~HoldStops() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

} // namespace host
