// Checks that the two pictures fit together the way the show puts them on the screen.
#pragma once

#include "canvas.h"

#include <string>
#include <vector>

namespace art {

// What is wrong, one line each; empty when all is well.
std::vector<std::string> check_pictures(const Canvas& k1, const Canvas& k5);

} // namespace art
