// The register record of the software-interrupt call, and its byte halves.
#pragma once

#include <cstdint>

namespace machine {

// The general registers as the interrupt call loads and stores them.
struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    uint16_t cflag = 0;
};

constexpr uint8_t high_byte(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
constexpr uint8_t low_byte(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
constexpr uint16_t make_word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>(high << 8 | low);
}

} // namespace machine
