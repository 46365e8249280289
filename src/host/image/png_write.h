// Writing palette PNG files (libpng).
#pragma once

#include "image.h"

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Returns an error text naming the file, or an empty string on success.
std::string write_png(const std::filesystem::path& path, const IndexedImage& image,
                      std::optional<PixelAspect> aspect = std::nullopt);

} // namespace host
