// The shape table.
#include "shapes.h"

std::array<shape_entry, max_shapes> shape_table{};
int16_t shape_count = 0;
