// The title band: a framed box on the wallpaper with the name in big letters and a subtitle.
#include "draw.h"
#include "font.h"
#include "layout.h"
#include "letters.h"
#include "pictures.h"

#include <array>

namespace art {
namespace {

constexpr int letters_y = 7;
constexpr LetterStyle big{30, 12.0};
constexpr int letter_gap = 12;
// Rows of the letters cut black, closer together towards the foot, as on a lit sign.
constexpr std::array<int, 5> slits = {15, 19, 22, 25, 27};

} // namespace

Canvas make_title_band() {
    Canvas band(layout::screen_w, layout::band_h);
    fill_wallpaper(band, 0, layout::band_screen_y);

    const int box_x = title_box_x0;
    const int w = title_box_x1 - title_box_x0 + 1;
    fill_rect(band, box_x, 0, w, layout::band_h, false);
    frame_rect(band, box_x, 0, w, layout::band_h, 4, 2);
    frame_rect(band, box_x + 7, 3, w - 14, layout::band_h - 6, 2, 1);

    const int tw = letters_width("MODE6", big, letter_gap);
    const int tx = (layout::screen_w - tw) / 2;
    draw_letters(band, tx, letters_y, "MODE6", big, letter_gap);
    // Bars either side that carry the cuts on towards the frame, their outer ends slanted.
    const int foot = letters_y + big.height - 1;
    for (int y = letters_y + slits[0] + 1; y <= foot; ++y) {
        const int reach = tx - 14 - (box_x + 20) - 3 * (foot - y);
        hline(band, tx - 14 - reach, tx - 14, y);
        hline(band, tx + tw + 14, tx + tw + 14 + reach, y);
    }
    for (int s : slits) {
        hline(band, box_x + 10, title_box_x1 - 10, letters_y + s, false);
    }

    const TextStyle small{1.25, 0.75, 2, 1, 3};
    draw_text_centred(band, layout::screen_w / 2, 43, "A FAITHFUL PORT OF A PC TITLE SHOW", small);
    return band;
}

} // namespace art
