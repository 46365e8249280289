// How one box of a GIF is coded: which pixels its change left alone are written transparent.
#pragma once

#include "gif_lzw.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class GifBoxCoder {
  public:
    // Replaces `out` with the shortest LZW stream this coder finds for a box of `pixels`
    // (indices below 2^min_code_size, rows of `width`) in which any pixel whose `unchanged`
    // byte is nonzero may be written as `transparent` instead. `pixels` must not hold
    // `transparent` where `unchanged` is zero. Any stream it writes decodes to a picture
    // that shows the same as `pixels` drawn over what is shown.
    void code(std::span<const uint8_t> pixels, std::span<const uint8_t> unchanged,
              std::size_t width, uint8_t transparent, int min_code_size, std::vector<uint8_t>& out);

  private:
    GifLzw lzw_;
    // The box each way it is tried but as it is: every unchanged pixel transparent, the
    // change's gaps filled, each row's change as it is, each row the way of fewest runs.
    std::array<std::vector<uint8_t>, 4> ways_;
    std::vector<uint8_t> stream_;
};

} // namespace host
