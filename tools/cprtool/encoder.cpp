// The encoder: a shortest-path parse over the positions of the picture.
//
// Position j (0 to n) stands for "the first j bytes are encoded"; an operation is an edge
// from i to j whose weight is its size in the stream. Every edge into j has one of two
// shapes, so the best one is found without trying them all:
//
// - a literal of j - i bytes costs (j - i) plus a header of 1, 2 or 3 bytes by its width;
//   for each width the best source is the least dist[i] - i over a window of i that slides
//   right with j;
// - a run with pattern length L from i to j = i + r * L costs L plus a header of 2 or 3
//   bytes by the width of r, whatever r is; it is possible when bytes i to j have period
//   L. The sources of j are then the positions j - L, j - 2L, ... back to the start of the
//   periodic stretch that ends at j, a window on the chain of positions congruent to j
//   modulo L whose left edge also only moves right.
//
// Sliding-window minima over monotone windows cost O(1) per step, so the whole parse is
// O(n * 15) with no search over repeat counts.
#include "encoder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace cprtool {

using namespace picture_format;

namespace {

constexpr int32_t unreachable = std::numeric_limits<int32_t>::max() / 2;

// The least key over several nested windows of positions that share their right edge, the
// newest position, and whose left edges only move right. One queue of rising keys serves
// them all: an entry that a newer, no larger key outdoes in the widest window is outdone in
// every narrower one too. Its storage is sized once, as a parse runs thousands of them.
template <std::size_t edges>
class WindowMin {
  public:
    struct Entry {
        int32_t position;
        int32_t key;
    };

    explicit WindowMin(std::size_t capacity) : entries_(capacity) {}

    // Positions arrive in increasing order, at most `capacity` of them.
    void push(int32_t position, int32_t key) {
        std::size_t live = *std::min_element(heads_.begin(), heads_.end());
        while (tail_ > live && entries_[tail_ - 1].key >= key) {
            --tail_;
        }
        for (std::size_t& head : heads_) {
            head = std::min(head, tail_);
        }
        entries_[tail_++] = {position, key};
    }

    // The entry of least key among those at `first` or later in window `edge`, whose
    // `first` never decreases.
    const Entry* least_from(std::size_t edge, int32_t first) {
        std::size_t& head = heads_[edge];
        while (head < tail_ && entries_[head].position < first) {
            ++head;
        }
        return head < tail_ ? &entries_[head] : nullptr;
    }

  private:
    std::vector<Entry> entries_;
    std::array<std::size_t, edges> heads_{};
    std::size_t tail_ = 0;
};

// How the best encoding of the first j bytes ends: an operation from `from`, a literal
// when `pattern` is 0, else a run of that pattern length.
struct Step {
    int32_t from = 0;
    uint8_t pattern = 0;
};

struct LiteralWidth {
    int32_t longest;
    int32_t header;
};
constexpr LiteralWidth literal_widths[] = {
    {short_literal_max, 1}, {literal_max, 2}, {long_literal_max, 3}};

void put_literal(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    std::size_t n = bytes.size();
    if (n <= short_literal_max) {
        out.push_back(static_cast<uint8_t>(op_short_literal | n));
    } else if (n <= literal_max) {
        out.push_back(op_literal);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(op_long_literal);
        out.push_back(static_cast<uint8_t>(n & 0xFF));
        out.push_back(static_cast<uint8_t>(n >> 8));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_run(std::vector<uint8_t>& out, std::span<const uint8_t> pattern, std::size_t repeats) {
    if (repeats <= run_repeats_max) {
        out.push_back(static_cast<uint8_t>(op_run | pattern.size()));
        out.push_back(static_cast<uint8_t>(repeats));
    } else {
        out.push_back(static_cast<uint8_t>(op_long_run | pattern.size()));
        out.push_back(static_cast<uint8_t>(repeats & 0xFF));
        out.push_back(static_cast<uint8_t>(repeats >> 8));
    }
    out.insert(out.end(), pattern.begin(), pattern.end());
}

} // namespace

std::size_t literal_stream_size(std::size_t n) {
    if (n == 0) {
        return 0;
    }
    return n + (n <= short_literal_max ? 1 : n <= literal_max ? 2 : 3);
}

std::vector<uint8_t> encode_sequence(std::span<const uint8_t> s) {
    if (s.size() > picture_size) {
        throw std::length_error("a stream declares at most 16,000 bytes");
    }
    const int32_t n = static_cast<int32_t>(s.size());
    std::vector<int32_t> dist(s.size() + 1, unreachable);
    std::vector<Step> step(s.size() + 1);

    // Literals of each width: the least dist[i] - i over the last 31, 255 or 65,535 i.
    WindowMin<std::size(literal_widths)> literals(s.size() + 1);
    // For each pattern length L, one queue per chain of positions congruent modulo L, its
    // narrow window for runs of at most 255 repeats, its wide one for any count.
    constexpr std::size_t narrow = 0;
    constexpr std::size_t wide = 1;
    std::array<std::vector<WindowMin<2>>, pattern_max + 1> runs;
    for (std::size_t L = 1; L <= pattern_max; ++L) {
        runs[L].assign(L, WindowMin<2>(s.size() / L + 1));
    }
    // matches[L]: how many bytes just before j each equal the byte L before them.
    std::array<int32_t, pattern_max + 1> matches{};

    auto settle = [&](int32_t j) {
        literals.push(j, dist[j] - j);
        for (int32_t L = 1; L <= static_cast<int32_t>(pattern_max); ++L) {
            runs[L][j % L].push(j, dist[j]);
        }
    };

    dist[0] = 0;
    settle(0);
    for (int32_t j = 1; j <= n; ++j) {
        int32_t best = unreachable;
        Step how;
        for (std::size_t w = 0; w < std::size(literal_widths); ++w) {
            const auto* e = literals.least_from(w, j - literal_widths[w].longest);
            if (e != nullptr && e->key + j + literal_widths[w].header < best) {
                best = e->key + j + literal_widths[w].header;
                how = {e->position, 0};
            }
        }
        for (int32_t L = 1; L <= static_cast<int32_t>(pattern_max) && L <= j; ++L) {
            int32_t t = j - 1;
            matches[L] = t >= L && s[t] == s[t - L] ? matches[L] + 1 : 0;
            // Bytes j - matches - L to j have period L: that many whole repeats end at j.
            int32_t repeats = (matches[L] + L) / L;
            WindowMin<2>& chain = runs[L][j % L];
            int32_t narrow_first = j - std::min<int32_t>(repeats, run_repeats_max) * L;
            const auto* e = chain.least_from(narrow, narrow_first);
            if (e != nullptr && e->key + 2 + L < best) {
                best = e->key + 2 + L;
                how = {e->position, static_cast<uint8_t>(L)};
            }
            e = chain.least_from(wide, j - repeats * L);
            if (e != nullptr && e->key + 3 + L < best) {
                best = e->key + 3 + L;
                how = {e->position, static_cast<uint8_t>(L)};
            }
        }
        dist[j] = best;
        step[j] = how;
        settle(j);
    }

    std::vector<int32_t> ends;
    for (int32_t j = n; j > 0; j = step[j].from) {
        ends.push_back(j);
    }
    std::vector<uint8_t> out;
    out.reserve(static_cast<std::size_t>(dist[n]));
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        const Step& how = step[*end];
        auto bytes = s.subspan(how.from, *end - how.from);
        if (how.pattern == 0) {
            put_literal(out, bytes);
        } else {
            put_run(out, bytes.first(how.pattern), bytes.size() / how.pattern);
        }
    }
    return out;
}

std::vector<uint8_t> encode_picture(const Picture& picture) {
    return encode_sequence(stream_order(picture));
}

} // namespace cprtool
