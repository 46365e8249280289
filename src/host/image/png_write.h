// Writing palette PNG files (libpng).
#pragma once

#include "image.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Returns an error text naming the file, or an empty string on success.
std::string write_png(const std::filesystem::path& path, const IndexedImage& image,
                      std::optional<PixelAspect> aspect = std::nullopt);

// The same PNG file in memory, for standard output; an error text (naming no file), or
// empty.
std::string png_bytes(const IndexedImage& image, std::vector<uint8_t>& bytes,
                      std::optional<PixelAspect> aspect = std::nullopt);

} // namespace host
