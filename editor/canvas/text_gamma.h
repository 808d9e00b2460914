// textGamma(): 256-entry table that lifts glyph coverage before blending,
// entry i = lround(255 * (i / 255)^0.8). Text only; shapes use no gamma.
// Built on first use on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>

namespace ktr {

const std::array<std::uint8_t, 256>& textGamma();

} // namespace ktr
