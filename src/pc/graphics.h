// The four operations the show takes from the graphics library.
#pragma once

#include "machine/services.h"

using machine::get_video_config;
using machine::set_color;
using machine::set_pixel;
using machine::set_video_mode;
using machine::VideoConfig;

constexpr int16_t adapter_mda = machine::adapter_mda;
constexpr int16_t mode_640x200 = 6;
