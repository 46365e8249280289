// The big display letters of the title, built from geometric shapes.
#pragma once

#include "canvas.h"

#include <string_view>

namespace art {

// Letter height in rows and stem width in pixels; bars are the stem's width divided by 2.4.
struct LetterStyle {
    int height = 30;
    double stem = 12.0;
};

int letters_width(std::string_view text, const LetterStyle& style, int gap);
// Sets the pixels of `text` (from M, O, D, E and 6) with its top-left corner at (x, y).
void draw_letters(Canvas& c, int x, int y, std::string_view text, const LetterStyle& style,
                  int gap);

} // namespace art
