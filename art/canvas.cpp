// Canvas copies and PBM output.
#include "canvas.h"

#include <cstdio>
#include <fstream>

namespace art {

void Canvas::blit(const Canvas& src, int x, int y) {
    blit(src, 0, 0, src.width(), src.height(), x, y);
}

// A source pixel outside src leaves the target as it was, and set drops targets outside this
// canvas. Unset pixels are copied too, so the block covers what lay beneath it.
void Canvas::blit(const Canvas& src, int sx, int sy, int w, int h, int x, int y) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (src.inside(sx + i, sy + j)) {
                set(x + i, y + j, src.get(sx + i, sy + j));
            }
        }
    }
}

std::string to_pbm(const Canvas& c) {
    std::string out = "P4\n" + std::to_string(c.width()) + " " + std::to_string(c.height()) + "\n";
    // Each P4 row fills whole bytes: 10 pixels take (10 + 7) / 8 = 2.
    const int row_bytes = (c.width() + 7) / 8;
    for (int y = 0; y < c.height(); ++y) {
        for (int b = 0; b < row_bytes; ++b) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = b * 8 + bit;
                // The leftmost pixel goes in the top bit; past the right edge the padding bits
                // stay 0.
                if (x < c.width() && !c.get(x, y)) {
                    byte |= 0x80u >> bit;
                }
            }
            out.push_back(char(byte));
        }
    }
    return out;
}

bool write_pbm(const Canvas& c, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    const std::string data = to_pbm(c);
    f.write(data.data(), std::streamsize(data.size()));
    // A failed open also leaves the stream failed, so this one test covers it.
    if (!f) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace art
