// The shape table: rectangles cut out of a surface into heap blocks and drawn back.
#include "shapes.h"

#include "machine/cga_layout.h"
#include "machine/costs.h"
#include "machine/services.h"
#include "pc/tick.h"
#include "screen/rows.h"

#include <algorithm>

namespace shapes_state {

std::array<shape_entry, max_shapes> shape_table{};
int16_t shape_count = 0;

void reset() {
    shape_table.fill(shape_entry{});
    shape_count = 0;
}

} // namespace shapes_state

using shapes_state::shape_count;
using shapes_state::shape_table;

namespace {

constexpr int32_t surface_bytes = machine::display_bytes;

// The size of a shape's block: width x height + 2, the product taken in 16 bits as the
// PC's allocator was asked for it.
uint16_t block_bytes_of(int16_t width, int16_t height) {
    return static_cast<uint16_t>(static_cast<uint16_t>(width * height) + 2);
}

// The row's offset within a surface, or -1 for a row the screen does not have.
int32_t offset_of_row(int32_t row) {
    return row >= 0 && row < screen_rows ? rows_state::row_offset[static_cast<std::size_t>(row)]
                                         : -1;
}

uint32_t count_of(int16_t n) {
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Ends the program from inside the show: the tick hook must not outlive it.
[[noreturn]] void STOP(int status) {
    REMOVE_TICK();
    machine::exit_program(status);
}

} // namespace

std::span<uint8_t> shape_bytes(int16_t handle) {
    if (handle < 0 || handle >= shape_count) {
        return {};
    }
    const shape_entry& entry = shape_table[static_cast<std::size_t>(handle)];
    return {entry.data, block_bytes_of(entry.width, entry.height)};
}

int16_t INIT_SHAPE(const uint8_t* source, int16_t x, int16_t y, int16_t width, int16_t height) {
    if (shape_count == max_shapes) {
        machine::print("ERROR: NO MORE ROOM IN SHP TBLS!\n");
        machine::print("Maximum of %d Shapes Allowed.\n", max_shapes);
        STOP(1);
    }
    const uint16_t block_bytes = block_bytes_of(width, height);
    uint8_t* block = machine::heap_alloc(block_bytes);
    if (block == nullptr) {
        machine::print("Error: INIT_SHAPE ( _fmalloc returned NULL )\n");
        STOP(1); // the PC's program ended with 0 here, reporting the failure as success
    }
    shape_table[static_cast<std::size_t>(shape_count)] = shape_entry{block, height, width};
    machine::charge(machine::costs().init_shape_call);

    // A product that wrapped in 16 bits gives a block smaller than the rectangle: the copy
    // stops when the block is full and the rest of the rectangle is not taken. Bytes that
    // lie outside the source's 16,384 bytes (arguments past their limits) are not read and
    // stay 0, as does every byte of a shape cut from a missing (null) source.
    const std::span<uint8_t> data(block, block_bytes);
    std::size_t next = 0;
    for (int16_t i = 0; i < height; ++i) {
        const int32_t start = offset_of_row(y + i) + x / 4;
        const bool readable = source != nullptr && offset_of_row(y + i) >= 0;
        for (int16_t j = 0; j < width && next < data.size(); ++j, ++next) {
            if (readable && start + j >= 0 && start + j < surface_bytes) {
                data[next] = source[start + j];
            }
        }
        machine::charge(machine::costs().init_shape_row +
                        count_of(width) * machine::costs().init_shape_byte);
    }
    return shape_count++;
}

void DRAW_SHAPE(int16_t handle, int16_t x, int16_t y) {
    machine::charge(machine::costs().draw_shape_call);
    const std::span<const uint8_t> data = shape_bytes(handle);
    if (data.empty()) {
        return; // a dead handle has no block any more
    }
    const shape_entry& entry = shape_table[static_cast<std::size_t>(handle)];
    const int16_t width = entry.width;
    const int16_t groups = width / 4;
    // screen_row[r] is display memory plus row_offset[r]; working from the offset lets
    // every store be held to display memory. Stores outside it, or reads past the shape's
    // block, are dropped: within the stated limits there are none.
    const std::span<uint8_t> display(machine::display_memory(), machine::display_bytes);
    auto move = [&](int32_t to, int32_t from) {
        if (to >= 0 && to < surface_bytes && from < static_cast<int32_t>(data.size())) {
            display[static_cast<std::size_t>(to)] = data[static_cast<std::size_t>(from)];
        }
    };
    for (int16_t i = 0; i < entry.height; ++i) {
        if (offset_of_row(y + i) >= 0) {
            const int32_t to = offset_of_row(y + i) + x / 4;
            const int32_t from = int32_t{i} * width;
            int16_t j = 0;
            for (int16_t g = 0; g < groups; ++g, j += 4) {
                move(to + j, from + j);
                move(to + j + 1, from + j + 1);
                move(to + j + 2, from + j + 2);
                move(to + j + 3, from + j + 3);
            }
            // A width that is not a multiple of 4 (no caller has one) is drawn whole.
            for (; j < width; ++j) {
                move(to + j, from + j);
            }
        }
        const uint32_t steps = (count_of(width) + 3) / 4;
        machine::charge(machine::costs().draw_shape_row +
                        steps * machine::costs().draw_shape_group);
    }
}

void FREE_SHAPES() {
    for (int16_t i = 0; i < shape_count; ++i) {
        machine::heap_free(shape_table[static_cast<std::size_t>(i)].data);
    }
    shape_count = 0;
}
