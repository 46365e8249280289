// The display adapter and the two BIOS functions and four library operations over it.
#include "video.h"

#include "cga_layout.h"
#include "machine.h"

#include <algorithm>

namespace machine {

namespace {

// Mode-control (3D8h) and colour-select (3D9h) values a CGA BIOS programs for modes 0-6.
struct ModeRegisters {
    uint8_t mode_control;
    uint8_t colour_select;
    bool graphics;
};
constexpr std::array<ModeRegisters, 7> cga_modes{{
    {0x2C, 0x30, false},
    {0x28, 0x30, false},
    {0x2D, 0x30, false},
    {0x29, 0x30, false},
    {0x2A, 0x30, true},
    {0x2E, 0x30, true},
    {0x1E, 0x3F, true},
}};

// MDA: mode 7, 80x25 monochrome text, whatever mode is asked for.
constexpr uint8_t mda_mode_control = 0x29;

constexpr uint8_t text_blank_character = 0x20;
constexpr uint8_t text_blank_attribute = 0x07;
constexpr uint8_t palette_bit = 0x20;
constexpr uint8_t colour_bits = 0x1F;

} // namespace

Video::Video(Adapter adapter) : mda_(adapter == Adapter::mda) {
    // DOS left the machine in its text mode with a blank screen.
    bios_set_mode(mda_ ? mode_text_mda : mode_text_80x25_colour);
}

void Video::bios_set_mode(uint8_t requested) {
    bool keep_memory = (requested & 0x80) != 0;
    uint8_t mode = requested & 0x7F;
    bool graphics = false;
    if (mda_) {
        mode_ = mode_text_mda;
        mode_control_ = mda_mode_control;
        colour_select_ = 0;
    } else if (mode < cga_modes.size()) {
        mode_ = mode;
        mode_control_ = cga_modes[mode].mode_control;
        colour_select_ = cga_modes[mode].colour_select;
        graphics = cga_modes[mode].graphics;
    } else {
        return; // a mode the CGA does not have: the BIOS leaves everything as it is
    }
    cursors_.fill(CursorPosition{}); // every page's cursor back to the top left
    if (keep_memory) {
        return;
    }
    if (graphics) {
        memory_.fill(0);
    } else {
        for (std::size_t i = 0; i < memory_.size(); i += 2) {
            memory_[i] = text_blank_character;
            memory_[i + 1] = text_blank_attribute;
        }
    }
}

bool Video::graphics_mode() const {
    return !mda_ && mode_ < cga_modes.size() && cga_modes[mode_].graphics;
}

int Video::text_columns() const {
    return (mode_ <= 1 || mode_ == 4 || mode_ == 5) ? 40 : 80;
}

void Video::bios_set_palette(uint8_t which, uint8_t value) {
    if (mda_) {
        return;
    }
    if (which == 1) {
        // Only bit 5 of the colour-select register: in mode 6 it changes nothing visible.
        colour_select_ =
            static_cast<uint8_t>((colour_select_ & ~palette_bit) | ((value & 1) ? palette_bit : 0));
    } else if (which == 0) {
        colour_select_ =
            static_cast<uint8_t>((colour_select_ & ~colour_bits) | (value & colour_bits));
    }
}

void Video::get_config(VideoConfig& config) const {
    config = VideoConfig{};
    config.adapter = mda_ ? adapter_mda : adapter_cga;
    config.mode = library_mode_ >= 0 ? library_mode_ : mode_;
    if (library_mode_ == mode_graphics_640x200) {
        config.x_pixels = static_cast<int16_t>(cga_pixels_per_row);
        config.y_pixels = static_cast<int16_t>(cga_rows);
        config.colours = 2;
        config.bits_per_pixel = 1;
    }
    config.text_columns = 80;
    config.text_rows = 25;
}

int16_t Video::select_mode(int16_t mode) {
    if (mda_ || (mode != mode_graphics_640x200 && mode != mode_text_80x25_colour)) {
        return 0; // refused: nothing changes
    }
    bios_set_mode(static_cast<uint8_t>(mode));
    library_mode_ = mode;
    colour_ = 1;
    if (mode == mode_graphics_640x200) {
        clip_left_ = 0;
        clip_top_ = 0;
        clip_right_ = static_cast<int16_t>(cga_pixels_per_row - 1);
        clip_bottom_ = static_cast<int16_t>(cga_rows - 1);
    } else {
        clip_right_ = clip_bottom_ = -1;
    }
    return 1;
}

int16_t Video::set_colour(int16_t colour) {
    int16_t previous = colour_;
    colour_ = (colour == 0) ? 0 : 1; // two colours: anything but 0 is the foreground
    return previous;
}

int16_t Video::plot(int16_t x, int16_t y) {
    if (library_mode_ != mode_graphics_640x200 || x < clip_left_ || x > clip_right_ ||
        y < clip_top_ || y > clip_bottom_) {
        return -1;
    }
    std::size_t offset =
        cga_row_start(static_cast<std::size_t>(y)) + static_cast<std::size_t>(x / 8);
    uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    int16_t previous = (memory_[offset] & mask) ? 1 : 0;
    if (colour_ == 0) {
        memory_[offset] = static_cast<uint8_t>(memory_[offset] & ~mask);
    } else {
        memory_[offset] = static_cast<uint8_t>(memory_[offset] | mask);
    }
    return previous;
}

} // namespace machine
