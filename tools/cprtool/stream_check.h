// The stream checker: walks a compressed picture the way the show's decoder does and says
// what kind of stream it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cprtool {

enum class Verdict {
    complete,          // declares exactly 16,000 bytes, none too many
    partial,           // an end operation before the 16,000th byte
    illegal_operation, // bits 7-5 are 001 or 111
    cut_short,         // the input ends inside an operation
    ran_out,           // the input ends between operations, before the picture is whole
    surplus_output,    // an operation declares more bytes than remain up to the 16,000th
};

enum class OpKind { end, short_literal, literal, long_literal, run, long_run, illegal };
constexpr std::size_t op_kinds = 7;
const char* kind_name(OpKind kind);
OpKind kind_of(uint8_t operation);

struct StreamReport {
    Verdict verdict = Verdict::ran_out;
    // complete: just past the last operation; partial: the end operation; damaged: the
    // operation at fault, or the end of the input for ran_out.
    std::size_t offset = 0;
    // The running count where the walk stopped, as the decoder returns it: for an illegal
    // operation the count before it, for a cut operation the count once its counts were
    // read, for surplus output the count before the operation at fault.
    int16_t count = 0;
    uint8_t operation = 0;    // the operation byte at offset, when there is one
    uint32_t declared = 0;    // surplus_output: what the operation declares
    std::size_t written = 0;  // picture bytes the walk put in place
    std::size_t trailing = 0; // complete and partial: input bytes after the picture
    std::array<std::size_t, op_kinds> operations{}; // operations walked, by kind
    std::size_t empty_operations = 0;               // literals and runs that declare nothing
};

// Walks `stream`; when `decoded` is given it receives the picture bytes in stream order, up
// to the point where the walk stopped.
StreamReport check_stream(std::span<const uint8_t> stream, std::vector<uint8_t>* decoded = nullptr);

// One line: the verdict with its offset and count.
std::string describe_verdict(const StreamReport& report);
// One line: the operations walked, by kind.
std::string describe_operations(const StreamReport& report);

} // namespace cprtool
