// Composition checks: no seam where the band meets the wallpaper, and no trace of an earlier
// animation frame left beside the last one.
#include "check.h"

#include "layout.h"
#include "pictures.h"
#include "preview.h"

#include <optional>

namespace art {
namespace {

const Canvas& screen_named(const std::vector<std::pair<std::string, Canvas>>& screens,
                           const std::string& name) {
    for (const auto& [n, c] : screens) {
        if (n == name) {
            return c;
        }
    }
    return screens.front().second;
}

// The first pixel of the screen rectangle `r` (its destination) where the two screens differ,
// leaving out the pixels `skip` names.
template <typename Skip>
std::optional<std::string> first_difference(const Canvas& a, const Canvas& b, const layout::Cut& r,
                                            Skip skip) {
    for (int y = r.dst_y; y < r.dst_y + r.h; ++y) {
        for (int x = r.dst_x; x < r.dst_x + r.w; ++x) {
            if (!skip(x, y) && a.get(x, y) != b.get(x, y)) {
                return "pixel " + std::to_string(x) + ", row " + std::to_string(y);
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> check_pictures(const Canvas& k1, const Canvas& k5) {
    std::vector<std::string> problems;
    const auto screens = preview_screens(k1, k5);

    // Outside the band's box the screen must still be plain wallpaper once the band is in.
    Canvas wallpaper(layout::screen_w, layout::screen_h);
    fill_wallpaper(wallpaper, 0, 0);
    const int box_y0 = layout::band_screen_y;
    const int box_y1 = layout::band_screen_y + layout::band_h - 1;
    const auto in_box = [&](int x, int y) {
        return x >= title_box_x0 && x <= title_box_x1 && y >= box_y0 && y <= box_y1;
    };
    if (const auto at =
            first_difference(screen_named(screens, "2-band"), wallpaper,
                             {0, 0, layout::screen_w, layout::screen_h, 0, 0}, in_box)) {
        problems.push_back("the band does not meet the wallpaper at " + *at);
    }

    // The last frame alone over panel A must look the same as all five in turn.
    const layout::Cut& a = layout::panel_a;
    const layout::Cut& last = layout::frames.back();
    Canvas alone(layout::screen_w, layout::screen_h);
    alone.blit(k5, a.src_x, a.src_y, a.w, a.h, a.dst_x, a.dst_y);
    alone.blit(k5, last.src_x, last.src_y, last.w, last.h, last.dst_x, last.dst_y);
    if (const auto at =
            first_difference(screen_named(screens, "5-frame-5"), alone,
                             {0, 0, a.w, a.h, a.dst_x, a.dst_y}, [](int, int) { return false; })) {
        problems.push_back("an earlier frame shows beside the last at " + *at);
    }
    return problems;
}

} // namespace art
