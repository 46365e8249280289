// What the screen shows at each step of the show, composed from the two pictures.
#pragma once

#include "canvas.h"

#include <string>
#include <utility>
#include <vector>

namespace art {

// Named screens in show order: after the wipe, the band, the lines, panel A, each animation
// frame, panels B and C, and the pause with panel D.
std::vector<std::pair<std::string, Canvas>> preview_screens(const Canvas& k1, const Canvas& k5);

} // namespace art
