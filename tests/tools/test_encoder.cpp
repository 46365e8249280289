// The encoder: its streams are the shortest the format allows and decode back exactly.
#include "cprtool/encoder.h"
#include "cprtool/stream_check.h"
#include "show_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>

namespace {

using cprtool::encode_sequence;
using Bytes = std::vector<uint8_t>;

constexpr std::size_t none = std::numeric_limits<std::size_t>::max() / 2;

// The narrowest header for a literal of n bytes and for a run of r repeats: a wider one
// holds the same operation in more bytes.
std::size_t literal_header(std::size_t n) {
    return n <= 31 ? 1 : n <= 255 ? 2 : 3;
}
std::size_t run_header(std::size_t r) {
    return r <= 255 ? 2 : 3;
}

// Whether bytes at..at+r*L repeat their first L, given that the first r-1 repeats do.
bool repeats_again(std::span<const uint8_t> s, std::size_t at, std::size_t r, std::size_t L) {
    for (std::size_t t = (r - 1) * L; t < r * L; ++t) {
        if (s[at + t] != s[at + t % L]) {
            return false;
        }
    }
    return true;
}

// Every parse there is, tried one by one: the least size of a stream for s[at..].
std::size_t exhaustive(std::span<const uint8_t> s, std::size_t at = 0) {
    if (at == s.size()) {
        return 0;
    }
    std::size_t best = none;
    std::size_t rest = s.size() - at;
    for (std::size_t n = 1; n <= rest; ++n) {
        best = std::min(best, literal_header(n) + n + exhaustive(s, at + n));
    }
    for (std::size_t L = 1; L <= 15 && L <= rest; ++L) {
        for (std::size_t r = 1; r * L <= rest && repeats_again(s, at, r, L); ++r) {
            best = std::min(best, run_header(r) + L + exhaustive(s, at + r * L));
        }
    }
    return best;
}

// Shortest path with every edge written out, O(n^2): the reference for long sequences.
std::size_t every_edge(std::span<const uint8_t> s) {
    std::vector<std::size_t> best(s.size() + 1, none);
    best[0] = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (std::size_t n = 1; i + n <= s.size(); ++n) {
            best[i + n] = std::min(best[i + n], best[i] + literal_header(n) + n);
        }
        for (std::size_t L = 1; L <= 15; ++L) {
            for (std::size_t r = 1; i + r * L <= s.size() && repeats_again(s, i, r, L); ++r) {
                best[i + r * L] = std::min(best[i + r * L], best[i] + run_header(r) + L);
            }
        }
    }
    return best[s.size()];
}

// The stream declares exactly the sequence, and the show's decoder gives it back.
void expect_round_trip(const Bytes& s, const Bytes& stream) {
    Bytes decoded;
    cprtool::StreamReport report = cprtool::check_stream(stream, &decoded);
    EXPECT_EQ(decoded, s);
    EXPECT_EQ(report.verdict, s.size() == picture_format::picture_size ? cprtool::Verdict::complete
                                                                       : cprtool::Verdict::ran_out);
    EXPECT_EQ(report.offset, stream.size());
    Bytes shown = cprtool::stream_order(show_decode(stream));
    EXPECT_TRUE(std::equal(s.begin(), s.end(), shown.begin()));
}

TEST(Encoder, MatchesAnExhaustiveSearchOnEveryShortSequence) {
    // Every sequence of up to 7 bytes over 3 values, and up to 8 over 2.
    for (auto [longest, values] : {std::pair<std::size_t, int>{7, 3}, {8, 2}}) {
        for (std::size_t n = 1; n <= longest; ++n) {
            Bytes s(n, 0);
            while (true) {
                Bytes stream = encode_sequence(s);
                ASSERT_EQ(stream.size(), exhaustive(s)) << ::testing::PrintToString(s);
                Bytes decoded;
                cprtool::check_stream(stream, &decoded);
                ASSERT_EQ(decoded, s);
                std::size_t d = 0;
                while (d < n && ++s[d] == values) {
                    s[d++] = 0;
                }
                if (d == n) {
                    break;
                }
            }
        }
    }
}

// Runs of many repeats and long literals, with patterns that break off mid-way.
Bytes structured(std::mt19937& random, std::size_t length) {
    Bytes s;
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    while (s.size() < length) {
        switch (below(4)) {
        case 0: {
            uint32_t n = 1 + below(below(2) ? 40 : 400);
            for (uint32_t i = 0; i < n; ++i) {
                s.push_back(static_cast<uint8_t>(below(below(2) ? 3 : 256)));
            }
            break;
        }
        default: {
            Bytes pattern(1 + below(below(3) == 0 ? 15 : 4));
            for (uint8_t& b : pattern) {
                b = static_cast<uint8_t>(below(4));
            }
            uint32_t n = 1 + below(below(2) ? 30 : 4'500);
            for (uint32_t i = 0; i < n; ++i) {
                s.push_back(pattern[i % pattern.size()]);
            }
        }
        }
    }
    s.resize(length);
    return s;
}

TEST(Encoder, MatchesEveryEdgeShortestPathOnLongSequences) {
    std::mt19937 random(1986);
    for (int trial = 0; trial < 40; ++trial) {
        Bytes s = structured(random, 200 + random() % 1'800);
        Bytes stream = encode_sequence(s);
        ASSERT_EQ(stream.size(), every_edge(s)) << "trial " << trial;
        expect_round_trip(s, stream);
    }
}

Bytes counting(std::size_t n, std::size_t period = 256) {
    Bytes s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<uint8_t>(i % period);
    }
    return s;
}

// Sequences whose shortest stream is known by hand, at the edges of each count width.
TEST(Encoder, KnownOptimaAtEachCountWidth) {
    struct Known {
        const char* name;
        Bytes sequence;
        std::size_t size;
    };
    const Known cases[] = {
        {"one byte", {7}, 2},
        {"31 distinct bytes: short literal", counting(31), 32},
        {"32 distinct bytes: literal", counting(32), 34},
        {"255 distinct bytes: literal", counting(255), 257},
        {"256 distinct bytes: long literal", counting(256), 259},
        {"period 16 is too long for a run", counting(32, 16), 34},
        {"255 zeros: run", Bytes(255, 0), 3},
        {"256 zeros: long run", Bytes(256, 0), 4},
        {"15-byte pattern 255 times: run", counting(15 * 255, 15), 17},
        {"15-byte pattern 256 times: long run", counting(15 * 256, 15), 18},
        {"two-byte pattern over a picture", counting(16'000, 2), 5},
        {"ten-byte pattern over a picture", counting(16'000, 10), 13},
        {"no byte equals one up to 15 before it", counting(16'000), 16'003},
    };
    for (const Known& known : cases) {
        SCOPED_TRACE(known.name);
        Bytes stream = encode_sequence(known.sequence);
        EXPECT_EQ(stream.size(), known.size);
        expect_round_trip(known.sequence, stream);
    }
}

TEST(Encoder, AllZeroPictureIsOneLongRun) {
    EXPECT_EQ(cprtool::encode_picture(cprtool::Picture{}), (Bytes{0xA1, 0x80, 0x3E, 0x00}));
}

// An asymmetric picture: rows and columns each their own, so a transposed order shows.
cprtool::Picture scene() {
    cprtool::Picture p{};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 640; ++x) {
            int dx = x - 400, dy = (y - 90) * 12 / 5;
            bool disc = dx * dx + dy * dy < 150 * 150;
            bool band = y > 150 && y < 170 && x < 300;
            bool grain = (x * 7 + y * 13) % 11 == 0 && x < 200;
            if (disc != (band || grain)) {
                p[static_cast<std::size_t>(y * 80 + x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return p;
}

TEST(Encoder, PicturesComeBackBitForBit) {
    std::mt19937 random(6);
    std::vector<std::pair<const char*, cprtool::Picture>> pictures;
    cprtool::Picture noise{}, stripes{}, checks{}, sparse{}, lit{};
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<uint8_t>(random());
        stripes[i] = (i / 80) % 3 == 0 ? 0xFF : 0x00;
        checks[i] = (i / 80) % 2 == 0 ? 0xAA : 0x55;
        sparse[i] = random() % 50 == 0 ? 0x10 : 0x00;
        lit[i] = 0xFF;
    }
    for (auto [name, picture] : {std::pair{"noise", noise},
                                 {"stripes", stripes},
                                 {"checks", checks},
                                 {"sparse", sparse},
                                 {"lit", lit},
                                 {"scene", scene()}}) {
        SCOPED_TRACE(name);
        Bytes stream = cprtool::encode_picture(picture);
        EXPECT_LE(stream.size(), cprtool::literal_stream_size(picture_format::picture_size));
        int16_t count = 0;
        EXPECT_EQ(show_decode(stream, &count), picture);
        EXPECT_EQ(count, 16'000);
        cprtool::StreamReport report = cprtool::check_stream(stream);
        EXPECT_EQ(report.verdict, cprtool::Verdict::complete);
        EXPECT_EQ(report.trailing, 0u);
    }
}

TEST(Encoder, RefusesMoreThanAPicture) {
    EXPECT_THROW(encode_sequence(Bytes(16'001, 0)), std::length_error);
    EXPECT_TRUE(encode_sequence({}).empty());
}

} // namespace
