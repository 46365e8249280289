// The character shapes: the printable ASCII characters drawn here as rows of pixels, the
// other codes as a hollow box, and the 9x14 cells built from the same drawing.
#include "font.h"

#include <string_view>

namespace machine::font {

namespace {

constexpr uint8_t first_drawn = 0x20;
constexpr uint8_t last_drawn = 0x7E;
constexpr std::size_t drawn = last_drawn - first_drawn + 1;

// Each character as its eight rows of eight pixels, top row first; X is lit. The style
// is the PC's: two-pixel strokes, capitals seven rows high, the last column left dark so
// that neighbours stand apart, and descenders in the bottom row.
constexpr std::array<std::string_view, drawn> art{
    // 20h space
    "........"
    "........"
    "........"
    "........"
    "........"
    "........"
    "........"
    "........",
    // 21h !
    "..XX...."
    ".XXXX..."
    ".XXXX..."
    "..XX...."
    "..XX...."
    "........"
    "..XX...."
    "........",
    // 22h "
    ".XX.XX.."
    ".XX.XX.."
    ".XX.XX.."
    "........"
    "........"
    "........"
    "........"
    "........",
    // 23h #
    ".XX.XX.."
    ".XX.XX.."
    "XXXXXXX."
    ".XX.XX.."
    "XXXXXXX."
    ".XX.XX.."
    ".XX.XX.."
    "........",
    // 24h $
    "..XX...."
    ".XXXXX.."
    "XX......"
    ".XXXX..."
    "....XX.."
    "XXXXX..."
    "..XX...."
    "........",
    // 25h %
    "........"
    "XX...XX."
    "XX..XX.."
    "...XX..."
    "..XX...."
    ".XX..XX."
    "XX...XX."
    "........",
    // 26h &
    "..XXX..."
    ".XX.XX.."
    "..XXX..."
    ".XXX.XX."
    "XX.XXX.."
    "XX..XX.."
    ".XXX.XX."
    "........",
    // 27h '
    ".XX....."
    ".XX....."
    "XX......"
    "........"
    "........"
    "........"
    "........"
    "........",
    // 28h (
    "...XX..."
    "..XX...."
    ".XX....."
    ".XX....."
    ".XX....."
    "..XX...."
    "...XX..."
    "........",
    // 29h )
    ".XX....."
    "..XX...."
    "...XX..."
    "...XX..."
    "...XX..."
    "..XX...."
    ".XX....."
    "........",
    // 2Ah *
    "........"
    ".XX..XX."
    "..XXXX.."
    "XXXXXXXX"
    "..XXXX.."
    ".XX..XX."
    "........"
    "........",
    // 2Bh +
    "........"
    "..XX...."
    "..XX...."
    "XXXXXX.."
    "..XX...."
    "..XX...."
    "........"
    "........",
    // 2Ch ,
    "........"
    "........"
    "........"
    "........"
    "........"
    "..XX...."
    "..XX...."
    ".XX.....",
    // 2Dh -
    "........"
    "........"
    "........"
    "XXXXXX.."
    "........"
    "........"
    "........"
    "........",
    // 2Eh .
    "........"
    "........"
    "........"
    "........"
    "........"
    "..XX...."
    "..XX...."
    "........",
    // 2Fh /
    ".....XX."
    "....XX.."
    "...XX..."
    "..XX...."
    ".XX....."
    "XX......"
    "X......."
    "........",
    // 30h 0
    ".XXXXX.."
    "XX...XX."
    "XX..XXX."
    "XX.XXXX."
    "XXXX.XX."
    "XXX..XX."
    ".XXXXX.."
    "........",
    // 31h 1
    "..XX...."
    ".XXX...."
    "..XX...."
    "..XX...."
    "..XX...."
    "..XX...."
    "XXXXXX.."
    "........",
    // 32h 2
    ".XXXX..."
    "XX..XX.."
    "....XX.."
    "..XXX..."
    ".XX....."
    "XX..XX.."
    "XXXXXX.."
    "........",
    // 33h 3
    ".XXXX..."
    "XX..XX.."
    "....XX.."
    "..XXX..."
    "....XX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 34h 4
    "...XXX.."
    "..XXXX.."
    ".XX.XX.."
    "XX..XX.."
    "XXXXXXX."
    "....XX.."
    "...XXXX."
    "........",
    // 35h 5
    "XXXXXX.."
    "XX......"
    "XXXXX..."
    "....XX.."
    "....XX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 36h 6
    "..XXX..."
    ".XX....."
    "XX......"
    "XXXXX..."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 37h 7
    "XXXXXX.."
    "XX..XX.."
    "....XX.."
    "...XX..."
    "..XX...."
    "..XX...."
    "..XX...."
    "........",
    // 38h 8
    ".XXXX..."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 39h 9
    ".XXXX..."
    "XX..XX.."
    "XX..XX.."
    ".XXXXX.."
    "....XX.."
    "...XX..."
    ".XXX...."
    "........",
    // 3Ah :
    "........"
    "..XX...."
    "..XX...."
    "........"
    "........"
    "..XX...."
    "..XX...."
    "........",
    // 3Bh ;
    "........"
    "..XX...."
    "..XX...."
    "........"
    "........"
    "..XX...."
    "..XX...."
    ".XX.....",
    // 3Ch <
    "...XX..."
    "..XX...."
    ".XX....."
    "XX......"
    ".XX....."
    "..XX...."
    "...XX..."
    "........",
    // 3Dh =
    "........"
    "........"
    "XXXXXX.."
    "........"
    "........"
    "XXXXXX.."
    "........"
    "........",
    // 3Eh >
    "XX......"
    ".XX....."
    "..XX...."
    "...XX..."
    "..XX...."
    ".XX....."
    "XX......"
    "........",
    // 3Fh ?
    ".XXXX..."
    "XX..XX.."
    "....XX.."
    "...XX..."
    "..XX...."
    "........"
    "..XX...."
    "........",
    // 40h @
    ".XXXXX.."
    "XX...XX."
    "XX.XXXX."
    "XX.XXXX."
    "XX.XXXX."
    "XX......"
    ".XXXX..."
    "........",
    // 41h A
    "..XX...."
    ".XXXX..."
    "XX..XX.."
    "XX..XX.."
    "XXXXXX.."
    "XX..XX.."
    "XX..XX.."
    "........",
    // 42h B
    "XXXXXX.."
    ".XX..XX."
    ".XX..XX."
    ".XXXXX.."
    ".XX..XX."
    ".XX..XX."
    "XXXXXX.."
    "........",
    // 43h C
    "..XXXX.."
    ".XX..XX."
    "XX......"
    "XX......"
    "XX......"
    ".XX..XX."
    "..XXXX.."
    "........",
    // 44h D
    "XXXXX..."
    ".XX.XX.."
    ".XX..XX."
    ".XX..XX."
    ".XX..XX."
    ".XX.XX.."
    "XXXXX..."
    "........",
    // 45h E
    "XXXXXXX."
    ".XX...X."
    ".XX.X..."
    ".XXXX..."
    ".XX.X..."
    ".XX...X."
    "XXXXXXX."
    "........",
    // 46h F
    "XXXXXXX."
    ".XX...X."
    ".XX.X..."
    ".XXXX..."
    ".XX.X..."
    ".XX....."
    "XXXX...."
    "........",
    // 47h G
    "..XXXX.."
    ".XX..XX."
    "XX......"
    "XX......"
    "XX..XXX."
    ".XX..XX."
    "..XXXXX."
    "........",
    // 48h H
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XXXXXX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "........",
    // 49h I
    ".XXXX..."
    "..XX...."
    "..XX...."
    "..XX...."
    "..XX...."
    "..XX...."
    ".XXXX..."
    "........",
    // 4Ah J
    "...XXXX."
    "....XX.."
    "....XX.."
    "....XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 4Bh K
    "XXX..XX."
    ".XX..XX."
    ".XX.XX.."
    ".XXXX..."
    ".XX.XX.."
    ".XX..XX."
    "XXX..XX."
    "........",
    // 4Ch L
    "XXXX...."
    ".XX....."
    ".XX....."
    ".XX....."
    ".XX...X."
    ".XX..XX."
    "XXXXXXX."
    "........",
    // 4Dh M
    "XX...XX."
    "XXX.XXX."
    "XXXXXXX."
    "XXXXXXX."
    "XX.X.XX."
    "XX...XX."
    "XX...XX."
    "........",
    // 4Eh N
    "XX...XX."
    "XXX..XX."
    "XXXX.XX."
    "XX.XXXX."
    "XX..XXX."
    "XX...XX."
    "XX...XX."
    "........",
    // 4Fh O
    "..XXX..."
    ".XX.XX.."
    "XX...XX."
    "XX...XX."
    "XX...XX."
    ".XX.XX.."
    "..XXX..."
    "........",
    // 50h P
    "XXXXXX.."
    ".XX..XX."
    ".XX..XX."
    ".XXXXX.."
    ".XX....."
    ".XX....."
    "XXXX...."
    "........",
    // 51h Q
    ".XXXX..."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX.XXX.."
    ".XXXX..."
    "...XXX.."
    "........",
    // 52h R
    "XXXXXX.."
    ".XX..XX."
    ".XX..XX."
    ".XXXXX.."
    ".XX.XX.."
    ".XX..XX."
    "XXX..XX."
    "........",
    // 53h S
    ".XXXX..."
    "XX..XX.."
    "XXX....."
    ".XXX...."
    "...XXX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 54h T
    "XXXXXX.."
    "X.XX.X.."
    "..XX...."
    "..XX...."
    "..XX...."
    "..XX...."
    ".XXXX..."
    "........",
    // 55h U
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XXXXXX.."
    "........",
    // 56h V
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "..XX...."
    "........",
    // 57h W
    "XX...XX."
    "XX...XX."
    "XX...XX."
    "XX.X.XX."
    "XXXXXXX."
    "XXX.XXX."
    "XX...XX."
    "........",
    // 58h X
    "XX...XX."
    "XX...XX."
    ".XX.XX.."
    "..XXX..."
    ".XX.XX.."
    "XX...XX."
    "XX...XX."
    "........",
    // 59h Y
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "..XX...."
    "..XX...."
    ".XXXX..."
    "........",
    // 5Ah Z
    "XXXXXXX."
    "XX...XX."
    "X...XX.."
    "...XX..."
    "..XX..X."
    ".XX..XX."
    "XXXXXXX."
    "........",
    // 5Bh [
    ".XXXX..."
    ".XX....."
    ".XX....."
    ".XX....."
    ".XX....."
    ".XX....."
    ".XXXX..."
    "........",
    // 5Ch backslash
    "XX......"
    ".XX....."
    "..XX...."
    "...XX..."
    "....XX.."
    ".....XX."
    "......X."
    "........",
    // 5Dh ]
    ".XXXX..."
    "...XX..."
    "...XX..."
    "...XX..."
    "...XX..."
    "...XX..."
    ".XXXX..."
    "........",
    // 5Eh ^
    "...X...."
    "..XXX..."
    ".XX.XX.."
    "XX...XX."
    "........"
    "........"
    "........"
    "........",
    // 5Fh _
    "........"
    "........"
    "........"
    "........"
    "........"
    "........"
    "........"
    "XXXXXXXX",
    // 60h `
    "..XX...."
    "..XX...."
    "...XX..."
    "........"
    "........"
    "........"
    "........"
    "........",
    // 61h a
    "........"
    "........"
    ".XXXX..."
    "....XX.."
    ".XXXXX.."
    "XX..XX.."
    ".XXX.XX."
    "........",
    // 62h b
    "XXX....."
    ".XX....."
    ".XX....."
    ".XXXXX.."
    ".XX..XX."
    ".XX..XX."
    "XX.XXX.."
    "........",
    // 63h c
    "........"
    "........"
    ".XXXX..."
    "XX..XX.."
    "XX......"
    "XX..XX.."
    ".XXXX..."
    "........",
    // 64h d
    "...XXX.."
    "....XX.."
    "....XX.."
    ".XXXXX.."
    "XX..XX.."
    "XX..XX.."
    ".XXX.XX."
    "........",
    // 65h e
    "........"
    "........"
    ".XXXX..."
    "XX..XX.."
    "XXXXXX.."
    "XX......"
    ".XXXX..."
    "........",
    // 66h f
    "..XXX..."
    ".XX.XX.."
    ".XX....."
    "XXXX...."
    ".XX....."
    ".XX....."
    "XXXX...."
    "........",
    // 67h g
    "........"
    "........"
    ".XXX.XX."
    "XX..XX.."
    "XX..XX.."
    ".XXXXX.."
    "....XX.."
    "XXXXX...",
    // 68h h
    "XXX....."
    ".XX....."
    ".XX.XX.."
    ".XXX.XX."
    ".XX..XX."
    ".XX..XX."
    "XXX..XX."
    "........",
    // 69h i
    "..XX...."
    "........"
    ".XXX...."
    "..XX...."
    "..XX...."
    "..XX...."
    ".XXXX..."
    "........",
    // 6Ah j
    "....XX.."
    "........"
    "....XX.."
    "....XX.."
    "....XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXX...",
    // 6Bh k
    "XXX....."
    ".XX....."
    ".XX..XX."
    ".XX.XX.."
    ".XXXX..."
    ".XX.XX.."
    "XXX..XX."
    "........",
    // 6Ch l
    ".XXX...."
    "..XX...."
    "..XX...."
    "..XX...."
    "..XX...."
    "..XX...."
    ".XXXX..."
    "........",
    // 6Dh m
    "........"
    "........"
    "XX..XX.."
    "XXXXXXX."
    "XXXXXXX."
    "XX.X.XX."
    "XX...XX."
    "........",
    // 6Eh n
    "........"
    "........"
    "XXXXX..."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "........",
    // 6Fh o
    "........"
    "........"
    ".XXXX..."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "........",
    // 70h p
    "........"
    "........"
    "XX.XXX.."
    ".XX..XX."
    ".XX..XX."
    ".XXXXX.."
    ".XX....."
    "XXXX....",
    // 71h q
    "........"
    "........"
    ".XXX.XX."
    "XX..XX.."
    "XX..XX.."
    ".XXXXX.."
    "....XX.."
    "...XXXX.",
    // 72h r
    "........"
    "........"
    "XX.XXX.."
    ".XXX.XX."
    ".XX..XX."
    ".XX....."
    "XXXX...."
    "........",
    // 73h s
    "........"
    "........"
    ".XXXXX.."
    "XX......"
    ".XXXX..."
    ".....XX."
    "XXXXX..."
    "........",
    // 74h t
    "...X...."
    "..XX...."
    ".XXXXX.."
    "..XX...."
    "..XX...."
    "..XX.X.."
    "...XX..."
    "........",
    // 75h u
    "........"
    "........"
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXX.XX."
    "........",
    // 76h v
    "........"
    "........"
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXX..."
    "..XX...."
    "........",
    // 77h w
    "........"
    "........"
    "XX...XX."
    "XX.X.XX."
    "XXXXXXX."
    "XXXXXXX."
    ".XX.XX.."
    "........",
    // 78h x
    "........"
    "........"
    "XX...XX."
    ".XX.XX.."
    "..XXX..."
    ".XX.XX.."
    "XX...XX."
    "........",
    // 79h y
    "........"
    "........"
    "XX..XX.."
    "XX..XX.."
    "XX..XX.."
    ".XXXXX.."
    "....XX.."
    "XXXXX...",
    // 7Ah z
    "........"
    "........"
    "XXXXXX.."
    "X..XX..."
    "..XX...."
    ".XX..X.."
    "XXXXXX.."
    "........",
    // 7Bh {
    "...XXX.."
    "..XX...."
    "..XX...."
    "XXX....."
    "..XX...."
    "..XX...."
    "...XXX.."
    "........",
    // 7Ch |
    "...XX..."
    "...XX..."
    "...XX..."
    "........"
    "...XX..."
    "...XX..."
    "...XX..."
    "........",
    // 7Dh }
    "XXX....."
    "..XX...."
    "..XX...."
    "...XXX.."
    "..XX...."
    "..XX...."
    "XXX....."
    "........",
    // 7Eh ~
    ".XXX.XX."
    "XX.XXX.."
    "........"
    "........"
    "........"
    "........"
    "........"
    "........",
};

// What every code without a drawing of its own shows. 00h and FFh stay blank, as they are
// blank in the PC's own character sets.
constexpr std::string_view undrawn = "........"
                                     ".XXXXX.."
                                     ".X...X.."
                                     ".X...X.."
                                     ".X...X.."
                                     ".X...X.."
                                     ".XXXXX.."
                                     "........";

constexpr std::array<uint8_t, cga_cell_height> parse(std::string_view picture) {
    std::array<uint8_t, cga_cell_height> rows{};
    for (int row = 0; row < cga_cell_height; ++row) {
        for (int column = 0; column < cga_cell_width; ++column) {
            if (picture[static_cast<std::size_t>(row * cga_cell_width + column)] == 'X') {
                rows[static_cast<std::size_t>(row)] |= static_cast<uint8_t>(0x80 >> column);
            }
        }
    }
    return rows;
}

constexpr bool well_drawn(std::string_view picture) {
    return picture.size() == static_cast<std::size_t>(cga_cell_width * cga_cell_height) &&
           picture.find_first_not_of(".X") == std::string_view::npos;
}

constexpr bool all_well_drawn() {
    for (std::string_view picture : art) {
        if (!well_drawn(picture)) {
            return false;
        }
    }
    return well_drawn(undrawn);
}
static_assert(all_well_drawn(), "every glyph is 8 rows of 8 pixels, '.' or 'X'");

using Glyphs8 = std::array<std::array<uint8_t, cga_cell_height>, 256>;

constexpr Glyphs8 make_cga() {
    Glyphs8 glyphs{};
    for (std::size_t code = 1; code < 0xFF; ++code) {
        glyphs[code] = (code >= first_drawn && code <= last_drawn) ? parse(art[code - first_drawn])
                                                                   : parse(undrawn);
    }
    return glyphs;
}

constexpr Glyphs8 cga_glyphs = make_cga();

// The 14 rows of a monochrome cell from the 8 of the drawing: a dark row above and below,
// and the rows between the top and middle bars (1, 2) and between the middle and bottom
// bars (4, 5) shown twice, so bars stay one row thick and strokes grow tall.
constexpr std::array<int, mda_cell_height> mda_source_row{-1, 0, 1, 1, 2, 2, 3,
                                                          4,  4, 5, 5, 6, 7, -1};

} // namespace

uint8_t cga_row(uint8_t code, int row) {
    return cga_glyphs[code][static_cast<std::size_t>(row)];
}

const std::array<uint8_t, cga_cell_height>& cga_glyph(uint8_t code) {
    return cga_glyphs[code];
}

uint16_t mda_row(uint8_t code, int row) {
    int source = mda_source_row[static_cast<std::size_t>(row)];
    if (source < 0) {
        return 0;
    }
    // The ninth column stays dark: the adapter repeats the eighth there only for the
    // line-drawing codes C0h-DFh, which this font does not draw.
    return static_cast<uint16_t>(cga_row(code, source) << 1);
}

} // namespace machine::font
