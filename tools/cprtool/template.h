// Guide pictures for a new show: every region the show takes from each picture, marked and
// labelled with what it becomes on the screen and when.
#pragma once

#include "picture.h"

#include <filesystem>
#include <string>

namespace cprtool {

// Each region is a lit one-pixel outline around black, with its label inside; what the
// show never takes is a checkerboard. Both encode and play as they are.
struct Guides {
    Bitmap k1;
    Bitmap k5;
};

Guides template_guides();

// Writes DIR/k1.png and DIR/k5.png (two colours, with the screen's 5:12 pixel shape);
// returns the reason it cannot, naming the file, or an empty string.
std::string write_template(const std::filesystem::path& directory);

} // namespace cprtool
