// Small helpers for reading canvas pixels in tests.
#pragma once

#include <cstdint>

#include "editor/canvas/canvas.h"

namespace ktr::test {

inline std::uint32_t pixelAt(const Canvas& canvas, int x, int y)
{
    return canvas.pixelData()[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.pixelWidth()) +
                              static_cast<std::size_t>(x)];
}

// Number of pixels that differ from opaque black.
inline int paintedPixels(const Canvas& canvas)
{
    int count = 0;
    for (int i = 0; i < canvas.pixelWidth() * canvas.pixelHeight(); ++i)
        count += canvas.pixelData()[i] != 0xFF000000u;
    return count;
}

inline constexpr std::uint32_t kBlack = 0xFF000000u;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

} // namespace ktr::test
