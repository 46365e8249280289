// The turning cube. The angles are a table of fixed cosines, not computed, so that every
// compiler draws the same pixels.
#include "cube.h"

#include "draw.h"

#include <array>

namespace art {
namespace {

struct Vec {
    double x;
    double y;
    double z;
};

// cos and sin of 0, 18, 36, 54 and 72 degrees.
constexpr std::array<double, 5> cos_step = {1.0, 0.9510565162951535, 0.8090169943749475,
                                            0.5877852522924731, 0.3090169943749474};
constexpr std::array<double, 5> sin_step = {0.0, 0.3090169943749474, 0.5877852522924731,
                                            0.8090169943749475, 0.9510565162951535};
// The view is tipped down by 24 degrees.
constexpr double cos_tip = 0.9135454576426009;
constexpr double sin_tip = 0.4067366430758002;

} // namespace

void draw_cube(Canvas& c, double cx, double cy, double size, int step) {
    const int k = ((step % 5) + 5) % 5;
    const double h = size / 2;
    std::array<Vec, 8> v{};
    std::array<Point, 8> p{};
    for (int i = 0; i < 8; ++i) {
        const Vec a{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h};
        // Turn about the upright (y) axis, then tip towards the viewer about x.
        const Vec b{a.x * cos_step[k] + a.z * sin_step[k], a.y,
                    -a.x * sin_step[k] + a.z * cos_step[k]};
        v[i] = Vec{b.x, b.y * cos_tip - b.z * sin_tip, b.y * sin_tip + b.z * cos_tip};
        p[i] = Point{cx + v[i].x, cy + v[i].y / row_aspect};
    }
    // Faces as corner lists, outward; a face is seen when it points to the viewer (-z).
    constexpr std::array<std::array<int, 4>, 6> faces = {
        {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}}};
    constexpr std::array<Vec, 6> normals = {
        {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}}};
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Vec n = normals[f];
        const Vec b{n.x * cos_step[k] + n.z * sin_step[k], n.y,
                    -n.x * sin_step[k] + n.z * cos_step[k]};
        const double nz = b.y * sin_tip + b.z * cos_tip;
        if (nz >= -1e-9) {
            continue;
        }
        std::vector<Point> loop;
        for (int i : faces[f]) {
            loop.push_back(p[std::size_t(i)]);
        }
        loop.push_back(loop.front());
        polyline(c, loop, 2, 1);
        if (n.y < 0) {
            // The lid is filled from its middle out to the edges just drawn.
            double mx = 0;
            double my = 0;
            for (int i : faces[f]) {
                mx += p[std::size_t(i)].x / 4;
                my += p[std::size_t(i)].y / 4;
            }
            flood_fill(c, int(mx), int(my));
        }
    }
}

} // namespace art
