// The shifted copy: a rectangle of whole bytes moved right by 0 to 3 x units on the way.
#include "shift_copy.h"

#include "machine/cga_layout.h"
#include "machine/costs.h"
#include "machine/services.h"

#include <array>
#include <span>

namespace {

// Offsets are 16-bit within a surface. Within the callers' limits every line and edge
// byte lies inside the screen's 16,384 bytes; a byte past them (arguments beyond their
// limits) is read as 0 and never written.
constexpr uint16_t surface_bytes = machine::display_bytes;
constexpr uint16_t line_step = machine::cga_bytes_per_row;
// From an even row to the row below it, and from an odd one (-8,112 modulo 65,536).
constexpr uint16_t even_to_odd = machine::cga_odd_bank_offset;
constexpr uint16_t odd_to_even =
    static_cast<uint16_t>(machine::cga_bytes_per_row - machine::cga_odd_bank_offset);

struct lines_start {
    uint16_t start;   // line 0
    uint16_t partner; // from line 2p to line 2p + 1
};

// In screen layout the rectangle starts at row y, byte column x / 4. A surface the flags
// declare not in screen layout is addressed from its first byte whatever x and y are,
// with the second line of each pair width bytes after the first: its lines follow one
// another without gap only when width is 40 or height is at most 2.
lines_start START_OF(bool screen_layout, int16_t x, int16_t y, int16_t width) {
    if (!screen_layout) {
        return {0, static_cast<uint16_t>(width)};
    }
    // The PC's division truncates toward zero: a row above the screen starts as far
    // before offset 0 as the row it mirrors starts after it.
    const int32_t row_start =
        y < 0 ? -static_cast<int32_t>(machine::cga_row_start(static_cast<std::size_t>(-y)))
              : static_cast<int32_t>(machine::cga_row_start(static_cast<std::size_t>(y)));
    const uint16_t start = static_cast<uint16_t>(row_start + x / 4);
    return {start, y % 2 == 0 ? even_to_odd : odd_to_even};
}

uint8_t get(const uint8_t* surface, uint16_t at) {
    return at < surface_bytes ? surface[at] : 0;
}

void put(uint8_t* surface, uint16_t at, uint8_t value) {
    if (at < surface_bytes) {
        surface[at] = value;
    }
}

// Copies one or two lines column by column, the lines of a column in the order given,
// then each line's edge byte in the same order. Each carry is read before anything of
// these lines is written.
void COPY_LINES(const uint8_t* source, uint8_t* destination, std::span<const uint16_t> from,
                std::span<const uint16_t> to, int16_t width, int shift) {
    const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - shift));
    const uint8_t edge = static_cast<uint8_t>(~keep);
    std::array<uint8_t, 2> carry{};
    for (std::size_t k = 0; k < to.size(); ++k) {
        carry[k] = get(destination, to[k]) & keep;
    }
    for (int16_t j = 0; j < width; ++j) {
        for (std::size_t k = 0; k < to.size(); ++k) {
            const uint8_t v = get(source, static_cast<uint16_t>(from[k] + j));
            put(destination, static_cast<uint16_t>(to[k] + j),
                static_cast<uint8_t>((v >> shift) | carry[k]));
            carry[k] = static_cast<uint8_t>(v << (8 - shift));
        }
    }
    if (shift != 0) {
        for (std::size_t k = 0; k < to.size(); ++k) {
            const uint16_t at = static_cast<uint16_t>(to[k] + width);
            put(destination, at, static_cast<uint8_t>((get(destination, at) & edge) | carry[k]));
        }
    }
}

} // namespace

// Layout flags: the source is in screen layout when they are below 2, the destination when
// they are even; 0, both in screen layout, is the only value the show passes.
void SHIFT_COPY(const uint8_t* source, uint8_t* destination, int16_t source_x, int16_t source_y,
                int16_t destination_x, int16_t destination_y, int16_t width, int16_t height,
                int16_t layout_flags) {
    if (source == nullptr) {
        source = machine::display_memory();
    }
    if (destination == nullptr) {
        destination = machine::display_memory();
    }
    const lines_start s = START_OF(layout_flags < 2, source_x, source_y, width);
    const lines_start d = START_OF(layout_flags % 2 == 0, destination_x, destination_y, width);
    const int r = destination_x % 4;
    const int shift = 2 * (r < 0 ? r + 4 : r);
    const uint32_t columns = width > 0 ? static_cast<uint32_t>(width) : 0;
    const machine::CostTable& cost = machine::costs();
    const machine::Cost edges = shift != 0 ? cost.shift_copy_edge : machine::Cost{};
    machine::charge(cost.shift_copy_call);

    const int16_t pairs = height / 2;
    for (int16_t p = 0; p < pairs; ++p) {
        const uint16_t s0 = static_cast<uint16_t>(s.start + line_step * p);
        const uint16_t d0 = static_cast<uint16_t>(d.start + line_step * p);
        const std::array<uint16_t, 2> from{s0, static_cast<uint16_t>(s0 + s.partner)};
        const std::array<uint16_t, 2> to{d0, static_cast<uint16_t>(d0 + d.partner)};
        COPY_LINES(source, destination, from, to, width, shift);
        machine::charge(cost.shift_copy_pair + columns * cost.shift_copy_pair_column + 2 * edges);
    }
    if (height % 2 != 0 && height > 0) {
        const std::array<uint16_t, 1> from{static_cast<uint16_t>(s.start + line_step * pairs)};
        const std::array<uint16_t, 1> to{static_cast<uint16_t>(d.start + line_step * pairs)};
        COPY_LINES(source, destination, from, to, width, shift);
        machine::charge(cost.shift_copy_line + columns * cost.shift_copy_line_column + edges);
    }
}
