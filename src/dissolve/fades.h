// The two dissolves: a shape onto the screen, the screen to black.
#pragma once

#include <cstdint>
#include <span>

void FADE_IN_SHAPE(int16_t shape, std::span<const int16_t> list, int16_t delay, int16_t x,
                   int16_t y);
void FADE_OUT_SCREEN(int16_t delay);
