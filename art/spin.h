// Where the turning cube plays on the screen.
#pragma once

namespace art {

// The cube's centre in screen pixels and rows, and its edge in pixels.
inline constexpr double spin_centre_x = 299.5;
inline constexpr double spin_centre_y = 144.5;
inline constexpr double spin_cube_size = 50.0;

// The window around it on panel A, in screen pixels and rows: it encloses every frame.
inline constexpr int spin_window_x = 240;
inline constexpr int spin_window_y = 119;
inline constexpr int spin_window_w = 118;
inline constexpr int spin_window_h = 51;

} // namespace art
