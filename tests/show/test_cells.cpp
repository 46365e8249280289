// The generator, the shuffle of the 8,000 cells, and the cell lists drawn from it.
#include "pc_fixture.h"

#include "dissolve/cells.h"
#include "machine/costs.h"
#include "machine/heap.h"

#include <algorithm>
#include <numeric>

using cells_state::cell_order;
using cells_state::random_state;

namespace {

using pc_test::PcTest;

// Checks the path from a 15-bit random generator, through a shuffle of the cell numbers, to the
// list of cells that belong to a shape of a given size. The generator's state and the cell order
// are globals that the fixture starts afresh, so a result depends on the calls made earlier in the
// same test: SHUFFLE_CELLS consumes draws, and SHAPE_CELLS reads whatever order it left. How far
// SHAPE_CELLS scanned is not in its result, so it is worked out from the emulated time charged.
class Cells : public PcTest {
  protected:
    static std::array<int16_t, cell_count> identity() {
        std::array<int16_t, cell_count> order{};
        std::iota(order.begin(), order.end(), int16_t{0});
        return order;
    }
    // The list of a fresh width x height shape, and the entries of cell_order it examined.
    std::pair<std::vector<int16_t>, uint64_t> list_of(int16_t width, int16_t height) {
        // Only the size matters to the list, so no picture is given. The shape is made before the
        // clock is read, to keep its own cost out of the measurement.
        const int16_t shape = INIT_SHAPE(nullptr, 0, 0, width, height);
        const machine::Cost before = spent();
        const std::span<int16_t> list = SHAPE_CELLS(shape);
        // Less the list's one allocation, the time must be a whole number of entry costs: 12
        // entries examined leave exactly 12 times `entry`. A remainder would mean that other work
        // was charged and the quotient is no count.
        const machine::Cost scan = spent() - before - machine::costs().heap_alloc;
        const uint32_t entry = machine::costs().shape_cells_entry.cycles;
        EXPECT_EQ(scan.cycles % entry, 0u);
        EXPECT_EQ(scan.display, 0u);
        return {{list.begin(), list.end()}, scan.cycles / entry};
    }
};

TEST_F(Cells, TheGeneratorStartsFromOne) {
    const std::array<int16_t, 12> first{41,    18467, 6334,  26500, 19169, 15724,
                                        11478, 29358, 26962, 24464, 5705,  28145};
    EXPECT_EQ(NEXT_RANDOM(), first[0]);
    // 1 * 214,013 + 2,531,011 = 2,745,024, and 2,745,024 >> 16 is the 41 just drawn.
    EXPECT_EQ(random_state, 2'745'024u);
    for (std::size_t i = 1; i < first.size(); ++i) {
        EXPECT_EQ(NEXT_RANDOM(), first[i]) << i;
    }
    // Bit 31 of the state never reaches the result.
    random_state = 0xFFFF'FFFF;
    const int16_t value = NEXT_RANDOM();
    // The product wraps modulo 2^32, where 0xFFFFFFFF counts as -1: the state becomes 2,531,011 -
    // 214,013 = 2,316,998 and the value 35.
    EXPECT_EQ(random_state, 0xFFFF'FFFFu * 214'013u + 2'531'011u);
    EXPECT_EQ(value, static_cast<int16_t>((random_state >> 16) & 0x7FFF));
    EXPECT_GE(value, 0);
}

TEST_F(Cells, TheFirstSwapsAreThoseOfTheFirstDraws) {
    SHUFFLE_CELLS(3);
    auto expected = identity();
    // Each swap takes two draws modulo 8,000: 41 and 18,467 give places 41 and 2,467, then 26,500
    // gives 2,500, 19,169 gives 3,169 and 15,724 gives 7,724.
    for (auto [a, b] : {std::pair{41, 2467}, std::pair{6334, 2500}, std::pair{3169, 7724}}) {
        std::swap(expected[a], expected[b]);
    }
    EXPECT_TRUE(cell_order == expected);
    EXPECT_EQ(random_state, [] {
        uint32_t s = 1;
        for (int i = 0; i < 6; ++i) {
            s = s * 214'013u + 2'531'011u;
        }
        return s;
    }());
}

TEST_F(Cells, TheShowsShuffleEndsInItsKnownOrder) {
    SHUFFLE_CELLS(7'999);
    auto expected = cell_order;
    std::swap(expected[1255], expected[2897]); // the last swap
    // A shuffle restarts the order but not the generator. Without this the second one would carry
    // on after the 15,998 draws of the first and end in another order.
    random_state = 1;
    SHUFFLE_CELLS(8'000);
    EXPECT_TRUE(cell_order == expected);
    EXPECT_EQ(random_state, 1'238'434'945u);

    const std::vector<int16_t> head{2249, 2763, 4862, 2442, 340,  5,
                                    1947, 1347, 2466, 442,  5445, 2706};
    const std::vector<int16_t> tail{7996, 7267, 3974, 3369};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), cell_order.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), cell_order.end() - 4));
    // Cells still at their own number. 16,000 draws over 8,000 places miss a given place with a
    // chance of about e^-2, so a count near 1,083 is to be expected.
    int fixed = 0;
    for (int16_t i = 0; i < cell_count; ++i) {
        fixed += cell_order[i] == i ? 1 : 0;
    }
    EXPECT_EQ(fixed, 1'074);
    EXPECT_EQ(std::find(cell_order.begin(), cell_order.end(), 0) - cell_order.begin(), 2'152);
    // Swaps can neither lose nor repeat a cell, so sorting must give back every number once.
    auto sorted = cell_order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(sorted == identity());
}

TEST_F(Cells, NoSwapsLeaveTheIdentityAndTheGeneratorAlone) {
    for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-8000}}) {
        // A stale order, to show that the identity is written even when no swap follows.
        cell_order.fill(7);
        random_state = 12'345;
        SHUFFLE_CELLS(count);
        EXPECT_TRUE(cell_order == identity()) << count;
        EXPECT_EQ(random_state, 12'345u) << count;
    }
}

TEST_F(Cells, TheTitleBandsListKeepsTheShuffledOrder) {
    SHUFFLE_CELLS(8'000);
    const auto [list, examined] = list_of(80, 62);
    ASSERT_EQ(list.size(), 4'960u);
    // The same start as the whole order except that 5445, not below 80 * 62 = 4,960, is left out
    // and 2706 moves up. At the end 7996 and 7267 go the same way.
    const std::vector<int16_t> head{2249, 2763, 4862, 2442, 340,  5,
                                    1947, 1347, 2466, 442,  2706, 4452};
    const std::vector<int16_t> tail{1330, 4575, 3974, 3369};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), list.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), list.end() - 4));
    // The very last entry, 3369, belongs to the band, so the scan cannot stop sooner.
    EXPECT_EQ(examined, 8'000u);
    std::vector<int16_t> expected;
    std::copy_if(cell_order.begin(), cell_order.end(), std::back_inserter(expected),
                 [](int16_t v) { return v < 4'960; });
    EXPECT_EQ(list, expected);
}

TEST_F(Cells, SmallShapesStopTheScanEarly) {
    SHUFFLE_CELLS(8'000);
    const auto [one, one_examined] = list_of(1, 1);
    EXPECT_EQ(one, std::vector<int16_t>{0});
    EXPECT_EQ(one_examined, 2'153u); // through index 2,152, where cell 0 stands
    for (auto [w, h] : {std::pair<int16_t, int16_t>{0, 5}, {9, 0}}) {
        const auto [none, none_examined] = list_of(w, h);
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(none_examined, 1u); // entry 0 is always examined
    }
}

TEST_F(Cells, UnshuffledOrdersGiveRowByRowOrZeros) {
    // Before any shuffle cell_order is all 0: n zeros after n entries.
    const auto [zeros, examined] = list_of(4, 3);
    // Each 0 is below 4 * 3 = 12 and is taken, repeated or not, so the list fills at the twelfth
    // entry.
    EXPECT_EQ(zeros, std::vector<int16_t>(12, 0));
    EXPECT_EQ(examined, 12u);

    SHUFFLE_CELLS(0);
    std::vector<int16_t> rows(4'960);
    std::iota(rows.begin(), rows.end(), int16_t{0});
    EXPECT_EQ(list_of(80, 62).first, rows);
}

TEST_F(Cells, ShapesOfMoreThanAllCellsGetEveryCellThenZeros) {
    SHUFFLE_CELLS(8'000);
    const auto [list, examined] = list_of(100, 90);
    ASSERT_EQ(list.size(), 9'000u);
    EXPECT_TRUE(std::equal(cell_order.begin(), cell_order.end(), list.begin()));
    // Cell numbers end at 7,999, so the scan runs out with 1,000 places of the list unfilled.
    EXPECT_TRUE(std::all_of(list.begin() + 8'000, list.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(examined, 8'000u);
}

class CellsOnASmallHeap : public PcTest {
  protected:
    CellsOnASmallHeap() : PcTest(1'000) {}
};

TEST_F(CellsOnASmallHeap, AListThatCannotBeHadIsEmpty) {
    SHUFFLE_CELLS(8'000);
    const int16_t shape = INIT_SHAPE(nullptr, 0, 0, 20, 20); // 402 bytes fit; 800 more do not
    EXPECT_TRUE(SHAPE_CELLS(shape).empty());
    // The block is the shape's own: the refused list leaves nothing allocated.
    EXPECT_EQ(pc_.heap().blocks(), 1u);
}

} // namespace
