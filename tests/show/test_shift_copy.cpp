// The shifted copy, checked bit by bit against a plain model of what it must do.
#include "pc_fixture.h"

#include "machine/costs.h"
#include "screen/shift_copy.h"

#include <algorithm>

namespace {

using pc_test::PcTest;
using pc_test::row_start;
using surface = std::vector<uint8_t>;

// The model: line k's 8 x width bits from row sy + k, byte column sx / 4, replace the bits
// of row dy + k from bit position 2r of byte column dx / 4. Nothing else changes.
void model_copy(const surface& source, surface& destination, int sx, int sy, int dx, int dy,
                int width, int first_line, int end_line) {
    const int r = dx % 4;
    for (int k = first_line; k < end_line; ++k) {
        for (int b = 0; b < 8 * width; ++b) {
            const int from = (sx / 4) * 8 + b;
            const int to = (dx / 4) * 8 + 2 * r + b;
            const uint8_t byte = source[static_cast<std::size_t>(row_start(sy + k) + from / 8)];
            const bool bit = ((byte >> (7 - from % 8)) & 1) != 0;
            uint8_t& target = destination[static_cast<std::size_t>(row_start(dy + k) + to / 8)];
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (to % 8));
            target = static_cast<uint8_t>(bit ? (target | mask) : (target & ~mask));
        }
    }
}

class ShiftCopy : public PcTest {
  protected:
    surface picture = pc_test::patterned_picture(11);
    surface other = pc_test::patterned_picture(12);

    ShiftCopy() {
        const surface ground = pc_test::patterned_picture(13);
        std::copy_n(ground.begin(), display().size(), display().begin());
    }
    surface screen() { return {display().begin(), display().end()}; }
    void set_screen(const surface& s) {
        std::copy_n(s.begin(), display().size(), display().begin());
    }
};

TEST_F(ShiftCopy, MatchesTheBitModelOnRandomRectangles) {
    std::mt19937 random(20'240'601);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int n = 0; n < 1'500; ++n) {
        const int r = pick(0, 3);
        const int height = pick(0, 4) == 0 ? pick(0, 3) : pick(0, 200);
        const int width = pick(0, 80 - (r != 0 ? 1 : 0));
        const int sx = pick(0, 80 - width) * 4 + pick(0, 3);
        const int dx = pick(0, 80 - width - (r != 0 ? 1 : 0)) * 4 + r;
        const int sy = pick(0, 200 - height);
        const int dy = pick(0, 200 - height);
        // Source a picture or display memory (null); destination another picture or
        // display memory, never the source itself.
        const bool from_screen = pick(0, 1) == 1;
        const bool to_screen = !from_screen && pick(0, 1) == 1;
        const surface source = from_screen ? screen() : picture;
        surface expected = to_screen ? screen() : other;
        model_copy(source, expected, sx, sy, dx, dy, width, 0, height);

        surface target = other;
        SHIFT_COPY(from_screen ? nullptr : picture.data(), to_screen ? nullptr : target.data(),
                   static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<int16_t>(dx),
                   static_cast<int16_t>(dy), static_cast<int16_t>(width),
                   static_cast<int16_t>(height), 0);
        const surface& got = to_screen ? screen() : target;
        ASSERT_TRUE(got == expected) << "case " << n << ": " << width << "x" << height << " from ("
                                     << sx << "," << sy << ") to (" << dx << "," << dy << ")";
        ASSERT_TRUE(from_screen ? screen() == source : picture == source) << "case " << n;
        if (to_screen) {
            set_screen(pc_test::patterned_picture(static_cast<uint32_t>(n)));
        }
    }
}

TEST_F(ShiftCopy, ByteEdgesOfAWholeByteAndAThreeUnitShift) {
    const surface before = screen();
    SHIFT_COPY(picture.data(), nullptr, 0, 40, 124, 60, 13, 3, 0);
    for (int k = 0; k < 3; ++k) {
        const int row = row_start(60 + k), from = row_start(40 + k);
        for (int b = 31; b <= 43; ++b) {
            ASSERT_EQ(display()[row + b], picture[from + b - 31]) << k << " " << b;
        }
        EXPECT_EQ(display()[row + 30], before[row + 30]);
        EXPECT_EQ(display()[row + 44], before[row + 44]);
    }

    set_screen(before);
    SHIFT_COPY(picture.data(), nullptr, 0, 40, 123, 60, 13, 3, 0);
    for (int k = 0; k < 3; ++k) {
        const int row = row_start(60 + k), from = row_start(40 + k);
        auto src = [&](int j) { return picture[from + j]; };
        EXPECT_EQ(display()[row + 29], before[row + 29]);
        EXPECT_EQ(display()[row + 30], (before[row + 30] & 0xFC) | (src(0) >> 6));
        for (int b = 31; b <= 42; ++b) {
            ASSERT_EQ(display()[row + b], ((src(b - 31) << 2) & 0xFC) | (src(b - 30) >> 6)) << b;
        }
        EXPECT_EQ(display()[row + 43], ((src(12) << 2) & 0xFC) | (before[row + 43] & 0x03));
        EXPECT_EQ(display()[row + 44], before[row + 44]);
    }
}

TEST_F(ShiftCopy, AOneUnitShiftKeepsTheOuterBitsOfItsEdgeBytes) {
    const surface before = screen();
    SHIFT_COPY(picture.data(), nullptr, 8, 0, 41, 7, 5, 4, 0);
    surface expected = before;
    for (int k = 0; k < 4; ++k) {
        const int row = row_start(7 + k), from = row_start(k) + 2;
        expected[row + 10] = static_cast<uint8_t>((before[row + 10] & 0xC0) | (picture[from] >> 2));
        for (int j = 1; j < 5; ++j) {
            expected[row + 10 + j] = static_cast<uint8_t>(((picture[from + j - 1] << 6) & 0xC0) |
                                                          (picture[from + j] >> 2));
        }
        expected[row + 15] =
            static_cast<uint8_t>(((picture[from + 4] << 6) & 0xC0) | (before[row + 15] & 0x3F));
    }
    EXPECT_TRUE(screen() == expected);
}

TEST_F(ShiftCopy, AnOddDestinationRowStillLandsLinesInOrder) {
    SHIFT_COPY(picture.data(), nullptr, 0, 10, 0, 123, 6, 5, 0);
    for (int k = 0; k < 5; ++k) {
        for (int j = 0; j < 6; ++j) {
            ASSERT_EQ(display()[row_start(123 + k) + j], picture[row_start(10 + k) + j]) << k;
        }
    }
    EXPECT_EQ(row_start(124) - row_start(123), -8'112);
}

TEST_F(ShiftCopy, NoLinesOrNoColumnsChangeNothing) {
    const surface before = screen();
    for (int16_t r = 0; r < 4; ++r) {
        SHIFT_COPY(picture.data(), nullptr, 0, 0, static_cast<int16_t>(40 + r), 9, 10, 0, 0);
        SHIFT_COPY(picture.data(), nullptr, 0, 0, static_cast<int16_t>(40 + r), 9, 0, 7, 0);
        ASSERT_TRUE(screen() == before) << "shift " << r;
    }
    // One line: the lone-line step alone.
    SHIFT_COPY(picture.data(), nullptr, 0, 3, 2, 198, 4, 1, 0);
    surface expected = before;
    model_copy(picture, expected, 0, 3, 2, 198, 4, 0, 1);
    EXPECT_TRUE(screen() == expected);
}

TEST_F(ShiftCopy, TheQuarterOfTheSourceXIsIgnored) {
    SHIFT_COPY(picture.data(), other.data(), 52, 0, 0, 0, 6, 3, 0);
    surface with_55 = picture;
    SHIFT_COPY(picture.data(), with_55.data(), 55, 0, 0, 0, 6, 3, 0);
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 6; ++j) {
            ASSERT_EQ(other[row_start(k) + j], picture[row_start(k) + 13 + j]);
            ASSERT_EQ(with_55[row_start(k) + j], picture[row_start(k) + 13 + j]);
        }
    }
}

// Source and destination in the same surface: the order of reads and writes shows.
TEST_F(ShiftCopy, OverlappingCopiesFollowTheOrderOfWrites) {
    auto byte = [&](const surface& s, int row, int column) { return s[row_start(row) + column]; };
    const surface before = screen();

    // In place, one row to the right by r: each byte is read before its column is written.
    for (int16_t r = 1; r < 4; ++r) {
        set_screen(before);
        SHIFT_COPY(nullptr, nullptr, 20, 50, static_cast<int16_t>(20 + r), 50, 9, 7, 0);
        surface expected = before;
        model_copy(before, expected, 20, 50, 20 + r, 50, 9, 0, 7);
        ASSERT_TRUE(screen() == expected) << "shift " << r;
    }

    // One row down: a column's upper line is written before the lower line reads it, and
    // the lone last line comes after the pair, so every line becomes the first.
    set_screen(before);
    SHIFT_COPY(nullptr, nullptr, 0, 0, 0, 1, 3, 3, 0);
    for (int row = 1; row <= 3; ++row) {
        for (int j = 0; j < 3; ++j) {
            ASSERT_EQ(byte(screen(), row, j), byte(before, 0, j)) << row << " " << j;
        }
    }

    // One row down and a column left: the lower line reads its byte before the upper line
    // reaches that column, so the two lines are copied as if apart.
    set_screen(before);
    SHIFT_COPY(nullptr, nullptr, 4, 0, 0, 1, 2, 2, 0);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(byte(screen(), 1, j), byte(before, 0, j + 1));
        EXPECT_EQ(byte(screen(), 2, j), byte(before, 1, j + 1));
    }
}

// Flags below 2 put the source in screen layout, even flags the destination. A surface
// outside screen layout starts at its first byte, the second line of a pair width bytes
// on, the next pair 80 bytes on: whole lines back to back for width 40.
TEST_F(ShiftCopy, LayoutFlagsChooseWhichSurfaceIsPacked) {
    struct Case {
        int16_t flags;
        bool source_packed, destination_packed;
    };
    for (const Case c : {Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
        surface target = other;
        SHIFT_COPY(picture.data(), target.data(), 8, 21, 12, 30, 40, 5, c.flags);
        for (int k = 0; k < 5; ++k) {
            for (int j = 0; j < 40; ++j) {
                const int from = c.source_packed ? 40 * k + j : row_start(21 + k) + 2 + j;
                const int to = c.destination_packed ? 40 * k + j : row_start(30 + k) + 3 + j;
                ASSERT_EQ(target[to], picture[from]) << c.flags << " " << k << " " << j;
            }
        }
    }
    // Narrower lines: pairs 80 bytes apart, the partner width bytes after the first.
    surface target = other;
    SHIFT_COPY(picture.data(), target.data(), 0, 0, 0, 0, 10, 3, 1);
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(target[j], picture[row_start(0) + j]);
        EXPECT_EQ(target[10 + j], picture[row_start(1) + j]);
        EXPECT_EQ(target[80 + j], picture[row_start(2) + j]);
    }
}

// A refresh can fall between two pairs of lines: the pairs show up one by one from the
// top, the lone last line after them.
TEST(ShiftCopyTime, PairsReachTheScreenInOrder) {
    reset_show_state();
    const surface picture = pc_test::patterned_picture(21);
    const surface ground = pc_test::patterned_picture(22);
    constexpr int width = 10, height = 7, sx = 4, sy = 60, dx = 30, dy = 123;
    const auto recorder = pc_test::record_steps(
        machine::i8088_costs.shift_copy_line + width * machine::i8088_costs.shift_copy_line_column,
        [&](pc_test::StoreRecorder& r) {
            std::copy_n(ground.begin(), machine::display_bytes, machine::display_memory());
            r.arm();
            SHIFT_COPY(picture.data(), nullptr, sx, sy, dx, dy, width, height, 0);
        });
    surface model(ground.begin(), ground.begin() + machine::display_bytes);
    std::vector<std::vector<pc_test::store>> expected;
    for (int first = 0; first < height; first += 2) {
        const surface was = model;
        model_copy(picture, model, sx, sy, dx, dy, width, first, std::min(first + 2, height));
        std::vector<pc_test::store> step;
        for (std::size_t i = 0; i < model.size(); ++i) {
            if (model[i] != was[i]) {
                step.push_back({static_cast<uint16_t>(i), model[i]});
            }
        }
        expected.push_back(step);
    }
    EXPECT_EQ(recorder.frames, expected);
}

} // namespace
