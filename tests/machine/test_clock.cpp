// The virtual clock: tick and refresh timing at each speed.
#include "machine/clock.h"
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using machine::Clock;

TEST(Clock, XtTickAndRefreshAreWholeCycleCounts) {
    Clock clock(machine::xt_cpu_hz);
    clock.advance(262'143);
    EXPECT_FALSE(clock.tick_due());
    clock.advance(1);
    EXPECT_TRUE(clock.tick_due());
    // Refresh 0 falls at time 0, refresh 1 at 79,648 cycles, refresh 3 at 238,944.
    EXPECT_EQ(clock.take_refresh(), 0u);
    EXPECT_EQ(clock.take_refresh(), 1u);
    EXPECT_EQ(clock.take_refresh(), 2u);
    EXPECT_EQ(clock.take_refresh(), 3u);
    EXPECT_FALSE(clock.refresh_due());
    EXPECT_NEAR(Clock::tick_seconds(), 65'536.0 / machine::pit_hz, 1e-6);
    EXPECT_NEAR(1.0 / Clock::refresh_seconds(1), 59.92, 0.01);
}

TEST(Clock, FasterCpuTakesFewerSecondsForTheSameCycles) {
    struct Case {
        double hz;
        uint32_t cycles_per_tick;
    };
    // A tick is 65,536 PIT clocks whatever the CPU: so many cycles of that CPU.
    for (Case c : {Case{machine::xt_cpu_hz, 262'144}, Case{machine::at_cpu_hz, 439'404},
                   Case{machine::xt_cpu_hz * 2.0, 524'288}}) {
        Clock clock(c.hz);
        clock.advance(c.cycles_per_tick - 2);
        EXPECT_FALSE(clock.tick_due()) << c.hz;
        clock.advance(2);
        EXPECT_TRUE(clock.tick_due()) << c.hz;
        EXPECT_NEAR(clock.seconds(), Clock::tick_seconds(), 1e-6) << c.hz;
    }
}

// What each PC's clock makes of CPU cycles and of display-memory accesses.
TEST(Clock, DisplayMemoryKeepsTheAdaptersPaceWhateverTheCpu) {
    struct Case {
        const char* name;
        machine::Cpu cpu;
        double hz;
        double cycles_per_tick; // a tick's time, less the DRAM refresh's share
        double display_seconds; // 1,000 accesses of display memory
    };
    // The CGA's wait is 1.2 µs on the XT and the AT alike, each stretched by its own
    // refresh; an XT twice as fast is twice as fast in everything.
    const double xt_share = 68.0 / 72.0;
    const double at_share = 1.0 - 5.0 / 120.7;
    const double wait = 1'000 * 5.8 / machine::Clock::reference_hz;
    const double at_cycles = 262'144.0 * machine::at_cpu_hz / machine::Clock::reference_hz;
    for (Case c :
         {Case{"xt", machine::Cpu::i8088, machine::xt_cpu_hz, 262'144 * xt_share, wait / xt_share},
          Case{"at", machine::Cpu::i80286, machine::at_cpu_hz, at_cycles * at_share,
               wait / at_share},
          Case{"xt x2", machine::Cpu::i8088, 2.0 * machine::xt_cpu_hz, 2 * 262'144 * xt_share,
               wait / xt_share / 2}}) {
        Clock clock = machine::clock_of(c.cpu, c.hz);
        const auto whole = static_cast<uint64_t>(c.cycles_per_tick);
        clock.advance(whole - 1);
        EXPECT_FALSE(clock.tick_due()) << c.name;
        clock.advance(2);
        EXPECT_TRUE(clock.tick_due()) << c.name;

        Clock display = machine::clock_of(c.cpu, c.hz);
        display.advance(0, 1'000);
        EXPECT_NEAR(display.seconds(), c.display_seconds, 1e-9) << c.name;
        EXPECT_EQ(display.cycles(), 0u) << c.name;
        EXPECT_EQ(display.display_accesses(), 1'000u) << c.name;
    }
}

// Counts the refreshes it sees.
class Counter : public machine::FrameSink {
  public:
    void frame(const machine::Frame& frame) override { frames.push_back(frame); }
    std::vector<machine::Frame> frames;
};

TEST(Clock, TicksAndRefreshesFallInsideTheChargeThatPassesThem) {
    Counter counter;
    machine::Config config;
    config.sink = &counter;
    machine::Machine pc(config);
    int ticks_seen = 0;
    static int* seen;
    seen = &ticks_seen;
    pc.run([&] {
        machine::dos_set_vector(machine::int_user_tick, [] { ++*seen; });
        // One second of the XT's cycles in steps of 1,000, the DRAM refresh's share taken.
        for (int i = 0; i < 4'507; ++i) {
            machine::charge(1'000);
        }
        return 0;
    });
    EXPECT_EQ(ticks_seen, 18); // 18.2 a second
    // 60 refreshes in the second, the first at time 0, and one more after the end.
    ASSERT_GE(counter.frames.size(), 61u);
    for (std::size_t i = 0; i < counter.frames.size(); ++i) {
        EXPECT_EQ(counter.frames[i].number, i);
        EXPECT_DOUBLE_EQ(counter.frames[i].seconds, Clock::refresh_seconds(i));
    }
    EXPECT_TRUE(counter.frames.back().last);
    EXPECT_FALSE(counter.frames.front().last);
}

} // namespace

namespace {

// Stalls once, as a stopped process would, at one refresh.
class Stall : public machine::FrameSink {
  public:
    void frame(const machine::Frame& frame) override {
        if (frame.number == 6) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    }
};

TEST(Clock, PlayingLiveGoesOnAtThePcsPaceAfterAStall) {
    Stall stall;
    machine::Config config;
    config.sink = &stall;
    config.pace_live = true;
    machine::Machine pc(config);
    auto start = std::chrono::steady_clock::now();
    pc.run([] {
        for (int i = 0; i < 2'387; ++i) { // half a second of cycles
            machine::charge(1'000);
        }
        return 0;
    });
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    // Catching up would make up the stall by rushing: the run would take 0.5 s in all.
    EXPECT_GE(wall.count(), 0.8);
}

} // namespace

namespace {

// When each tick and refresh fell, in cycles, as a program polling for ticks sees them.
std::vector<uint64_t> event_cycles(bool idle) {
    static std::vector<uint64_t>* events;
    std::vector<uint64_t> seen;
    events = &seen;
    class Refreshes : public machine::FrameSink {
      public:
        void frame(const machine::Frame&) override { record(); }
        static void record() {
            const machine::Clock& clock = machine::Machine::current().clock();
            // The last pass may run past the half second; what fell before it must agree.
            if (clock.seconds() < 0.5) {
                events->push_back(clock.cycles());
            }
        }
    } refreshes;
    machine::Config config;
    config.sink = &refreshes;
    machine::Machine pc(config);
    pc.run([idle] {
        machine::dos_set_vector(machine::int_user_tick, [] { Refreshes::record(); });
        while (machine::Machine::current().clock().seconds() < 0.5) {
            idle ? machine::charge_idle(machine::cycles(37)) : machine::charge(37);
        }
        return 0;
    });
    return seen;
}

TEST(Clock, IdlePassesKeepTheTimesOfPassesChargedOneByOne) {
    std::vector<uint64_t> one_by_one = event_cycles(false);
    EXPECT_GT(one_by_one.size(), 35u); // about 30 refreshes and 9 ticks
    EXPECT_EQ(event_cycles(true), one_by_one);
}

} // namespace
