// The row tables.
#include "rows.h"

#include "machine/costs.h"
#include "machine/services.h"
#include "screen/shapes.h"

namespace rows_state {

std::array<int32_t, screen_rows> row_offset{};
std::array<uint8_t*, screen_rows> screen_row{};

void reset() {
    row_offset.fill(0);
    screen_row.fill(nullptr);
}

} // namespace rows_state

// Must run before UNCOMPRESS, INIT_SHAPE or DRAW_SHAPE: with row_offset still zero, every row
// would land on row 0.
void INIT_ROWS() {
    uint8_t* display = machine::display_memory();
    for (int16_t r = 0; r < screen_rows; ++r) {
        // Odd rows sit in a second bank: row 2 starts at 80, row 3 at 8,272.
        const auto offset =
            static_cast<int32_t>(machine::cga_row_start(static_cast<std::size_t>(r)));
        rows_state::row_offset[r] = offset;
        rows_state::screen_row[r] = display + offset;
    }
    machine::charge(machine::costs().init_rows);
    // This frees no blocks, so live shapes must go through FREE_SHAPES first.
    shapes_state::shape_count = 0;
}
