// The stream checker: its verdicts, offsets and counts, and that it walks a stream exactly
// as the show's decoder does.
#include "cprtool/stream_check.h"
#include "show_decode.h"

#include <gtest/gtest.h>

namespace {

using cprtool::Verdict;
using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    Bytes stream;
    Verdict verdict;
    std::size_t offset;
    int16_t count;
    std::size_t trailing;
};

const Bytes whole{0xA1, 0x80, 0x3E, 0x00};

TEST(StreamCheck, VerdictOffsetAndCountForEachKindOfStream) {
    const Case cases[] = {
        {"complete", whole, Verdict::complete, 4, 16'000, 0},
        {"complete, an end operation behind it", whole + Bytes{0x00, 0xE0}, Verdict::complete, 4,
         16'000, 2},
        {"partial", {0xC1, 0x11, 0x00, 0x55}, Verdict::partial, 2, 1, 1},
        {"illegal 20h", {0xC1, 0x11, 0x20}, Verdict::illegal_operation, 2, 1, 0},
        {"illegal FFh first", {0xFF}, Verdict::illegal_operation, 0, 0, 0},
        {"cut in a literal's count", {0xC1, 0x11, 0x40}, Verdict::cut_short, 2, 1, 0},
        {"cut in a literal's bytes", {0xC1, 0x11, 0x43, 0x03, 0xAA}, Verdict::cut_short, 2, 4, 0},
        {"cut in a long literal's count", {0x60, 0x01}, Verdict::cut_short, 0, 0, 0},
        {"cut in a short literal", {0xC5, 0x01}, Verdict::cut_short, 0, 5, 0},
        {"cut in a run's pattern", {0x83, 0x02, 0x11}, Verdict::cut_short, 0, 6, 0},
        {"cut in a long run's count", {0xC1, 0x11, 0xA1, 0x05}, Verdict::cut_short, 2, 1, 0},
        {"ends between operations", {0xC1, 0x11}, Verdict::ran_out, 2, 1, 0},
        {"empty", {}, Verdict::ran_out, 0, 0, 0},
        {"surplus", Bytes{0xA1, 0x78, 0x3E, 0x00, 0xCA} + Bytes(10, 1), Verdict::surplus_output, 4,
         15'992, 0},
        {"surplus that wraps the count",
         {0xA1, 0x40, 0x9C, 0x77},
         Verdict::surplus_output,
         0,
         0,
         0},
        {"zero counts do nothing", Bytes{0x40, 0x00, 0x80, 0x05, 0xA0, 0x00, 0x01} + whole,
         Verdict::complete, 11, 16'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes decoded;
        cprtool::StreamReport report = cprtool::check_stream(c.stream, &decoded);
        EXPECT_EQ(report.verdict, c.verdict);
        EXPECT_EQ(report.offset, c.offset);
        EXPECT_EQ(report.count, c.count);
        EXPECT_EQ(report.trailing, c.trailing);
        EXPECT_EQ(report.written, decoded.size());
        if (c.verdict == Verdict::surplus_output) {
            continue; // the decoder goes on past surplus output; the checker stops there
        }
        // The show's decoder ends where the checker does, with the same count and bytes.
        int16_t count = 0;
        Bytes shown = cprtool::stream_order(show_decode(c.stream, &count));
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), shown.begin()));
        EXPECT_TRUE(std::all_of(shown.begin() + static_cast<long>(decoded.size()), shown.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(StreamCheck, SurplusReportsWhatWasDeclared) {
    cprtool::StreamReport report = cprtool::check_stream(Bytes{0xC1, 0x11, 0xAF, 0xFF, 0xFF});
    EXPECT_EQ(report.verdict, Verdict::surplus_output);
    EXPECT_EQ(report.declared, 65'535u * 15);
    EXPECT_EQ(cprtool::describe_verdict(report),
              "damaged: surplus output: a long run at offset 2 declares 983025 bytes where 15999 "
              "remain (count 1)");
}

TEST(StreamCheck, CountsOperationsByKind) {
    Bytes stream = Bytes{0xC2, 1,    2,    0xC1, 3,    0x40, 0x00, 0x60, 0x01, 0x00,
                         4,    0x81, 0x02, 5,    0xA2, 0x01, 0x00, 6,    7,    0x00};
    cprtool::StreamReport report = cprtool::check_stream(stream);
    EXPECT_EQ(report.verdict, Verdict::partial);
    EXPECT_EQ(cprtool::describe_operations(report),
              "operations: 2 short literal, 1 literal, 1 long literal, 1 run, 1 long run, 1 end "
              "operation; 1 declare nothing");
    EXPECT_EQ(cprtool::describe_verdict(report),
              "partial picture: end operation at offset 19 after 8 bytes; 0 bytes follow it");
}

TEST(StreamCheck, DescribesDamageWithOffsetAndCount) {
    const std::pair<Bytes, const char*> cases[] = {
        {{0xC1, 0x11, 0xE7}, "damaged: illegal operation E7h at offset 2 (count 1)"},
        {{0xC1, 0x11, 0x83, 0x02}, "damaged: the input ends inside a run at offset 2 (count 7)"},
        {{0xC1, 0x11},
         "damaged: the input ends at offset 2 after 1 bytes of the picture, with "
         "no end operation"},
        {whole + Bytes{9}, "complete picture: 16000 bytes in 4 bytes of stream; 1 bytes follow it"},
    };
    for (const auto& [stream, text] : cases) {
        EXPECT_EQ(cprtool::describe_verdict(cprtool::check_stream(stream)), text);
    }
}

} // namespace
