// The row tables.
#include "rows.h"

#include "machine/costs.h"
#include "machine/services.h"
#include "screen/shapes.h"

std::array<int32_t, screen_rows> row_offset{};
std::array<uint8_t*, screen_rows> screen_row{};

void INIT_ROWS() {
    uint8_t* display = machine::display_memory();
    for (int16_t r = 0; r < screen_rows; ++r) {
        int32_t offset = (r / 2) * row_bytes;
        if (r % 2 != 0) {
            offset += odd_bank;
        }
        row_offset[r] = offset;
        screen_row[r] = display + offset;
    }
    machine::charge(machine::cost::init_rows);
    shape_count = 0;
}
