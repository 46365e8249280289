// The video BIOS's teletype: characters written at the cursor into display memory in
// text and graphics modes alike, as DOS's console hands them to it.
#include "cga_layout.h"
#include "font.h"
#include "video.h"

#include <algorithm>
#include <cstring>

namespace machine {

namespace {

constexpr uint8_t bell = 0x07;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t blank = 0x20;
constexpr uint8_t exclusive_or = 0x80;

constexpr std::size_t text_row_bytes(int columns) {
    return static_cast<std::size_t>(columns) * 2;
}

} // namespace

TeletypeWork Video::bios_teletype(uint8_t character, uint8_t colour) {
    TeletypeWork work;
    CursorPosition& cursor = cursors_[0];
    int columns = text_columns();
    bool graphics = graphics_mode();
    bool line_down = false;
    switch (character) {
    case bell:
        return work; // the BIOS sounds the speaker, which this machine does not have
    case backspace:
        if (cursor.column > 0) {
            --cursor.column; // the character stays where it was
        }
        return work;
    case carriage_return:
        cursor.column = 0;
        return work;
    case line_feed:
        line_down = true;
        break;
    default: {
        work.drew = true;
        if (graphics) {
            const auto& glyph = font::cga_glyph(character);
            bool two_bits = mode_ == 4 || mode_ == 5;
            for (int line = 0; line < font::cga_cell_height; ++line) {
                std::size_t row =
                    static_cast<std::size_t>(cursor.row * font::cga_cell_height + line);
                uint8_t bits = glyph[static_cast<std::size_t>(line)];
                if (two_bits) {
                    // Each pixel two bits of the colour: a glyph row fills two bytes.
                    uint16_t wide = 0;
                    for (int pixel = 0; pixel < 8; ++pixel) {
                        if (bits & (0x80 >> pixel)) {
                            wide = static_cast<uint16_t>(wide | (colour & 3) << (14 - 2 * pixel));
                        }
                    }
                    std::size_t at =
                        cga_row_start(row) + static_cast<std::size_t>(cursor.column) * 2;
                    for (std::size_t half = 0; half < 2; ++half) {
                        auto byte = static_cast<uint8_t>(wide >> (8 - 8 * half));
                        memory_[at + half] =
                            (colour & exclusive_or) ? memory_[at + half] ^ byte : byte;
                    }
                } else {
                    uint8_t byte = (colour & 1) ? bits : 0;
                    std::size_t at = cga_row_start(row) + cursor.column;
                    memory_[at] = (colour & exclusive_or) ? memory_[at] ^ byte : byte;
                }
            }
        } else {
            // The teletype writes the character alone: the cell keeps its attribute.
            memory_[static_cast<std::size_t>(cursor.row) * text_row_bytes(columns) +
                    static_cast<std::size_t>(cursor.column) * 2] = character;
        }
        if (++cursor.column < columns) {
            return work;
        }
        cursor.column = 0;
        line_down = true;
        break;
    }
    }
    if (!line_down) {
        return work;
    }
    if (cursor.row + 1 < text_screen_rows) {
        ++cursor.row;
        return work;
    }
    // At the bottom: everything moves up one line and the new bottom line is blank.
    work.scrolled = true;
    if (graphics) {
        std::size_t cell_rows = static_cast<std::size_t>(font::cga_cell_height);
        for (std::size_t row = 0; row + cell_rows < cga_rows; ++row) {
            std::memmove(&memory_[cga_row_start(row)], &memory_[cga_row_start(row + cell_rows)],
                         cga_bytes_per_row);
        }
        for (std::size_t row = cga_rows - cell_rows; row < cga_rows; ++row) {
            std::fill_n(&memory_[cga_row_start(row)], cga_bytes_per_row, uint8_t{0});
        }
    } else {
        std::size_t row_bytes = text_row_bytes(columns);
        std::size_t screen_bytes = row_bytes * text_screen_rows;
        // The blank line takes the attribute of the cell the cursor is in.
        uint8_t attribute = memory_[static_cast<std::size_t>(cursor.row) * row_bytes +
                                    static_cast<std::size_t>(cursor.column) * 2 + 1];
        std::memmove(&memory_[0], &memory_[row_bytes], screen_bytes - row_bytes);
        for (std::size_t at = screen_bytes - row_bytes; at < screen_bytes; at += 2) {
            memory_[at] = blank;
            memory_[at + 1] = attribute;
        }
    }
    return work;
}

} // namespace machine
