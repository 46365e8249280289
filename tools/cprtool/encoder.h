// The encoder: the shortest stream the picture format allows for a picture.
#pragma once

#include "picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace cprtool {

// The shortest stream whose operations declare exactly the bytes of `sequence` (in stream
// order, at most 16,000 of them), never more, with no end operation after them.
std::vector<uint8_t> encode_sequence(std::span<const uint8_t> sequence);

// The shortest stream of a whole picture: it declares exactly 16,000 bytes.
std::vector<uint8_t> encode_picture(const Picture& picture);

// The size of the stream that holds `n` bytes as one literal of the narrowest width: no
// optimal stream is larger.
std::size_t literal_stream_size(std::size_t n);

} // namespace cprtool
