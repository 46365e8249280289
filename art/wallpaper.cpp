// The wallpaper: upright stripes with a dotted line between each two.
//
// The title band lands five rows below a tile boundary, so the pattern repeats every five
// rows: the band's edges then line up with the wallpaper around them. The black lines drawn
// across it later fall on the rows between the dots and cut every stripe, so they read clearly.
#include "layout.h"
#include "pictures.h"

namespace art {
namespace {

// A stripe two pixels wide every 16 pixels, and half-way between, a dot every fifth row.
bool wallpaper_at(int x, int y) {
    const int p = x % 16;
    return p < 2 || (p == 8 && y % 5 == 2);
}

int wrap(int v, int n) {
    return ((v % n) + n) % n;
}

} // namespace

Canvas make_tile() {
    Canvas t(layout::tile_w, layout::tile_h);
    fill_wallpaper(t, 0, 0);
    return t;
}

void fill_wallpaper(Canvas& c, int x, int y) {
    for (int j = 0; j < c.height(); ++j) {
        for (int i = 0; i < c.width(); ++i) {
            c.set(i, j, wallpaper_at(wrap(x + i, layout::tile_w), wrap(y + j, layout::tile_h)));
        }
    }
}

} // namespace art
