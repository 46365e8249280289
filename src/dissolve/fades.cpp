// The two dissolves: a shape onto the screen byte by byte, the screen to black.
#include "fades.h"

#include "dissolve/cells.h"
#include "machine/costs.h"
#include "machine/services.h"
#include "screen/rows.h"
#include "screen/shapes.h"

namespace {

// The empty iterations of a delay loop, charged to the clock rather than spun.
machine::Cost delay_cycles(int16_t delay) {
    return delay > 0 ? static_cast<uint32_t>(delay) * machine::costs().delay_iteration
                     : machine::Cost{};
}

} // namespace

void FADE_IN_SHAPE(int16_t shape, std::span<const int16_t> list, int16_t delay, int16_t x,
                   int16_t y) {
    const std::span<const uint8_t> data = shape_bytes(shape);
    if (data.empty()) {
        return;
    }
    const shape_entry& entry = shapes_state::shape_table[static_cast<std::size_t>(shape)];
    const int16_t w = entry.width;
    const int16_t count = static_cast<int16_t>(w * entry.height);
    const int16_t column = x / 4;
    // A list shorter than the shape (none at all when it could not be allocated) ends the
    // fade at its end. An entry or position past the stated limits stores nothing: no byte
    // but the shape's own is read and no store leaves the screen's rows and columns.
    for (int16_t k = 0; k < count && static_cast<std::size_t>(k) < list.size(); ++k) {
        const int16_t v = list[static_cast<std::size_t>(k)];
        const int16_t row = static_cast<int16_t>(y + v / w);
        const int16_t byte_column = static_cast<int16_t>(column + v % w);
        const bool in_shape = v >= 0 && v < count && static_cast<std::size_t>(v) < data.size();
        if (in_shape && row >= 0 && row < screen_rows && byte_column >= 0 &&
            byte_column < row_bytes) {
            rows_state::screen_row[static_cast<std::size_t>(row)][byte_column] =
                data[static_cast<std::size_t>(v)];
        }
        machine::charge(machine::costs().fade_in_step + delay_cycles(delay));
    }
}

void FADE_OUT_SCREEN(int16_t delay) {
    constexpr int16_t half = cell_count; // the bottom half, 100 rows below the top
    const auto& screen_row = rows_state::screen_row;
    for (int16_t i = 0; i < cell_count; ++i) {
        const int16_t v = cells_state::cell_order[static_cast<std::size_t>(i)];
        if (v >= 0 && v < cell_count) {
            screen_row[static_cast<std::size_t>(v / row_bytes)][v % row_bytes] = 0;
            const int16_t below = static_cast<int16_t>(v + half);
            screen_row[static_cast<std::size_t>(below / row_bytes)][below % row_bytes] = 0;
        }
        machine::charge(machine::costs().fade_out_step + delay_cycles(delay));
    }
}
