// The machine: running a program, charging its time, and publishing its refreshes.
#include "machine.h"

#include "clock.h"
#include "costs.h"
#include "files.h"
#include "heap.h"
#include "interrupts.h"
#include "video.h"

#include <thread>

namespace machine {

namespace {
thread_local Machine* current_machine = nullptr;
// How far a live refresh may fall behind the wall clock before the pace starts again from it.
constexpr std::chrono::milliseconds late_limit{250};
} // namespace

Machine::Machine(Config config)
    : config_(std::move(config)), clock_(std::make_unique<Clock>(config_.cpu_hz)),
      heap_(std::make_unique<Heap>(config_.heap_bytes)),
      video_(std::make_unique<Video>(config_.adapter)), interrupts_(std::make_unique<Interrupts>()),
      files_(std::make_unique<Files>(config_.directory)) {}

Machine::~Machine() = default;

Machine& Machine::current() {
    return *current_machine;
}
bool Machine::has_current() {
    return current_machine != nullptr;
}

Bind::Bind(Machine& machine) : previous_(current_machine) {
    current_machine = &machine;
}
Bind::~Bind() {
    current_machine = previous_;
}

int Machine::run(const std::function<int()>& program) {
    Bind bind(*this);
    wall_start_ = std::chrono::steady_clock::now();
    marks_.clear();
    int status = 0;
    try {
        charge(0); // the first refresh: the display as the program finds it
        status = program();
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    // The display keeps what the program left; the next refresh shows it.
    uint64_t number = clock_->take_refresh();
    refresh(number, Clock::refresh_seconds(number), true);
    return status;
}

void Machine::request_quit(int status) {
    quit_status_.store(status, std::memory_order_relaxed);
}

void Machine::charge(uint32_t cycles) {
    int quit = quit_status_.load(std::memory_order_relaxed);
    if (quit >= 0) {
        throw ProgramExit{quit};
    }
    clock_->advance(cycles);
    take_events();
}

void Machine::charge_idle(uint32_t pass) {
    int quit = quit_status_.load(std::memory_order_relaxed);
    if (quit >= 0) {
        throw ProgramExit{quit};
    }
    // Nothing the program can see happens between two events, so the passes up to the next
    // one are charged at once: the same time as charging them one by one.
    clock_->advance(clock_->passes_to_next_event(pass) * pass);
    take_events();
}

void Machine::take_events() {
    while (clock_->tick_due() || clock_->refresh_due()) {
        if (clock_->tick_due() && (!clock_->refresh_due() || clock_->tick_before_refresh())) {
            clock_->take_tick();
            clock_->advance(cost::bios_tick);
            interrupts_->raise_timer();
        } else {
            uint64_t number = clock_->take_refresh();
            refresh(number, Clock::refresh_seconds(number), false);
        }
    }
}

void Machine::mark(const char* name) {
    // Every refresh that has fallen due is published at the end of the charge that passed
    // it, so the next to be published is the first after this moment.
    marks_.push_back(Mark{name, clock_->seconds(), clock_->refreshes()});
}

Frame Machine::snapshot() const {
    Frame frame;
    frame.number = clock_->refreshes();
    frame.seconds = clock_->seconds();
    frame.mode = video_->mode();
    frame.mode_control = video_->mode_control();
    frame.colour_select = video_->colour_select();
    frame.memory = video_->bytes();
    frame.effect = marks_.empty() ? nullptr : marks_.back().name;
    return frame;
}

void Machine::refresh(uint64_t number, double seconds, bool last) {
    if (config_.pace_live) {
        auto due = wall_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(seconds));
        auto now = std::chrono::steady_clock::now();
        if (now - due > late_limit) {
            // The process was stopped or starved: go on at the PC's pace from here rather
            // than rushing through what was missed.
            wall_start_ += now - due;
        } else {
            std::this_thread::sleep_until(due);
        }
    }
    if (config_.sink == nullptr) {
        return;
    }
    Frame frame = snapshot();
    frame.number = number;
    frame.seconds = seconds;
    frame.last = last;
    config_.sink->frame(frame);
}

} // namespace machine
