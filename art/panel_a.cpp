// Panel A: the card behind the animation, with the window the cube turns in.
#include "card.h"
#include "cube.h"
#include "draw.h"
#include "font.h"
#include "layout.h"
#include "pictures.h"
#include "spin.h"

namespace art {

Canvas make_panel_a() {
    const layout::Cut& cut = layout::panel_a;
    Canvas c(cut.w, cut.h);
    draw_card(c);
    // The window, in the panel's own coordinates; the cube in it stands one step before
    // the first frame.
    const int wx = spin_window_x - cut.dst_x;
    const int wy = spin_window_y - cut.dst_y;
    frame_rect(c, wx, wy, spin_window_w, spin_window_h, 2, 1);
    frame_rect(c, wx - 4, wy - 2, spin_window_w + 8, spin_window_h + 4, 1, 1);
    draw_cube(c, spin_centre_x - cut.dst_x, spin_centre_y - cut.dst_y, spin_cube_size, -1);

    const TextStyle small{1.25, 0.75, 2, 1, 3};
    const int cx = wx + spin_window_w / 2;
    draw_text_centred(c, cx, 12, "WARMING UP", small);
    draw_text_centred(c, cx, 88, "ONE MOMENT", small);

    // A column of lamps either side of the window, the top one lit.
    for (int side = -1; side <= 1; side += 2) {
        const double lx = cx + side * (spin_window_w / 2 + 26);
        for (int i = 0; i < 5; ++i) {
            const double ly = wy + 6.5 + i * 9.5;
            if (i == 0) {
                fill_ellipse(c, lx, ly, 8.0, 3.4);
            } else {
                ellipse_ring(c, lx, ly, 8.0, 3.4, 2.0, 1.0);
            }
        }
    }
    return c;
}

} // namespace art
