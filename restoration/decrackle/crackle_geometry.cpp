/*
 * Turns a sample rate into lengths in samples, each built on earlier ones, with lower limits that
 * take over at low rates.
 */
#include "restoration/decrackle/crackle_geometry.h"

#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr double kUnitSeconds = 4.375e-4;
constexpr double kHopSeconds = 0.021333333333333333; // 1 / 46.875

std::int32_t roundToInt(double x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

} // namespace

CrackleGeometry crackleGeometryFor(double rate)
{
    CrackleGeometry g;
    g.unit = std::max(roundToInt(rate * kUnitSeconds), 4);
    g.maxHalfWidth = 6 * g.unit;
    g.fftLength = nextPowerOfTwo(24 * g.unit);
    g.hop = std::max(nextPowerOfTwo(roundToInt(rate * kHopSeconds)), 256);
    g.normHalfWidth = std::max(roundToInt(rate * kHopSeconds), 64);
    // At 44.1 kHz, unit 19 gives maxHalfWidth 114 and fftLength 512, so span is 114 + 1024 + 256 +
    // 64 = 1458.
    g.span = std::max(g.normHalfWidth, g.maxHalfWidth + 2 * g.fftLength + g.fftLength / 2) + 64;
    g.delay = g.hop + g.maxHalfWidth + g.span;
    return g;
}

} // namespace ktr
