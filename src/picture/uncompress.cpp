// The decoder of the compressed picture format.
//
// A picture is listed column by column: byte column 0 from row 0 down to row 199, then
// column 1, and so on. The stream is a sequence of operations, each an operation byte whose
// top three bits give its kind, then its counts and bytes: literals of three count widths,
// runs that repeat a pattern of up to 15 bytes with two widths of repeat count, and an end
// operation. A 16-bit running count grows by each operation's declared output before its
// bytes are written; decoding ends after the operation that takes it to 16,000 or more.
//
// The format gives no length, but a file block knows its own: the decoder never reads past
// it. Bytes that would land beyond byte column 79 have no place in the picture and are
// dropped, so nothing outside the picture bytes of the buffer is ever written.
#include "uncompress.h"

#include "machine/costs.h"
#include "machine/services.h"
#include "picture/format.h"

#include <algorithm>
#include <cstddef>

namespace decode_state {

std::array<uint8_t*, screen_rows> decode_row{};

void reset() {
    decode_row.fill(nullptr);
}

} // namespace decode_state

using decode_state::decode_row;
using namespace picture_format;

namespace {

// The running count is 16 bits wide, so the picture's size is too.
constexpr int16_t picture_total = static_cast<int16_t>(picture_size);

// Where the next byte goes, and how many picture bytes are left from there to the end of
// byte column 79.
struct output_position {
    int16_t row;
    int16_t column;
    int32_t room;
};

void put_byte(output_position& out, uint8_t value) {
    decode_row[out.row][out.column] = value;
    if (++out.row == screen_rows) {
        out.row = 0;
        ++out.column;
    }
    --out.room;
}

// Returns how many of the bytes found a place in the picture.
int32_t put_bytes(std::span<const uint8_t> bytes, output_position& out) {
    int32_t fit = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), out.room));
    for (int32_t i = 0; i < fit; ++i) {
        put_byte(out, bytes[i]);
    }
    return fit;
}

// The pattern is read again from the stream for each repetition.
int32_t put_run(std::span<const uint8_t> pattern, uint32_t total, output_position& out) {
    int32_t fit = static_cast<int32_t>(std::min<uint32_t>(total, out.room));
    std::size_t next = 0;
    for (int32_t i = 0; i < fit; ++i) {
        put_byte(out, pattern[next]);
        if (++next == pattern.size()) {
            next = 0;
        }
    }
    return fit;
}

// The running count is a 16-bit integer: it wraps as the PC's did.
int16_t grow(int16_t count, uint32_t declared) {
    return static_cast<int16_t>(static_cast<uint16_t>(count) + static_cast<uint16_t>(declared));
}

void charge_operation(int32_t written) {
    machine::charge(machine::costs().uncompress_op +
                    static_cast<uint32_t>(written) * machine::costs().uncompress_byte);
}

} // namespace

int16_t UNCOMPRESS(std::span<const uint8_t> source, uint8_t* buffer) {
    if (source.empty() || buffer == nullptr) {
        return 0;
    }
    machine::charge(machine::costs().uncompress_call);
    for (int16_t r = 0; r < screen_rows; ++r) {
        decode_row[r] = buffer + rows_state::row_offset[r];
    }

    int16_t count = 0;
    output_position out{0, 0, picture_total};
    std::size_t at = 0;
    // A stream that runs out, between operations or inside one, ends the decode there and
    // what was decoded stays.
    while (at < source.size()) {
        uint8_t op = source[at++];
        uint8_t kind = op & kind_mask;
        if (kind == op_end) {
            charge_operation(0);
            return count;
        }
        if (kind == op_illegal_low || kind == op_illegal_high) {
            charge_operation(0);
            machine::print("UNCOMPRESS: Illegal data format count = %i\n", count);
            return count;
        }

        std::size_t count_bytes = 0;
        switch (kind) {
        case op_literal:
        case op_run:
            count_bytes = 1;
            break;
        case op_long_literal:
        case op_long_run:
            count_bytes = 2;
            break;
        case op_short_literal:
            break;
        }
        if (source.size() - at < count_bytes) {
            charge_operation(0);
            return count;
        }
        uint16_t number = op & short_literal_mask;
        if (count_bytes == 1) {
            number = source[at];
        } else if (count_bytes == 2) {
            number = static_cast<uint16_t>(source[at] | source[at + 1] << 8);
        }
        at += count_bytes;

        // Surplus output is dropped: the count still grows by all that was declared, and
        // only the bytes that fit before the end of byte column 79 are written.
        int32_t written = 0;
        if (kind == op_run || kind == op_long_run) {
            std::size_t length = op & pattern_mask;
            uint32_t total = uint32_t{number} * static_cast<uint32_t>(length);
            count = grow(count, total);
            if (source.size() - at < length) {
                charge_operation(0); // the pattern is cut: nothing to repeat
                return count;
            }
            written = put_run(source.subspan(at, length), total, out);
            at += length;
        } else {
            count = grow(count, number);
            std::size_t present = std::min<std::size_t>(number, source.size() - at);
            written = put_bytes(source.subspan(at, present), out);
            at += present;
            if (present < number) {
                charge_operation(written);
                return count;
            }
        }
        charge_operation(written);
        if (count >= picture_total) {
            return count;
        }
    }
    return count;
}
