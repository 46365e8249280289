// The two dissolves: where and in what order they store, and the time they take.
#include "pc_fixture.h"

#include "dissolve/cells.h"
#include "dissolve/fades.h"
#include "machine/costs.h"

#include <algorithm>

namespace {

using pc_test::PcTest;
using pc_test::row_start;
using pc_test::store;

// Checks two effects that change the display in the shuffled cell order: one copies a shape's
// bytes into place, the other blacks out the screen. The end result is compared byte for byte with
// a display built by hand, the duration with the cost table, and the order of the stores with
// frames recorded on a slowed PC. The shuffle must come before SHAPE_CELLS, which draws the
// shape's list from it, and before FADE_OUT_SCREEN, which reads the order directly. The background
// value is not 0, so a blacked-out byte differs from an untouched one.
constexpr uint8_t ground = 0xA5;

class Fades : public PcTest {
  protected:
    std::vector<uint8_t> picture = pc_test::patterned_picture(31);
    Fades() { std::fill(display().begin(), display().end(), ground); }
    std::vector<uint8_t> screen() { return {display().begin(), display().end()}; }
};

TEST_F(Fades, FadingInLeavesTheWholeShapeInPlaceAndNothingElse) {
    SHUFFLE_CELLS(8'000);
    struct Case {
        int16_t width, height, x, y;
    };
    // x counts in units of which a byte holds four: 123 starts at byte 30, 319 at the last byte of
    // a row, and 2 is rounded down to byte 0. The third case fills the screen's last corner.
    for (const Case c :
         {Case{80, 62, 0, 5}, Case{13, 7, 123, 190}, Case{1, 1, 319, 199}, Case{36, 40, 2, 61}}) {
        std::fill(display().begin(), display().end(), ground);
        // Taken from row 20, which is no case's y, so mixing up source and target rows would show.
        const int16_t shape = INIT_SHAPE(picture.data(), 0, 20, c.width, c.height);
        FADE_IN_SHAPE(shape, SHAPE_CELLS(shape), 1, c.x, c.y);
        std::vector<uint8_t> expected(display().size(), ground);
        for (int r = 0; r < c.height; ++r) {
            for (int j = 0; j < c.width; ++j) {
                expected[row_start(c.y + r) + c.x / 4 + j] = picture[row_start(20 + r) + j];
            }
        }
        EXPECT_TRUE(screen() == expected) << c.width << "x" << c.height;
    }
}

TEST_F(Fades, NothingToStoreTakesNoTime) {
    const int16_t empty = INIT_SHAPE(picture.data(), 0, 0, 0, 9);
    const int16_t some = INIT_SHAPE(picture.data(), 0, 0, 5, 2);
    const machine::Cost before = spent();
    FADE_IN_SHAPE(empty, SHAPE_CELLS(empty), 5, 0, 0); // the list's own scan is charged
    const machine::Cost scan = machine::costs().heap_alloc + machine::costs().shape_cells_entry;
    // Without entries there is no step to charge, though the shape itself has ten bytes.
    FADE_IN_SHAPE(some, {}, 5, 0, 0); // a list that could not be allocated
    EXPECT_EQ(spent() - before, scan);
    EXPECT_TRUE(screen() == std::vector<uint8_t>(display().size(), ground));
}

TEST_F(Fades, EachStepCountsItsDelay) {
    const int16_t shape = INIT_SHAPE(picture.data(), 0, 0, 5, 2);
    const std::vector<int16_t> list{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const machine::CostTable& cost = machine::costs();
    // A delay of 0 or less adds nothing to a step. With 300, the ten steps take 3,000 delay
    // iterations on top of their own cost.
    for (const auto& [delay, per_step] : {std::pair<int16_t, machine::Cost>{0, cost.fade_in_step},
                                          {-3, cost.fade_in_step},
                                          {1, cost.fade_in_step + cost.delay_iteration},
                                          {300, cost.fade_in_step + 300 * cost.delay_iteration}}) {
        const machine::Cost before = spent();
        FADE_IN_SHAPE(shape, list, delay, 0, 0);
        EXPECT_EQ(spent() - before, 10 * per_step) << delay;
    }
    const machine::Cost before = spent();
    // No shuffle is needed here: the fade takes 8,000 steps whatever cells the order names.
    FADE_OUT_SCREEN(2);
    EXPECT_EQ(spent() - before, 8'000 * (cost.fade_out_step + 2 * cost.delay_iteration));
}

// Lists shorter than the shape, entries that name no byte of it, and rows past the
// screen: the fade stops at the list's end and stores nothing it cannot place.
TEST_F(Fades, FadingInStaysWithinTheListTheShapeAndTheScreen) {
    const int16_t shape = INIT_SHAPE(picture.data(), 0, 0, 5, 2);
    std::vector<uint8_t> expected(display().size(), ground);
    // A 5 x 2 shape has entries 0 to 9, so only the last of these can be stored. It comes after
    // the strays to show that they are skipped and do not end the fade. x = 8 is byte 2, and entry
    // 2 lands on byte 4 of row 190.
    const std::vector<int16_t> strays{-1, 10, 11, 5'000, 2}; // 10 and 11: the spare bytes
    FADE_IN_SHAPE(shape, strays, 0, 8, 190);
    expected[row_start(190) + 4] = picture[2];
    EXPECT_TRUE(screen() == expected);

    const std::vector<int16_t> list{1, 7};
    // Only entry 1 is passed. Reading on to entry 7 would change byte 4 of row 151.
    FADE_IN_SHAPE(shape, std::span(list).first(1), 0, 8, 150);
    expected[row_start(150) + 3] = picture[1];
    EXPECT_TRUE(screen() == expected);
    FADE_IN_SHAPE(shape, list, 0, 8, 199); // entry 7 would land on row 200
    expected[row_start(199) + 3] = picture[1];
    EXPECT_TRUE(screen() == expected);
}

TEST_F(Fades, FadingOutBeforeAnyShuffleClearsOnlyTheFirstColumnOfTwoRows) {
    // The order is still all 0, so every step clears cell 0 and its twin 100 rows below.
    FADE_OUT_SCREEN(0);
    std::vector<uint8_t> expected(display().size(), ground);
    expected[row_start(0)] = 0;
    expected[row_start(100)] = 0;
    EXPECT_TRUE(screen() == expected);
}

// The title band as the show fades it in: one store a step, in the list's order.
TEST_F(Fades, TheTitleBandArrivesByteByByteInTheListsOrder) {
    SHUFFLE_CELLS(8'000);
    std::vector<int16_t> list;
    // The step's cost includes one delay iteration to match the delay of 1 passed below. The
    // display starts at 0 and no picture byte is 0, so each store changes a byte and gets a frame.
    const auto recorder = pc_test::record_steps(
        machine::i8088_costs.fade_in_step + machine::i8088_costs.delay_iteration,
        [&](pc_test::StoreRecorder& r) {
            const int16_t band = INIT_SHAPE(picture.data(), 0, 0, 80, 62);
            const std::span<int16_t> cells = SHAPE_CELLS(band);
            // Copied, because the cells lie on the slow PC's heap, which is gone once the
            // recording returns.
            list.assign(cells.begin(), cells.end());
            r.arm();
            FADE_IN_SHAPE(band, cells, 1, 0, 5);
        });
    ASSERT_EQ(recorder.frames.size(), 4'960u);
    auto screen_offset = [](int row, int column) {
        return static_cast<uint16_t>(row_start(row) + column);
    };
    // Entry 2249 is 28 * 80 + 9: row 28 of the band, which starts at row 5, so row 33, byte 9.
    // 2763 gives row 34 and byte 43, 4862 row 60 and byte 62.
    EXPECT_EQ(recorder.frames[0][0].offset, screen_offset(33, 9));
    EXPECT_EQ(recorder.frames[1][0].offset, screen_offset(39, 43));
    EXPECT_EQ(recorder.frames[2][0].offset, screen_offset(65, 62));
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int v = list[k];
        const std::vector<store> step{
            {screen_offset(5 + v / 80, v % 80), picture[row_start(v / 80) + v % 80]}};
        ASSERT_EQ(recorder.frames[k], step) << "step " << k;
    }
}

// The screen to black, two bytes a step in cell_order's order; the bytes of no row stay.
TEST_F(Fades, FadingOutClearsCellAndTwinInTheShuffledOrder) {
    SHUFFLE_CELLS(8'000);
    std::vector<uint8_t> last;
    const auto recorder =
        pc_test::record_steps(machine::i8088_costs.fade_out_step, [&](pc_test::StoreRecorder& r) {
            // Every byte starts unlike 0, the ones outside the rows too, so each clearing is
            // recorded and a stray one would show at the end.
            std::fill_n(machine::display_memory(), machine::display_bytes, uint8_t{0xFF});
            r.arm();
            FADE_OUT_SCREEN(0);
            last.assign(machine::display_memory(),
                        machine::display_memory() + machine::display_bytes);
        });
    ASSERT_EQ(recorder.frames.size(), 8'000u);
    // Cell 2249 is row 28, byte 9, and its twin is on row 128. Even rows lie 80 bytes apart from
    // offset 0, which gives 1,129 and 5,129.
    const std::vector<store> first{{28 / 2 * 80 + 9, 0}, {128 / 2 * 80 + 9, 0}};
    EXPECT_EQ(recorder.frames[0], first);
    for (std::size_t i = 0; i < 8'000; ++i) {
        const int v = cells_state::cell_order[i];
        // The recorder lists changes by rising offset. Rows 100 apart are both even or both odd,
        // so they share a bank and the twin, 4,000 bytes on, comes second.
        const std::vector<store> step{{static_cast<uint16_t>(row_start(v / 80) + v % 80), 0},
                                      {static_cast<uint16_t>(row_start(v / 80 + 100) + v % 80), 0}};
        ASSERT_EQ(recorder.frames[i], step) << "step " << i;
    }
    for (std::size_t at = 0; at < last.size(); ++at) {
        // Each bank holds 100 rows of 80 bytes. The bytes from 8,000 up to the next bank belong to
        // no row and must keep their 0xFF.
        const bool in_a_row =
            at % machine::cga_odd_bank_offset < machine::cga_rows / 2 * machine::cga_bytes_per_row;
        ASSERT_EQ(last[at], in_a_row ? 0 : 0xFF) << at;
    }
}

} // namespace
