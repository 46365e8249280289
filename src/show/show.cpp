// The program frame: set up the display and the timer, run the show, put both back.
#include "show.h"

#include "dissolve/cells.h"
#include "machine/services.h"
#include "pc/graphics.h"
#include "pc/tick.h"
#include "pc/video_bios.h"
#include "picture/uncompress.h"
#include "screen/rows.h"
#include "screen/shapes.h"

constexpr int16_t text_mode = 3;

void reset_show_state() {
    rows_state::reset();
    shapes_state::reset();
    cells_state::reset();
    decode_state::reset();
    tick_state::reset();
    video_bios_state::reset();
    script_state::reset();
}

int16_t SHOW(int /*argc*/, char** /*argv*/, char** /*envp*/) {
    reset_show_state();
    machine::mark("black"); // the show's own start: the loading, on a black screen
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
