// The show script.
#include "show.h"

#include "pc/tick.h"
#include "pc/video_bios.h"

// Until the effects are in place: the palette and the pause, so the frame runs end to end.
void SHOW_SCRIPT() {
    SET_PALETTE(1);
    WAIT_TICKS(100);
}
