// The canvas's integer blend of one colour into 0xAARRGGBB pixels, shared by
// the row blender and the scan converter's runs of equal coverage.
//
//   PixelBlend(colour, opacity)   colour 0x00RRGGBB (top byte ignored),
//                                 opacity clamped to 0..255
//   weight(coverage)   a = trunc(min(c, 1) x opacity x 1.0039216 + 0.5), or 0
//                      when c <= 0.002 (such pixels stay untouched)
//   apply(pixel, a)    a >= 256 stores the colour; otherwise each channel
//                      moves by (a x (src - old)) >> 8, alpha stays 0xFF
#pragma once

#include <algorithm>
#include <cstdint>

namespace ktr {

class PixelBlend {
public:
    PixelBlend(std::uint32_t colour, int opacity)
        : solid_(0xFF000000u | (colour & 0xFFFFFFu)), alpha_(static_cast<float>(std::clamp(opacity, 0, 255))),
          r_(static_cast<int>((colour >> 16) & 0xFF)), g_(static_cast<int>((colour >> 8) & 0xFF)),
          b_(static_cast<int>(colour & 0xFF))
    {
    }

    int weight(float coverage) const
    {
        if (!(coverage > 0.002f)) return 0; // barely touched pixels keep their value
        // 1.0039216 is 256/255: full coverage at opacity 255 reaches 256.
        return static_cast<int>(std::min(coverage, 1.0f) * alpha_ * 1.0039216f + 0.5f);
    }

    std::uint32_t apply(std::uint32_t old, int a) const
    {
        if (a >= 256) return solid_;
        const int oldR = static_cast<int>((old >> 16) & 0xFF);
        const int oldG = static_cast<int>((old >> 8) & 0xFF);
        const int oldB = static_cast<int>(old & 0xFF);
        // Arithmetic shift: negative differences round towards minus infinity,
        // which keeps every channel between the old value and the source.
        const int r = oldR + ((a * (r_ - oldR)) >> 8);
        const int g = oldG + ((a * (g_ - oldG)) >> 8);
        const int b = oldB + ((a * (b_ - oldB)) >> 8);
        return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
               static_cast<std::uint32_t>(b);
    }

    // A run of pixels that share one weight.
    void applyRun(std::uint32_t* pixels, int count, int a) const
    {
        if (a <= 0) return;
        if (a >= 256) {
            std::fill(pixels, pixels + count, solid_);
            return;
        }
        for (int i = 0; i < count; ++i) pixels[i] = apply(pixels[i], a);
    }

private:
    std::uint32_t solid_;
    float alpha_;
    int r_, g_, b_;
};

} // namespace ktr
