// Panel D, the one that stays: a little computer with the show itself on its screen.
#include "card.h"
#include "draw.h"
#include "font.h"
#include "layout.h"
#include "letters.h"
#include "pictures.h"

namespace art {
namespace {

// The screen of the little monitor: the show's own still frame in miniature.
void draw_mini_show(Canvas& c, int x, int y, int w, int h) {
    fill_rect(c, x, y, w, h, false);
    for (int i = 1; i < w; i += 4) {
        vline(c, x + i, y, y + h - 1);
    }
    for (int j = y + 15; j < y + h; j += 4) {
        hline(c, x + 12, x + w - 13, j, false);
    }
    // The band.
    fill_rect(c, x + 5, y + 2, w - 10, 11, false);
    frame_rect(c, x + 5, y + 2, w - 10, 11, 1, 1);
    const LetterStyle tiny{7, 3.0};
    const int lw = letters_width("MODE6", tiny, 3);
    draw_letters(c, x + (w - lw) / 2, y + 4, "MODE6", tiny, 3);
    // The card.
    const int cw = 44;
    const int cx = x + (w - cw) / 2;
    fill_rect(c, cx, y + 17, cw, h - 19, false);
    frame_rect(c, cx, y + 17, cw, h - 19, 1, 1);
    // And on it, this computer once more.
    const int sx = cx + cw / 2 - 10;
    frame_rect(c, sx, y + 21, 20, 8, 2, 1);
    fill_rect(c, sx - 4, y + 30, 28, 3);
}

} // namespace

Canvas make_panel_d() {
    Canvas c(layout::panel_d.w, layout::panel_d.h);
    draw_card(c);
    const int mid = c.width() / 2;

    // Monitor: a case with a bezel, the screen, and a badge and lamp below the screen.
    const int mw = 148;
    const int mx = mid - mw / 2;
    const int my = 7;
    const int mh = 50;
    frame_rect(c, mx, my, mw, mh, 3, 1);
    frame_rect(c, mx + 6, my + 3, mw - 12, mh - 10, 2, 1);
    draw_mini_show(c, mx + 10, my + 5, mw - 20, mh - 14);
    fill_rect(c, mx + mw - 22, my + mh - 5, 6, 2);
    fill_rect(c, mx + 10, my + mh - 5, 18, 2);

    // The stand and the system unit with two drives.
    fill_polygon(c, {{mid - 20.0, my + mh + 0.0},
                     {mid + 20.0, my + mh + 0.0},
                     {mid + 30.0, my + mh + 4.0},
                     {mid - 30.0, my + mh + 4.0}});
    const int uw = 200;
    const int ux = mid - uw / 2;
    const int uy = my + mh + 4;
    const int uh = 20;
    frame_rect(c, ux, uy, uw, uh, 3, 1);
    for (int d = 0; d < 2; ++d) {
        const int dx = ux + uw - 12 - (d + 1) * 58 - d * 6;
        frame_rect(c, dx, uy + 4, 58, 12, 2, 1);
        hline(c, dx + 6, dx + 51, uy + 9);
        hline(c, dx + 6, dx + 51, uy + 10);
        fill_rect(c, dx + 24, uy + 12, 10, 2);
    }
    for (int i = 0; i < 5; ++i) {
        fill_rect(c, ux + 10 + i * 8, uy + 5, 2, 10);
    }

    const TextStyle small{1.25, 0.75, 2, 1, 3};
    draw_text_centred(c, mid, 87, "JUST AS IT RAN.", small);
    return c;
}

} // namespace art
