// GIF's LZW compression of one image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class GifLzw {
  public:
    // Appends to `out` the compressed stream of `pixels` (indices below 2^min_code_size),
    // without the code size byte and without the sub-block lengths. min_code_size: 2 to 8,
    // as GIF has it. With a `limit`, gives up as soon as the stream is longer than `limit`
    // bytes and returns false, leaving a stream in `out` that is cut short; true when the
    // whole stream is in `out`.
    bool encode(std::span<const uint8_t> pixels, int min_code_size, std::vector<uint8_t>& out,
                std::size_t limit = SIZE_MAX);

  private:
    std::vector<uint16_t> child_; // child_[code * alphabet + index]: the longer code, or 0
    int alphabet_ = 0;
};

} // namespace host
