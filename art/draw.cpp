// Drawing primitives.
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace art {

void fill_rect(Canvas& c, int x, int y, int w, int h, bool on) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            c.set(i, j, on);
        }
    }
}

// The four bars lie inside the w x h box and overlap at the corners, which is harmless as they all
// write the same value.
void frame_rect(Canvas& c, int x, int y, int w, int h, int tx, int ty, bool on) {
    fill_rect(c, x, y, w, ty, on);
    fill_rect(c, x, y + h - ty, w, ty, on);
    fill_rect(c, x, y, tx, h, on);
    fill_rect(c, x + w - tx, y, tx, h, on);
}

void hline(Canvas& c, int x0, int x1, int y, bool on) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
        c.set(x, y, on);
    }
}

void vline(Canvas& c, int x, int y0, int y1, bool on) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        c.set(x, y, on);
    }
}

// Bresenham's method: err weighs the steps across against the steps down, with dy kept negative.
// From (0, 0) to (4, 2) err starts at 4 - 2 = 2 and the pen stops at (0, 0), (1, 1), (2, 1), (3,
// 2) and (4, 2). The pen hangs right and down from each point, so a wide one reaches past x1 and
// y1.
void line(Canvas& c, int x0, int y0, int x1, int y1, int pw, int ph, bool on) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        fill_rect(c, x0, y0, pw, ph, on);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        // Taken once before err changes, so that both tests judge the same error and one pass can
        // step diagonally.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void polyline(Canvas& c, const std::vector<Point>& pts, int pw, int ph, bool on) {
    for (std::size_t i = 1; i < pts.size(); ++i) {
        line(c, int(std::lround(pts[i - 1].x)), int(std::lround(pts[i - 1].y)),
             int(std::lround(pts[i].x)), int(std::lround(pts[i].y)), pw, ph, on);
    }
}

void fill_where(Canvas& c, int x0, int y0, int x1, int y1,
                const std::function<bool(double, double)>& inside, bool on) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (inside(x + 0.5, y + 0.5)) {
                c.set(x, y, on);
            }
        }
    }
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double u = (x - cx) / rx;
    const double v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
}

void fill_ellipse(Canvas& c, double cx, double cy, double rx, double ry, bool on) {
    fill_where(
        c, int(std::floor(cx - rx)), int(std::floor(cy - ry)), int(std::ceil(cx + rx)),
        int(std::ceil(cy + ry)),
        [&](double x, double y) { return in_ellipse(x, y, cx, cy, rx, ry); }, on);
}

// Keep tx below rx and ty below ry: in_ellipse divides by the inner radii and squares the result,
// so a negative radius would act like a positive one.
void ellipse_ring(Canvas& c, double cx, double cy, double rx, double ry, double tx, double ty,
                  bool on) {
    fill_where(
        c, int(std::floor(cx - rx)), int(std::floor(cy - ry)), int(std::ceil(cx + rx)),
        int(std::ceil(cy + ry)),
        [&](double x, double y) {
            return in_ellipse(x, y, cx, cy, rx, ry) && !in_ellipse(x, y, cx, cy, rx - tx, ry - ty);
        },
        on);
}

void fill_polygon(Canvas& c, const std::vector<Point>& pts, bool on) {
    if (pts.size() < 3) {
        return;
    }
    double ymin = pts[0].y;
    double ymax = pts[0].y;
    for (const Point& p : pts) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    for (int y = int(std::floor(ymin)); y <= int(std::ceil(ymax)); ++y) {
        const double cy = y + 0.5;
        std::vector<double> xs;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            // A corner exactly on the scan line counts as above it for both of its edges, so the
            // crossings come out even in number. Level edges fail the test, which keeps the
            // division below from meeting zero.
            if ((a.y <= cy) != (b.y <= cy)) {
                xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A centre on the left crossing is in, one on the right crossing is out, so shapes
            // sharing an edge don't both claim a pixel. Crossings at 2.3 and 5.5 set pixels 2 to
            // 4.
            for (int x = int(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x) {
                c.set(x, y, on);
            }
        }
    }
}

// Uses its own stack instead of recursion, so a large area can't exhaust the call stack. A pixel
// may be queued several times; later visits find it set and skip it. Starting on a set pixel does
// nothing, and a gap in the outline lets the fill run out to the canvas edge.
void flood_fill(Canvas& c, int x, int y) {
    std::vector<std::pair<int, int>> todo = {{x, y}};
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        if (!c.inside(px, py) || c.get(px, py)) {
            continue;
        }
        c.set(px, py, true);
        todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
    }
}

} // namespace art
