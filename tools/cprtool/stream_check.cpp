// The stream checker.
#include "stream_check.h"

#include "picture/format.h"

#include <cstdio>

namespace cprtool {

// Only the format's constants: the walk itself is the checker's own, so that it can stand
// as an oracle for the show's decoder.
using namespace picture_format;

// The switch has no default, so a compiler can warn when a new kind lacks a name. The names are
// string literals and stay valid for the life of the program.
const char* kind_name(OpKind kind) {
    switch (kind) {
    case OpKind::end:
        return "end operation";
    case OpKind::short_literal:
        return "short literal";
    case OpKind::literal:
        return "literal";
    case OpKind::long_literal:
        return "long literal";
    case OpKind::run:
        return "run";
    case OpKind::long_run:
        return "long run";
    case OpKind::illegal:
        return "illegal operation";
    }
    return "";
}

// Looks only at the kind bits. The low bits, which hold a short literal's length or a run's
// pattern length, never affect the answer.
OpKind kind_of(uint8_t operation) {
    switch (operation & kind_mask) {
    case op_end:
        return OpKind::end;
    case op_literal:
        return OpKind::literal;
    case op_long_literal:
        return OpKind::long_literal;
    case op_run:
        return OpKind::run;
    case op_long_run:
        return OpKind::long_run;
    case op_short_literal:
        return OpKind::short_literal;
    default:
        return OpKind::illegal;
    }
}

// Takes one operation per turn of the loop and leaves through stop(). `decoded` is appended to,
// not cleared first.
StreamReport check_stream(std::span<const uint8_t> stream, std::vector<uint8_t>* decoded) {
    StreamReport report;
    std::size_t total = 0; // stays below 16,000 until the walk stops, so the count is exact
    std::size_t at = 0;
    // Counts the bytes even when no buffer was given, so `written` does not depend on `decoded`.
    auto put = [&](std::span<const uint8_t> bytes) {
        report.written += bytes.size();
        if (decoded != nullptr) {
            decoded->insert(decoded->end(), bytes.begin(), bytes.end());
        }
    };
    // Every way out passes here. The total never exceeds 16,000, so it fits the 16-bit count.
    auto stop = [&](Verdict verdict, std::size_t offset) {
        report.verdict = verdict;
        report.offset = offset;
        report.count = static_cast<int16_t>(total);
        return report;
    };

    while (at < stream.size()) {
        std::size_t start = at;
        uint8_t op = stream[at++];
        OpKind kind = kind_of(op);
        // Recorded before any check, so the tallies include the operation at fault and
        // describe_verdict() can name its kind.
        report.operation = op;
        ++report.operations[static_cast<std::size_t>(kind)];
        if (kind == OpKind::end) {
            report.trailing = stream.size() - at;
            return stop(Verdict::partial, start);
        }
        if (kind == OpKind::illegal) {
            return stop(Verdict::illegal_operation, start);
        }

        // A short literal carries its length in the operation byte itself; the long forms have a
        // two-byte count and the others one byte.
        std::size_t count_bytes = kind == OpKind::short_literal                              ? 0
                                  : kind == OpKind::long_literal || kind == OpKind::long_run ? 2
                                                                                             : 1;
        // Comparing what is left, rather than adding to `at`, cannot wrap because `at` never
        // passes the end. The count is still the one before this operation.
        if (stream.size() - at < count_bytes) {
            return stop(Verdict::cut_short, start);
        }
        uint32_t number = op & short_literal_mask;
        if (count_bytes == 1) {
            number = stream[at];
        } else if (count_bytes == 2) {
            // The low byte comes first: 34h 12h gives 1234h, or 4660.
            number = stream[at] | uint32_t{stream[at + 1]} << 8;
        }
        at += count_bytes;

        bool is_run = kind == OpKind::run || kind == OpKind::long_run;
        std::size_t pattern = is_run ? op & pattern_mask : 0;
        // A run declares repeats times pattern length: 100 repeats of 3 bytes declare 300, though
        // the stream holds only 3. The largest product fits easily in 32 bits.
        uint32_t declared = is_run ? number * static_cast<uint32_t>(pattern) : number;
        // Not an error: the walk goes on, and a run of zero repeats still has its pattern bytes
        // skipped below.
        if (declared == 0) {
            ++report.empty_operations;
        }
        // Tested before anything is put, so no part of a surplus operation is written. With 15,990
        // bytes done, 10 more pass and 12 stop the walk.
        if (declared > picture_size - total) {
            report.declared = declared;
            return stop(Verdict::surplus_output, start);
        }
        std::size_t data = is_run ? pattern : number;
        std::size_t present = std::min(data, stream.size() - at);
        // A cut literal still gives the bytes that are there; a run whose pattern is cut gives
        // none.
        if (!is_run) {
            put(stream.subspan(at, present));
        } else if (present == pattern) {
            for (uint32_t r = 0; r < number; ++r) {
                put(stream.subspan(at, pattern));
            }
        }
        // Advances by the declared size even when the data is cut, so the count can exceed
        // `written`: a literal of 10 with 4 bytes left adds 10 here but 4 there.
        total += declared;
        at += present;
        // Must come before the test for a full picture, or a last operation with missing data
        // would pass as complete.
        if (present < data) {
            return stop(Verdict::cut_short, start);
        }
        // A full picture needs no end operation; one that follows is counted as trailing input.
        if (total == picture_size) {
            report.trailing = stream.size() - at;
            return stop(Verdict::complete, at);
        }
    }
    // An empty stream comes straight here, with offset and count 0.
    return stop(Verdict::ran_out, at);
}

namespace {

// Text beyond 199 characters is cut off. The values must match the pattern's conversions exactly.
std::string format(const char* pattern, auto... values) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

const char* with_article(OpKind kind) {
    return kind == OpKind::end || kind == OpKind::illegal ? "an" : "a";
}

} // namespace

std::string describe_verdict(const StreamReport& r) {
    OpKind kind = kind_of(r.operation);
    switch (r.verdict) {
    case Verdict::complete:
        return format("complete picture: %zu bytes in %zu bytes of stream; %zu bytes follow it",
                      picture_size, r.offset, r.trailing);
    case Verdict::partial:
        return format("partial picture: end operation at offset %zu after %d bytes; %zu bytes "
                      "follow it",
                      r.offset, r.count, r.trailing);
    case Verdict::illegal_operation:
        return format("damaged: illegal operation %02Xh at offset %zu (count %d)", r.operation,
                      r.offset, r.count);
    case Verdict::cut_short:
        return format("damaged: the input ends inside %s %s at offset %zu (count %d)",
                      with_article(kind), kind_name(kind), r.offset, r.count);
    case Verdict::ran_out:
        return format("damaged: the input ends at offset %zu after %d bytes of the picture, "
                      "with no end operation",
                      r.offset, r.count);
    case Verdict::surplus_output:
        // The remainder is taken from the count before the operation: at 15,990, 10 remain.
        return format("damaged: surplus output: %s %s at offset %zu declares %u bytes where %d "
                      "remain (count %d)",
                      with_article(kind), kind_name(kind), r.offset, r.declared,
                      static_cast<int>(picture_size) - r.count, r.count);
    }
    return "";
}

std::string describe_operations(const StreamReport& r) {
    std::string text = "operations:";
    // Printed in this order, not the enum's. Illegal operations are left out, since the first one
    // ends the walk and the verdict reports it.
    const OpKind kinds[] = {OpKind::short_literal, OpKind::literal,  OpKind::long_literal,
                            OpKind::run,           OpKind::long_run, OpKind::end};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        // The comma goes before each entry but the first, giving "operations: 3 short literal, 1
        // literal" and so on.
        text += format("%s %zu %s", i == 0 ? "" : ",",
                       r.operations[static_cast<std::size_t>(kinds[i])], kind_name(kinds[i]));
    }
    if (r.empty_operations > 0) {
        text += format("; %zu declare nothing", r.empty_operations);
    }
    return text;
}

} // namespace cprtool
