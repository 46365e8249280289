// The program frame, the row tables, the tick hook and the two video BIOS calls.
#include "machine/clock.h"
#include "machine/interrupts.h"
#include "machine/machine.h"
#include "machine/video.h"
#include "pc/tick.h"
#include "pc/video_bios.h"
#include "pc_fixture.h"
#include "screen/rows.h"
#include "screen/shapes.h"
#include "show/show.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class Frame : public pc_test::PcTest {
  protected:
    double ticks_elapsed(double since) {
        return (pc_.clock().seconds() - since) / machine::Clock::tick_seconds();
    }
};

TEST_F(Frame, RowTablesFollowTheInterlacedLayout) {
    shape_count = 5;
    INIT_ROWS();
    EXPECT_EQ(shape_count, 0);
    uint8_t* display = machine::display_memory();
    for (int r = 0; r < screen_rows; ++r) {
        int32_t expected = (r % 2 == 0) ? (r / 2) * 80 : 8'192 + (r / 2) * 80;
        ASSERT_EQ(row_offset[r], expected) << r;
        ASSERT_EQ(screen_row[r], display + expected) << r;
    }
    EXPECT_EQ(row_offset[198], 7'920);
    EXPECT_EQ(row_offset[199] + 79, 0x3F3F);
}

TEST_F(Frame, WaitWithoutTheHookOrForNoTicksReturnsAtOnce) {
    double start = pc_.clock().seconds();
    WAIT_TICKS(100);
    INSTALL_TICK();
    tick_flag = 1;
    WAIT_TICKS(0);
    EXPECT_EQ(tick_flag, 0);
    REMOVE_TICK();
    WAIT_TICKS(100);
    EXPECT_LT(ticks_elapsed(start), 0.1);
}

TEST_F(Frame, WaitCountsTicksAfterItsStartOnly) {
    INSTALL_TICK();
    struct Case {
        uint16_t count;
        double at_least, at_most;
    };
    for (Case c : {Case{1, 0, 1}, Case{100, 99, 100}, Case{3, 2, 3}}) {
        // Start just after a tick, whose flag is still raised: it must not count.
        uint64_t ticks = pc_.interrupts().bios_ticks();
        while (pc_.interrupts().bios_ticks() == ticks) {
            machine::charge(1'000);
        }
        EXPECT_EQ(tick_flag, 1);
        ticks = pc_.interrupts().bios_ticks();
        double start = pc_.clock().seconds();
        WAIT_TICKS(c.count);
        EXPECT_GE(ticks_elapsed(start), c.at_least) << c.count;
        EXPECT_LE(ticks_elapsed(start), c.at_most + 0.01) << c.count;
        EXPECT_EQ(pc_.interrupts().bios_ticks() - ticks, c.count) << c.count;
    }
}

TEST_F(Frame, WaitRunsTheCountDownAsUnsigned) {
    INSTALL_TICK();
    uint32_t before = pc_.interrupts().bios_ticks();
    WAIT_TICKS(static_cast<uint16_t>(-1));
    EXPECT_EQ(pc_.interrupts().bios_ticks() - before, 65'535u);
}

TEST_F(Frame, SecondInstallChangesNothingAndRemoveRestoresTheFirstVector) {
    static int others = 0;
    auto other = +[] { ++others; };
    REMOVE_TICK(); // nothing installed: nothing happens
    machine::InterruptRoutine before = machine::dos_get_vector(machine::int_user_tick);
    INSTALL_TICK();
    INSTALL_TICK();
    EXPECT_EQ(machine::dos_get_vector(machine::int_user_tick), &TICK_HANDLER);
    EXPECT_EQ(old_tick_vector, before);
    pc_.interrupts().raise_timer(); // the handler passes the tick on without looping
    EXPECT_EQ(tick_flag, 1);
    machine::dos_set_vector(machine::int_user_tick, other); // hooked by someone else
    REMOVE_TICK();
    EXPECT_EQ(machine::dos_get_vector(machine::int_user_tick), before);
    EXPECT_EQ(tick_installed, 0);
    EXPECT_EQ(others, 0);
}

TEST_F(Frame, SetModeReturnsThePreviousArgumentInFull) {
    EXPECT_EQ(SET_MODE(259), 0);
    EXPECT_EQ(pc_.video().mode(), 3); // the BIOS saw 259's low byte
    EXPECT_EQ(SET_MODE(6), 259);
    EXPECT_EQ(pc_.video().mode(), 6);
    EXPECT_EQ(SET_MODE(3), 6);
}

TEST_F(Frame, PaletteTakesTheLowEightBits) {
    SET_MODE(6);
    SET_PALETTE(0x100); // BL = 00h: palette 0
    EXPECT_EQ(pc_.video().colour_select() & 0x20, 0);
    SET_PALETTE(0x301); // BL = 01h: palette 1
    EXPECT_EQ(pc_.video().colour_select() & 0x20, 0x20);
    EXPECT_EQ(pc_.video().colour_select() & 0x0F, 0x0F); // the foreground stays white
}

TEST(Show, RefusesTheMonochromeAdapterBeforeChangingAnything) {
    std::FILE* console = std::tmpfile();
    machine::Config config;
    config.adapter = machine::Adapter::mda;
    config.console = console;
    machine::Machine pc(config);
    tick_installed = 0;
    machine::InterruptRoutine vector = pc.interrupts().vector(machine::int_user_tick);
    EXPECT_EQ(pc.run([] { return SHOW(0, nullptr, nullptr); }), 0);
    EXPECT_EQ(pc.video().mode(), 7);
    EXPECT_EQ(pc.interrupts().vector(machine::int_user_tick), vector);
    EXPECT_EQ(tick_installed, 0);
    std::rewind(console);
    char text[64] = {};
    std::size_t length = std::fread(text, 1, sizeof text - 1, console);
    EXPECT_EQ(std::string(text, length), "This program needs a graphics adapter.\n");
    std::fclose(console);
}

TEST(Show, CompleteShowEndsInTextModeWithTheVectorRestored) {
    for (bool with_arguments : {false, true}) {
        machine::Machine pc{machine::Config{}};
        tick_installed = 0;
        last_mode = 0;
        machine::InterruptRoutine vector = pc.interrupts().vector(machine::int_user_tick);
        char name[] = "mode6", extra[] = "--ignored";
        char* argv[] = {name, extra, nullptr};
        int status = pc.run(
            [&] { return with_arguments ? SHOW(2, argv, nullptr) : SHOW(0, nullptr, nullptr); });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(pc.video().mode(), 3);
        EXPECT_EQ(pc.interrupts().vector(machine::int_user_tick), vector);
        EXPECT_EQ(tick_installed, 0);
        EXPECT_EQ(last_mode, 3);
    }
}

} // namespace
