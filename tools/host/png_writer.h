#pragma once
// writePng: 32-bit 0x00RRGGBB pixels (rows top-down) as an RGB PNG file.
// False when the file cannot be written.

#include <cstdint>
#include <string>
#include <vector>

namespace ktr::host {

bool writePng(const std::string& utf8Path, const std::vector<std::uint32_t>& pixels, int width, int height);

} // namespace ktr::host
