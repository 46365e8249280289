// Panel B: the screen's size in big figures over a ruler.
#include "card.h"
#include "draw.h"
#include "font.h"
#include "layout.h"
#include "pictures.h"

namespace art {

Canvas make_panel_b() {
    Canvas c(layout::panel_b.w, layout::panel_b.h);
    draw_card(c);
    const int mid = c.width() / 2;
    const TextStyle big{3.0, 2.0, 5, 2, 6};
    draw_text_centred(c, mid, 16, "640X200", big);

    // The ruler: a long tick every 64 pixels of it, a short one every 8.
    const int x0 = 24;
    const int x1 = c.width() - 25;
    hline(c, x0, x1, 58);
    hline(c, x0, x1, 59);
    for (int x = x0; x <= x1; x += 8) {
        const int len = (x - x0) % 64 == 0 ? 8 : ((x - x0) % 32 == 0 ? 5 : 3);
        fill_rect(c, x, 60, 2, len);
    }
    const TextStyle small{1.25, 0.75, 2, 1, 3};
    draw_text_centred(c, mid, 80, "IN TWO COLOURS", small);
    return c;
}

} // namespace art
