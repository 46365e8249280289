// The picture decoder: the worked examples, the operations' corner cases, and damaged
// streams that must never read past the block or write outside the picture bytes.
#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/machine.h"
#include "picture/uncompress.h"
#include "screen/rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t marker = 0x5A;

// Offset in the picture buffer of decoded byte k.
std::size_t offset_of(std::size_t k) {
    return machine::cga_row_start(k % machine::cga_rows) + k / machine::cga_rows;
}

class Uncompress : public ::testing::Test {
  protected:
    void SetUp() override {
        console = std::tmpfile();
        machine::Config config;
        config.console = console;
        pc = std::make_unique<machine::Machine>(config);
        bind = std::make_unique<machine::Bind>(*pc);
        INIT_ROWS();
        picture = std::make_unique<uint8_t[]>(picture_bytes);
        std::memset(picture.get(), marker, picture_bytes);
    }
    void TearDown() override {
        bind.reset();
        pc.reset();
        std::fclose(console);
    }

    // The stream sits in a block of exactly its length, so ASan sees any read past it.
    int16_t decode(const std::vector<uint8_t>& stream) {
        source = std::make_unique<uint8_t[]>(stream.size());
        std::memcpy(source.get(), stream.data(), stream.size());
        return UNCOMPRESS(std::span<const uint8_t>(source.get(), stream.size()), picture.get());
    }
    // What the decoder printed since the console stood at `start`.
    std::string printed(long start = 0) {
        std::fflush(console);
        std::fseek(console, start, SEEK_SET);
        std::string text;
        for (int c; (c = std::fgetc(console)) != EOF;) {
            text += static_cast<char>(c);
        }
        std::fseek(console, 0, SEEK_END);
        return text;
    }
    // Checks that decoded bytes 0.. are `expected` and every other byte of the buffer still
    // holds the marker.
    void expect_picture(const std::vector<uint8_t>& expected) {
        std::vector<uint8_t> want(picture_bytes, marker);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            want[offset_of(k)] = expected[k];
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < picture_bytes; ++i) {
            if (picture[i] != want[i] && wrong++ < 5) {
                ADD_FAILURE() << "offset " << i << ": " << int{picture[i]} << ", want "
                              << int{want[i]};
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    std::FILE* console = nullptr;
    std::unique_ptr<machine::Machine> pc;
    std::unique_ptr<machine::Bind> bind;
    std::unique_ptr<uint8_t[]> picture;
    std::unique_ptr<uint8_t[]> source;
};

std::vector<uint8_t> repeated(uint8_t value, std::size_t n) {
    return std::vector<uint8_t>(n, value);
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Uncompress, FirstWorkedExampleWritesExactlyTheListedOffsets) {
    EXPECT_EQ(decode({0xC3, 0x11, 0x22, 0x33, 0x81, 0x05, 0xFF, 0x40, 0x02, 0xAA, 0x55, 0x00}), 10);
    std::vector<uint8_t> want(picture_bytes, marker);
    const std::pair<std::size_t, uint8_t> listed[] = {
        {0, 0x11},    {8192, 0x22}, {80, 0x33},   {8272, 0xFF}, {160, 0xFF},
        {8352, 0xFF}, {240, 0xFF},  {8432, 0xFF}, {320, 0xAA},  {8512, 0x55}};
    for (auto [offset, value] : listed) {
        want[offset] = value;
    }
    EXPECT_EQ(std::vector<uint8_t>(picture.get(), picture.get() + picture_bytes), want);
    EXPECT_EQ(printed(), "");
}

TEST_F(Uncompress, SecondWorkedExampleCrossesIntoTheNextColumn) {
    EXPECT_EQ(decode({0xA2, 0xC8, 0x00, 0x0F, 0xF0, 0x60, 0x03, 0x00, 0x01, 0x02, 0x03, 0x00}),
              403);
    EXPECT_EQ(picture[16112], 0xF0); // row 199 of column 0
    EXPECT_EQ(picture[1], 0x0F);     // row 0 of column 1
    EXPECT_EQ(picture[2], 0x01);
    EXPECT_EQ(picture[8194], 0x02);
    EXPECT_EQ(picture[82], 0x03);
    std::vector<uint8_t> want;
    for (int i = 0; i < 400; ++i) {
        want.push_back(i % 2 == 0 ? 0x0F : 0xF0);
    }
    expect_picture(want + std::vector<uint8_t>{1, 2, 3});
}

TEST_F(Uncompress, ChargesTheCallEachOperationAndEachByteWritten) {
    const machine::CostTable& cost = pc->costs();
    auto spent_on = [&](const std::vector<uint8_t>& stream) {
        uint64_t cycles = pc->clock().cycles();
        uint64_t ticks = pc->clock().ticks();
        decode(stream);
        return pc->clock().cycles() - cycles -
               (pc->clock().ticks() - ticks) * cost.bios_tick.cycles;
    };
    EXPECT_EQ(spent_on({0xC3, 0x11, 0x22, 0x33, 0x81, 0x05, 0xFF, 0x40, 0x02, 0xAA, 0x55, 0x00}),
              (cost.uncompress_call + 4 * cost.uncompress_op + 10 * cost.uncompress_byte).cycles);
    // Dropped bytes take no time: only the 16,000 that fit are charged.
    EXPECT_EQ(spent_on({0xA1, 0x81, 0x3E, 0x00}),
              (cost.uncompress_call + cost.uncompress_op + 16'000 * cost.uncompress_byte).cycles);
}

TEST_F(Uncompress, FirstByteAloneDecidesAnEmptyDecode) {
    for (int first = 0; first < 256; ++first) {
        int kind = first >> 5;
        if (kind != 0 && kind != 1 && kind != 7) {
            continue;
        }
        SCOPED_TRACE(first);
        long start = std::ftell(console);
        EXPECT_EQ(decode({static_cast<uint8_t>(first), 0xC1, 0x77}), 0);
        std::string message = printed(start);
        EXPECT_EQ(message, kind == 0 ? "" : "UNCOMPRESS: Illegal data format count = 0\n");
    }
    expect_picture({});
}

TEST_F(Uncompress, CompletePictureEndsAtTheLastByteAndSparesTheGaps) {
    // An illegal byte after the 16,000th would print if it were read.
    EXPECT_EQ(decode({0xA1, 0x80, 0x3E, 0x00, 0xE0}), 16'000);
    EXPECT_EQ(printed(), "");
    expect_picture(repeated(0x00, 16'000));
}

TEST_F(Uncompress, ByteColumnChangesAfterRow199) {
    std::vector<uint8_t> stream{0xC1, 0x00, 0xA1, 0xC6, 0x00, 0x00, 0xC2, 0xAB, 0xCD, 0x00};
    EXPECT_EQ(decode(stream), 201);
    EXPECT_EQ(picture[16112], 0xAB); // byte 199: row 199, column 0
    EXPECT_EQ(picture[1], 0xCD);     // byte 200: row 0, column 1
}

TEST_F(Uncompress, ShortPatternsFillAColumn) {
    EXPECT_EQ(decode({0x81, 0xC8, 0x3C, 0x82, 0x64, 0x11, 0x22, 0x00}), 400);
    std::vector<uint8_t> want = repeated(0x3C, 200);
    for (int i = 0; i < 100; ++i) {
        want = want + std::vector<uint8_t>{0x11, 0x22};
    }
    expect_picture(want);
}

// Bits 4-0 of an end operation, a literal or a long literal, and bit 4 of a run or a long
// run, change nothing.
TEST_F(Uncompress, IgnoredBitsDecodeIdentically) {
    const std::vector<uint8_t> tail{0x11, 0x22, 0x33, 0x44};
    const std::pair<uint8_t, uint8_t> variants[] = {
        {0x40, 0x5F}, {0x40, 0x4A}, {0x60, 0x7F}, {0x60, 0x65}, {0x82, 0x92},
        {0xA2, 0xB2}, {0x8F, 0x9F}, {0xAF, 0xBF}, {0x00, 0x1F}, {0x00, 0x13}};
    for (auto [plain, other] : variants) {
        SCOPED_TRACE(int{other});
        auto stream_with = [&](uint8_t op) {
            std::vector<uint8_t> s{op};
            int kind = op >> 5;
            if (kind == 2 || kind == 4) {
                s.push_back(3);
            } else if (kind == 3 || kind == 5) {
                s = s + std::vector<uint8_t>{3, 0};
            }
            std::vector<uint8_t> pattern(op & 0x0F);
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                pattern[i] = static_cast<uint8_t>(0x80 + i);
            }
            if (kind == 4 || kind == 5) {
                s = s + pattern;
            } else if (kind != 0) {
                s = s + std::vector<uint8_t>{0xA1, 0xA2, 0xA3};
            }
            return s + std::vector<uint8_t>{0xC4} + tail;
        };
        std::memset(picture.get(), marker, picture_bytes);
        int16_t plain_count = decode(stream_with(plain));
        std::vector<uint8_t> plain_picture(picture.get(), picture.get() + picture_bytes);
        std::memset(picture.get(), marker, picture_bytes);
        EXPECT_EQ(decode(stream_with(other)), plain_count);
        EXPECT_EQ(std::vector<uint8_t>(picture.get(), picture.get() + picture_bytes),
                  plain_picture);
    }
}

TEST_F(Uncompress, NullBufferOrEmptySourceDecodesNothing) {
    std::vector<uint8_t> stream{0xC1, 0x11};
    EXPECT_EQ(UNCOMPRESS(stream, nullptr), 0);
    uint64_t before = pc->clock().cycles();
    EXPECT_EQ(UNCOMPRESS({}, picture.get()), 0);
    EXPECT_EQ(pc->clock().cycles(), before);
    expect_picture({});
}

// A stream, the count UNCOMPRESS returns, its message (if any) and the decoded bytes.
struct Damaged {
    const char* name;
    std::vector<uint8_t> stream;
    int16_t count;
    bool message;
    std::vector<uint8_t> output;
};

std::vector<uint8_t> pattern15() {
    std::vector<uint8_t> p;
    for (uint8_t i = 0; i < 15; ++i) {
        p.push_back(static_cast<uint8_t>(0x30 + i));
    }
    return p;
}

std::vector<uint8_t> cycled(const std::vector<uint8_t>& pattern, std::size_t n) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(pattern[i % pattern.size()]);
    }
    return out;
}

std::vector<uint8_t> counting(std::size_t n) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(i * 7 + 1));
    }
    return out;
}

std::vector<Damaged> damaged_streams() {
    using v = std::vector<uint8_t>;
    return {
        // Cut inside each kind of operation: the count has grown once the counts are read.
        {"literal cut in its count", {0xC1, 0x11, 0x40}, 1, false, {0x11}},
        {"literal cut in its bytes", {0x40, 0x05, 0x11, 0x22}, 5, false, {0x11, 0x22}},
        {"long literal cut in its count", {0x60, 0x05}, 0, false, {}},
        {"long literal cut in its bytes", {0x60, 0x03, 0x00, 0x11}, 3, false, {0x11}},
        {"short literal cut", {0xC4, 0x11, 0x22}, 4, false, {0x11, 0x22}},
        {"run cut in its count", {0x81}, 0, false, {}},
        {"run cut in its pattern", {0x83, 0x02, 0x11, 0x22}, 6, false, {}},
        {"long run cut in its count", {0xA1, 0x05}, 0, false, {}},
        {"long run cut in its pattern", {0xA2, 0x05, 0x00, 0x11}, 10, false, {}},
        {"stream ends between operations", {0xC1, 0x11}, 1, false, {0x11}},
        // Zero counts and empty patterns occupy their bytes and do nothing.
        {"literal of 0", {0x40, 0x00, 0xC1, 0x11, 0x00}, 1, false, {0x11}},
        {"long literal of 0", {0x60, 0x00, 0x00, 0xC1, 0x11}, 1, false, {0x11}},
        {"short literal of 0", {0xC0, 0xC1, 0x11}, 1, false, {0x11}},
        {"run of 0 repeats", {0x82, 0x00, 0x11, 0x22, 0xC1, 0x33}, 1, false, {0x33}},
        {"long run of 0 repeats", {0xA1, 0x00, 0x00, 0x11, 0xC1, 0x33}, 1, false, {0x33}},
        {"run with L = 0", {0x80, 0x05, 0xC1, 0x33}, 1, false, {0x33}},
        {"long run with L = 0", {0xA0, 0xFF, 0xFF, 0xC1, 0x33}, 1, false, {0x33}},
        // Illegal operations after some output.
        {"illegal 20h", {0xC1, 0x11, 0x20, 0xC1, 0x22}, 1, true, {0x11}},
        {"illegal FFh", {0xC2, 0x11, 0x22, 0xFF}, 2, true, {0x11, 0x22}},
        // Surplus output: bytes past byte column 79 are dropped, the count grows in full.
        {"run past 16,000", {0xA1, 0x81, 0x3E, 0x55, 0xE0}, 16'001, false, repeated(0x55, 16'000)},
        {"literal past what remains", v{0xA1, 0x78, 0x3E, 0x00, 0xCA} + counting(10), 16'002, false,
         repeated(0x00, 15'992) + counting(8)},
        {"long literal of 65,535", v{0x60, 0xFF, 0xFF} + counting(65'535), -1, false,
         counting(16'000)},
        {"count wraps negative and decoding goes on",
         {0xA1, 0x40, 0x9C, 0x77, 0xA1, 0x00, 0xA0, 0x66, 0xC1, 0x55, 0xE0},
         15'425,
         true,
         repeated(0x77, 16'000)},
        {"r x L kept to 16 bits", v{0xAF, 0xFF, 0xFF} + pattern15() + v{0xC1, 0x01, 0x3F}, -14,
         true, cycled(pattern15(), 16'000)},
        {"negative count in the message",
         {0xA1, 0x40, 0x9C, 0x77, 0xE5},
         -25'536,
         true,
         repeated(0x77, 16'000)},
        {"operations after the picture is full",
         v{0xA1, 0x40, 0x9C, 0x77} + v{0x60, 0xFF, 0xFF} + counting(65'535) + v{0xC1, 0x12},
         -25'536, false, repeated(0x77, 16'000)},
    };
}

TEST_F(Uncompress, DamagedStreamsStayInsideTheBlockAndThePicture) {
    for (const Damaged& d : damaged_streams()) {
        SCOPED_TRACE(d.name);
        std::memset(picture.get(), marker, picture_bytes);
        long start = std::ftell(console);
        EXPECT_EQ(decode(d.stream), d.count);
        std::string message = printed(start);
        EXPECT_EQ(message,
                  d.message
                      ? "UNCOMPRESS: Illegal data format count = " + std::to_string(d.count) + "\n"
                      : "");
        expect_picture(d.output);
    }
}

TEST_F(Uncompress, EveryIllegalOperationByteStopsWithTheCountSoFar) {
    for (int op = 0; op < 256; ++op) {
        if ((op >> 5) != 1 && (op >> 5) != 7) {
            continue;
        }
        long start = std::ftell(console);
        EXPECT_EQ(decode({0x82, 0x03, 0x11, 0x22, static_cast<uint8_t>(op), 0xC1, 0x33}), 6);
        std::string message = printed(start);
        EXPECT_EQ(message, "UNCOMPRESS: Illegal data format count = 6\n") << op;
    }
    expect_picture({0x11, 0x22, 0x11, 0x22, 0x11, 0x22});
}

} // namespace
