// GIF's LZW: a trie of the strings seen so far, one table row of children per code, so a
// step is one lookup; codes grow from min_code_size + 1 bits to 12, and a full table starts
// over with a clear code.
#include "gif_lzw.h"

#include <algorithm>

namespace host {

namespace {

constexpr int max_code_bits = 12;
constexpr int max_code = (1 << max_code_bits) - 1; // 4095: a full table clears before it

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

void GifLzw::encode(std::span<const uint8_t> pixels, std::span<const uint8_t> free,
                    uint8_t transparent, int min_code_size, std::vector<uint8_t>& out) {
    const int alphabet = 1 << min_code_size;
    const uint32_t clear = static_cast<uint32_t>(alphabet);
    const uint32_t end = clear + 1;
    const uint32_t first = clear + 2;
    if (alphabet_ != alphabet) {
        alphabet_ = alphabet;
        child_.assign(static_cast<std::size_t>(max_code + 1) * static_cast<std::size_t>(alphabet),
                      0);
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

    Bits bits{out};
    bits.put(clear, width);
    if (pixels.empty()) {
        bits.put(end, width);
        bits.flush();
        return;
    }
    const bool any_free = !free.empty();
    auto symbol = [&](std::size_t i) { return any_free && free[i] ? transparent : pixels[i]; };
    uint32_t code = symbol(0);
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        uint16_t* row =
            &child_[static_cast<std::size_t>(code) * static_cast<std::size_t>(alphabet)];
        uint8_t own = pixels[i];
        // A pixel that may be either: the transparent index first, since unchanged areas are
        // where the long strings are.
        if (any_free && free[i]) {
            if (uint16_t longer = row[transparent]) {
                code = longer;
                continue;
            }
        }
        if (uint16_t longer = row[own]) {
            code = longer;
            continue;
        }
        bits.put(code, width);
        if (next >= (1u << width) && width < max_code_bits) {
            ++width;
        }
        uint8_t s = symbol(i);
        if (next >= max_code) {
            bits.put(clear, width);
            forget();
        } else {
            row[s] = static_cast<uint16_t>(next++);
        }
        code = s;
    }
    bits.put(code, width);
    if (next >= (1u << width) && width < max_code_bits) {
        ++width;
    }
    bits.put(end, width);
    bits.flush();
    std::fill(child_.begin(), child_.begin() + static_cast<std::ptrdiff_t>(next) * alphabet,
              uint16_t{0});
}

} // namespace host
