#pragma once
// The noise reducer's activity test: a frame is active where the sum of its
// bins' float powers exceeds kActivityEnergy.
//
//   activityEnergy (spectrum, magnitude, measured, bins, scale)
//       the sum of float(m^2) over the magnitudes m = |spectrum[i]| x scale
//       of all bins i < bins, in bin order (the first `measured` given in
//       `magnitude`, the rest formed there by binMagnitudes when needed), or
//       a partial sum from bin 0 that already exceeds kActivityEnergy: the
//       test's answer is the same.
//
// Each term is +0 or more (+infinity included) unless it is NaN, so the
// partial sums never fall (a rounded sum of s and t >= 0 is at least s) and
// the whole sum exceeds the threshold once a partial sum does, except where
// a later term is NaN and makes it NaN. A term is NaN exactly where its bin
// has a NaN part (the sum of two squares is never NaN otherwise), so the sum
// stops early only when no bin after it has one.

#include "dsp/bin_magnitudes.h"
#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <complex>
#include <cstdint>

namespace ktr {

constexpr double kActivityEnergy = 1e-22;

// Whether any real or imaginary part of x[0 .. count - 1] is NaN.
inline bool holdsNan(const std::complex<double>* x, std::int32_t count)
{
    bool found = false;
    const auto* parts = reinterpret_cast<const double*>(x);
    runWide([parts, end = 2 * count, &found]() __attribute__((always_inline)) {
        const double* const v = parts;
        const std::int32_t n = end;
        std::int64_t any = 0;
        for (std::int32_t k = 0; k < n; ++k)
            any |= v[k] != v[k] ? 1 : 0;
        found = any != 0;
    });
    return found;
}

inline double activityEnergy(const std::complex<double>* spectrum, double* magnitude, std::int32_t measured,
                             std::int32_t bins, double scale)
{
    // The test is tried every few bins: on music the first block decides.
    constexpr std::int32_t kBlock = 16;
    double energy = 0.0;
    bool nanAhead = false;
    std::int32_t i = 0;
    while (i < measured) {
        const std::int32_t end = std::min(i + kBlock, measured);
        for (; i < end; ++i)
            energy += static_cast<float>(magnitude[i] * magnitude[i]);
        if (energy > kActivityEnergy && !nanAhead) {
            nanAhead = holdsNan(spectrum + i, bins - i);
            if (!nanAhead)
                return energy;
        }
    }
    binMagnitudes(spectrum + measured, bins - measured, scale, magnitude + measured);
    for (; i < bins; ++i)
        energy += static_cast<float>(magnitude[i] * magnitude[i]);
    return energy;
}

} // namespace ktr
