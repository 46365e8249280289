// Puts the pieces together into the two pictures; what the show never shows stays black.
#include "pictures.h"

#include "layout.h"

namespace art {

Canvas make_k1() {
    Canvas k1(layout::screen_w, layout::screen_h);
    k1.blit(make_title_band(), 0, 0);
    k1.blit(make_panel_c(), layout::panel_c.src_x, layout::panel_c.src_y);
    k1.blit(make_panel_d(), layout::panel_d.src_x, layout::panel_d.src_y);
    return k1;
}

Canvas make_k5() {
    Canvas k5(layout::screen_w, layout::screen_h);
    const std::array<Canvas, 5> frames = make_frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        k5.blit(frames[i], layout::frames[i].src_x, layout::frames[i].src_y);
    }
    k5.blit(make_panel_a(), layout::panel_a.src_x, layout::panel_a.src_y);
    k5.blit(make_panel_b(), layout::panel_b.src_x, layout::panel_b.src_y);
    return k5;
}

} // namespace art
