// GIF's LZW: a trie of the strings seen so far, one table row of children per code, so a
// step is one lookup. Codes grow from min_code_size + 1 bits to 12; a full table starts over
// with a clear code, as every decoder expects. (Keeping a full table instead made no
// difference to the show's images, which rarely fill one.)
#include "gif_lzw.h"

#include <algorithm>

namespace host {

namespace {

constexpr int max_code_bits = 12;
constexpr uint32_t table_size = 1u << max_code_bits; // codes 0 to 4095

// Codes into bytes, least significant bit first.
struct Bits {
    std::vector<uint8_t>& out;
    uint32_t buffer = 0;
    int count = 0;

    void put(uint32_t code, int width) {
        buffer |= code << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0) {
            out.push_back(static_cast<uint8_t>(buffer));
        }
        buffer = 0;
        count = 0;
    }
};

} // namespace

bool GifLzw::encode(std::span<const uint8_t> pixels, int min_code_size, std::vector<uint8_t>& out,
                    std::size_t limit) {
    const int alphabet = 1 << min_code_size;
    const uint32_t clear = static_cast<uint32_t>(alphabet);
    const uint32_t end = clear + 1;
    const uint32_t first = clear + 2;
    if (alphabet_ != alphabet) {
        alphabet_ = alphabet;
        child_.assign(static_cast<std::size_t>(table_size) * static_cast<std::size_t>(alphabet), 0);
    }
    uint32_t next = first;
    int width = min_code_size + 1;
    // Only the rows of codes handed out since the last clear hold children.
    auto forget = [&] {
        std::fill(child_.begin(), child_.begin() + static_cast<std::ptrdiff_t>(next) * alphabet,
                  uint16_t{0});
        next = first;
        width = min_code_size + 1;
    };
    // The decoder widens its codes once the table outgrows them, one code after the encoder
    // hands out the entry that does it.
    auto widen = [&] {
        if (next >= (1u << width) && width < max_code_bits) {
            ++width;
        }
    };

    const std::size_t stop = limit > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + limit;
    Bits bits{out};
    bits.put(clear, width);
    if (pixels.empty()) {
        bits.put(end, width);
        bits.flush();
        return out.size() <= stop;
    }
    // A code's children sit at code << min_code_size.
    uint16_t* const child = child_.data();
    uint32_t code = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t pixel = pixels[i];
        uint16_t* const slot = child + ((code << min_code_size) | pixel);
        if (const uint16_t longer = *slot) {
            code = longer;
            continue;
        }
        bits.put(code, width);
        if (out.size() > stop) {
            forget();
            return false;
        }
        widen();
        if (next >= table_size - 1) {
            bits.put(clear, width);
            forget();
        } else {
            *slot = static_cast<uint16_t>(next++);
        }
        code = pixel;
    }
    bits.put(code, width);
    widen();
    bits.put(end, width);
    bits.flush();
    forget();
    return out.size() <= stop;
}

} // namespace host
