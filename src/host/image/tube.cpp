// The tube's face: each dot's light from what the beam draws, and the afterglow of the
// phosphor from refresh to refresh, in whole numbers so that it is the same on every machine
// and settles after a known number of refreshes.
//
// What the beam draws: a palette index's colour as light (the brightness squared: the tube's
// gamma taken as 2). On a composite TV the dots first go as one signal through the TV's
// luminance channel. The light a dot gives in a refresh is, with a phosphor that fades by a
// share `kept` from one refresh to the next, light = drawn + (light before - drawn) x kept:
// a steady picture shows its own light, a dot turned off keeps kept^n of it n refreshes on,
// one turned on reaches its light as fast. The difference is cut towards zero at each
// refresh, so every dot reaches its light exactly, and then nothing changes.
#include "tube.h"

#include "look_loops.h"
#include "machine/adapter_picture.h"
#include "machine/clock.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace host {

namespace {

constexpr uint32_t kept_unit = 65536;

// The CGA's dots go out at 14.318 MHz (three times the clock's reference), 640 a line.
constexpr double dot_hz = 3.0 * machine::Clock::reference_hz;
// A composite TV's luminance channel, as estimated in docs/FIDELITY.md: the chroma trap at
// the colour subcarrier (a quarter of the dot clock), made by averaging the dots on either
// side, whose response is nil there; and the broadcast luminance bandwidth of 4.2 MHz, as a
// Gaussian roll-off 3 dB down there.
constexpr double luminance_bandwidth_hz = 4.2e6;
constexpr int luminance_taps = 3; // each way

std::array<float, 2 * luminance_taps + 1> luminance_kernel() {
    // exp(-2 pi^2 sigma^2 f^2) = 1/sqrt(2) at the bandwidth; sigma in dots.
    const double pi = std::acos(-1.0);
    double sigma = std::sqrt(std::log(2.0) / 4) / (pi * luminance_bandwidth_hz) * dot_hz;
    std::array<double, 2 * luminance_taps + 1> gauss{};
    double sum = 0;
    for (int k = -luminance_taps + 1; k < luminance_taps; ++k) {
        double g = std::exp(-0.5 * (k / sigma) * (k / sigma));
        gauss[static_cast<std::size_t>(k + luminance_taps)] = g;
        sum += g;
    }
    std::array<float, 2 * luminance_taps + 1> kernel{};
    for (int k = -luminance_taps; k <= luminance_taps; ++k) {
        double value = 0;
        for (int side : {-1, 1}) {
            int from = k + side + luminance_taps;
            if (from >= 0 && from <= 2 * luminance_taps) {
                value += 0.5 * gauss[static_cast<std::size_t>(from)] / sum;
            }
        }
        kernel[static_cast<std::size_t>(k + luminance_taps)] = static_cast<float>(value);
    }
    return kernel;
}

const std::array<float, 2 * luminance_taps + 1> luminance = luminance_kernel();

// Light from a brightness from 0 to 1.
uint16_t light_of(float brightness) {
    brightness = std::clamp(brightness, 0.0f, 1.0f);
    return static_cast<uint16_t>(brightness * brightness * TubeLight::full_light + 0.5f);
}

int strongest(Rgb c) {
    return std::max({c.r, c.g, c.b});
}

// `n` dots' light one refresh on towards `target`, keeping a share `kept` (of 65,536) of the
// difference, cut towards zero so that it dies out. In sixteen bits without a branch, for the
// vectoriser: a difference each way from the nearer of the two, one of them nil. True when
// every dot is at its light after.
MODE6_LOOP bool step_loop(uint16_t* __restrict now, const uint16_t* __restrict target,
                          std::size_t n, uint16_t kept) {
    uint16_t left = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint16_t was = now[i], to = target[i];
        const uint16_t low = was < to ? was : to, high = was < to ? to : was;
        const auto above = static_cast<uint16_t>(was - low),
                   below = static_cast<uint16_t>(high - was);
        const auto left_above = static_cast<uint16_t>(static_cast<uint32_t>(above) * kept >> 16);
        const auto left_below = static_cast<uint16_t>(static_cast<uint32_t>(below) * kept >> 16);
        now[i] = static_cast<uint16_t>(to + left_above - left_below);
        left = static_cast<uint16_t>(left | left_above | left_below);
    }
    return left == 0;
}

bool step_baseline(uint16_t* __restrict now, const uint16_t* __restrict target, std::size_t n,
                   uint16_t kept) {
    return step_loop(now, target, n, kept);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) bool step_avx2(uint16_t* __restrict now,
                                               const uint16_t* __restrict target, std::size_t n,
                                               uint16_t kept) {
    return step_loop(now, target, n, kept);
}
#endif

// The same numbers either way: whole numbers.
bool step_towards(uint16_t* now, const uint16_t* target, std::size_t n, uint16_t kept) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processor_has_avx2()) {
        return step_avx2(now, target, n, kept);
    }
#endif
    return step_baseline(now, target, n, kept);
}

} // namespace

Phosphor phosphor_of(Monitor monitor, bool mda) {
    switch (mda && monitor == Monitor::colour ? Monitor::green : monitor) {
    case Monitor::colour:
        // The slowest of the three is the red's europium.
        return {"P22", 0.002};
    case Monitor::white:
        return {"P4", 0.00006};
    case Monitor::green:
        return {"P39", 0.150};
    case Monitor::amber:
        return {"P3", 0.013};
    }
    return {"P22", 0.002};
}

uint32_t afterglow_kept(Monitor monitor, bool mda) {
    double refresh = machine::Clock::refresh_seconds(1);
    double kept = std::pow(0.1, refresh / phosphor_of(monitor, mda).tenth_seconds);
    return static_cast<uint32_t>(std::lround(kept * kept_unit));
}

int afterglow_refreshes(Monitor monitor, bool mda) {
    uint64_t kept = afterglow_kept(monitor, mda);
    int refreshes = 0;
    for (uint64_t left = TubeLight::full_light; left > 0; left = left * kept / kept_unit) {
        ++refreshes;
    }
    return refreshes - 1;
}

void Tube::excite(const IndexedImage& picture) {
    mda_ = picture.width == machine::mda_picture_width &&
           picture.height == machine::mda_picture_height;
    kept_ = afterglow_kept(monitor_, mda_);
    bool phosphor = monitor_ != Monitor::colour || mda_;
    bool grey = std::all_of(picture.palette.begin(), picture.palette.end(),
                            [](Rgb c) { return c.r == c.g && c.g == c.b; });
    TubeLight shape;
    shape.width = picture.width;
    shape.height = picture.height;
    shape.channels = phosphor || grey || look_ == Look::composite ? 1 : 3;
    shape.tint = phosphor ? phosphor_colour(monitor_, mda_) : Rgb{255, 255, 255};

    std::vector<float> levels_before = std::move(levels_);
    std::vector<std::array<uint16_t, 3>> light_before = std::move(index_light_);
    levels_.clear();
    index_light_.clear();
    for (Rgb c : picture.palette) {
        float level = 0;
        if (phosphor) {
            level = static_cast<float>(strongest(c)) / static_cast<float>(strongest(shape.tint));
        } else if (look_ == Look::composite) {
            // What a TV's luminance makes of the colour, as a monochrome monitor shows it.
            level = (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) / 255.0f;
        } else {
            level = static_cast<float>(c.r) / 255.0f;
        }
        levels_.push_back(level);
        index_light_.push_back({light_of(shape.channels == 3 ? c.r / 255.0f : level),
                                light_of(c.g / 255.0f), light_of(c.b / 255.0f)});
    }
    // A row of dots whose indices and their light are as they were has the same light to go
    // to; the rest are worked out again and move towards it.
    bool all = levels_ != levels_before || index_light_ != light_before ||
               pixels_.size() != picture.pixels.size();
    if (shape.width != shape_.width || shape.height != shape_.height ||
        shape.channels != shape_.channels || !(shape.tint == shape_.tint)) {
        // Another picture on another tube: it starts dark.
        now_.assign(static_cast<std::size_t>(shape.width) * shape.height * shape.channels, 0);
        all = true;
    }
    shape_ = shape;
    target_.resize(now_.size());
    moving_.resize(static_cast<std::size_t>(picture.height), 1);
    const std::size_t width = static_cast<std::size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* indices = picture.pixels.data() + y * width;
        if (!all && std::memcmp(indices, pixels_.data() + y * width, width) == 0) {
            continue;
        }
        moving_[static_cast<std::size_t>(y)] = 1;
        uint16_t* out = target_.data() + y * width * shape.channels;
        // Only the colour adapter sends a composite signal.
        if (look_ == Look::composite && !mda_) {
            composite_line(indices, picture.width, out);
            continue;
        }
        if (shape.channels == 1) {
            for (std::size_t x = 0; x < width; ++x) {
                out[x] = index_light_[indices[x]][0];
            }
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::array<uint16_t, 3>& light = index_light_[indices[x]];
            for (int c = 0; c < shape.channels; ++c) {
                out[x * shape.channels + c] = light[static_cast<std::size_t>(c)];
            }
        }
    }
    pixels_ = picture.pixels;
}

// One line of dots as one signal through the TV's luminance channel, and the light it gives.
void Tube::composite_line(const uint8_t* indices, int width, uint16_t* out) {
    // The line's levels, with nothing sent beyond its ends.
    signal_.assign(static_cast<std::size_t>(width + 2 * luminance_taps), 0.0f);
    for (int x = 0; x < width; ++x) {
        signal_[static_cast<std::size_t>(x + luminance_taps)] = levels_[indices[x]];
    }
    for (int x = 0; x < width; ++x) {
        const float* at = signal_.data() + x;
        float signal = 0;
        for (std::size_t k = 0; k < luminance.size(); ++k) {
            signal += luminance[k] * at[k];
        }
        out[x] = light_of(signal);
    }
}

std::shared_ptr<const TubeLight> Tube::refresh(const IndexedImage& picture, bool changed) {
    if (changed || !light_) {
        excite(picture);
    } else if (settled_) {
        return light_;
    }
    bool still = true;
    assert(kept_ < kept_unit);
    const auto kept = static_cast<uint16_t>(kept_);
    const std::size_t row_values = static_cast<std::size_t>(shape_.width) * shape_.channels;
    for (std::size_t y = 0; y < moving_.size(); ++y) {
        if (!moving_[y]) {
            continue;
        }
        uint16_t* now = now_.data() + y * row_values;
        const uint16_t* target = target_.data() + y * row_values;
        // A row whose every dot is at its light stays there until the picture changes.
        bool row_still = step_towards(now, target, row_values, kept);
        moving_[y] = row_still ? 0 : 1;
        still = still && row_still;
    }
    settled_ = still;
    auto light = std::make_shared<TubeLight>(shape_);
    light->light = now_;
    light_ = std::move(light);
    return light_;
}

} // namespace host
