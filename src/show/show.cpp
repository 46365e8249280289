// The program frame: set up the display and the timer, run the show, put both back.
#include "show.h"

#include "machine/services.h"
#include "pc/graphics.h"
#include "pc/tick.h"
#include "pc/video_bios.h"
#include "screen/rows.h"

constexpr int16_t text_mode = 3;

int16_t SHOW(int /*argc*/, char** /*argv*/, char** /*envp*/) {
    VideoConfig config;
    get_video_config(&config);
    if (config.adapter == adapter_mda) {
        machine::print("This program needs a graphics adapter.\n");
        machine::exit_program(0);
    }
    set_video_mode(mode_640x200); // a refusal is not reported; the show draws all the same
    INSTALL_TICK();
    INIT_ROWS();
    SHOW_SCRIPT();
    REMOVE_TICK();
    return SET_MODE(text_mode);
}
