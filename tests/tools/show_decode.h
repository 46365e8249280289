// Decoding a stream the way the show does, on a PC of its own.
#pragma once

#include "cprtool/picture.h"
#include "machine/machine.h"
#include "picture/uncompress.h"
#include "screen/rows.h"

#include <span>
#include <vector>

inline cprtool::Picture show_decode(std::span<const uint8_t> stream, int16_t* count = nullptr) {
    machine::Machine pc{machine::Config{}};
    machine::Bind bind(pc);
    INIT_ROWS();
    std::vector<uint8_t> buffer(picture_bytes);
    int16_t result = UNCOMPRESS(stream, buffer.data());
    if (count != nullptr) {
        *count = result;
    }
    return cprtool::from_screen_layout(
        std::span<const uint8_t, picture_bytes>(buffer.data(), picture_bytes));
}
