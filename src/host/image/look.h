// How the screen looks: flat (the adapter's dots as they are, the default), or as a tube
// showed them: an RGB monitor's scan lines, beam and phosphor (crt), or a composite TV's
// (composite). The tube's face (tube.h) gives the light of each dot at a refresh; the
// LookRenderer draws that light at any size.
#pragma once

#include "image.h"
#include "scale.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace host {

enum class Look { flat, crt, composite };

struct LookLoops;

// The looks by the names the command line and the page give them.
constexpr std::array<std::string_view, 3> look_names{"flat", "crt", "composite"};
std::string_view look_name(Look look);

// The size a look is drawn at for a `picture` from the adapter: its width `scale` times at
// 4:3 (1280x960 for 640x200 at 2), or with `square` pixels `scale` times each way. The
// scan lines need rows: at 2 a line of 640x200 gets 4.8 of them.
Size look_size(Size picture, bool square, int scale);
constexpr int look_default_scale = 2;

// The light on the tube's face at one refresh, a value for each dot of the adapter's picture:
// linear light from 0 to `full_light`, in one channel (a single phosphor's, or a TV's grey)
// that shows as shades of `tint`, or in three (a colour tube's red, green and blue, in turn).
struct TubeLight {
    static constexpr uint16_t full_light = 65535;
    int width = 0;
    int height = 0;
    int channels = 1;
    Rgb tint{255, 255, 255};     // one channel: the colour of full light
    std::vector<uint16_t> light; // width x height x channels, row by row from the top
};

// Draws the tube's light as the eye saw it: each row of dots a scan line with the beam's
// profile, a Gaussian spot that widens as it brightens so that bright lines close the gaps,
// a slight halo of light scattered in the glass, in the phosphor's colour. Keeps its tables
// and buffers for the size and picture it last drew, so drawing the next refresh at that
// size allocates nothing.
class LookRenderer {
  public:
    // With `vectors`, the inner loops built for AVX2 where the processor has them; without,
    // the baseline's, which give the same bytes.
    explicit LookRenderer(bool vectors = true);

    // `light` at `size`, into `rgb` (size.width x size.height x 3 bytes).
    void draw(const TubeLight& light, Size size, std::span<uint8_t> rgb);
    RgbImage draw(const TubeLight& light, Size size);

    // Output rows [first, first + count).
    struct Rows {
        int first = 0, count = 0;
    };
    // `light` at `size` into `rgb`, which holds what the last call of this gave at that size:
    // only the rows that the light's change since then reaches are drawn again, the same bytes
    // as a whole draw's (all of them the first time, at a new size or tint, after a draw() and
    // after forget()). The rows that it drew.
    Rows draw_changed(const TubeLight& light, Size size, std::span<uint8_t> rgb);
    // The same into a window's pixels, each 0x00RRGGBB, `pitch` pixels from a row to the next.
    Rows draw_changed(const TubeLight& light, Size size, uint32_t* pixels, std::size_t pitch);
    // What the last draw_changed() drew is no longer there: the next draws every row.
    void forget();

  private:
    struct Tap {
        int first = 0; // the first of the taps' source columns, as many as taps_
        std::array<float, 4> weight{};
    };
    struct Row {
        int above = -1, below = -1; // the scan lines that light it; -1: none
        std::array<float, 3> above_profile{},
            below_profile{}; // the beam's, by light: a H + b H^2 + c H^3
    };
    // True when it made the tables anew, or the tint changed: nothing drawn before holds.
    bool prepare(const TubeLight& light, Size size);
    // Where the rows go: each `row_bytes` on from the one before, three bytes a pixel or
    // `packed` in four.
    struct Out {
        uint8_t* pixels;
        std::size_t row_bytes;
        bool packed;
    };
    Rows draw_changed(const TubeLight& light, Size size, Out out);
    // The light's lines `first` to `last` changed since the buffers and `out` were drawn:
    // those drawn again, and the rows they light.
    Rows draw_lines(const TubeLight& light, Out out, int first, int last);
    const LookLoops* loops_;
    template <int channels>
    void spread_line(const TubeLight& light, int line, float* out);
    // A row is drawn in spans of blocks this many columns wide, as its two lines are lit or
    // dark in each: narrow enough to leave out most of a picture's dark, wide enough that
    // the loop over a span runs long (16 or 64 are slower on the bundled picture).
    static constexpr int block_pixels = 32;

    Size source_{};
    Size target_{};
    int channels_ = 0;
    std::vector<Tap> columns_; // for each output column
    std::vector<Tap> phases_;  // the first `period` of them, when they repeat
    int step_ = 0;             // the source columns from one period to the next
    std::vector<float> phase_values_;
    std::vector<Row> rows_;             // for each output row
    std::vector<float> halo_;           // the light scattered, dot by dot, channels side by side
    std::vector<float> lines_;          // each scan line's light across the output's columns
    int blocks_ = 0;                    // of block_pixels columns across the output
    std::vector<uint8_t> dark_blocks_;  // for each line and block, 1 where it has no light
    std::vector<float> padded_;         // one line of dots with room for the taps at its ends
    std::vector<float> scratch_;        // the halo blurred across, and a dark row under it
    std::vector<float> blur_row_;       // a line's light, dark at its ends, for the blur across
    std::array<float, 3> tint_share_{}; // of full brightness, in each byte of a pixel
    std::vector<uint16_t> last_;        // the light draw_changed() last drew; empty: none
    bool last_packed_ = false;          // and drew packed
};

} // namespace host
