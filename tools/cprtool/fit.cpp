// Fitting and filling the screen with a picture of square pixels.
#include "fit.h"

#include "picture.h"

#include <algorithm>
#include <cmath>

namespace cprtool {

namespace {

int rounded(double value, int low, int high) {
    return std::clamp(static_cast<int>(std::lround(value)), low, high);
}

} // namespace

Placement place(int width, int height, Sizing sizing) {
    Placement p{0, 0, width, height, width, height, 0, 0};
    if (sizing == Sizing::exact || (width == picture_width && height == picture_height)) {
        return p;
    }
    // The screen in square units, and units per source pixel when the picture spans it
    // across or down.
    const double screen_w = picture_width * pixel_w_units;
    const double screen_h = picture_height * pixel_h_units;
    const double across = screen_w / width, down = screen_h / height;
    if (sizing == Sizing::fit) {
        double units = std::min(across, down);
        p.out_w = rounded(width * units / pixel_w_units, 1, picture_width);
        p.out_h = rounded(height * units / pixel_h_units, 1, picture_height);
        p.at_x = (picture_width - p.out_w) / 2;
        p.at_y = (picture_height - p.out_h) / 2;
        return p;
    }
    double units = std::max(across, down);
    p.crop_w = rounded(screen_w / units, 1, width);
    p.crop_h = rounded(screen_h / units, 1, height);
    p.crop_x = (width - p.crop_w) / 2;
    p.crop_y = (height - p.crop_h) / 2;
    p.out_w = picture_width;
    p.out_h = picture_height;
    return p;
}

} // namespace cprtool
