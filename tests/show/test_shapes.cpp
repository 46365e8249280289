// The shape table: cutting shapes, drawing them, releasing them, and the two fatal stops.
#include "pc_fixture.h"

#include "machine/costs.h"
#include "machine/heap.h"
#include "machine/interrupts.h"
#include "machine/screen_text.h"
#include "machine/video.h"
#include "pc/tick.h"
#include "screen/shapes.h"

#include <algorithm>

namespace {

using pc_test::PcTest;
using pc_test::row_start;

class Shapes : public PcTest {
  protected:
    std::vector<uint8_t> picture = pc_test::patterned_picture();

    uint8_t at(int row, int column) const {
        return picture[static_cast<std::size_t>(row_start(row) + column)];
    }
    std::span<const uint8_t> data_of(int16_t handle) {
        const shape_entry& e = shapes_state::shape_table[handle];
        return {e.data, static_cast<std::size_t>(e.width * e.height)};
    }
};

TEST_F(Shapes, HandlesCountFromZeroAndStartAgainAfterRelease) {
    const std::size_t blocks = pc_.heap().blocks();
    for (int16_t n = 0; n < max_shapes; ++n) {
        ASSERT_EQ(INIT_SHAPE(picture.data(), 0, 0, 1, 1), n);
    }
    EXPECT_EQ(shapes_state::shape_count, 182);
    EXPECT_EQ(pc_.heap().blocks(), blocks + 182);
    FREE_SHAPES();
    EXPECT_EQ(shapes_state::shape_count, 0);
    EXPECT_EQ(pc_.heap().blocks(), blocks);
    EXPECT_EQ(INIT_SHAPE(picture.data(), 0, 0, 1, 1), 0);
    FREE_SHAPES();
    FREE_SHAPES(); // on an empty table
    EXPECT_EQ(shapes_state::shape_count, 0);
    EXPECT_EQ(pc_.heap().blocks(), blocks);
}

TEST_F(Shapes, CutsRowsTopFirstIntoABlockTwoBytesLonger) {
    const int16_t h = INIT_SHAPE(picture.data(), 0, 0, 4, 20);
    const shape_entry& e = shapes_state::shape_table[h];
    EXPECT_EQ(e.width, 4);
    EXPECT_EQ(e.height, 20);
    ASSERT_EQ(pc_.heap().size_of(e.data), 82u);
    for (int k = 0; k < 80; ++k) {
        ASSERT_EQ(e.data[k], at(k / 4, k % 4)) << k;
    }
    EXPECT_EQ(e.data[80], 0);
    EXPECT_EQ(e.data[81], 0);
}

TEST_F(Shapes, IgnoresTheQuarterOfX) {
    for (int16_t x = 176; x <= 179; ++x) {
        const std::span<const uint8_t> data = data_of(INIT_SHAPE(picture.data(), x, 33, 3, 2));
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(data[k], at(33 + k / 3, 44 + k % 3)) << "x " << x << " byte " << k;
        }
    }
}

TEST_F(Shapes, AMissingSourceGivesABlankShape) {
    const std::span<const uint8_t> data = data_of(INIT_SHAPE(nullptr, 0, 5, 80, 62));
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }));
}

// Past the stated limits the 16-bit product wraps and the block is smaller than the
// rectangle. Nothing may be read or written outside the block or the picture (the
// sanitizer build checks), and drawing such a shape stays inside display memory.
TEST_F(Shapes, AWrappedSizeStaysInsideItsBlock) {
    struct Case {
        int16_t width, height;
        std::size_t block;
    };
    for (const Case c : {Case{256, 256, 2}, Case{300, 300, 24'466}, Case{255, 257, 1},
                         Case{-1, 1, 1}, Case{2, -1, 0}, Case{400, 200, 14'466}}) {
        const int16_t h = INIT_SHAPE(picture.data(), 8, 199, c.width, c.height);
        ASSERT_EQ(pc_.heap().size_of(shapes_state::shape_table[h].data), c.block)
            << c.width << "x" << c.height;
        DRAW_SHAPE(h, 0, 190);
    }
    // The first row of the widest is still the picture's row 199 from byte column 2 on.
    const shape_entry& wide = shapes_state::shape_table[1];
    for (int j = 0; j < 78; ++j) {
        ASSERT_EQ(wide.data[j], at(199, 2 + j)) << j;
    }
}

TEST_F(Shapes, CuttingChargesEachRow) {
    const machine::Cost before = spent();
    INIT_SHAPE(picture.data(), 0, 0, 36, 27);
    const machine::CostTable& cost = machine::costs();
    EXPECT_EQ(spent() - before, cost.heap_alloc + cost.init_shape_call +
                                    27 * (cost.init_shape_row + 36 * cost.init_shape_byte));
}

class Drawing : public Shapes {
  protected:
    static constexpr uint8_t ground = 0x5A;
    Drawing() { std::fill(display().begin(), display().end(), ground); }

    // The display as it must be after drawing shape `h` at row y, byte column `column`.
    std::vector<uint8_t> drawn(int16_t h, int column, int y) {
        std::vector<uint8_t> expected(display().size(), ground);
        const shape_entry& e = shapes_state::shape_table[h];
        for (int i = 0; i < e.height; ++i) {
            for (int j = 0; j < e.width; ++j) {
                expected[row_start(y + i) + column + j] = e.data[i * e.width + j];
            }
        }
        return expected;
    }
    std::vector<uint8_t> screen() { return {display().begin(), display().end()}; }
};

TEST_F(Drawing, PutsTheWholeShapeAtByteColumnXOverFourAndNothingElse) {
    struct Case {
        int16_t width, height, x, y;
        int column;
    };
    // 4, 32 and 36 bytes are the widths the show draws; the others are drawn whole too.
    for (const Case c : {Case{4, 20, 92, 0, 23}, Case{4, 20, 84, 180, 21}, Case{36, 62, 0, 89, 0},
                         Case{32, 13, 195, 7, 48}, Case{80, 200, 0, 0, 0}, Case{1, 3, 319, 197, 79},
                         Case{3, 2, 5, 100, 1}, Case{7, 5, 0, 61, 0}, Case{38, 4, 166, 33, 41}}) {
        FREE_SHAPES();
        std::fill(display().begin(), display().end(), ground);
        const int16_t h = INIT_SHAPE(picture.data(), 12, 40 - c.height / 5, c.width, c.height);
        DRAW_SHAPE(h, c.x, c.y);
        ASSERT_EQ(screen(), drawn(h, c.column, c.y))
            << c.width << " wide at x " << c.x << " row " << c.y;
    }
}

TEST_F(Drawing, ADeadHandleDrawsNothing) {
    const int16_t h = INIT_SHAPE(picture.data(), 0, 0, 4, 4);
    FREE_SHAPES();
    DRAW_SHAPE(h, 0, 0);
    EXPECT_EQ(screen(), std::vector<uint8_t>(display().size(), ground));
}

// A refresh can fall between two rows: each row shows up whole, top row first.
TEST(DrawingTime, RowsReachTheScreenOneByOneFromTheTop) {
    reset_show_state();
    const std::vector<uint8_t> picture = pc_test::patterned_picture();
    constexpr int16_t width = 36, height = 9, y = 89;
    const auto recorder = pc_test::record_steps(
        machine::i8088_costs.draw_shape_row + 9 * machine::i8088_costs.draw_shape_group,
        [&](pc_test::StoreRecorder& r) {
            const int16_t h = INIT_SHAPE(picture.data(), 0, 0, width, height);
            r.arm();
            DRAW_SHAPE(h, 8, y);
        });
    ASSERT_EQ(recorder.frames.size(), std::size_t{height});
    for (int i = 0; i < height; ++i) {
        std::vector<pc_test::store> row;
        for (int j = 0; j < width; ++j) {
            row.push_back({static_cast<uint16_t>(row_start(y + i) + 2 + j),
                           picture[static_cast<std::size_t>(row_start(i) + j)]});
        }
        EXPECT_EQ(recorder.frames[static_cast<std::size_t>(i)], row) << "row " << i;
    }
}

// What a program saw when INIT_SHAPE ended it.
struct Stop {
    int status = -1;
    std::string printed;
    int16_t made = 0;
    std::size_t blocks = 0;
    bool hooked_meanwhile = false;
    bool vector_restored = false;
    std::string screen_rows[2]; // character rows 0 and 1 of the graphics screen
};

Stop cut_until_stopped(std::size_t heap_bytes, int16_t width, int16_t height) {
    reset_show_state();
    pc_test::console_file console(std::tmpfile());
    machine::Machine pc(pc_test::config_with(console.get(), heap_bytes));
    Stop stop;
    machine::InterruptRoutine before = pc.interrupts().vector(machine::int_user_tick);
    stop.status = pc.run([&]() -> int {
        machine::set_video_mode(machine::mode_graphics_640x200); // as the show's frame does
        INSTALL_TICK();
        stop.hooked_meanwhile = machine::dos_get_vector(machine::int_user_tick) == TICK_HANDLER;
        INIT_ROWS();
        for (;;) {
            INIT_SHAPE(nullptr, 0, 0, width, height);
            ++stop.made;
        }
    });
    stop.printed = pc_test::read_console(console.get());
    for (int row = 0; row < 2; ++row) {
        stop.screen_rows[row] = screen_text::graphics_row(pc.video().bytes(), row);
    }
    stop.blocks = pc.heap().blocks();
    stop.vector_restored = pc.interrupts().vector(machine::int_user_tick) == before;
    EXPECT_EQ(tick_state::tick_installed, 0);
    EXPECT_EQ(shapes_state::shape_count, stop.made); // the table is as the last good call left it
    shapes_state::reset();                           // the blocks went with the PC
    return stop;
}

TEST(ShapeStops, TheOneHundredAndEightyThirdShapeEndsTheProgram) {
    const Stop stop = cut_until_stopped(machine::default_heap_bytes, 2, 2);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.made, 182);
    EXPECT_EQ(stop.blocks, 182u); // nothing allocated for the refused one
    EXPECT_EQ(stop.printed, "ERROR: NO MORE ROOM IN SHP TBLS!\nMaximum of 182 Shapes Allowed.\n");
    // The graphics mode stays, so both lines are on the graphics screen.
    EXPECT_EQ(stop.screen_rows[0], "ERROR: NO MORE ROOM IN SHP TBLS!");
    EXPECT_EQ(stop.screen_rows[1], "Maximum of 182 Shapes Allowed.");
    EXPECT_TRUE(stop.hooked_meanwhile);
    EXPECT_TRUE(stop.vector_restored);
}

TEST(ShapeStops, AnExhaustedHeapEndsTheProgramAsAFailure) {
    // 802 bytes take 832 of the budget; a second block does not fit.
    const Stop stop = cut_until_stopped(1'000, 80, 10);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.made, 1);
    EXPECT_EQ(stop.blocks, 1u);
    EXPECT_EQ(stop.printed, "Error: INIT_SHAPE ( _fmalloc returned NULL )\n");
    EXPECT_EQ(stop.screen_rows[0], "Error: INIT_SHAPE ( _fmalloc returned NULL )");
    EXPECT_EQ(stop.screen_rows[1], "");
    EXPECT_TRUE(stop.hooked_meanwhile);
    EXPECT_TRUE(stop.vector_restored);
}

} // namespace
