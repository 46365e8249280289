// The frame shared by the panels: a card with a double border.
#pragma once

#include "canvas.h"

namespace art {

// The inside of a card starts this many pixels and rows in from its edge.
inline constexpr int card_inset_x = 10;
inline constexpr int card_inset_y = 4;

// Clears the edge of `c` up to the inside and draws the border there; the inside is kept, so
// a picture may be drawn before the border and run under it.
void draw_card(Canvas& c);

} // namespace art
