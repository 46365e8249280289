// The card frame: a heavy outer border, a black gap and a fine inner line.
#include "card.h"

#include "draw.h"

namespace art {

void draw_card(Canvas& c) {
    const int w = c.width();
    const int h = c.height();
    frame_rect(c, 0, 0, w, h, card_inset_x, card_inset_y, false);
    frame_rect(c, 0, 0, w, h, 4, 2);
    frame_rect(c, 7, 3, w - 14, h - 6, 2, 1);
}

} // namespace art
