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

// The display is 640x200 in every mode the show uses; mode 3 text is drawn as its cells'
// background colours (the show writes no characters there).
constexpr int frame_width = 640;
constexpr int frame_height = 200;
// A 640x200 picture on a 4:3 screen: each pixel 5 wide by 12 high.
constexpr PixelAspect pixel_aspect{5, 12};

// The two colours of mode 6 as the monitor shows them: black and the foreground that the
// colour-select register gives (its low four bits, RGBI) on a colour monitor.
std::array<Rgb, 2> mode6_palette(const machine::Frame& frame, Monitor monitor);

// The colours of the frame's palette indices as the monitor shows them: the indices do not
// depend on the monitor, so one image serves every monitor with its palette.
std::vector<Rgb> frame_palette(const machine::Frame& frame, Monitor monitor);

// The frame as 640x200 palette indices with its palette (two colours in mode 6, sixteen
// in text mode).
IndexedImage frame_image(const machine::Frame& frame, Monitor monitor);

// How many frame images this process has rendered: each changed frame should cost one,
// however many consumers take it.
uint64_t frame_images_rendered();

} // namespace host
