// The pseudo-random generator, the shuffled order of the 8,000 cells, and cell lists.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int16_t cell_count = 8000;

namespace cells_state {
extern uint32_t random_state;
extern std::array<int16_t, cell_count> cell_order;
// The generator at its seed, 1, and the order not yet filled.
void reset();
} // namespace cells_state

int16_t NEXT_RANDOM();
void SHUFFLE_CELLS(int16_t count);
// The shape's cell list, a heap block of width x height entries; empty when the heap has
// no block for it.
std::span<int16_t> SHAPE_CELLS(int16_t shape);
