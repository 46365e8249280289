// Panel C: a sunset over hills and a grid plain, in two colours.
#include "card.h"
#include "draw.h"
#include "layout.h"
#include "pictures.h"

#include <algorithm>

namespace art {

Canvas make_panel_c() {
    Canvas c(layout::panel_c.w, layout::panel_c.h);
    const int mid = c.width() / 2;
    const int horizon = 62;
    const int left = 0;
    const int right = c.width() - 1;

    // The sun: a disc cut by black lines that thicken towards the horizon.
    const double rx = 72.0;
    const double ry = rx / row_aspect;
    Canvas sun(c.width(), c.height());
    fill_ellipse(sun, mid, horizon - 4, rx, ry);
    int gap = 1;
    for (int y = horizon - 20; y < horizon; y += 3 + gap) {
        fill_rect(sun, 0, y, c.width(), gap, false);
        gap = std::min(gap + 1, 3);
    }
    fill_rect(sun, 0, horizon, c.width(), c.height() - horizon, false);
    c.blit(sun, 0, 0);

    // Hills in front of the sun: black shapes with a white crest line.
    const std::vector<Point> hills = {
        {left + 0.0, horizon + 0.0}, {left + 0.0, horizon - 12.0}, {40.0, horizon - 22.0},
        {66.0, horizon - 10.0},      {88.0, horizon - 16.0},       {120.0, horizon - 2.0},
        {170.0, horizon - 2.0},      {204.0, horizon - 18.0},      {230.0, horizon - 9.0},
        {250.0, horizon - 20.0},     {right + 0.0, horizon - 8.0}, {right + 0.0, horizon + 0.0}};
    fill_polygon(c, hills, false);
    polyline(c, std::vector<Point>(hills.begin() + 1, hills.end() - 1), 2, 1);

    // The plain: lines running towards a point beyond the horizon, crossed by lines that
    // close up towards it.
    hline(c, left, right, horizon);
    const int vanish = horizon - 24;
    const int foot = c.height() - 5;
    Canvas rays(c.width(), c.height());
    for (int i = -7; i <= 7; ++i) {
        line(rays, mid, vanish, mid + i * 44, foot, 2, 1);
    }
    c.blit(rays, 0, horizon, c.width(), c.height() - horizon, 0, horizon);
    for (int k = 3; k < 8; ++k) {
        const int y = horizon + (k * k * 36) / 49;
        if (y < c.height() - 4) {
            hline(c, left, right, y);
        }
    }
    draw_card(c);
    return c;
}

} // namespace art
