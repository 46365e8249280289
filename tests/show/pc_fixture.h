// A fresh emulated PC for tests of the show's routines, and a recorder of the display
// stores that each published frame reveals.
#pragma once

#include "machine/cga_layout.h"
#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/machine.h"
#include "screen/rows.h"
#include "screen/shapes.h"
#include "show/show.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace machine {
inline void PrintTo(Cost cost, std::ostream* out) {
    *out << "{" << cost.cycles << " cycles, " << cost.display << " display accesses}";
}
} // namespace machine

namespace pc_test {

// Offset of screen row `row` in a surface in screen layout, as a plain int for the tests'
// offset arithmetic.
inline int row_start(int row) {
    return static_cast<int>(machine::cga_row_start(static_cast<std::size_t>(row)));
}

inline std::string read_console(std::FILE* console) {
    std::fflush(console);
    std::rewind(console);
    std::string text;
    for (int c; (c = std::fgetc(console)) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

struct console_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using console_file = std::unique_ptr<std::FILE, console_closer>;

inline machine::Config config_with(std::FILE* console,
                                   std::size_t heap_bytes = machine::default_heap_bytes) {
    machine::Config config;
    config.console = console;
    config.heap_bytes = heap_bytes;
    return config;
}

// A picture buffer whose every byte differs from its neighbours in row and column, and
// none of which is 0, so a misplaced or missing byte shows.
inline std::vector<uint8_t> patterned_picture(uint32_t seed = 7) {
    std::vector<uint8_t> picture(picture_bytes);
    std::mt19937 random(seed);
    for (auto& byte : picture) {
        byte = static_cast<uint8_t>(1 + random() % 255);
    }
    return picture;
}

// A PC bound to the test's thread, with the row tables built and the show's state fresh.
class PcTest : public ::testing::Test {
  protected:
    explicit PcTest(std::size_t heap_bytes = machine::default_heap_bytes)
        : console_(std::tmpfile()), pc_(config_with(console_.get(), heap_bytes)), bind_(pc_) {
        reset_show_state();
        INIT_ROWS();
    }

    std::span<uint8_t> display() { return {machine::display_memory(), machine::display_bytes}; }
    // The time the program itself spent: the clock less the BIOS's tick routine.
    machine::Cost spent() {
        const machine::Clock& clock = pc_.clock();
        return {static_cast<uint32_t>(clock.cycles() -
                                      clock.ticks() * machine::costs().bios_tick.cycles),
                static_cast<uint32_t>(clock.display_accesses())};
    }
    std::string printed() { return read_console(console_.get()); }

    console_file console_;
    machine::Machine pc_;
    machine::Bind bind_;
};

// One display store as a refresh saw it.
struct store {
    uint16_t offset;
    uint8_t value;
    bool operator==(const store&) const = default;
};

// Collects, frame by frame, the display bytes that changed since the previous frame. Armed
// by the program once its set-up is on the screen, so only the effect is recorded.
class StoreRecorder : public machine::FrameSink {
  public:
    void arm() {
        std::memcpy(last_.data(), machine::display_memory(), last_.size());
        armed_ = true;
    }
    void frame(const machine::Frame& frame) override {
        if (!armed_) {
            return;
        }
        std::vector<store> changed;
        for (std::size_t i = 0; i < last_.size(); ++i) {
            if (frame.memory[i] != last_[i]) {
                changed.push_back({static_cast<uint16_t>(i), frame.memory[i]});
            }
        }
        if (!changed.empty()) {
            frames.push_back(std::move(changed));
            last_ = frame.memory;
        }
    }

    std::vector<std::vector<store>> frames; // only frames that changed something

  private:
    std::array<uint8_t, machine::display_bytes> last_{};
    bool armed_ = false;
};

// Runs `program` on an XT slow enough that a refresh falls inside every step that costs
// `step` or more, so each step's stores show up in a frame of their own. The
// row tables are built on it (they point into its display memory) and its display is
// cleared to 0; the program sets the screen up and calls `arm` before the effect.
inline StoreRecorder record_steps(machine::Cost step,
                                  const std::function<void(StoreRecorder&)>& program) {
    StoreRecorder recorder;
    console_file console(std::tmpfile());
    machine::Config config = config_with(console.get());
    // A step as long as a refresh, and a little longer by the DRAM refresh's share: a
    // refresh falls inside each. No slower, or the BIOS's tick routine would outlast a tick.
    const double step_cycles = step.cycles + machine::xt_bus.display_wait * step.display;
    config.cpu_hz = static_cast<double>(machine::Clock::reference_hz) * step_cycles /
                    static_cast<double>(machine::Clock::refresh_reference_cycles);
    config.sink = &recorder;
    machine::Machine slow(config);
    slow.run([&] {
        INIT_ROWS();
        std::memset(machine::display_memory(), 0, machine::display_bytes); // not text mode's
        program(recorder);
        return 0;
    });
    shapes_state::reset(); // the shapes lived on the slow PC's heap
    if (machine::Machine::has_current()) {
        INIT_ROWS(); // back onto the PC bound before
    }
    return recorder;
}

} // namespace pc_test
