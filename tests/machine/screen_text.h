// Reading characters back off the emulated screen, for tests of what the teletype wrote:
// a row of 8x8 cells of a graphics mode, or of text cells, as the string it shows.
#pragma once

#include "machine/cga_layout.h"
#include "machine/font.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace screen_text {

// The printable character a mode-6 cell shows, '?' when it shows none of them.
inline char graphics_cell(std::span<const uint8_t> memory, int row, int column) {
    std::array<uint8_t, machine::font::cga_cell_height> cell{};
    for (int line = 0; line < machine::font::cga_cell_height; ++line) {
        cell[static_cast<std::size_t>(line)] =
            memory[machine::cga_row_start(static_cast<std::size_t>(row * 8 + line)) +
                   static_cast<std::size_t>(column)];
    }
    for (int code = 0x20; code <= 0x7E; ++code) {
        if (machine::font::cga_glyph(static_cast<uint8_t>(code)) == cell) {
            return static_cast<char>(code);
        }
    }
    return '?';
}

// Character row `row` of a mode-6 screen, its trailing blanks left off.
inline std::string graphics_row(std::span<const uint8_t> memory, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
        text += graphics_cell(memory, row, column);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Character row `row` of an 80-column text screen, its trailing blanks left off.
inline std::string text_row(std::span<const uint8_t> memory, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
        text += static_cast<char>(memory[static_cast<std::size_t>(row * 80 + column) * 2]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

} // namespace screen_text
