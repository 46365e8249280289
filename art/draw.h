// Drawing primitives on a canvas: rectangles, pen lines, ellipses and filled regions.
#pragma once

#include "canvas.h"

#include <functional>
#include <vector>

namespace art {

struct Point {
    double x;
    double y;
};

void fill_rect(Canvas& c, int x, int y, int w, int h, bool on = true);
// A border `tx` pixels thick at the sides and `ty` rows at top and bottom.
void frame_rect(Canvas& c, int x, int y, int w, int h, int tx, int ty, bool on = true);
void hline(Canvas& c, int x0, int x1, int y, bool on = true);
void vline(Canvas& c, int x, int y0, int y1, bool on = true);

// A straight line stamped with a pen `pw` pixels wide and `ph` rows tall.
void line(Canvas& c, int x0, int y0, int x1, int y1, int pw, int ph, bool on = true);
void polyline(Canvas& c, const std::vector<Point>& pts, int pw, int ph, bool on = true);

// Sets every pixel of the box whose centre passes `inside`; coordinates are pixels and rows.
void fill_where(Canvas& c, int x0, int y0, int x1, int y1,
                const std::function<bool(double, double)>& inside, bool on = true);

// Ellipse with radii in pixels (rx) and rows (ry); a round circle has rx = 2.4 ry.
void fill_ellipse(Canvas& c, double cx, double cy, double rx, double ry, bool on = true);
// Ring between the ellipse (rx, ry) and the one `tx` pixels and `ty` rows inside it.
void ellipse_ring(Canvas& c, double cx, double cy, double rx, double ry, double tx, double ty,
                  bool on = true);
// Polygon filled by the even-odd rule at pixel centres.
void fill_polygon(Canvas& c, const std::vector<Point>& pts, bool on = true);

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry);

// Sets the 4-connected area of unset pixels around (x, y).
void flood_fill(Canvas& c, int x, int y);

} // namespace art
