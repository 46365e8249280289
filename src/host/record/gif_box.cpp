// How one box of a GIF is coded: a few ways of using transparency, the shortest kept.
//
// LZW gains from long runs and from rows that repeat. Where a change is sparse over a
// picture it leaves alone, making the rest transparent turns the picture into runs; where it
// is dense, the picture as it is keeps the rows the output repeats; a box often holds both,
// in bands of rows. So the box is coded several ways and the shortest stream written:
//  - every unchanged pixel transparent;
//  - the same, but a gap between two changed pixels of one colour on a row, where the
//    picture already has that colour, filled with it, so that the change's runs join up;
//  - each row whichever of those two or the row as it is has the fewest runs;
//  - the box as it is.
// The first is usually the shortest, so each later try gives up as soon as it is longer
// than the best so far, which keeps the tries cheap.
#include "gif_box.h"

#include <algorithm>

namespace host {

namespace {

std::size_t runs(std::span<const uint8_t> row) {
    std::size_t count = row.empty() ? 0 : 1;
    for (std::size_t x = 1; x < row.size(); ++x) {
        count += row[x] != row[x - 1];
    }
    return count;
}

} // namespace

void GifBoxCoder::code(std::span<const uint8_t> pixels, std::span<const uint8_t> unchanged,
                       std::size_t width, uint8_t transparent, int min_code_size,
                       std::vector<uint8_t>& out) {
    out.clear();
    const bool any = std::any_of(unchanged.begin(), unchanged.end(), [](uint8_t u) { return u; });
    if (!any || width == 0) {
        lzw_.encode(pixels, min_code_size, out);
        return;
    }
    const std::size_t height = pixels.size() / width;
    auto row_of = [width](auto& buffer, std::size_t y) {
        return std::span(buffer).subspan(y * width, width);
    };
    // Keeps `trial_` coded if it is shorter than the best so far.
    auto attempt = [&](std::span<const uint8_t> trial) {
        stream_.clear();
        if (lzw_.encode(trial, min_code_size, stream_, out.size() - 1)) {
            out.swap(stream_);
        }
    };

    transparent_.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        transparent_[i] = unchanged[i] ? transparent : pixels[i];
    }
    lzw_.encode(transparent_, min_code_size, out);

    filled_ = transparent_;
    bool filled = false;
    for (std::size_t y = 0; y < height; ++y) {
        auto colours = row_of(pixels, y);
        auto mask = row_of(unchanged, y);
        auto fill = row_of(filled_, y);
        std::size_t last = width; // the last changed pixel so far, or none
        for (std::size_t x = 0; x < width; ++x) {
            if (mask[x]) {
                continue;
            }
            if (last != width && x > last + 1 && colours[last] == colours[x] &&
                std::all_of(colours.begin() + static_cast<std::ptrdiff_t>(last + 1),
                            colours.begin() + static_cast<std::ptrdiff_t>(x),
                            [&](uint8_t colour) { return colour == colours[x]; })) {
                std::fill(fill.begin() + static_cast<std::ptrdiff_t>(last + 1),
                          fill.begin() + static_cast<std::ptrdiff_t>(x), colours[x]);
                filled = true;
            }
            last = x;
        }
    }
    if (filled) {
        attempt(filled_);
    }

    trial_.resize(pixels.size());
    bool mixed = false;
    for (std::size_t y = 0; y < height; ++y) {
        std::span<const uint8_t> best = row_of(filled_, y);
        std::size_t fewest = runs(best);
        if (std::size_t as_is = runs(row_of(pixels, y)); as_is < fewest) {
            best = row_of(pixels, y);
            fewest = as_is;
            mixed = true;
        }
        if (runs(row_of(transparent_, y)) < fewest) {
            best = row_of(transparent_, y);
        }
        std::copy(best.begin(), best.end(), row_of(trial_, y).begin());
    }
    if (mixed) {
        attempt(trial_);
    }

    attempt(pixels);
}

} // namespace host
