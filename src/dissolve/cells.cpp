// The pseudo-random generator, the shuffled order of the 8,000 cells, and cell lists.
#include "cells.h"

#include "machine/costs.h"
#include "machine/services.h"
#include "screen/shapes.h"

#include <utility>

namespace cells_state {

uint32_t random_state = 1;
std::array<int16_t, cell_count> cell_order{};

void reset() {
    random_state = 1;
    cell_order.fill(0);
}

} // namespace cells_state

using cells_state::cell_order;
using cells_state::random_state;

namespace {
constexpr uint32_t random_multiplier = 214'013;
constexpr uint32_t random_increment = 2'531'011;
} // namespace

int16_t NEXT_RANDOM() {
    random_state = random_state * random_multiplier + random_increment; // modulo 2^32
    return static_cast<int16_t>((random_state >> 16) & 0x7FFF);
}

void SHUFFLE_CELLS(int16_t count) {
    for (int16_t i = 0; i < cell_count; ++i) {
        cell_order[static_cast<std::size_t>(i)] = i;
    }
    machine::charge(uint32_t{cell_count} * machine::costs().shuffle_fill_entry);
    for (int16_t n = 0; n < count; ++n) {
        const int16_t a = NEXT_RANDOM() % cell_count;
        const int16_t b = NEXT_RANDOM() % cell_count;
        std::swap(cell_order[static_cast<std::size_t>(a)], cell_order[static_cast<std::size_t>(b)]);
        machine::charge(2 * machine::costs().next_random + machine::costs().shuffle_swap);
    }
}

std::span<int16_t> SHAPE_CELLS(int16_t shape) {
    if (shape < 0 || shape >= max_shapes) {
        return {};
    }
    const shape_entry& entry = shapes_state::shape_table[static_cast<std::size_t>(shape)];
    // A product that wrapped to a negative count stands for no bytes.
    const int16_t product = static_cast<int16_t>(entry.width * entry.height);
    const int16_t n = product > 0 ? product : 0;
    uint8_t* block = machine::heap_alloc(2 * static_cast<std::size_t>(n));
    if (block == nullptr) {
        return {};
    }
    // The heap's blocks are aligned for any type and zero-filled, so the entries a shape
    // of more than 8,000 bytes never receives hold 0.
    const std::span<int16_t> list(reinterpret_cast<int16_t*>(block), static_cast<std::size_t>(n));
    int16_t appended = 0;
    int16_t i = 0;
    do {
        const int16_t v = cell_order[static_cast<std::size_t>(i)];
        if (v < n && appended < n) { // the second test only guards a list of no entries
            list[static_cast<std::size_t>(appended++)] = v;
        }
        ++i;
    } while (appended < n && i < cell_count);
    machine::charge(static_cast<uint32_t>(i) * machine::costs().shape_cells_entry);
    return list;
}
