// Screen composition for previews, following the show's order of effects.
#include "preview.h"

#include "layout.h"

namespace art {
namespace {

// A cut has one width and height for source and target, so the piece moves to its place on the
// screen without scaling.
void put(Canvas& screen, const Canvas& pic, const layout::Cut& cut) {
    screen.blit(pic, cut.src_x, cut.src_y, cut.w, cut.h, cut.dst_x, cut.dst_y);
}

} // namespace

// All steps draw on one canvas, and emplace_back stores a copy of it each time. Each screen
// therefore keeps what earlier steps left, and the steps must stay in show order.
std::vector<std::pair<std::string, Canvas>> preview_screens(const Canvas& k1, const Canvas& k5) {
    std::vector<std::pair<std::string, Canvas>> out;
    Canvas screen(layout::screen_w, layout::screen_h);
    for (int y = 0; y < layout::screen_h; y += layout::tile_h) {
        for (int x = 0; x < layout::screen_w; x += layout::tile_w) {
            // The tile comes from the top-left corner of k1, where the title band has 32 columns
            // of plain wallpaper before its box starts.
            screen.blit(k1, 0, 0, layout::tile_w, layout::tile_h, x, y);
        }
    }
    out.emplace_back("1-wipe", screen);
    screen.blit(k1, 0, 0, layout::screen_w, layout::band_h, 0, layout::band_screen_y);
    out.emplace_back("2-band", screen);
    for (int y : layout::line_rows) {
        // line_x1 is itself blackened, hence the <=.
        for (int x = layout::line_x0; x <= layout::line_x1; ++x) {
            screen.set(x, y, false);
        }
    }
    out.emplace_back("3-lines", screen);
    put(screen, k5, layout::panel_a);
    out.emplace_back("4-panel-a", screen);
    for (std::size_t i = 0; i < layout::frames.size(); ++i) {
        put(screen, k5, layout::frames[i]);
        out.emplace_back("5-frame-" + std::to_string(i + 1), screen);
    }
    put(screen, k5, layout::panel_b);
    out.emplace_back("6-panel-b", screen);
    put(screen, k1, layout::panel_c);
    out.emplace_back("7-panel-c", screen);
    put(screen, k1, layout::panel_d);
    out.emplace_back("8-pause", screen);
    return out;
}

} // namespace art
