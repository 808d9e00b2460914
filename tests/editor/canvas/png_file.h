// PNG files of canvas frames (RGB, the alpha byte is always 0xFF).
//   writePng(path, canvas)   false when the file cannot be written
//   readPng(path, w, h)      the pixels as 0xFFRRGGBB words; empty on failure
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/canvas/canvas.h"

namespace ktr::test {

bool writePng(const std::string& path, const Canvas& canvas);
std::vector<std::uint32_t> readPng(const std::string& path, int& width, int& height);

} // namespace ktr::test
