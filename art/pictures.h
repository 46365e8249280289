// The pieces of the show's two pictures and the pictures themselves.
#pragma once

#include "canvas.h"

#include <array>

namespace art {

// The wallpaper tile, 32 x 20; its pattern repeats every five rows, so the band lines up.
Canvas make_tile();
// Covers `c` with the wallpaper as it lies on the screen when `c`'s top-left pixel is
// screen pixel (x, y).
void fill_wallpaper(Canvas& c, int x, int y);

// The title band, 640 x 62, with the wallpaper tile in its top-left corner: a box between
// these pixel columns, the wallpaper either side of it.
inline constexpr int title_box_x0 = 32;
inline constexpr int title_box_x1 = 609;
Canvas make_title_band();

// The panels, each the size of its rectangle on the screen.
Canvas make_panel_a();
Canvas make_panel_b();
Canvas make_panel_c();
Canvas make_panel_d();

// The five animation frames, 104 x 42 each, in the order they are shown.
std::array<Canvas, 5> make_frames();

// The two full pictures, 640 x 200.
Canvas make_k1();
Canvas make_k5();

} // namespace art
