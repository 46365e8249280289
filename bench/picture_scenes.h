// Pictures for the picture benchmarks: a drawn scene, noise, and the plain cases.
#pragma once

#include "cprtool/picture.h"

#include <cstdint>
#include <random>

namespace bench_pictures {

// Rings, a dithered band, bars and scattered dots: the mix a title picture has.
inline cprtool::Picture scene() {
    cprtool::Picture p{};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 640; ++x) {
            int dx = x - 470, dy = (y - 100) * 12 / 5;
            int r2 = dx * dx + dy * dy;
            bool ring = r2 > 70 * 70 && r2 < 90 * 90;
            bool band = y > 20 && y < 60 && x > 30 && x < 330 && (x / 4 + y / 2) % 2 == 0;
            bool bars = y > 140 && y < 180 && (x / 12) % 3 == 0 && x < 360;
            bool dots = (x * x + y * 3) % 97 == 0;
            if (ring || band || bars || dots) {
                p[static_cast<std::size_t>(y * 80 + x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return p;
}

inline cprtool::Picture noise() {
    std::mt19937 random(640);
    cprtool::Picture p{};
    for (uint8_t& b : p) {
        b = static_cast<uint8_t>(random());
    }
    return p;
}

} // namespace bench_pictures
