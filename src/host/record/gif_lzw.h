// GIF's LZW compression of one image, where a pixel left as it was may take either its own
// index or the transparent one, whichever continues the string being matched.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

class GifLzw {
  public:
    // Appends to `out` the image's compressed stream, without the code size byte and without
    // the sub-block lengths. `pixels` are indices below 2^min_code_size; where `free` (empty,
    // or one flag per pixel) is set the pixel may show `transparent` instead. min_code_size:
    // 2 to 8, as GIF has it.
    void encode(std::span<const uint8_t> pixels, std::span<const uint8_t> free, uint8_t transparent,
                int min_code_size, std::vector<uint8_t>& out);

  private:
    std::vector<uint16_t> child_; // child_[code * alphabet + index]: the longer code, or 0
    int alphabet_ = 0;
};

} // namespace host
