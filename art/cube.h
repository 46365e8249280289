// A wire cube with a solid lid, seen from a little above, turned about its upright axis.
#pragma once

#include "canvas.h"

namespace art {

// Draws the cube centred on (cx, cy), `size` pixels along an edge, turned by
// `step` x 18 degrees (five steps make a quarter turn, after which it looks the same).
void draw_cube(Canvas& c, double cx, double cy, double size, int step);

} // namespace art
