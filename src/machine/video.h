// The display adapter: display memory, its two registers, the video BIOS's mode and
// palette functions, and the graphics library's state on top of them.
#pragma once

#include "frame.h"
#include "services.h"

#include <array>
#include <cstdint>

namespace machine {

enum class Adapter;

class Video {
  public:
    explicit Video(Adapter adapter);

    // int 10h function 00h: set mode `mode` (bit 7 set keeps display memory).
    void bios_set_mode(uint8_t mode);
    // int 10h function 0Bh: BH = 00h background / foreground, BH = 01h palette.
    void bios_set_palette(uint8_t which, uint8_t value);

    // The graphics library.
    void get_config(VideoConfig& config) const;
    int16_t select_mode(int16_t mode);
    int16_t set_colour(int16_t colour);
    int16_t plot(int16_t x, int16_t y);

    uint8_t* memory() { return memory_.data(); }
    const std::array<uint8_t, display_bytes>& bytes() const { return memory_; }
    uint8_t mode() const { return mode_; }
    uint8_t mode_control() const { return mode_control_; }
    uint8_t colour_select() const { return colour_select_; }
    int16_t colour() const { return colour_; }
    bool is_mda() const { return mda_; }

  private:
    bool mda_;
    std::array<uint8_t, display_bytes> memory_{};
    uint8_t mode_;
    uint8_t mode_control_ = 0;
    uint8_t colour_select_ = 0;
    // The graphics library's own view.
    int16_t library_mode_ = -1;
    int16_t colour_ = 1;
    int16_t clip_left_ = 0, clip_top_ = 0, clip_right_ = -1, clip_bottom_ = -1;
};

} // namespace machine
