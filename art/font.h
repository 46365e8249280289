// Our own stroke font: capitals, digits and a little punctuation on an 8 x 12 grid.
#pragma once

#include "canvas.h"

#include <string_view>

namespace art {

// How a text is drawn: grid units to pixels (sx) and rows (sy), the pen, and the gap.
struct TextStyle {
    double sx = 2.0;
    double sy = 1.0;
    int pen_w = 3;
    int pen_h = 1;
    int gap = 5;
};

int text_width(std::string_view text, const TextStyle& style);
int text_height(const TextStyle& style);
// Draws `text` with its top-left corner at (x, y).
void draw_text(Canvas& c, int x, int y, std::string_view text, const TextStyle& style,
               bool on = true);
// Draws `text` centred on the column `cx`.
void draw_text_centred(Canvas& c, int cx, int y, std::string_view text, const TextStyle& style,
                       bool on = true);

} // namespace art
