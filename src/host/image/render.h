// Turning a frame of the machine into pixels as the monitor shows them.
#pragma once

#include "image.h"
#include "machine/frame.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

enum class Monitor { colour, white, green, amber };

// The colour adapter's display is 640x200 in every mode (8x8 character cells in 80-column
// text, 16x8 in 40-column); the monochrome adapter's is 720x350 (9x14 cells). A consumer
// takes the size from the image it is given.
constexpr int frame_width = 640;
constexpr int frame_height = 200;
constexpr int mda_frame_width = 720;
constexpr int mda_frame_height = 350;
// A 640x200 picture on a 4:3 screen: each pixel 5 wide by 12 high.
constexpr PixelAspect pixel_aspect{5, 12};

// The shape of a pixel of a `width` x `height` picture shown at 4:3, in lowest terms:
// 5:12 for 640x200, 35:54 for 720x350.
PixelAspect pixel_aspect_of(int width, int height);

// The two colours of mode 6 as the monitor shows them: black and the foreground that the
// colour-select register gives (its low four bits, RGBI) on a colour monitor.
std::array<Rgb, 2> mode6_palette(const machine::Frame& frame, Monitor monitor);

// The colours of the frame's palette indices as the monitor shows them: the indices do not
// depend on the monitor, so one image serves every monitor with its palette.
std::vector<Rgb> frame_palette(const machine::Frame& frame, Monitor monitor);

// The frame as palette indices with its palette (two colours in mode 6, sixteen in text
// modes), 640x200 on the colour adapter and 720x350 on the monochrome one. Text modes show
// their characters in the adapter's font and a steady underline cursor.
IndexedImage frame_image(const machine::Frame& frame, Monitor monitor);

// How many frame images this process has rendered: each changed frame should cost one,
// however many consumers take it.
uint64_t frame_images_rendered();

} // namespace host
