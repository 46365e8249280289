// The video BIOS calls, through the software-interrupt call.
#include "video_bios.h"

#include "machine/registers.h"
#include "machine/services.h"

namespace video_bios_state {

int16_t last_mode = 0;

void reset() {
    last_mode = 0;
}

} // namespace video_bios_state

// The previous mode comes from last_mode, not from the BIOS, so a mode set by other means goes
// unseen.
int16_t SET_MODE(int16_t mode) {
    int16_t previous = video_bios_state::last_mode;
    video_bios_state::last_mode = mode;
    machine::Registers regs;
    regs.ax = machine::make_word(0x00, static_cast<uint8_t>(mode & 0xFF));
    machine::soft_interrupt(machine::int_video, regs);
    return previous;
}

void SET_PALETTE(int16_t palette) {
    machine::Registers regs;
    regs.ax = machine::make_word(0x0B, 0);
    // Function 0x0B with BH 1 selects the palette given in BL, so only the argument's low byte
    // counts.
    regs.bx = machine::make_word(0x01, static_cast<uint8_t>(palette & 0xFF));
    machine::soft_interrupt(machine::int_video, regs);
}
