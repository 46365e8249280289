// Big letters. Each is a test of a point in "square units": pixels across, rows times 2.4
// down, so that a round corner is drawn round on the screen.
#include "letters.h"

#include "draw.h"

#include <array>
#include <cmath>

namespace art {
namespace {

// Inside a rectangle whose corners (top-left, top-right, bottom-right, bottom-left) are
// rounded with the given radii.
bool in_round_rect(double u, double v, double u0, double v0, double u1, double v1,
                   std::array<double, 4> r) {
    if (u < u0 || u > u1 || v < v0 || v > v1) {
        return false;
    }
    const auto corner = [&](double cu, double cv, double rad) {
        const double du = u - cu;
        const double dv = v - cv;
        return du * du + dv * dv <= rad * rad;
    };
    if (u < u0 + r[0] && v < v0 + r[0]) {
        return corner(u0 + r[0], v0 + r[0], r[0]);
    }
    if (u > u1 - r[1] && v < v0 + r[1]) {
        return corner(u1 - r[1], v0 + r[1], r[1]);
    }
    if (u > u1 - r[2] && v > v1 - r[2]) {
        return corner(u1 - r[2], v1 - r[2], r[2]);
    }
    if (u < u0 + r[3] && v > v1 - r[3]) {
        return corner(u0 + r[3], v1 - r[3], r[3]);
    }
    return true;
}

bool in_rect(double u, double v, double u0, double v0, double u1, double v1) {
    return u >= u0 && u <= u1 && v >= v0 && v <= v1;
}

// Inside the ring between a rounded rectangle and the same shape `t` units inside it.
bool in_ring(double u, double v, double w, double h, std::array<double, 4> r, double t) {
    std::array<double, 4> inner{};
    for (std::size_t i = 0; i < 4; ++i) {
        inner[i] = r[i] > t ? r[i] - t : 0.0;
    }
    return in_round_rect(u, v, 0, 0, w, h, r) && !in_round_rect(u, v, t, t, w - t, h - t, inner);
}

double width_of(char ch, double h) {
    switch (ch) {
    case 'M':
        return h * 1.05;
    case 'E':
        return h * 0.75;
    default:
        return h * 0.86;
    }
}

bool in_letter(char ch, double u, double v, double w, double h, double t) {
    const double r = h * 0.3;
    switch (ch) {
    case 'O':
        return in_ring(u, v, w, h, {r, r, r, r}, t);
    case 'D':
        return in_ring(u, v, w, h, {0, r, r, 0}, t);
    case 'E':
        return in_rect(u, v, 0, 0, t, h) || in_rect(u, v, 0, 0, w, t) ||
               in_rect(u, v, 0, h - t, w, h) ||
               in_rect(u, v, 0, (h - t) / 2, w - t * 0.5, (h + t) / 2);
    case '6': {
        const double mid = h * 0.42;
        const bool ring = in_ring(u, v, w, h, {r, 0, r, r}, t);
        const bool gap = in_rect(u, v, w - t, t, w, mid + r);
        const bool bar = in_rect(u, v, 0, mid, w - r, mid + t);
        const bool bowl =
            in_ring(u, v - mid, w, h - mid, {0, r, 0, 0}, t) && u > w - r && v < mid + r;
        return (ring && !gap) || bar || bowl;
    }
    case 'M': {
        if (in_rect(u, v, 0, 0, t, h) || in_rect(u, v, w - t, 0, w, h)) {
            return true;
        }
        // The V between the stems: its upper edges run from the inner top corners of the stems
        // down to the middle, its lower edges parallel to them one stroke lower.
        const double c = w / 2;
        const double depth = h * 0.5;
        const double run = c - t;
        const double drop = t * std::sqrt(run * run + depth * depth) / run;
        const double du = u < c ? u - t : w - t - u;
        if (du < 0) {
            return false;
        }
        const double top = du * depth / run;
        return v >= top && v <= top + drop && v <= h;
    }
    default:
        return false;
    }
}

} // namespace

int letters_width(std::string_view text, const LetterStyle& style, int gap) {
    const double h = style.height * row_aspect;
    int w = 0;
    for (char ch : text) {
        w += int(std::lround(width_of(ch, h))) + gap;
    }
    return text.empty() ? 0 : w - gap;
}

void draw_letters(Canvas& c, int x, int y, std::string_view text, const LetterStyle& style,
                  int gap) {
    const double h = style.height * row_aspect;
    for (char ch : text) {
        const double w = std::lround(width_of(ch, h));
        fill_where(c, x, y, x + int(w), y + style.height, [&](double px, double py) {
            return in_letter(ch, px - x, (py - y) * row_aspect, w, h, style.stem);
        });
        x += int(w) + gap;
    }
}

} // namespace art
