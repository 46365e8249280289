// The wallpaper: upright stripes, thick and thin by turns.
//
// The title band lands five rows below a tile boundary and the panels eleven rows below one,
// so only a pattern that repeats every row lines up with them wherever they show it; the black
// lines drawn across it later then cut every stripe and read clearly.
#include "layout.h"
#include "pictures.h"

namespace art {
namespace {

// A pair of stripes every 16 pixels: two pixels wide, then one pixel wide.
bool stripe_at(int x) {
    const int p = x % 16;
    return p < 2 || p == 8;
}

} // namespace

Canvas make_tile() {
    Canvas t(layout::tile_w, layout::tile_h);
    fill_wallpaper(t, 0, 0);
    return t;
}

void fill_wallpaper(Canvas& c, int x, int y) {
    (void)y;
    for (int j = 0; j < c.height(); ++j) {
        for (int i = 0; i < c.width(); ++i) {
            c.set(i, j, stripe_at(((x + i) % layout::tile_w + layout::tile_w) % layout::tile_w));
        }
    }
}

} // namespace art
