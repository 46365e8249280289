// A rectangle of two-colour pixels (1 = foreground) and its PBM output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// One row is 2.4 pixel widths tall on a 4:3 screen of 640x200.
inline constexpr double row_aspect = 2.4;

class Canvas {
  public:
    Canvas(int width, int height) : w_(width), h_(height), px_(std::size_t(width) * height, 0) {}

    int width() const { return w_; }
    int height() const { return h_; }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    bool get(int x, int y) const { return inside(x, y) && px_[index(x, y)] != 0; }
    void set(int x, int y, bool on) {
        if (inside(x, y)) {
            px_[index(x, y)] = on ? 1 : 0;
        }
    }

    // Copies `src` with its top-left corner at (x, y), clipped.
    void blit(const Canvas& src, int x, int y);
    // Copies the w x h block at (sx, sy) of `src` to (x, y), clipped.
    void blit(const Canvas& src, int sx, int sy, int w, int h, int x, int y);

  private:
    std::size_t index(int x, int y) const { return std::size_t(y) * w_ + x; }
    int w_;
    int h_;
    std::vector<std::uint8_t> px_;
};

// Binary PBM (P4); PBM's 1 is black, so a foreground pixel is written as 0.
std::string to_pbm(const Canvas& c);
// Writes the file; false with a message on standard error when it cannot.
bool write_pbm(const Canvas& c, const std::string& path);

} // namespace art
