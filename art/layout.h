// Where the show takes each region of the two pictures and where it puts it on the screen.
#pragma once

#include <array>

namespace art::layout {

inline constexpr int screen_w = 640;
inline constexpr int screen_h = 200;

// The wallpaper tile: the top-left corner of the first picture, tiled over the whole screen.
inline constexpr int tile_w = 32;
inline constexpr int tile_h = 20;

// The title band: the top rows of the first picture, shown from screen row 5 down.
inline constexpr int band_h = 62;
inline constexpr int band_screen_y = 5;

// The black lines, drawn over the wallpaper after the band.
inline constexpr std::array<int, 9> line_rows = {74, 89, 104, 119, 134, 149, 164, 179, 194};
inline constexpr int line_x0 = 85;
inline constexpr int line_x1 = 554;

// A rectangle taken from a picture and where its top-left corner lands, all in pixels.
struct Cut {
    int src_x;
    int src_y;
    int w;
    int h;
    int dst_x;
    int dst_y;
};

// Panels A and B come from the second picture, C and D from the first; D stays on screen.
inline constexpr Cut panel_a = {0, 89, 256, 105, 184, 89};
inline constexpr Cut panel_b = {352, 89, 288, 107, 168, 89};
inline constexpr Cut panel_c = {0, 89, 288, 107, 168, 89};
inline constexpr Cut panel_d = {352, 89, 288, 107, 168, 89};

// The five frames of the animation in the second picture, each copied over panel A in turn.
inline constexpr int frame_w = 104;
inline constexpr int frame_h = 42;
inline constexpr std::array<Cut, 5> frames = {{
    {0, 0, frame_w, frame_h, 246, 124},
    {104, 0, frame_w, frame_h, 248, 124},
    {208, 0, frame_w, frame_h, 248, 124},
    {312, 0, frame_w, frame_h, 248, 123},
    {416, 0, frame_w, frame_h, 248, 123},
}};

} // namespace art::layout
