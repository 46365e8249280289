// The show script: the fixed choreography of effects between the frame's set-up and
// tear-down. Every name, position, size, count and delay here is the script's own.
#include "show.h"

#include "dissolve/cells.h"
#include "dissolve/fades.h"
#include "machine/services.h"
#include "pc/graphics.h"
#include "pc/tick.h"
#include "pc/video_bios.h"
#include "picture/load_file.h"
#include "picture/uncompress.h"
#include "screen/rows.h"
#include "screen/shapes.h"
#include "screen/shift_copy.h"

#include <array>

namespace {

constexpr const char* picture_1_name = "k1.cpr";
constexpr const char* picture_2_name = "k5.cpr";
constexpr int16_t shuffle_swaps = 8000;
constexpr int16_t palette = 1;

// Effect 1: the tile wipe.
constexpr int16_t tile_width = 4;
constexpr int16_t tile_height = 20;
constexpr int16_t tile_step_x = 16;
constexpr int16_t tile_last_x = 304;
constexpr std::array<int16_t, 5> bands_left_to_right{180, 140, 100, 60, 20};
constexpr std::array<int16_t, 5> bands_right_to_left{160, 120, 80, 40, 0};

// Effect 2: the title band.
constexpr int16_t title_width = 80;
constexpr int16_t title_height = 62;
constexpr int16_t title_delay = 1;
constexpr int16_t title_x = 0;
constexpr int16_t title_y = 5;

// Effect 3: the black scan lines.
constexpr int16_t line_colour = 0;
constexpr int16_t line_first_x = 85;
constexpr int16_t line_last_x = 554;
constexpr int16_t line_mirror_x = 639;
constexpr std::array<int16_t, 5> line_rows{74, 104, 134, 164, 194};
constexpr int16_t line_mirror_drop = 15;

// Effect 4: the panels and the animation.
struct panel {
    int16_t x, y, width, height;
};
constexpr panel panel_a{0, 89, 32, 105};
constexpr panel panel_b{176, 89, 36, 107};
constexpr panel panel_c{0, 89, 36, 107};
constexpr panel panel_d{176, 89, 36, 107};
constexpr int16_t panel_a_x = 92;
constexpr int16_t panels_x = 84;
constexpr int16_t panels_y = 89;

struct animation_frame {
    int16_t source_x, source_y, destination_x, destination_y;
};
constexpr int16_t frame_width = 13;
constexpr int16_t frame_height = 42;
constexpr int16_t frame_layout = 0;
constexpr std::array<animation_frame, 5> animation{{
    {0, 0, 123, 124},
    {52, 0, 124, 124},
    {104, 0, 124, 124},
    {156, 0, 124, 123},
    {208, 0, 124, 123},
}};

// Effect 5: the pause and the dissolve out.
constexpr uint16_t pause_ticks = 100;
constexpr int16_t fade_out_delay = 0;

void tile_band(int16_t tile, int16_t y, bool left_to_right) {
    for (int16_t i = 0; i <= tile_last_x / tile_step_x; ++i) {
        int16_t x = left_to_right ? i * tile_step_x : tile_last_x - i * tile_step_x;
        DRAW_SHAPE(tile, x, y);
    }
}

} // namespace

namespace script_state {

uint8_t* picture_1 = nullptr;
uint8_t* picture_2 = nullptr;
file_block file_block_1;
file_block file_block_2;
std::span<int16_t> title_cells;

void reset() {
    picture_1 = nullptr;
    picture_2 = nullptr;
    file_block_1 = file_block{};
    file_block_2 = file_block{};
    title_cells = {};
}

} // namespace script_state

using namespace script_state;

void SHOW_SCRIPT() {
    // Preparation. No result is tested: a missing picture leaves its buffer as it came.
    picture_1 = machine::heap_alloc(picture_bytes);
    picture_2 = machine::heap_alloc(picture_bytes);
    LOAD_FILE(picture_1_name, file_block_1);
    LOAD_FILE(picture_2_name, file_block_2);
    SHUFFLE_CELLS(shuffle_swaps);
    UNCOMPRESS(file_block_1, picture_1);
    UNCOMPRESS(file_block_2, picture_2);
    SET_PALETTE(palette);

    // Effect 1: the tile wipe, bottom band first, in a serpentine path.
    machine::mark("wipe");
    int16_t tile = INIT_SHAPE(picture_1, 0, 0, tile_width, tile_height);
    for (std::size_t band = 0; band < bands_left_to_right.size(); ++band) {
        tile_band(tile, bands_left_to_right[band], true);
        tile_band(tile, bands_right_to_left[band], false);
    }

    // Effect 2: the title band, byte by byte in shuffled order.
    machine::mark("title");
    int16_t title = INIT_SHAPE(picture_1, 0, 0, title_width, title_height);
    title_cells = SHAPE_CELLS(title);
    FADE_IN_SHAPE(title, title_cells, title_delay, title_x, title_y);

    // Effect 3: black scan lines, five growing rightwards and four leftwards.
    machine::mark("lines");
    set_color(line_colour);
    for (int16_t x = line_first_x; x <= line_last_x; ++x) {
        for (int16_t y : line_rows) {
            set_pixel(x, y);
            set_pixel(static_cast<int16_t>(line_mirror_x - x),
                      static_cast<int16_t>(y + line_mirror_drop)); // row 209 is clipped
        }
    }

    // Effect 4: the panels, with the animation over panel A.
    machine::mark("panels");
    int16_t a = INIT_SHAPE(picture_2, panel_a.x, panel_a.y, panel_a.width, panel_a.height);
    int16_t b = INIT_SHAPE(picture_2, panel_b.x, panel_b.y, panel_b.width, panel_b.height);
    int16_t c = INIT_SHAPE(picture_1, panel_c.x, panel_c.y, panel_c.width, panel_c.height);
    int16_t d = INIT_SHAPE(picture_1, panel_d.x, panel_d.y, panel_d.width, panel_d.height);
    DRAW_SHAPE(a, panel_a_x, panels_y);
    for (const animation_frame& frame : animation) {
        if (picture_2 != nullptr) { // a null source would mean display memory
            SHIFT_COPY(picture_2, nullptr, frame.source_x, frame.source_y, frame.destination_x,
                       frame.destination_y, frame_width, frame_height, frame_layout);
        }
    }
    DRAW_SHAPE(b, panels_x, panels_y);
    DRAW_SHAPE(c, panels_x, panels_y);
    DRAW_SHAPE(d, panels_x, panels_y);

    // Effect 5: the pause, then the whole screen to black.
    machine::mark("pause");
    WAIT_TICKS(pause_ticks);
    machine::mark("dissolve");
    FADE_OUT_SCREEN(fade_out_delay);

    FREE_SHAPES();
    machine::heap_free(picture_1);
    picture_1 = nullptr;
}
