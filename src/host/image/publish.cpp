// Publishing a frame: the one comparison with the refresh before and the one render.
#include "publish.h"

namespace host {

bool same_display(const machine::Frame& a, const machine::Frame& b) {
    return a.mode == b.mode && a.mode_control == b.mode_control &&
           a.colour_select == b.colour_select && a.cursor_column == b.cursor_column &&
           a.cursor_row == b.cursor_row && a.memory == b.memory;
}

void Publisher::frame(const machine::Frame& frame) {
    bool changed = !previous_ || !same_display(*previous_, frame);
    if (changed) {
        // A fresh image, never one rewritten in place: a display may still be drawing the
        // last one on its own thread.
        image_ = std::make_shared<const IndexedImage>(frame_image(frame, monitor_));
        previous_ = frame;
    }
    Published published{frame, changed, image_};
    for (Consumer* consumer : consumers_) {
        consumer->take(published);
    }
}

} // namespace host
