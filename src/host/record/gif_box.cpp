// How one box of a GIF is coded: a few ways of using transparency, the shortest kept.
//
// LZW gains from long runs and from rows that repeat. Where a change is sparse over a
// picture it leaves alone, making the rest transparent turns the picture into runs; where it
// is dense, the picture as it is keeps the rows the output repeats; a box often holds both,
// in bands of rows, or a change confined to part of each row. So the box is coded several
// ways and the shortest stream written:
//  - every unchanged pixel transparent;
//  - the same, but a gap between two changed pixels of one colour on a row, where the
//    picture already has that colour, filled with it, so that the change's runs join up;
//  - each row as it is from its first change to its last, transparent outside;
//  - each row whichever of those three or the row as it is has the fewest runs;
//  - the box as it is.
// Runs are what LZW pays for, so the ways go in order of their runs: the first is coded
// whole, each later one gives up as soon as it is longer than the best so far, and a way
// with more than twice the fewest runs is not tried at all. That keeps the tries cheap: the
// show's GIF costs a tenth more time than with two whole tries per box.
#include "gif_box.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

std::size_t runs(std::span<const uint8_t> row) {
    std::size_t count = row.empty() ? 0 : 1;
    for (std::size_t x = 1; x < row.size(); ++x) {
        count += row[x] != row[x - 1];
    }
    return count;
}

bool same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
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
    for (std::vector<uint8_t>& way : ways_) {
        way.resize(pixels.size());
    }
    auto& [all, filled, span, fewest] = ways_;
    bool fills = false, mixes = false;
    // Runs in each way, and in the box as it is.
    std::array<std::size_t, 5> counts{};
    std::array<std::size_t, 5> row_counts{};
    for (std::size_t y = 0; y < height; ++y) {
        auto colours = row_of(pixels, y);
        auto mask = row_of(unchanged, y);
        // The output repeats rows of the picture: a repeat is coded as its first.
        if (y > 0 && same(colours, row_of(pixels, y - 1)) && same(mask, row_of(unchanged, y - 1))) {
            for (std::vector<uint8_t>& way : ways_) {
                std::memcpy(row_of(way, y).data(), row_of(way, y - 1).data(), width);
            }
            for (std::size_t i = 0; i < counts.size(); ++i) {
                counts[i] += row_counts[i];
            }
            continue;
        }
        auto row_all = row_of(all, y);
        for (std::size_t x = 0; x < width; ++x) {
            row_all[x] = mask[x] ? transparent : colours[x];
        }

        auto row_filled = row_of(filled, y);
        std::copy(row_all.begin(), row_all.end(), row_filled.begin());
        std::size_t last = width; // the last changed pixel so far, or none
        for (std::size_t x = 0; x < width; ++x) {
            if (mask[x]) {
                continue;
            }
            if (last != width && x > last + 1 && colours[last] == colours[x] &&
                std::all_of(colours.begin() + static_cast<std::ptrdiff_t>(last + 1),
                            colours.begin() + static_cast<std::ptrdiff_t>(x),
                            [&](uint8_t colour) { return colour == colours[x]; })) {
                std::fill(row_filled.begin() + static_cast<std::ptrdiff_t>(last + 1),
                          row_filled.begin() + static_cast<std::ptrdiff_t>(x), colours[x]);
                fills = true;
            }
            last = x;
        }

        auto row_span = row_of(span, y);
        const auto from = std::find(mask.begin(), mask.end(), uint8_t{0}) - mask.begin();
        const auto to = std::find(mask.rbegin(), mask.rend(), uint8_t{0}).base() - mask.begin();
        std::fill(row_span.begin(), row_span.end(), transparent);
        if (from < to) {
            std::copy(colours.begin() + from, colours.begin() + to, row_span.begin() + from);
        }

        row_counts = {runs(row_all), runs(row_filled), runs(row_span), 0, runs(colours)};
        std::span<const uint8_t> best = row_filled;
        std::size_t least = row_counts[1];
        for (std::size_t i : {2, 4, 0}) {
            if (row_counts[i] < least) {
                best = i == 4 ? colours : row_of(ways_[i], y);
                least = row_counts[i];
            }
        }
        row_counts[3] = least;
        mixes = mixes || best.data() != row_filled.data();
        std::copy(best.begin(), best.end(), row_of(fewest, y).begin());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            counts[i] += row_counts[i];
        }
    }

    // The ways in order of their runs, but for one known to be the same as another. The first
    // is coded whole; another is tried only if it has at most twice the fewest runs, which on
    // the show's boxes never passed over the shortest.
    std::array<std::size_t, 5> order{0, 1, 2, 3, 4};
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });
    bool first = true;
    // `fewest` has the fewest runs; where it is no other than `filled`, or that no other than
    // `all`, that one has as few, so some way is always coded.
    for (std::size_t i : order) {
        if ((i == 1 && !fills) || (i == 3 && !mixes) || counts[i] > 2 * counts[3]) {
            continue; // the same as another way, or hopeless
        }
        std::span<const uint8_t> way = i == 4 ? pixels : std::span<const uint8_t>(ways_[i]);
        if (first) {
            lzw_.encode(way, min_code_size, out);
            first = false;
            continue;
        }
        stream_.clear();
        if (lzw_.encode(way, min_code_size, stream_, out.size() - 1)) {
            out.swap(stream_);
        }
    }
}

} // namespace host
