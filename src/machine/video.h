// The display adapter: display memory, its two registers, the video BIOS's mode and
// palette functions, and the graphics library's state on top of them.
#pragma once

#include "frame.h"
#include "services.h"

#include <array>
#include <cstdint>

namespace machine {

enum class Adapter;

// A page's cursor as the BIOS keeps it in its data area (40:50h): the cell it is in.
struct CursorPosition {
    uint8_t column = 0;
    uint8_t row = 0;
    bool operator==(const CursorPosition&) const = default;
};

// What one teletype write did, which is what it cost.
struct TeletypeWork {
    bool drew = false;     // a character went into display memory
    bool scrolled = false; // the screen moved up a line
};

class Video {
  public:
    explicit Video(Adapter adapter);

    // int 10h function 00h: set mode `mode` (bit 7 set keeps display memory).
    void bios_set_mode(uint8_t mode);
    // int 10h function 0Bh: BH = 00h background / foreground, BH = 01h palette.
    void bios_set_palette(uint8_t which, uint8_t value);
    // int 10h function 0Eh on page 0: write `character` at the cursor and move the cursor on,
    // to the next line at the right edge, scrolling at the bottom; CR, LF, BS and BEL are
    // controls. A graphics mode draws the glyph in `colour` (bit 7: exclusive-or); a text
    // mode stores the character and keeps the cell's attribute.
    TeletypeWork bios_teletype(uint8_t character, uint8_t colour);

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
    CursorPosition cursor() const { return cursors_[0]; }
    bool graphics_mode() const;
    // Character columns of the current mode: 40 or 80.
    int text_columns() const;

  private:
    bool mda_;
    std::array<uint8_t, display_bytes> memory_{};
    uint8_t mode_;
    uint8_t mode_control_ = 0;
    uint8_t colour_select_ = 0;
    std::array<CursorPosition, 8> cursors_{}; // one per display page
    // The graphics library's own view.
    int16_t library_mode_ = -1;
    int16_t colour_ = 1;
    int16_t clip_left_ = 0, clip_top_ = 0, clip_right_ = -1, clip_bottom_ = -1;
};

} // namespace machine
