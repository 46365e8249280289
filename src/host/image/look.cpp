// Drawing the tube's light at a size: the halo, the beam's spot across each scan line, the
// lines' profile down the screen, and the eye's brightness in the phosphor's colour.
//
// Light is linear throughout; a brightness is its square root (a tube's gamma taken as 2,
// the inverse of how the light was made from the colours, so that a steady lit area shows
// the flat look's colour at the middle of its lines). Each output row is lit by the two scan
// lines nearest it. The spot's height grows with its light, so the profile is not a fixed
// kernel: for each output row a cubic in the line's light, fitted once per size, gives that
// line's contribution. The inner loops are plain loops over floats, for the vectoriser; a
// colour tube's three channels go side by side through each of them, as its pixels' bytes
// do, and the spans of a row whose lines have no light are not worked out but left black.
#include "look.h"

#include "look_loops.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numeric>

namespace host {

namespace {

// The beam's spot as a Gaussian, its height (sigma) in scan lines: 0.22 of a line when it is
// dim, growing with its light to 0.33 at full, where the gap between two lit lines keeps
// about three quarters of their light. Across, the spot and the video amplifier spread a dot
// over its neighbours by 0.5 of a dot.
constexpr double spot_sigma_dim = 0.22;
constexpr double spot_sigma_bright = 0.33;
constexpr double spot_sigma_dots = 0.5;
// The halo: a tenth of the light scattered in the glass over about ±4 dots and ±1 line.
constexpr float halo_share = 0.1f;
constexpr int halo_dots = 4;
constexpr int halo_lines = 1;
// The source columns one output column takes, and how far before it they start.
constexpr int taps = 4;
constexpr int taps_before = 1;
// Columns whose taps repeat with a period up to this take them phase by phase.
constexpr int max_phases = 8;
// The points of a line's light at which the profile's cubic is fitted.
constexpr int fit_points = 33;

double spot_sigma(double light) {
    return spot_sigma_dim + (spot_sigma_bright - spot_sigma_dim) * light;
}

// The light of a spot of height `sigma` (in lines) centred `distance` lines away, averaged
// over an output row `height` lines high: the mean over a line's period is the spot's light.
double profile(double distance, double height, double sigma) {
    double scale = 1.0 / (sigma * std::sqrt(2.0));
    double upper = std::erf((distance + height / 2) * scale);
    double lower = std::erf((distance - height / 2) * scale);
    return (upper - lower) / (2 * height);
}

// The cubic a H + b H^2 + c H^3 closest (least squares) to a line's contribution H x profile
// over H from 0 to 1.
std::array<float, 3> fit_profile(double distance, double height) {
    double m[3][4] = {};
    for (int i = 0; i < fit_points; ++i) {
        double light = static_cast<double>(i) / (fit_points - 1);
        double value = light * profile(distance, height, spot_sigma(light));
        double basis[3] = {light, light * light, light * light * light};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m[r][c] += basis[r] * basis[c];
            }
            m[r][3] += basis[r] * value;
        }
    }
    // Gaussian elimination; the system is small and well conditioned.
    for (int p = 0; p < 3; ++p) {
        for (int r = p + 1; r < 3; ++r) {
            double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c) {
                m[r][c] -= f * m[p][c];
            }
        }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double sum = m[r][3];
        for (int c = r + 1; c < 3; ++c) {
            sum -= m[r][c] * x[c];
        }
        x[r] = sum / m[r][r];
    }
    return {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
}

// The inner loops (MODE6_LOOP) are compiled for AVX2, which vectorises their stores of three
// bytes a pixel, and for any processor. Both do the same operations on each value (no fused
// multiply-add), so their bytes are the same.

// A scan line's light `x` through its profile: a H + b H^2 + c H^3.
MODE6_LOOP float beam(float x, float a, float b, float c) {
    return x * (a + x * (b + x * c));
}

// The eye's brightness of linear light, from 0 to 255.
MODE6_LOOP float level(float light) {
    light = light < 0.0f ? 0.0f : light;
    light = light > 1.0f ? 1.0f : light;
    return std::sqrt(light) * 255.0f;
}

// The light of the line above through `a`, and with `both` of the line below through `b`,
// as the brightness of `n` pixels in `tint` (a share of full for each byte a pixel writes):
// one channel shaded to three bytes, or three channels each its own; `packed`, each pixel's
// three as a window's 0x00RRGGBB. A span where one of the lines is dark takes only the other:
// a dark line's light through any profile is a zero, which added to the other's changes
// nothing.
template <bool both, int channels, bool packed>
MODE6_LOOP void lit_span(const float* above, const float* below, const std::array<float, 3>& a,
                         const std::array<float, 3>& b, std::size_t n,
                         const std::array<float, 3>& tint, uint8_t* out) {
    const float ta = a[0], tb = a[1], tc = a[2], ua = b[0], ub = b[1], uc = b[2];
    const float kr = tint[0], kg = tint[1], kb = tint[2];
    auto light_at = [&](std::size_t i) {
        float light = beam(above[i], ta, tb, tc);
        if constexpr (both) {
            light += beam(below[i], ua, ub, uc);
        }
        return light;
    };
    // A brightness is from 0 to 255.5: a byte, rounded.
    auto byte = [](float value) { return static_cast<uint8_t>(value + 0.5f); };
    if constexpr (packed) {
        // The same rounding, kept in 32 bits: narrowing each value to a byte and widening it
        // again for the shifts took the vectoriser as long as the light's arithmetic.
        auto word = [](float value) {
            return static_cast<uint32_t>(static_cast<int32_t>(value + 0.5f));
        };
        uint32_t* to = reinterpret_cast<uint32_t*>(out);
        for (std::size_t i = 0; i < n; ++i) {
            uint32_t r, g, bl;
            if constexpr (channels == 1) {
                float shade = level(light_at(i));
                r = word(shade * kr);
                g = word(shade * kg);
                bl = word(shade * kb);
            } else {
                r = word(level(light_at(3 * i)));
                g = word(level(light_at(3 * i + 1)));
                bl = word(level(light_at(3 * i + 2)));
            }
            to[i] = r << 16 | g << 8 | bl;
        }
        return;
    }
    for (std::size_t i = 0; i < n * channels; ++i) {
        float light = light_at(i);
        if constexpr (channels == 1) {
            float shade = level(light);
            out[3 * i] = byte(shade * kr);
            out[3 * i + 1] = byte(shade * kg);
            out[3 * i + 2] = byte(shade * kb);
        } else {
            out[i] = byte(level(light));
        }
    }
}

template <int channels, bool packed>
MODE6_LOOP void lit_lines(const float* above, const float* below, const std::array<float, 3>& a,
                          const std::array<float, 3>& b, std::size_t n,
                          const std::array<float, 3>& tint, uint8_t* out) {
    below ? lit_span<true, channels, packed>(above, below, a, b, n, tint, out)
          : lit_span<false, channels, packed>(above, below, a, b, n, tint, out);
}

MODE6_LOOP void lit_loop(const float* above, const float* below, const std::array<float, 3>& a,
                         const std::array<float, 3>& b, std::size_t n,
                         const std::array<float, 3>& tint, int channels, bool packed,
                         uint8_t* out) {
    if (channels == 1) {
        packed ? lit_lines<1, true>(above, below, a, b, n, tint, out)
               : lit_lines<1, false>(above, below, a, b, n, tint, out);
    } else {
        packed ? lit_lines<3, true>(above, below, a, b, n, tint, out)
               : lit_lines<3, false>(above, below, a, b, n, tint, out);
    }
}

// `n` sums of four taps `apart` values apart, each sum `step` values on from the one before:
// one phase of a line's columns, one channel's or three channels' side by side.
MODE6_LOOP void spread_loop(const float* from, int step, int apart,
                            const std::array<float, 4>& weight, std::size_t n, float* out) {
    const float w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3];
    const std::size_t k = static_cast<std::size_t>(apart);
    if (step == 1) {
        for (std::size_t j = 0; j < n; ++j) {
            out[j] = from[j] * w0 + from[j + k] * w1 + from[j + 2 * k] * w2 + from[j + 3 * k] * w3;
        }
        return;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const float* at = from + j * static_cast<std::size_t>(step);
        out[j] = at[0] * w0 + at[k] * w1 + at[2 * k] * w2 + at[3 * k] * w3;
    }
}

MODE6_LOOP void mix_loop(const uint16_t* dots, const float* halo, float unit, float share,
                         std::size_t n, float* out) {
    const float keep = 1.0f - share;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = keep * dots[i] * unit + share * halo[i];
    }
}

// Each of `n` values the mean of the halo's box across from it, `apart` values apart: a line
// of light blurred across, padded with dark at its ends.
MODE6_LOOP void across_loop(const float* padded, std::size_t n, std::size_t apart, float share,
                            float* out) {
    for (std::size_t i = 0; i < n; ++i) {
        float sum = padded[i];
        for (std::size_t t = 1; t < 2 * halo_dots + 1; ++t) {
            sum += padded[i + t * apart];
        }
        out[i] = sum * share;
    }
}

// `n` values of a line and of the lines above and below it, as the mean of the three.
MODE6_LOOP void down_loop(const float* above, const float* line, const float* below, std::size_t n,
                          float share, float* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = (above[i] + line[i] + below[i]) * share;
    }
}

// No light is never less than none, and its bits are all zero.
MODE6_LOOP void dark_loop(const float* line, std::size_t n, std::size_t block, uint8_t* out) {
    for (std::size_t b = 0, start = 0; start < n; ++b, start += block) {
        const std::size_t end = std::min(n, start + block);
        uint32_t bits = 0;
        for (std::size_t i = start; i < end; ++i) {
            uint32_t value;
            std::memcpy(&value, line + i, sizeof value);
            bits |= value;
        }
        out[b] = bits == 0 ? 1 : 0;
    }
}

void mix_baseline(const uint16_t* dots, const float* halo, float unit, float share, std::size_t n,
                  float* out) {
    mix_loop(dots, halo, unit, share, n, out);
}

void dark_baseline(const float* line, std::size_t n, std::size_t block, uint8_t* out) {
    dark_loop(line, n, block, out);
}

void across_baseline(const float* padded, std::size_t n, std::size_t apart, float share,
                     float* out) {
    across_loop(padded, n, apart, share, out);
}

void down_baseline(const float* above, const float* line, const float* below, std::size_t n,
                   float share, float* out) {
    down_loop(above, line, below, n, share, out);
}

void lit_baseline(const float* above, const float* below, const std::array<float, 3>& a,
                  const std::array<float, 3>& b, std::size_t n, const std::array<float, 3>& tint,
                  int channels, bool packed, uint8_t* out) {
    lit_loop(above, below, a, b, n, tint, channels, packed, out);
}

void spread_baseline(const float* from, int step, int apart, const std::array<float, 4>& weight,
                     std::size_t n, float* out) {
    spread_loop(from, step, apart, weight, n, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void lit_avx2(const float* above, const float* below,
                                              const std::array<float, 3>& a,
                                              const std::array<float, 3>& b, std::size_t n,
                                              const std::array<float, 3>& tint, int channels,
                                              bool packed, uint8_t* out) {
    lit_loop(above, below, a, b, n, tint, channels, packed, out);
}

__attribute__((target("avx2"))) void spread_avx2(const float* from, int step, int apart,
                                                 const std::array<float, 4>& weight, std::size_t n,
                                                 float* out) {
    spread_loop(from, step, apart, weight, n, out);
}

__attribute__((target("avx2"))) void mix_avx2(const uint16_t* dots, const float* halo, float unit,
                                              float share, std::size_t n, float* out) {
    mix_loop(dots, halo, unit, share, n, out);
}

__attribute__((target("avx2"))) void dark_avx2(const float* line, std::size_t n, std::size_t block,
                                               uint8_t* out) {
    dark_loop(line, n, block, out);
}

__attribute__((target("avx2"))) void across_avx2(const float* padded, std::size_t n,
                                                 std::size_t apart, float share, float* out) {
    across_loop(padded, n, apart, share, out);
}

__attribute__((target("avx2"))) void down_avx2(const float* above, const float* line,
                                               const float* below, std::size_t n, float share,
                                               float* out) {
    down_loop(above, line, below, n, share, out);
}
#endif

} // namespace

bool processor_has_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

const LookLoops& look_loops(bool vectors) {
    static const LookLoops baseline{lit_baseline,  spread_baseline, mix_baseline,
                                    dark_baseline, across_baseline, down_baseline};
#if defined(__x86_64__) && defined(__GNUC__)
    static const LookLoops avx2{lit_avx2, spread_avx2, mix_avx2, dark_avx2, across_avx2, down_avx2};
    return vectors && processor_has_avx2() ? avx2 : baseline;
#else
    (void)vectors;
    return baseline;
#endif
}

std::string_view look_name(Look look) {
    return look_names[static_cast<std::size_t>(look)];
}

Size look_size(Size picture, bool square, int scale) {
    if (square) {
        return {picture.width * scale, picture.height * scale};
    }
    return {picture.width * scale, picture.width * scale * 3 / 4};
}

bool LookRenderer::prepare(const TubeLight& light, Size size) {
    // Three channels are each their own colour's.
    Rgb tint = light.channels == 1 ? light.tint : Rgb{255, 255, 255};
    std::array<float, 3> share{tint.r / 255.0f, tint.g / 255.0f, tint.b / 255.0f};
    Size source{light.width, light.height};
    bool same_tint = share == tint_share_;
    tint_share_ = share;
    if (source == source_ && size == target_ && light.channels == channels_) {
        return !same_tint;
    }
    source_ = source;
    target_ = size;
    channels_ = light.channels;

    columns_.resize(static_cast<std::size_t>(size.width));
    double across = static_cast<double>(source.width) / size.width;
    for (int x = 0; x < size.width; ++x) {
        double u = (x + 0.5) * across - 0.5;
        Tap tap;
        tap.first = static_cast<int>(std::floor(u)) - taps_before;
        double sum = 0;
        std::array<double, taps> weight{};
        for (int k = 0; k < taps; ++k) {
            double d = (tap.first + k - u) / spot_sigma_dots;
            weight[static_cast<std::size_t>(k)] = std::exp(-0.5 * d * d);
            sum += weight[static_cast<std::size_t>(k)];
        }
        for (int k = 0; k < taps; ++k) {
            tap.weight[static_cast<std::size_t>(k)] =
                static_cast<float>(weight[static_cast<std::size_t>(k)] / sum);
        }
        columns_[static_cast<std::size_t>(x)] = tap;
    }

    // The columns repeat their taps every `period` columns when the sizes have a large common
    // factor (the video's 1280 for 640): then each phase is one plain loop.
    int common = std::gcd(size.width, source.width);
    int period = size.width / common;
    step_ = source.width / common;
    phases_.clear();
    if (period <= max_phases && step_ <= taps) {
        for (int p = 0; p < period; ++p) {
            phases_.push_back(columns_[static_cast<std::size_t>(p)]);
        }
        phase_values_.resize(
            static_cast<std::size_t>((size.width + period - 1) / period) * channels_ * period + 1);
    }

    rows_.resize(static_cast<std::size_t>(size.height));
    double down = static_cast<double>(source.height) / size.height;
    for (int y = 0; y < size.height; ++y) {
        double v = (y + 0.5) * down - 0.5;
        int above = static_cast<int>(std::floor(v));
        double d = v - above;
        Row row;
        row.above = above >= 0 ? above : -1;
        row.below = above + 1 < source.height ? above + 1 : -1;
        row.above_profile = fit_profile(d, down);
        row.below_profile = fit_profile(1 - d, down);
        rows_[static_cast<std::size_t>(y)] = row;
    }
    halo_.resize(static_cast<std::size_t>(source.width) * source.height * channels_);
    padded_.assign(static_cast<std::size_t>(source.width + 2 * taps) * channels_, 0.0f);
    // One value more than the lines: see spread_line().
    lines_.resize(static_cast<std::size_t>(source.height) * size.width * channels_ + 1);
    blocks_ = (size.width + block_pixels - 1) / block_pixels;
    // One more line than the picture's: the dark line, for a row that has no line above or
    // below it.
    dark_blocks_.resize(static_cast<std::size_t>(source.height + 1) * blocks_);
    return true;
}

// One scan line across the output's columns, its channels side by side, into `out`.
template <int channels>
void LookRenderer::spread_line(const TubeLight& light, int line, float* out) {
    // The line's light with its halo, with room for the taps beyond each end.
    constexpr int pad = taps;
    constexpr std::size_t c = channels;
    const std::size_t line_values = static_cast<std::size_t>(source_.width) * c;
    const uint16_t* dots = light.light.data() + static_cast<std::size_t>(line) * line_values;
    const float* halo = halo_.data() + static_cast<std::size_t>(line) * line_values;
    // Its ends stay dark from prepare().
    float* to = padded_.data() + pad * c;
    constexpr float unit = 1.0f / TubeLight::full_light;
    loops_->mix(dots, halo, unit, halo_share, line_values, to);
    const float* from = to;
    if (!phases_.empty() && (c == 1 || step_ == 1)) {
        // Column x = period j + p takes the taps of phase p, `step` j source columns on; with
        // one step, its channels are as many values apart as on the source line. The phases
        // are spread each on its own, then their columns put in the order they are shown.
        const std::size_t period = phases_.size();
        const std::size_t width = static_cast<std::size_t>(target_.width);
        if (period == 1) {
            // The columns in order already (the picture's own width, or a whole multiple of
            // it apart): spread straight into the line.
            const Tap& tap = phases_[0];
            loops_->spread(from + static_cast<std::ptrdiff_t>(tap.first) * channels_, step_,
                           channels_, tap.weight, width * c, out);
            return;
        }
        const std::size_t per_phase = (width + period - 1) / period * c;
        for (std::size_t p = 0; p < period; ++p) {
            const Tap& tap = phases_[p];
            std::size_t count = (width - p + period - 1) / period;
            loops_->spread(from + static_cast<std::ptrdiff_t>(tap.first) * channels_, step_,
                           channels_, tap.weight, count * c, phase_values_.data() + p * per_phase);
        }
        for (std::size_t x0 = 0, j = 0; x0 < width; x0 += period, j += c) {
            for (std::size_t p = 0; p < period && x0 + p < width; ++p) {
                // A pixel's channels and the next pixel's first value in one move: the next
                // pixel, or the next line, writes that again.
                const float* value = phase_values_.data() + p * per_phase + j;
                std::memcpy(out + (x0 + p) * c, value, (c + 1) * sizeof(float));
            }
        }
        return;
    }
    for (int x = 0; x < target_.width; ++x) {
        const Tap& tap = columns_[static_cast<std::size_t>(x)];
        for (std::size_t k = 0; k < c; ++k) {
            const float* at = from + static_cast<std::ptrdiff_t>(tap.first) * channels_ + k;
            float sum = 0;
            for (std::size_t t = 0; t < taps; ++t) {
                sum += at[t * c] * tap.weight[t];
            }
            out[static_cast<std::size_t>(x) * c + k] = sum;
        }
    }
}

LookRenderer::LookRenderer(bool vectors) : loops_(&look_loops(vectors)) {}

void LookRenderer::draw(const TubeLight& light, Size size, std::span<uint8_t> rgb) {
    assert(light.light.size() ==
           static_cast<std::size_t>(light.width) * light.height * light.channels);
    assert(rgb.size() == static_cast<std::size_t>(size.width) * size.height * 3);
    prepare(light, size);
    // The light kept is no longer what was drawn last.
    forget();
    draw_lines(light, {rgb.data(), static_cast<std::size_t>(size.width) * 3, false}, 0,
               light.height - 1);
}

LookRenderer::Rows LookRenderer::draw_changed(const TubeLight& light, Size size,
                                              std::span<uint8_t> rgb) {
    assert(rgb.size() == static_cast<std::size_t>(size.width) * size.height * 3);
    return draw_changed(light, size, {rgb.data(), static_cast<std::size_t>(size.width) * 3, false});
}

LookRenderer::Rows LookRenderer::draw_changed(const TubeLight& light, Size size, uint32_t* pixels,
                                              std::size_t pitch) {
    assert(pitch >= static_cast<std::size_t>(size.width));
    return draw_changed(light, size,
                        {reinterpret_cast<uint8_t*>(pixels), pitch * sizeof(uint32_t), true});
}

void LookRenderer::forget() {
    last_.clear();
}

LookRenderer::Rows LookRenderer::draw_changed(const TubeLight& light, Size size, Out out) {
    assert(light.light.size() ==
           static_cast<std::size_t>(light.width) * light.height * light.channels);
    bool fresh =
        prepare(light, size) || last_.size() != light.light.size() || out.packed != last_packed_;
    int first = 0, last = light.height - 1;
    if (fresh) {
        last_ = light.light;
    } else {
        const std::size_t line_values = static_cast<std::size_t>(light.width) * light.channels;
        auto same = [&](int line) {
            const std::size_t at = static_cast<std::size_t>(line) * line_values;
            return std::memcmp(last_.data() + at, light.light.data() + at,
                               line_values * sizeof(uint16_t)) == 0;
        };
        while (first <= last && same(first)) {
            ++first;
        }
        while (last >= first && same(last)) {
            --last;
        }
        if (first > last) {
            return {};
        }
        // Only the lines changed differ.
        std::copy(light.light.begin() + static_cast<std::ptrdiff_t>(first * line_values),
                  light.light.begin() + static_cast<std::ptrdiff_t>((last + 1) * line_values),
                  last_.begin() + static_cast<std::ptrdiff_t>(first * line_values));
    }
    last_packed_ = out.packed;
    return draw_lines(light, out, first, last);
}

LookRenderer::Rows LookRenderer::draw_lines(const TubeLight& light, Out output, int first,
                                            int last) {
    const int width = source_.width, height = source_.height;
    const std::size_t c = static_cast<std::size_t>(channels_);
    const std::size_t line_values = static_cast<std::size_t>(target_.width) * c;
    const std::size_t dot_values = static_cast<std::size_t>(width) * c;

    // The halo: the light blurred across and down, every channel in one pass. `scratch` holds
    // the blur across, then a dark row for the blur down. A line's halo takes the lines
    // `halo_lines` each way: those of the changed lines' blur across, the rest as they were.
    std::vector<float>& scratch = scratch_;
    const std::size_t dark_row = halo_.size();
    scratch.resize(dark_row + dot_values);
    std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(dark_row), scratch.end(), 0.0f);
    constexpr float unit = 1.0f / TubeLight::full_light;
    const std::size_t edge = halo_dots * c;
    blur_row_.resize(dot_values + 2 * edge);
    std::fill(blur_row_.begin(), blur_row_.begin() + static_cast<std::ptrdiff_t>(edge), 0.0f);
    std::fill(blur_row_.end() - static_cast<std::ptrdiff_t>(edge), blur_row_.end(), 0.0f);
    for (int y = first; y <= last; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * dot_values;
        const uint16_t* dots = light.light.data() + at;
        float* padded = blur_row_.data() + edge;
        for (std::size_t i = 0; i < dot_values; ++i) {
            padded[i] = dots[i] * unit;
        }
        loops_->across(blur_row_.data(), dot_values, c, 1.0f / (2 * halo_dots + 1),
                       scratch.data() + at);
    }
    first = std::max(0, first - halo_lines);
    last = std::min(height - 1, last + halo_lines);
    static_assert(halo_lines == 1, "the blur down takes a line and the two beside it");
    const float* dark = scratch.data() + dark_row;
    for (int y = first; y <= last; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * dot_values;
        const float* line = scratch.data() + at;
        loops_->down(y > 0 ? line - dot_values : dark, line,
                     y + 1 < height ? line + dot_values : dark, dot_values,
                     1.0f / (2 * halo_lines + 1), halo_.data() + at);
    }

    // Each of those lines across the output, and which of its blocks of columns have no light
    // in any channel. A line's spread writes one value past its end, the next line's first:
    // kept for a line not spread again.
    const std::size_t blocks = static_cast<std::size_t>(blocks_);
    const std::size_t after = static_cast<std::size_t>(last + 1) * line_values;
    const float next_first = lines_[after];
    for (int y = first; y <= last; ++y) {
        float* line = lines_.data() + static_cast<std::size_t>(y) * line_values;
        if (channels_ == 1) {
            spread_line<1>(light, y, line);
        } else {
            spread_line<3>(light, y, line);
        }
        loops_->dark(line, line_values, block_pixels * c,
                     dark_blocks_.data() + static_cast<std::size_t>(y) * blocks);
    }
    lines_[after] = next_first;
    uint8_t* dark_line = dark_blocks_.data() + static_cast<std::size_t>(height) * blocks;
    std::fill(dark_line, dark_line + blocks, uint8_t{1});

    // Each output row lit by one of those lines, span by span: black where both its lines are
    // dark, the one lit line's light where the other is dark, else both. A row's lines go
    // down with it, so the rows are one band.
    auto reached = [&](int line) { return line >= first && line <= last; };
    Rows drawn{0, 0};
    const std::size_t pixel_bytes = output.packed ? 4 : 3;
    for (int y = 0; y < target_.height; ++y) {
        const Row& row = rows_[static_cast<std::size_t>(y)];
        if (!reached(row.above) && !reached(row.below)) {
            continue;
        }
        if (drawn.count == 0) {
            drawn.first = y;
        }
        drawn.count = y - drawn.first + 1;
        int above = row.above >= 0 ? row.above : height;
        int below = row.below >= 0 ? row.below : height;
        const uint8_t* above_dark = dark_blocks_.data() + static_cast<std::size_t>(above) * blocks;
        const uint8_t* below_dark = dark_blocks_.data() + static_cast<std::size_t>(below) * blocks;
        const float* above_line = lines_.data() + static_cast<std::size_t>(above) * line_values;
        const float* below_line = lines_.data() + static_cast<std::size_t>(below) * line_values;
        uint8_t* out = output.pixels + static_cast<std::size_t>(y) * output.row_bytes;
        for (std::size_t b = 0; b < blocks;) {
            const int lit = (above_dark[b] ? 0 : 1) | (below_dark[b] ? 0 : 2);
            std::size_t end = b + 1;
            while (end < blocks && ((above_dark[end] ? 0 : 1) | (below_dark[end] ? 0 : 2)) == lit) {
                ++end;
            }
            const std::size_t start = b * block_pixels;
            const std::size_t n =
                std::min(static_cast<std::size_t>(target_.width), end * block_pixels) - start;
            uint8_t* to = out + start * pixel_bytes;
            const std::size_t at = start * c;
            if (lit == 0) {
                std::memset(to, 0, n * pixel_bytes);
            } else if (lit == 1) {
                loops_->lit(above_line + at, nullptr, row.above_profile, row.below_profile, n,
                            tint_share_, channels_, output.packed, to);
            } else if (lit == 2) {
                loops_->lit(below_line + at, nullptr, row.below_profile, row.above_profile, n,
                            tint_share_, channels_, output.packed, to);
            } else {
                loops_->lit(above_line + at, below_line + at, row.above_profile, row.below_profile,
                            n, tint_share_, channels_, output.packed, to);
            }
            b = end;
        }
    }
    return drawn;
}

RgbImage LookRenderer::draw(const TubeLight& light, Size size) {
    RgbImage image{size.width, size.height, {}};
    image.rgb.resize(static_cast<std::size_t>(size.width) * size.height * 3);
    draw(light, size, image.rgb);
    return image;
}

} // namespace host
