// The shape table: rectangles of whole bytes cut from a surface and drawn back.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int16_t max_shapes = 182;

struct shape_entry {
    uint8_t* data;
    int16_t height;
    int16_t width;
};

namespace shapes_state {
extern std::array<shape_entry, max_shapes> shape_table;
extern int16_t shape_count;
// An empty table. The blocks of a table left by a previous show went with its heap.
void reset();
} // namespace shapes_state

// Cuts width bytes by height rows at row y, byte column x / 4 of `source` into a new shape.
// A null source (a picture buffer that could not be had) gives a blank shape. Ends the
// program when the table is full or the heap has no block for it.
int16_t INIT_SHAPE(const uint8_t* source, int16_t x, int16_t y, int16_t width, int16_t height);
// Copies shape `handle` into display memory at row y, byte column x / 4.
void DRAW_SHAPE(int16_t handle, int16_t x, int16_t y);
void FREE_SHAPES();

// The data block of live shape `handle`, width x height + 2 bytes (the product in 16 bits);
// empty for a handle that is not live.
std::span<uint8_t> shape_bytes(int16_t handle);
