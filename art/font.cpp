// The stroke font. Each glyph is a list of strokes separated by '|'; a stroke is a list of
// points "xy", x in 0-8 and y in 0-12 (digits, then a b c d for 10 to 13), y growing down.
#include "font.h"

#include "draw.h"

#include <cmath>
#include <vector>

namespace art {
namespace {

struct Glyph {
    char ch;
    const char* strokes;
};

constexpr Glyph glyphs[] = {
    {'A', "0c 02 20 60 82 8c|06 86"},
    {'B', "0c 00 60 82 84 66 06|66 88 8a 6c 0c"},
    {'C', "82 60 20 02 0a 2c 6c 8a"},
    {'D', "00 50 83 89 5c 0c 00"},
    {'E', "80 00 0c 8c|06 66"},
    {'F', "80 00 0c|06 66"},
    {'G', "82 60 20 02 0a 2c 6c 8a 87 47"},
    {'H', "00 0c|80 8c|06 86"},
    {'I', "20 60|40 4c|2c 6c"},
    {'J', "80 8a 6c 2c 0a"},
    {'K', "00 0c|80 26 06|26 8c"},
    {'L', "00 0c 8c"},
    {'M', "0c 00 47 80 8c"},
    {'N', "0c 00 8c 80"},
    {'O', "20 60 82 8a 6c 2c 0a 02 20"},
    {'P', "0c 00 60 82 84 66 06"},
    {'Q', "20 60 82 8a 6c 2c 0a 02 20|58 8c"},
    {'R', "0c 00 60 82 84 66 06|46 8c"},
    {'S', "82 60 20 02 04 26 66 88 8a 6c 2c 0a"},
    {'T', "00 80|40 4c"},
    {'U', "00 0a 2c 6c 8a 80"},
    {'V', "00 4c 80"},
    {'W', "00 2c 46 6c 80"},
    {'X', "00 8c|80 0c"},
    {'Y', "00 46 80|46 4c"},
    {'Z', "00 80 0c 8c"},
    {'0', "20 60 82 8a 6c 2c 0a 02 20|72 1a"},
    {'1', "22 40 4c|2c 6c"},
    {'2', "02 20 60 82 85 0c 8c"},
    {'3', "02 20 60 82 84 66 36|66 88 8a 6c 2c 0a"},
    {'4', "60 08 88|60 6c"},
    {'5', "80 00 05 65 87 8a 6c 2c 0a"},
    {'6', "70 30 03 0a 2c 6c 8a 88 66 06"},
    {'7', "00 80 84 4c"},
    {'8', "20 60 82 84 66 26 04 02 20|26 08 0a 2c 6c 8a 88 66"},
    {'9', "1c 5c 89 82 60 20 02 04 26 86"},
    {'.', "4b 4c"},
    {',', "4b 3d"},
    {'-', "26 66"},
    {':', "43 44|4a 4b"},
    {'/', "80 0c"},
    {'!', "40 48|4b 4c"},
    {'?', "02 20 60 82 84 46 48|4b 4c"},
    {'\'', "40 42"},
    {'(', "50 32 3a 5c"},
    {')', "30 52 5a 3c"},
    {'+', "43 49|16 76"},
    {'=', "14 74|18 78"},
    {'*', "24 68|64 28"},
    {' ', ""},
};

const char* strokes_of(char ch) {
    for (const Glyph& g : glyphs) {
        if (g.ch == ch) {
            return g.strokes;
        }
    }
    return "00 80 8c 0c 00"; // an empty box for a character the font lacks
}

// Expects only 0-9 or lower-case letters, since nothing is checked: 'c' gives 99 - 97 + 10 = 12.
int digit(char d) {
    return d <= '9' ? d - '0' : d - 'a' + 10;
}

// The pen hangs right of grid column 8, so its width is added before the gap. The default style
// gives 16 + 3 + 5 = 24 pixels.
int advance(const TextStyle& s) {
    return int(std::lround(8 * s.sx)) + s.pen_w + s.gap;
}

} // namespace

// The gap after the last character is not counted: two characters in the default style take 2 * 24
// - 5 = 43.
int text_width(std::string_view text, const TextStyle& style) {
    return text.empty() ? 0 : int(text.size()) * advance(style) - style.gap;
}

// Covers grid rows 0 to 12 and the pen, 13 rows by default; the comma's tail at 'd' goes one grid
// unit lower.
int text_height(const TextStyle& style) {
    return int(std::lround(12 * style.sy)) + style.pen_h;
}

void draw_text(Canvas& c, int x, int y, std::string_view text, const TextStyle& style, bool on) {
    for (char ch : text) {
        std::vector<Point> stroke;
        const auto flush = [&] {
            // polyline draws only between pairs of points, so a lone point is doubled to leave one
            // pen mark. An empty stroke, as for the space, draws nothing.
            if (stroke.size() == 1) {
                stroke.push_back(stroke.front());
            }
            polyline(c, stroke, style.pen_w, style.pen_h, on);
            stroke.clear();
        };
        // A point uses two characters, one skipped in the branch below and one by the loop, so
        // coordinates must come in complete pairs.
        for (const char* p = strokes_of(ch); *p != 0; ++p) {
            if (*p == '|') {
                flush();
            } else if (*p != ' ') {
                const double gx = digit(p[0]);
                const double gy = digit(p[1]);
                // Rounding the offset within the glyph, before the position is added, puts grid
                // lines at whole pixels: at sx 1.25, column 2 lands on 2.5 and becomes 3.
                stroke.push_back({x + std::round(gx * style.sx), y + std::round(gy * style.sy)});
                ++p;
            }
        }
        // No '|' follows the last stroke, so without this call it would never be drawn.
        flush();
        x += advance(style);
    }
}

// Half the width is rounded down: 43 pixels centred on column 100 start at 100 - 21 = 79 and end
// at 121.
void draw_text_centred(Canvas& c, int cx, int y, std::string_view text, const TextStyle& style,
                       bool on) {
    draw_text(c, cx - text_width(text, style) / 2, y, text, style, on);
}

} // namespace art
