// The five animation frames: the cube a fifth of a quarter turn further in each. Each frame
// is drawn where it lands on the screen, so the cube stays put while the frames shift.
#include "cube.h"
#include "layout.h"
#include "pictures.h"
#include "spin.h"

namespace art {

std::array<Canvas, 5> make_frames() {
    std::array<Canvas, 5> frames = {
        Canvas(layout::frame_w, layout::frame_h), Canvas(layout::frame_w, layout::frame_h),
        Canvas(layout::frame_w, layout::frame_h), Canvas(layout::frame_w, layout::frame_h),
        Canvas(layout::frame_w, layout::frame_h)};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const layout::Cut& cut = layout::frames[i];
        draw_cube(frames[i], spin_centre_x - cut.dst_x, spin_centre_y - cut.dst_y, spin_cube_size,
                  int(i));
    }
    return frames;
}

} // namespace art
